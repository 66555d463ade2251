#include "shell/gtk/announcer.h"

namespace tonquel {

Announcer::Announcer(GtkOverlay* overlay) : label_(gtk_label_new(nullptr)) {
  g_object_ref_sink(label_);
  atk_object_set_role(gtk_widget_get_accessible(label_), ATK_ROLE_NOTIFICATION);
  gtk_widget_set_opacity(label_, 0.0);
  // One pixel in the corner however long the message; the accessible name keeps all of it.
  gtk_widget_set_size_request(label_, 1, 1);
  gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(label_), 1);
  gtk_widget_set_halign(label_, GTK_ALIGN_START);
  gtk_widget_set_valign(label_, GTK_ALIGN_START);
  gtk_widget_set_no_show_all(label_, TRUE);
  gtk_overlay_add_overlay(overlay, label_);
  gtk_overlay_set_overlay_pass_through(overlay, label_, TRUE);
}

Announcer::~Announcer() {
  if (pending_show_ != 0) g_source_remove(pending_show_);
  g_object_unref(label_);
}

// Orca speaks a notification when it comes into view: the label leaves the view and comes
// back in the next turn of the main loop, so that each message is a new showing.
void Announcer::announce(const std::string& text) {
  gtk_widget_hide(label_);
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
  if (pending_show_ == 0) pending_show_ = g_idle_add(show_pending, this);
}

gboolean Announcer::show_pending(gpointer self) {
  auto& announcer = *static_cast<Announcer*>(self);
  announcer.pending_show_ = 0;
  gtk_widget_show(announcer.label_);
  return G_SOURCE_REMOVE;
}

}  // namespace tonquel
