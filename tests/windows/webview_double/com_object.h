#pragma once

// The double's COM objects, written against WebView2.h's C form (CINTERFACE): each object is a
// table of function pointers that starts as "not implemented" in every slot and gets the few
// methods the host calls. On x64 there is one calling convention and the caller clears its own
// arguments, so one function taking none can stand in for any method.
#define CINTERFACE
#define COBJMACROS
#include <windows.h>

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "WebView2.h"

namespace webview_double {

// The state every object of the double shares: reference count and the interfaces it answers.
// Objects derive from it without virtual functions, so that the table pointer stays first.
struct ComObject {
  const void* table = nullptr;
  std::atomic<ULONG> references{1};
  std::vector<const IID*> interfaces;
  void (*destroy)(ComObject*) = nullptr;
};

HRESULT STDMETHODCALLTYPE not_implemented();
HRESULT STDMETHODCALLTYPE query_interface(ComObject* self, REFIID id, void** out);
ULONG STDMETHODCALLTYPE add_reference(ComObject* self);
ULONG STDMETHODCALLTYPE release(ComObject* self);

// A table of the interface's methods: IUnknown's three, every other slot not implemented.
template <class Table>
Table unknown_table() {
  static_assert(sizeof(Table) % sizeof(void*) == 0);
  Table table;
  void* slots[sizeof(Table) / sizeof(void*)];
  for (auto& slot : slots) slot = reinterpret_cast<void*>(&not_implemented);
  slots[0] = reinterpret_cast<void*>(&query_interface);
  slots[1] = reinterpret_cast<void*>(&add_reference);
  slots[2] = reinterpret_cast<void*>(&release);
  std::memcpy(&table, slots, sizeof table);
  return table;
}

// Makes a new object of type Object (derived from ComObject) with one reference.
template <class Object>
Object* make_object(const void* table, std::initializer_list<const IID*> interfaces) {
  auto* object = new Object();
  object->table = table;
  object->interfaces.assign(interfaces);
  object->destroy = [](ComObject* self) { delete static_cast<Object*>(self); };
  return object;
}

template <class Object>
Object* self_of(void* interface_pointer) {
  return static_cast<Object*>(static_cast<ComObject*>(interface_pointer));
}

// A copy the caller frees with CoTaskMemFree, as WebView2 hands out texts.
LPWSTR co_text(const std::wstring& text);

std::string utf8(const wchar_t* text);
std::wstring wide(const std::string& text);

}  // namespace webview_double
