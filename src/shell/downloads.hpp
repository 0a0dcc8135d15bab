#pragma once
// Downloads of the pages' own data: where a file goes, and the events that tell the page how
// it went. Display-free.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace kelvodrim::shell {

// {"path": the saved file's absolute path}
inline constexpr std::string_view kDownloadSavedEvent = "download:saved";
// {"message": why the file was not saved}
inline constexpr std::string_view kDownloadFailedEvent = "download:failed";

// "name.ext" in the folder, else "name (1).ext", "name (2).ext", …: the first that does not
// exist. Only the suggestion's last component counts; an empty one becomes "download".
// Never throws for what the file system says.
std::filesystem::path free_download_name(const std::filesystem::path& folder,
                                         std::string_view suggested);

nlohmann::json download_saved_payload(const std::filesystem::path& file);
nlohmann::json download_failed_payload(std::string_view message);

}  // namespace kelvodrim::shell
