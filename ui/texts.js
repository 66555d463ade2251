"use strict";
// The page's words in German and English, the language it speaks (remembered in the webview's
// storage), and the texts made from them: durations, sizes and errors.

const Texts = (() => {
  const { hasOwn, setText } = typeof Dom === "object" ? Dom : require("./dom.js");

  const LANGUAGE_KEY = "tonquel-audio-language";

  const I18N = {
    de: {
      top: {
        language: "Sprache: Deutsch (zu Englisch wechseln)",
        menu: "Menü",
      },
      menu: {
        open: "Datei öffnen …",
        reset: "Zurücksetzen",
      },
      file: {
        title: "Audiodatei",
        choose: "MP3 oder M4A auswählen",
        limit: "MP3, M4A · Bis 100 MB",
        local: "100 % lokal. Dein Audio bleibt bei dir.",
        change: "Andere Datei",
        remove: "Entfernen",
        none: "Keine Datei ausgewählt",
        dropHere: "Datei hier ablegen",
        dialogTitle: "Audiodatei auswählen",
        filter: "Audio (MP3, M4A)",
      },
      preset: {
        title: "Intensität wählen",
        recommended: "Empfohlen",
      },
      result: {
        title: "Ergebnis",
        emptyTitle: "Noch kein Ergebnis",
        emptyText: "Deine bearbeitete Datei erscheint hier.",
        workingTitle: "Audio wird bearbeitet",
        workingText: "{name} · {preset}",
        started: "{name} wird bearbeitet: {preset}",
        cancelled: "Bearbeitung abgebrochen",
        doneTitle: "Fertig bearbeitet",
        original: "Original",
        fixed: "Bearbeitet",
        save: "Speichern unter …",
        saved: "Gespeichert: {path}",
        level: "Stufe",
        length: "Länge",
        format: "Format",
        size: "Größe",
        errorTitle: "Hat nicht geklappt",
        errorDetail: "Technische Einzelheiten",
        compare: "Anhören: Original oder bearbeitet",
        refusedFile: "Datei: {name}",
      },
      preview: {
        title: "Vorschau",
        span: "Ausschnitt {from}–{to}",
        preparing: "Vorschau wird vorbereitet …",
        pending: "Vorschau wird vorbereitet",
        ready: "Vorschau bereit: {preset}",
        unavailable: "Vorschau nicht verfügbar: {reason}",
      },
      spectrum: {
        text: "Spektrum, {preset} gegenüber Original",
      },
      compare: {
        match: "Lautstärke angleichen",
        difference: "Lautheit bearbeitet gegenüber Original",
        quieter: "Bearbeitet ist {difference} LU leiser als das Original",
        louder: "Bearbeitet ist {difference} LU lauter als das Original",
        same: "Bearbeitet ist so laut wie das Original",
      },
      player: {
        play: "Abspielen",
        pause: "Pause",
        position: "Wiedergabeposition",
        time: "{elapsed} von {total}",
      },
      action: {
        process: "Datei bearbeiten",
        again: "Erneut bearbeiten",
        cancel: "Abbrechen",
      },
      errors: {
        unsupported: "Nur MP3 und M4A werden unterstützt.",
        too_large: "Die Datei ist leer oder größer als 100 MB.",
        not_found: "Die Datei wurde nicht gefunden.",
        no_audio: "In dieser Datei wurde kein nutzbares Audio gefunden.",
        ffmpeg_missing: "ffmpeg konnte nicht gestartet werden.",
        ffmpeg_failed: "Die Datei konnte nicht bearbeitet werden.",
        invalid_preset: "Bitte wähle eine gültige Intensität.",
        busy: "Es läuft bereits eine Bearbeitung.",
        save_failed: "Die Datei konnte nicht gespeichert werden.",
        io_failed: "Ein Dateifehler ist aufgetreten.",
        unknown: "Ein unerwarteter Fehler ist aufgetreten.",
      },
      presets: {
        gentle: {
          label: "Sanft",
          description: "Leichte Reduktion für Dateien, die nur etwas zu hell wirken.",
        },
        balanced: {
          label: "Balanced",
          description: "Empfohlener Startpunkt für die meisten Dateien.",
        },
        strong: {
          label: "Kräftig",
          description: "Stärkere Reduktion, wenn Balanced noch zu hell klingt.",
        },
        deep: {
          label: "Deep Fix",
          description: "Deutliche Reduktion für sehr präsente Höhen.",
        },
        rescue: {
          label: "Suno Rescue",
          description: "Sehr starke Reduktion für problematische Dateien.",
        },
        total: {
          label: "Total Control",
          description: "Maximale Reduktion, wenn die anderen Stufen nicht ausreichen.",
        },
      },
    },
    en: {
      top: {
        language: "Language: English (switch to German)",
        menu: "Menu",
      },
      menu: {
        open: "Open file …",
        reset: "Reset",
      },
      file: {
        title: "Audio file",
        choose: "Choose MP3 or M4A",
        limit: "MP3, M4A · Up to 100 MB",
        local: "100% local. Your audio stays with you.",
        change: "Other file",
        remove: "Remove",
        none: "No file selected",
        dropHere: "Drop file here",
        dialogTitle: "Choose audio file",
        filter: "Audio (MP3, M4A)",
      },
      preset: {
        title: "Choose intensity",
        recommended: "Recommended",
      },
      result: {
        title: "Result",
        emptyTitle: "No result yet",
        emptyText: "Your processed file will appear here.",
        workingTitle: "Processing audio",
        workingText: "{name} · {preset}",
        started: "Processing {name}: {preset}",
        cancelled: "Processing cancelled",
        doneTitle: "Processing complete",
        original: "Original",
        fixed: "Processed",
        save: "Save as …",
        saved: "Saved: {path}",
        level: "Level",
        length: "Length",
        format: "Format",
        size: "Size",
        errorTitle: "Something went wrong",
        errorDetail: "Technical details",
        compare: "Listen to: original or processed",
        refusedFile: "File: {name}",
      },
      preview: {
        title: "Preview",
        span: "Excerpt {from}–{to}",
        preparing: "Preparing the preview …",
        pending: "Preview being prepared",
        ready: "Preview ready: {preset}",
        unavailable: "Preview unavailable: {reason}",
      },
      spectrum: {
        text: "Spectrum, {preset} against the original",
      },
      compare: {
        match: "Match loudness",
        difference: "Loudness of the processed sound against the original",
        quieter: "Processed is {difference} LU quieter than the original",
        louder: "Processed is {difference} LU louder than the original",
        same: "Processed is as loud as the original",
      },
      player: {
        play: "Play",
        pause: "Pause",
        position: "Playback position",
        time: "{elapsed} of {total}",
      },
      action: {
        process: "Process file",
        again: "Process again",
        cancel: "Cancel",
      },
      errors: {
        unsupported: "Only MP3 and M4A are supported.",
        too_large: "The file is empty or larger than 100 MB.",
        not_found: "The file was not found.",
        no_audio: "No usable audio was found in this file.",
        ffmpeg_missing: "ffmpeg could not be started.",
        ffmpeg_failed: "The file could not be processed.",
        invalid_preset: "Please choose a valid intensity.",
        busy: "Processing is already running.",
        save_failed: "The file could not be saved.",
        io_failed: "A file error occurred.",
        unknown: "An unexpected error occurred.",
      },
      presets: {
        gentle: {
          label: "Gentle",
          description: "Light reduction for files that sound only slightly too bright.",
        },
        balanced: {
          label: "Balanced",
          description: "Recommended starting point for most files.",
        },
        strong: {
          label: "Strong",
          description: "Stronger reduction when Balanced still sounds too bright.",
        },
        deep: {
          label: "Deep Fix",
          description: "Clear reduction for very prominent highs.",
        },
        rescue: {
          label: "Suno Rescue",
          description: "Very strong reduction for problematic files.",
        },
        total: {
          label: "Total Control",
          description: "Maximum reduction when the other levels are not enough.",
        },
      },
    },
  };

  function t(key, values = {}) {
    let node = I18N[texts.language];
    for (const part of key.split(".")) {
      node = hasOwn(node, part) ? node[part] : undefined;
    }
    const text = typeof node === "string" ? node : key;
    // One pass over the template: a value is never searched for placeholders,
    // and a function replacement keeps "$" in values literal.
    return text.replace(/\{([^{}]+)\}/g, (placeholder, name) =>
      hasOwn(values, name) ? String(values[name]) : placeholder);
  }

  function presetLabel(key) {
    return t(`presets.${key}.label`);
  }

  function errorText(error) {
    if (error === null || error === undefined) return "unknown";
    let text;
    if (typeof error === "string") text = error;
    else if (typeof error.message === "string" && error.message !== "") text = error.message;
    else text = String(error);
    return text === "" ? "unknown" : text;
  }

  function parseError(error) {
    const text = errorText(error);
    const [code, ...rest] = text.split(/\r\n|\n|\r/);
    if (hasOwn(I18N.en.errors, code)) {
      return { code, detail: rest.join("\n").trim() };
    }
    return { code: "unknown", detail: text };
  }

  function formatDuration(seconds) {
    const rounded = Number.isFinite(seconds) ? Math.round(seconds) : 0;
    const total = Math.max(0, rounded);
    const minutes = String(Math.floor(total / 60)).padStart(2, "0");
    const rest = String(total % 60).padStart(2, "0");
    return `${minutes}:${rest}`;
  }

  // A number with one decimal in the language's number format.
  function formatDecimal(value) {
    const locale = texts.language === "de" ? "de-DE" : "en-US";
    return new Intl.NumberFormat(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 }).format(value);
  }

  // One decimal with its sign: a real minus sign, a plus for a rise, none for zero as shown.
  function formatSigned(value) {
    const tenths = Math.round(value * 10);
    const sign = tenths < 0 ? "\u2212" : tenths > 0 ? "+" : "";
    return `${sign}${formatDecimal(Math.abs(tenths) / 10)}`;
  }

  function formatSize(bytes) {
    return `${formatDecimal(bytes / (1024 * 1024))} MB`;
  }

  function isCancellation(parsed) {
    return parsed.code === "unknown" && parsed.detail.startsWith("cancelled");
  }

  // The name of the file a path leads to, with either kind of separator.
  function fileNameOf(path) {
    return String(path).split(/[\\/]/).filter(Boolean).pop() ?? "";
  }

  // The path of a file named name in the folder of the file at path, with that path's separator;
  // the bare name for a path without a folder.
  function besideFile(path, name) {
    return String(path).replace(/[^\\/]*$/, name);
  }

  // The detail under an error: which file was refused, while the panel may still show the one
  // chosen before, then the backend's own detail.
  function errorDetail(error) {
    const lines = [];
    if (error.refusedName) lines.push(t("result.refusedFile", { name: error.refusedName }));
    if (error.detail) lines.push(error.detail);
    return lines.join("\n");
  }

  function initialLanguage(stored, preferredTag) {
    if (stored === "de" || stored === "en") return stored;
    const tag = (preferredTag || "de").toLowerCase();
    return tag.startsWith("de") ? "de" : "en";
  }

  function readStoredLanguage() {
    try {
      return window.localStorage.getItem(LANGUAGE_KEY);
    } catch {
      return null;
    }
  }

  function storeLanguage(language) {
    try {
      window.localStorage.setItem(LANGUAGE_KEY, language);
    } catch {
      // Without storage the language follows the webview's preference next time.
    }
  }

  // Writes only the texts that differ from those shown. The markup holds the German ones, so a
  // page that starts in German is drawn first as it was read.
  function renderStaticTexts() {
    const root = document.documentElement;
    if (root.lang !== texts.language) root.lang = texts.language;
    for (const node of document.querySelectorAll("[data-i18n]")) {
      setText(node, t(node.dataset.i18n));
    }
    for (const node of document.querySelectorAll("[data-i18n-title]")) {
      const text = t(node.dataset.i18nTitle);
      if (node.title === text) continue;
      node.title = text;
      node.setAttribute("aria-label", text);
    }
    // Names that only assistive technology hears.
    for (const node of document.querySelectorAll("[data-i18n-label]")) {
      node.setAttribute("aria-label", t(node.dataset.i18nLabel));
    }
  }

  const texts = {
    language: "de",
    LANGUAGE_KEY,
    I18N,
    t,
    presetLabel,
    parseError,
    isCancellation,
    fileNameOf,
    besideFile,
    errorDetail,
    formatDuration,
    formatDecimal,
    formatSigned,
    formatSize,
    initialLanguage,
    readStoredLanguage,
    storeLanguage,
    renderStaticTexts,
  };
  return texts;
})();

if (typeof module === "object") module.exports = Texts;
