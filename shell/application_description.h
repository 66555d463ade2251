#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tonquel {

struct WindowDescription {
  std::string title;
  int width = 0;  // initial inner size, logical pixels
  int height = 0;
  int minimum_width = 0;
  int minimum_height = 0;
  std::uint32_t background_rgb = 0;  // behind window and view until the page paints
  bool dark_frame = false;
  std::vector<std::string> icon_resources;  // GResource paths of the icon's images
};

// What the shell's own additions to the page look like, for the page's security policy.
struct PolicySources {
  std::string local_file_origin;     // web-origin form of the local-file scheme
  std::string page_interface_hash;   // hash-source of the injected page interface
};

// The application as the shell builds it: one window on one embedded page.
struct ApplicationDescription {
  // Reverse-domain name under which the running program is found on the session bus.
  std::string application_id;
  std::string version;
  WindowDescription window;
  std::string page_resource_root;  // GResource folder of the page files
  std::string entry_page;
  // Where the page keeps its font-family list: a style sheet among the page files and the
  // custom property in it. The shell takes the families this system lacks out of the list.
  std::string font_style_sheet;
  std::string font_property;
  std::function<std::string(const PolicySources&)> content_security_policy;
  // Per-user folders of the view's storage (local storage, caches).
  std::string data_folder;
  std::string cache_folder;
  // Lets WebKitWebDriver drive the program.
  bool automation = false;
};

}  // namespace tonquel
