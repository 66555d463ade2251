/*
 * Intercepts GTK's drag signals on the view and turns them into page events. The first motion of
 * an outside drag asks for its URI list, whose arrival in on_data reports the enter; a drop asks
 * again, and the dropping flag tells on_data how to report what arrives. A leave is held back
 * until the loop is idle, so a following drop or motion can cancel it. One DropState, freed with
 * the view, is shared by the handlers.
 */
#include "shell/gtk/file_drop.h"

#include "shell/gtk/glib_handles.h"

namespace tonquel {
namespace {

struct DropState {
  DropEventSink emit;
  PagePaths& paths;
  bool inside = false;      // a drag from outside is over the view
  bool dropping = false;    // the data asked for belongs to a drop, not to the enter
  guint pending_leave = 0;  // GTK also sends drag-leave right before a drop; see on_leave
};

// GTK knows the source widget only for drags begun in this program; those are left to WebKit's own
// handlers.
bool from_outside(GdkDragContext* context) { return gtk_drag_get_source_widget(context) == nullptr; }

GdkAtom uri_list() { return gdk_atom_intern_static_string("text/uri-list"); }

std::vector<std::string> local_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    GCharHandle path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  g_strfreev(uris);
  return paths;
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  if (!from_outside(context)) return FALSE;
  auto& state = *static_cast<DropState*>(data);
  if (state.pending_leave != 0) {  // left and came back before the leave was reported
    g_source_remove(state.pending_leave);
    state.pending_leave = 0;
  } else if (!state.inside) {
    state.dropping = false;
    gtk_drag_get_data(view, context, uri_list(), time);
  }
  state.inside = true;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  // TRUE ends the emission, so WebKit's default handler does not run.
  return TRUE;
}

gboolean report_leave(gpointer data) {
  auto& state = *static_cast<DropState*>(data);
  // Cleared because returning G_SOURCE_REMOVE destroys the source; a stale id must not reach
  // g_source_remove later.
  state.pending_leave = 0;
  state.emit("drag-leave", nlohmann::ordered_json::object());
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer data) {
  if (!from_outside(context)) return;
  auto& state = *static_cast<DropState*>(data);
  state.inside = false;
  // A drop follows its drag-leave at once; waiting for the loop to be idle tells the two apart.
  if (state.pending_leave == 0) state.pending_leave = g_idle_add(report_leave, data);
  // This signal has no return value to end the emission with, so it is stopped by name to keep it
  // from WebKit.
  g_signal_stop_emission_by_name(view, "drag-leave");
}

gboolean on_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  if (!from_outside(context)) return FALSE;
  auto& state = *static_cast<DropState*>(data);
  if (state.pending_leave != 0) {
    g_source_remove(state.pending_leave);
    state.pending_leave = 0;
  }
  state.inside = false;
  state.dropping = true;
  gtk_drag_get_data(view, context, uri_list(), time);
  return TRUE;
}

void on_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  if (!from_outside(context)) return;
  auto& state = *static_cast<DropState*>(data);
  g_signal_stop_emission_by_name(view, "drag-data-received");
  if (state.dropping) {
    state.dropping = false;
    // Reports success but asks for no deletion: the source keeps its files.
    gtk_drag_finish(context, TRUE, FALSE, time);
    report_drop(state.emit, state.paths, local_paths(selection));
  } else {
    state.emit("drag-enter", {{"paths", paths_for_page(state.paths, local_paths(selection))}});
  }
}

}  // namespace

void take_file_drops(WebKitWebView* view, PagePaths& paths, DropEventSink emit) {
  auto* state = new DropState{std::move(emit), paths};
  g_object_set_data_full(G_OBJECT(view), "tonquel-file-drop", state, [](gpointer data) {
    auto* dropped = static_cast<DropState*>(data);
    // An idle call still queued would otherwise run with the deleted state.
    if (dropped->pending_leave != 0) g_source_remove(dropped->pending_leave);
    delete dropped;
  });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), state);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), state);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), state);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace tonquel
