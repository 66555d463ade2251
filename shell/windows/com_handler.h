#pragma once

#include <atomic>
#include <functional>
#include <utility>

#include <windows.h>

namespace tonquel {

// A COM object of one callback interface (an Invoke method) that runs a function: WebView2
// reports completions and events through such objects.
template <class Interface, const IID& kInterfaceId, class... Arguments>
class ComHandler final : public Interface {
 public:
  using Function = std::function<HRESULT(Arguments...)>;

  // A new handler with one reference, which the caller hands on or releases.
  static Interface* create(Function function) { return new ComHandler(std::move(function)); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, kInterfaceId)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) override { return function_(arguments...); }

 private:
  explicit ComHandler(Function function) : function_(std::move(function)) {}

  std::atomic<ULONG> references_{1};
  Function function_;
};

}  // namespace tonquel
