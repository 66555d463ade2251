; The Windows installer: per user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Tonquel Audio, with a Start menu entry, "Open with" for .mp3 and .m4a
; (offered, never made the default) and an uninstaller that removes what it installed.
; Built by packaging/windows/CMakeLists.txt with VERSION, STAGE, FILES, ICON and OUTPUT defined.
; 64-bit like the programs it carries (and Wine runs 64-bit programs only, without wine32).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include LogicLib.nsh
!include MUI2.nsh
!include ${FILES}

!define PRODUCT "Tonquel Audio"
!define PROGRAM "tonquel-audio.exe"
!define PROG_ID "TonquelAudio.AudioFile"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TonquelAudio"
!define APPLICATION_KEY "Software\Classes\Applications\${PROGRAM}"
; The Evergreen WebView2 Runtime's client id: where it records its version, per machine or per user.
!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${PRODUCT}"
OutFile "${OUTPUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\licenses\LICENSES.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "English"

LangString NoRuntime ${LANG_GERMAN} "Tonquel Audio braucht die Microsoft Edge WebView2 Runtime, die hier fehlt. Sie gehört zu Windows 11 und jedem aktuellen Windows 10; sonst gibt es sie kostenlos bei Microsoft: Suchen Sie nach $\"WebView2 Runtime herunterladen$\" und installieren Sie den $\"Evergreen Bootstrapper$\". Die Installation von Tonquel Audio geht jetzt weiter."
LangString NoRuntime ${LANG_ENGLISH} "Tonquel Audio needs the Microsoft Edge WebView2 Runtime, which is missing here. It is part of Windows 11 and of every updated Windows 10; otherwise Microsoft offers it free of charge: search for $\"download WebView2 Runtime$\" and install the $\"Evergreen Bootstrapper$\". Tonquel Audio's installation goes on now."

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

; The runtime records its version per machine (32-bit view) or per user; "0.0.0.0" or nothing
; means it is not there.
Function CheckWebView2Runtime
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    MessageBox MB_OK|MB_ICONINFORMATION "$(NoRuntime)" /SD IDOK
  ${EndIf}
FunctionEnd

Section "Tonquel Audio"
  Call CheckWebView2Runtime
  !insertmacro InstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}"

  ; "Open with": the program and a file type of its own, listed for .mp3 and .m4a beside
  ; whatever opens them now, which stays the default.
  WriteRegStr HKCU "${APPLICATION_KEY}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKCU "${APPLICATION_KEY}\SupportedTypes" ".mp3" ""
  WriteRegStr HKCU "${APPLICATION_KEY}\SupportedTypes" ".m4a" ""
  WriteRegStr HKCU "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\${PROGRAM}" "%1"'
  WriteRegStr HKCU "Software\Classes\${PROG_ID}" "" "${PRODUCT}"
  WriteRegStr HKCU "Software\Classes\${PROG_ID}\DefaultIcon" "" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "Software\Classes\${PROG_ID}\shell\open\command" "" '"$INSTDIR\${PROGRAM}" "%1"'
  WriteRegStr HKCU "Software\Classes\.mp3\OpenWithProgids" "${PROG_ID}" ""
  WriteRegStr HKCU "Software\Classes\.m4a\OpenWithProgids" "${PROG_ID}" ""

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer wrote: the user's songs and results, and the program's data folder
; with the page's settings, stay.
Section "Uninstall"
  !insertmacro RemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  DeleteRegKey HKCU "${APPLICATION_KEY}"
  DeleteRegKey HKCU "Software\Classes\${PROG_ID}"
  DeleteRegValue HKCU "Software\Classes\.mp3\OpenWithProgids" "${PROG_ID}"
  DeleteRegKey /ifempty HKCU "Software\Classes\.mp3\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\.mp3"
  DeleteRegValue HKCU "Software\Classes\.m4a\OpenWithProgids" "${PROG_ID}"
  DeleteRegKey /ifempty HKCU "Software\Classes\.m4a\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\.m4a"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
