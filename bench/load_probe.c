// Preloaded into a WebKitGTK program for measuring only. It notes the wall-clock time (in
// microseconds) of each start-up phase it can see from outside the program:
//   probe_loaded   the dynamic loader has mapped every library (the probe's constructor)
//   gtk_ready      gtk_init returned
//   load_asked     the program asked its web view to load the first page
//   window_drawn   the window drew its first frame
//   load_started   the web view sent the page's request
//   load_committed the first bytes of the page arrived
//   load_finished  the page's load event
// and, from the page's own performance timeline: navigation_start, dom_interactive (the page's
// script has run), dom_content_loaded, load_event and first_paint / first_contentful_paint. It then waits for the processes to settle, prints the proportional set size
// of the program and of every descendant in KiB (pss_kib, and one pss:NAME line per process),
// and ends the program.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <webkit2/webkit2.h>

static void note(const char *phase, gint64 microseconds) {
  printf("phase %s %lld\n", phase, (long long)microseconds);
  fflush(stdout);
}

// The program's own children (web, network and accessibility processes) start without the
// probe: they also call gtk_init, and their notes would be taken for the program's.
__attribute__((constructor)) static void on_probe_loaded(void) {
  note("probe_loaded", g_get_real_time());
  unsetenv("LD_PRELOAD");
}

static int parent_of(int pid) {
  char path[64], line[512];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE *file = fopen(path, "r");
  if (!file) return -1;
  int parent = -1;
  if (fgets(line, sizeof line, file)) {
    const char *after_name = strrchr(line, ')');
    if (after_name) sscanf(after_name + 2, "%*c %d", &parent);
  }
  fclose(file);
  return parent;
}

static int descends_from(int pid, int ancestor) {
  for (int step = 0; pid > 1 && step < 16; ++step) {
    if (pid == ancestor) return 1;
    pid = parent_of(pid);
  }
  return 0;
}

static long pss_kib(int pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
  FILE *file = fopen(path, "r");
  if (!file) return 0;
  long kib = 0;
  while (fgets(line, sizeof line, file)) {
    if (sscanf(line, "Pss: %ld kB", &kib) == 1) break;
  }
  fclose(file);
  return kib;
}

static void process_name(int pid, char *name, size_t size) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/comm", pid);
  FILE *file = fopen(path, "r");
  name[0] = '\0';
  if (file && fgets(name, (int)size, file)) name[strcspn(name, "\n")] = '\0';
  if (file) fclose(file);
}

static gboolean report_memory_and_end(gpointer unused) {
  (void)unused;
  const int self = getpid();
  long total = 0;
  int processes = 0;
  DIR *proc = opendir("/proc");
  for (struct dirent *entry; proc && (entry = readdir(proc));) {
    const int pid = atoi(entry->d_name);
    if (pid > 0 && descends_from(pid, self)) {
      char name[64];
      process_name(pid, name, sizeof name);
      const long kib = pss_kib(pid);
      printf("pss:%s %ld\n", pid == self ? "program" : name, kib);
      total += kib;
      ++processes;
    }
  }
  if (proc) closedir(proc);
  printf("pss_kib %ld processes %d\n", total, processes);
  fflush(stdout);
  _exit(0);
}

// The page's own timeline, as lines "phase NAME MICROSECONDS" in wall-clock time.
static const char kTimelineScript[] =
    "(() => {"
    "  const origin = performance.timeOrigin, lines = [];"
    "  const add = (name, ms) => { if (ms > 0) lines.push(`phase ${name} ${Math.round((origin + ms) * 1000)}`); };"
    "  const nav = performance.getEntriesByType('navigation')[0];"
    "  add('navigation_start', 0.001);"
    "  if (nav) { add('dom_interactive', nav.domInteractive); add('dom_content_loaded', nav.domContentLoadedEventEnd);"
    "             add('load_event', nav.loadEventStart); }"
    "  for (const p of performance.getEntriesByType('paint')) add(p.name.replace(/-/g, '_'), p.startTime);"
    "  return lines.join('\\n');"
    "})()";

static void on_timeline(GObject *view, GAsyncResult *result, gpointer unused) {
  (void)unused;
  JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, NULL);
  if (value && jsc_value_is_string(value)) {
    char *text = jsc_value_to_string(value);
    printf("%s\n", text);
    fflush(stdout);
    g_free(text);
  }
  if (value) g_object_unref(value);
  g_timeout_add(1500, report_memory_and_end, NULL);
}

static gboolean ask_timeline(gpointer view) {
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), kTimelineScript, -1, NULL, NULL, NULL, on_timeline, NULL);
  return G_SOURCE_REMOVE;
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer unused) {
  (void)unused;
  static const char *const names[] = {"load_started", "load_redirected", "load_committed", "load_finished"};
  note(names[event], g_get_real_time());
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, on_load_changed, NULL);
  // Paint entries appear once the frame after the load event is drawn.
  g_timeout_add(200, ask_timeline, view);
}

static gboolean on_first_draw(GtkWidget *window, cairo_t *cr, gpointer unused) {
  (void)cr;
  (void)unused;
  note("window_drawn", g_get_real_time());
  g_signal_handlers_disconnect_by_func(window, on_first_draw, NULL);
  return FALSE;
}

void gtk_init(int *argc, char ***argv) {
  static void (*real)(int *, char ***);
  if (!real) real = (void (*)(int *, char ***))dlsym(RTLD_NEXT, "gtk_init");
  real(argc, argv);
  note("gtk_ready", g_get_real_time());
}

gboolean gtk_init_check(int *argc, char ***argv) {
  static gboolean (*real)(int *, char ***);
  if (!real) real = (gboolean(*)(int *, char ***))dlsym(RTLD_NEXT, "gtk_init_check");
  const gboolean ready = real(argc, argv);
  note("gtk_ready", g_get_real_time());
  return ready;
}

void webkit_web_view_load_uri(WebKitWebView *view, const gchar *uri) {
  static void (*load_uri)(WebKitWebView *, const gchar *);
  if (!load_uri) load_uri = (void (*)(WebKitWebView *, const gchar *))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  note("load_asked", g_get_real_time());
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  GtkWidget *window = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(window)) g_signal_connect(window, "draw", G_CALLBACK(on_first_draw), NULL);
  load_uri(view, uri);
}
