/*
 * Supplies the options with which WebView2 creates its environment, chiefly the program's custom
 * schemes, as COM objects. create_environment_options builds an EnvironmentOptions, which makes
 * one SchemeRegistration per scheme; the runtime finds the interfaces through QueryInterface and
 * reads the values through the getters. Both kinds of object start with one reference and delete
 * themselves when the last is released. Their values are fixed at construction, so the setters
 * answer E_NOTIMPL.
 */
#include "shell/windows/environment_options.h"

#include <atomic>
#include <cstring>

namespace tonquel {
namespace {

// A copy for the caller, who frees it with CoTaskMemFree, as COM properties hand out texts.
LPWSTR co_text(const std::wstring& text) {
  // The size is in bytes and includes the closing NUL: with the two-byte wchar_t of Windows, "app"
  // takes (3 + 1) * 2 = 8.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return copy;
}

// The reference counting and interface lookup of a COM object with one or two interfaces.
template <class Object>
HRESULT query(Object* object, REFIID id, void** out, std::initializer_list<std::pair<const IID*, void*>> interfaces) {
  if (out == nullptr) return E_POINTER;
  // The pointers come already cast to their interfaces, because a void pointer no longer knows
  // which base of the object it should lead to.
  for (const auto& [interface_id, pointer] : interfaces) {
    if (IsEqualIID(id, *interface_id)) {
      *out = pointer;
      // A pointer given out by a lookup carries a reference, which the receiver releases.
      object->AddRef();
      return S_OK;
    }
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

class SchemeRegistration final : public ICoreWebView2CustomSchemeRegistration {
 public:
  explicit SchemeRegistration(CustomScheme scheme) : scheme_(std::move(scheme)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    // With a single base, the object and its interface share one address, so this serves for both
    // entries without a cast.
    return query(this, id, out, {{&IID_IUnknown, this}, {&IID_ICoreWebView2CustomSchemeRegistration, this}});
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The result of the decrement is kept, so that just one thread can see zero, and so that
    // nothing of the object is read after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
    *name = co_text(scheme_.name);
    return S_OK;
  }
  // TRUE makes the scheme a secure context, as https is.
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
  // The array and each text in it are separate allocations, which the caller frees. Without
  // origins one slot is allocated all the same, so a null array means lack of memory and not an
  // empty list.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    *count = static_cast<UINT32>(scheme_.allowed_origins.size());
    *origins = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR) * (*count == 0 ? 1 : *count)));
    if (*origins == nullptr) return E_OUTOFMEMORY;
    for (UINT32 index = 0; index < *count; ++index) (*origins)[index] = co_text(scheme_.allowed_origins[index]);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }

 private:
  std::atomic<ULONG> references_{1};
  CustomScheme scheme_;
};

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions, public ICoreWebView2EnvironmentOptions4 {
 public:
  explicit EnvironmentOptions(const std::vector<CustomScheme>& schemes) {
    // Each registration is created with one reference, which belongs to this object until its
    // destructor gives it back.
    for (const auto& scheme : schemes) registrations_.push_back(new SchemeRegistration(scheme));
  }
  ~EnvironmentOptions() {
    // Released and not deleted, since the runtime may still hold registrations it was given.
    for (auto* registration : registrations_) registration->Release();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    // Both bases derive from IUnknown and lie at different addresses, so the casts choose one.
    // IUnknown leads to the same base each time, because COM compares objects by that pointer.
    return query(this, id, out,
                 {{&IID_IUnknown, static_cast<ICoreWebView2EnvironmentOptions*>(this)},
                  {&IID_ICoreWebView2EnvironmentOptions, static_cast<ICoreWebView2EnvironmentOptions*>(this)},
                  {&IID_ICoreWebView2EnvironmentOptions4, static_cast<ICoreWebView2EnvironmentOptions4*>(this)}});
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // Unset texts are null: the runtime then uses its defaults (the user's display languages).
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    *value = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  // Unlike the two texts above, this one has a value; each call makes a new copy, as the caller
  // frees what it gets.
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    *value = co_text(TONQUEL_WEBVIEW2_TARGET_VERSION);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    *value = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

  // The array holds pointers: three schemes take 3 * 8 = 24 bytes in a 64-bit build. As with the
  // origins, an empty list still gets one slot.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(UINT32* count,
                                                         ICoreWebView2CustomSchemeRegistration*** registrations) override {
    *count = static_cast<UINT32>(registrations_.size());
    *registrations = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(sizeof(void*) * (registrations_.empty() ? 1 : registrations_.size())));
    if (*registrations == nullptr) return E_OUTOFMEMORY;
    for (UINT32 index = 0; index < *count; ++index) {
      // The caller releases each registration it receives, so each needs a reference besides the
      // one held here.
      registrations_[index]->AddRef();
      (*registrations)[index] = registrations_[index];
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  std::atomic<ULONG> references_{1};
  std::vector<SchemeRegistration*> registrations_;
};

}  // namespace

// The new object comes with one reference, which passes to the caller to release.
ICoreWebView2EnvironmentOptions* create_environment_options(const std::vector<CustomScheme>& schemes) {
  return new EnvironmentOptions(schemes);
}

}  // namespace tonquel
