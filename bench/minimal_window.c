// The baseline for startup measurements: the smallest WebKitGTK 4.1 program with a window of
// the same size showing a small page.
#include <webkit2/webkit2.h>

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 780);
  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view),
                           "data:text/html,<!DOCTYPE html><title>Minimal</title><h1>Minimal WebKitGTK window</h1>");
  gtk_main();
  return 0;
}
