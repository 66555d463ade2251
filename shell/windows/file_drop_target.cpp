/*
 * Receives OLE drags over the window and reports those that carry files as events. Entering and
 * dropping both read the paths from the data object, while moving and leaving rely on `files_`,
 * set on entry. The object is reference counted and deletes itself on the last Release.
 */
#include "shell/windows/file_drop_target.h"

#include "shell/windows/dropped_files.h"

namespace tonquel {
FileDropTarget* FileDropTarget::create(PagePaths& paths, DropEventSink emit) {
  return new FileDropTarget(paths, std::move(emit));
}

HRESULT STDMETHODCALLTYPE FileDropTarget::QueryInterface(REFIID id, void** object) {
  if (object == nullptr) return E_POINTER;
  if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
    *object = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE FileDropTarget::AddRef() { return ++references_; }

ULONG STDMETHODCALLTYPE FileDropTarget::Release() {
  // The count is kept in a local because the members are gone after `delete this`.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

nlohmann::ordered_json FileDropTarget::page_paths(IDataObject* data) {
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  // Null stands for a drag without a file list; the callers tell it from a list with is_array().
  if (data == nullptr || FAILED(data->GetData(&format, &medium))) return nullptr;
  std::vector<std::string> paths;
  if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
    paths = dropped_paths(drop);
    GlobalUnlock(medium.hGlobal);
  }
  // The medium belongs to the receiver once GetData succeeds, so it is released even when the lock
  // failed.
  ReleaseStgMedium(&medium);
  return paths_for_page(paths_, paths);
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  auto paths = page_paths(data);
  // Remembered because DragOver and DragLeave are given no data object to look into.
  files_ = paths.is_array();
  *effect = files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  if (files_) emit_("drag-enter", {{"paths", std::move(paths)}});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
  *effect = files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::DragLeave() {
  if (files_) emit_("drag-leave", nlohmann::ordered_json::object());
  files_ = false;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FileDropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  auto paths = page_paths(data);
  // OLE sends no DragLeave after a drop, so the drag's state ends here.
  files_ = false;
  *effect = paths.is_array() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  if (paths.is_array()) emit_("drag-drop", {{"paths", std::move(paths)}});
  return S_OK;
}

}  // namespace tonquel
