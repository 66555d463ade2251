/*
 * Pairs std::unique_ptr with the GLib call that gives up each kind of value.
 */
#pragma once

#include <memory>

#include <glib-object.h>

namespace tonquel {

// Owning handles for GLib values, so that early returns cannot leak them.
struct GObjectRelease {
  // unique_ptr skips its deleter when it holds null, so none of these needs a null check.
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Takes over a reference the caller already owns; wrapping adds none.
template <class T>
using GObjectHandle = std::unique_ptr<T, GObjectRelease>;

struct GBytesRelease {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using BytesHandle = std::unique_ptr<GBytes, GBytesRelease>;

struct GFreeRelease {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharHandle = std::unique_ptr<gchar, GFreeRelease>;

struct GErrorRelease {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorHandle = std::unique_ptr<GError, GErrorRelease>;

}  // namespace tonquel
