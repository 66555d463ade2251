/*
 * Forwards folder and file-access requests to the tool's context, while events go to this job's
 * own sink. The tool's context is held by reference and must outlive this object.
 */
#include "cli/file_job_context.h"

#include <utility>

namespace tonquel {

FileJobContext::FileJobContext(AppContext& tool, EventSink sink) : tool_(tool), sink_(std::move(sink)) {}

std::optional<std::filesystem::path> FileJobContext::resource_dir() const { return tool_.resource_dir(); }

Outcome<std::filesystem::path> FileJobContext::app_cache_dir() const { return tool_.app_cache_dir(); }

void FileJobContext::grant_file_access(const std::filesystem::path& file) { tool_.grant_file_access(file); }

void FileJobContext::emit_event(std::string_view name, const nlohmann::ordered_json& payload) { sink_(name, payload); }

}  // namespace tonquel
