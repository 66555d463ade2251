#pragma once

#include <atomic>
#include <string_view>

#include <nlohmann/json.hpp>
#include <oleidl.h>

#include "shell/drop_events.h"

namespace tonquel {

// The window's own drop target (the view's is switched off, so that it never opens a dropped
// file): files dragged over the window are reported as "drag-enter" {paths}, "drag-leave" {}
// and "drag-drop" {paths}, each path as the page knows it.
class FileDropTarget final : public IDropTarget {
 public:
  // A new target with one reference; RegisterDragDrop takes its own.
  static FileDropTarget* create(PagePaths& paths, DropEventSink emit);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

 private:
  FileDropTarget(PagePaths& paths, DropEventSink emit) : paths_(paths), emit_(std::move(emit)) {}
  nlohmann::ordered_json page_paths(IDataObject* data);

  std::atomic<ULONG> references_{1};
  PagePaths& paths_;
  DropEventSink emit_;
  bool files_ = false;  // the drag being over the window carries files
};

}  // namespace tonquel
