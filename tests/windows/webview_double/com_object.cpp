/*
 * The three IUnknown methods written here serve every table made by unknown_table: they work on
 * the count and interface list in ComObject, and the last release calls the destroy function
 * make_object stored. The text helpers convert between UTF-8 and UTF-16 and make copies for COM
 * callers to free.
 */
#include "com_object.h"

namespace webview_double {

HRESULT STDMETHODCALLTYPE not_implemented() { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE query_interface(ComObject* self, REFIID id, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(id, IID_IUnknown)) {
    *out = self;
  } else {
    for (const IID* known : self->interfaces) {
      if (IsEqualIID(id, *known)) *out = self;
    }
  }
  if (*out == nullptr) return E_NOINTERFACE;
  add_reference(self);
  return S_OK;
}

ULONG STDMETHODCALLTYPE add_reference(ComObject* self) { return ++self->references; }

ULONG STDMETHODCALLTYPE release(ComObject* self) {
  const ULONG left = --self->references;
  if (left == 0) self->destroy(self);
  return left;
}

LPWSTR co_text(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return copy;
}

std::string utf8(const wchar_t* text) {
  if (text == nullptr) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string result(size > 0 ? size - 1 : 0, '\0');
  // The length -1 makes size include the terminator: "ab" gives 3 and a string of 2, so the third
  // byte written lands on the string's own closing zero.
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
  return result;
}

std::wstring wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

}  // namespace webview_double
