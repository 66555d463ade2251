#include "shell/gtk/page_zoom.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "shell/gtk/glib_handles.h"

namespace tonquel {
namespace {

constexpr std::array kZoomSteps{0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};
// The page's own key in its local storage, beside its language's.
constexpr const char* kStorageKey = "tonquel-audio-zoom";

// The index of the step nearest the zoom.
std::size_t step_of(double zoom) {
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < kZoomSteps.size(); ++i) {
    if (std::abs(kZoomSteps[i] - zoom) < std::abs(kZoomSteps[nearest] - zoom)) nearest = i;
  }
  return nearest;
}

// Numbers in the C locale's form whatever the user's: the page may be German, the store is not.
void store_zoom(WebKitWebView* view, double zoom) {
  char number[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(number, sizeof number, "%g", zoom);
  const std::string script =
      std::string("try { localStorage.setItem('") + kStorageKey + "', '" + number + "'); } catch (e) {}";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  // Shift is allowed: on many layouts plus is a shifted key.
  if ((modifiers & ~GDK_SHIFT_MASK) != GDK_CONTROL_MASK) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  const auto zoom = zoom_after_key(event->keyval, webkit_web_view_get_zoom_level(view));
  if (!zoom) return FALSE;
  webkit_web_view_set_zoom_level(view, *zoom);
  store_zoom(view, *zoom);
  return TRUE;
}

void on_stored_zoom(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == nullptr) {
    g_clear_error(&error);
    return;
  }
  if (jsc_value_is_string(value)) {
    GCharHandle text(jsc_value_to_string(value));
    char* end = nullptr;
    const double zoom = g_ascii_strtod(text.get(), &end);
    // Only a step of ours counts: anything else leaves the page at its own size.
    if (end != text.get() && *end == '\0' && std::abs(kZoomSteps[step_of(zoom)] - zoom) < 1e-6) {
      webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(source), zoom);
    }
  }
  g_object_unref(value);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const std::string script = std::string("(() => { try { return localStorage.getItem('") + kStorageKey +
                             "'); } catch (e) { return null; } })()";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, on_stored_zoom, nullptr);
}

}  // namespace

std::optional<double> zoom_after_key(guint keyval, double zoom) {
  const std::size_t step = step_of(zoom);
  switch (keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return kZoomSteps[std::min(step + 1, kZoomSteps.size() - 1)];
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      return kZoomSteps[step == 0 ? 0 : step - 1];
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      return 1.0;
    default:
      return std::nullopt;
  }
}

void follow_zoom_keys(WebKitWebView* view) {
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace tonquel
