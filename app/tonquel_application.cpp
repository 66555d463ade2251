#include "app/tonquel_application.h"

#include <string>

#include "base/product_identity.h"
#include "base/user_folders.h"

namespace tonquel {
namespace {

// Scripts and connections fall under default-src: the page runs its own script file and
// reaches only its own origin and the command channel. Audio and images may also come from
// local files, by the asset scheme or the loopback origin that serves it to the player.
std::string content_security_policy(const PolicySources& shell) {
  return "default-src 'self' ipc: " + shell.page_interface_hash +                         //
         "; img-src 'self' data: asset: " + shell.local_file_origin +                      //
         "; media-src 'self' asset: " + shell.local_file_origin +                          //
         "; style-src 'self' 'unsafe-inline'";
}

std::string folder_or_empty(const TextOutcome<std::filesystem::path>& folder) {
  return folder.ok() ? folder.value().string() : std::string();
}

}  // namespace

ApplicationDescription tonquel_application(bool automation) {
  ApplicationDescription application;
  application.application_id = std::string(kApplicationId);
  application.version = std::string(kVersion);
  application.window.title = std::string(kProductName);
  application.window.width = 1200;
  application.window.height = 780;
  application.window.minimum_width = 960;
  application.window.minimum_height = 640;
  application.window.background_rgb = 0x15161A;
  application.window.dark_frame = true;
  application.window.icon_resources = {std::string(kIconResourceRoot) + "/32x32.png",
                                       std::string(kIconResourceRoot) + "/128x128.png"};
  application.page_resource_root = kPageResourceRoot;
  application.entry_page = "index.html";
  application.font_style_sheet = "style.css";
  application.font_property = "--font";
  application.content_security_policy = content_security_policy;
  application.data_folder = folder_or_empty(application_data_dir());
  application.cache_folder = folder_or_empty(application_cache_dir());
  application.automation = automation;
  return application;
}

}  // namespace tonquel
