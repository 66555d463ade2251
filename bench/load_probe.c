// Preloaded into a WebKitGTK program for measuring only: when the first page the program
// loads has finished loading (the page's load event), it prints the wall-clock time in
// microseconds, waits for the processes to settle, prints the proportional set size of the
// program and all its descendants in KiB, and ends the program.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <webkit2/webkit2.h>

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

static gboolean report_memory_and_end(gpointer unused) {
  (void)unused;
  const int self = getpid();
  long total = 0;
  int processes = 0;
  DIR *proc = opendir("/proc");
  for (struct dirent *entry; proc && (entry = readdir(proc));) {
    const int pid = atoi(entry->d_name);
    if (pid > 0 && descends_from(pid, self)) {
      total += pss_kib(pid);
      ++processes;
    }
  }
  if (proc) closedir(proc);
  printf("pss_kib %ld processes %d\n", total, processes);
  fflush(stdout);
  _exit(0);
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer unused) {
  (void)unused;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("loaded_us %lld\n", (long long)g_get_real_time());
  fflush(stdout);
  g_signal_handlers_disconnect_by_func(view, on_load_changed, NULL);
  g_timeout_add(1500, report_memory_and_end, NULL);
}

void webkit_web_view_load_uri(WebKitWebView *view, const gchar *uri) {
  static void (*load_uri)(WebKitWebView *, const gchar *);
  if (!load_uri) load_uri = (void (*)(WebKitWebView *, const gchar *))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  load_uri(view, uri);
}
