#include "shell/gtk/main_window.h"

#include <cstdio>

#include "shell/gtk/glib_handles.h"
#include "shell/gtk/work_area.h"

namespace tonquel {
namespace {

GdkRGBA rgba_of(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

// Both colours are needed for the very first frame to be dark instead of white.
void paint_background(GtkWindow* window, WebKitWebView* view, std::uint32_t rgb) {
  char css[64];
  std::snprintf(css, sizeof css, "window { background-color: #%06X; }", rgb & 0xFFFFFFu);
  GObjectHandle<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                 GTK_STYLE_PROVIDER(provider.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  const GdkRGBA colour = rgba_of(rgb);
  webkit_web_view_set_background_color(view, &colour);
}

void set_icon(GtkWindow* window, const std::vector<std::string>& resources) {
  GList* images = nullptr;
  for (const auto& resource : resources) {
    if (GdkPixbuf* image = gdk_pixbuf_new_from_resource(resource.c_str(), nullptr)) images = g_list_append(images, image);
  }
  if (images != nullptr) gtk_window_set_icon_list(window, images);
  g_list_free_full(images, g_object_unref);
}

// The page is a still form with a few small transitions: drawing it on the processor looks the
// same, starts sooner and spares the GL context and its caches in the web process (60 MiB).
WebKitSettings* view_settings() {
  return webkit_settings_new_with_settings("hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
                                           "enable-developer-extras", FALSE,                //
                                           "enable-write-console-messages-to-stdout", FALSE,  //
                                           "javascript-can-open-windows-automatically", FALSE,
                                           "media-playback-requires-user-gesture", FALSE,  //
                                           "enable-back-forward-navigation-gestures", FALSE, nullptr);
}

}  // namespace

MainWindow create_main_window(const WindowDescription& description, WebKitWebContext* context,
                              WebKitUserContentManager* content_manager, bool controlled_by_automation) {
  if (description.dark_frame) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  }
  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, description.title.c_str());
  const WindowSize opening = fitted_to_opening_work_area({description.width, description.height});
  gtk_window_set_default_size(window, opening.width, opening.height);
  keep_in_work_area(window, {description.minimum_width, description.minimum_height});
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  set_icon(window, description.icon_resources);

  // The player switches between the original and the processed file and resumes playing
  // after the switch, which the default policy (autoplay only without sound) would refuse.
  GObjectHandle<WebKitWebsitePolicies> policies(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  GObjectHandle<WebKitSettings> settings(view_settings());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                          //
                                            "web-context", context,                         //
                                            "user-content-manager", content_manager,        //
                                            "settings", settings.get(),                     //
                                            "website-policies", policies.get(),             //
                                            "is-controlled-by-automation", controlled_by_automation, nullptr));
  paint_background(window, view, description.background_rgb);
  // The overlay carries the window's own notifications for screen readers above the view.
  auto* overlay = GTK_OVERLAY(gtk_overlay_new());
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(overlay));
  return {window, view, overlay};
}

void show_main_window(const MainWindow& main) {
  gtk_widget_show_all(GTK_WIDGET(main.window));
  gtk_widget_grab_focus(GTK_WIDGET(main.view));
}

}  // namespace tonquel
