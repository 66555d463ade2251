// Drags files onto a window the way a file manager does, for end-to-end tests: a small GTK
// window at the top left offers the files as "text/uri-list", and XTest moves the pointer
// with the button held from it to the given screen point. "drop" releases the button there;
// "leave" moves back out first and releases over this window, where nothing takes the drop.
//
//   drag-source drop|leave X Y FILE-OR-FILE-URI...
#include <stdlib.h>
#include <string.h>

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

enum { kSteps = 20, kSourceX = 100, kSourceY = 100 };

static struct {
  Display *display;
  gboolean leave;
  int target_x, target_y;
  gchar **uris;
  int tick;
} drag;

static void move_to(int x, int y) {
  XTestFakeMotionEvent(drag.display, -1, x, y, CurrentTime);
  XFlush(drag.display);
}

static void button(gboolean pressed) {
  XTestFakeButtonEvent(drag.display, 1, pressed, CurrentTime);
  XFlush(drag.display);
}

static void path_between(int from_x, int from_y, int to_x, int to_y, int step) {
  move_to(from_x + (to_x - from_x) * step / kSteps, from_y + (to_y - from_y) * step / kSteps);
}

// One step every 50 ms, so that both programs see every move.
static gboolean next_step(gpointer unused) {
  (void)unused;
  const int tick = drag.tick++;
  if (tick == 0) {
    move_to(kSourceX, kSourceY);
  } else if (tick == 1) {
    button(TRUE);
  } else if (tick <= 1 + kSteps) {
    path_between(kSourceX, kSourceY, drag.target_x, drag.target_y, tick - 1);
  } else if (tick <= 1 + kSteps + 10) {
    move_to(drag.target_x + (tick % 2), drag.target_y);  // hover over the target a while
  } else if (drag.leave && tick <= 1 + 2 * kSteps + 10) {
    path_between(drag.target_x, drag.target_y, kSourceX, kSourceY, tick - 1 - kSteps - 10);
  } else if (tick == 2 + 2 * kSteps + 10 || (!drag.leave && tick == 2 + kSteps + 10)) {
    button(FALSE);
  } else if (tick > 2 * kSteps + 40) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

static void give_uris(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *data, guint info, guint time,
                      gpointer unused) {
  (void)widget, (void)context, (void)info, (void)time, (void)unused;
  gtk_selection_data_set_uris(data, drag.uris);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc < 5 || (strcmp(argv[1], "drop") != 0 && strcmp(argv[1], "leave") != 0)) {
    g_printerr("usage: %s drop|leave X Y FILE...\n", argv[0]);
    return 2;
  }
  drag.leave = strcmp(argv[1], "leave") == 0;
  drag.target_x = atoi(argv[2]);
  drag.target_y = atoi(argv[3]);
  drag.uris = g_new0(gchar *, argc - 3);
  // A file: address is offered as it is, so a test can drag names that are not valid text.
  for (int i = 4; i < argc; ++i) {
    drag.uris[i - 4] =
        g_str_has_prefix(argv[i], "file://") ? g_strdup(argv[i]) : g_filename_to_uri(argv[i], NULL, NULL);
  }

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 2 * kSourceX, 2 * kSourceY);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  GtkTargetEntry uri_list = {"text/uri-list", 0, 0};
  gtk_drag_source_set(window, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(window, "drag-data-get", G_CALLBACK(give_uris), NULL);
  gtk_widget_show_all(window);

  drag.display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  g_timeout_add(50, next_step, NULL);
  gtk_main();
  return 0;
}
