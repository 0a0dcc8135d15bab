/*
 * Picks a download name that no entry in the folder holds yet, and builds the JSON payloads of the
 * saved and failed events, passing their text through valid_utf8.
 */
#include "shell/downloads.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "shell/text.hpp"

namespace kelvodrim::shell {

namespace {

bool taken(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status rather than status, so a dangling link still counts as taken and its name is
    // skipped.
    const auto status = std::filesystem::symlink_status(path, error);
    // A folder we cannot look into: saving there fails and says so.
    if (error) return false;
    return status.type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::filesystem::path free_download_name(const std::filesystem::path& folder,
                                         std::string_view suggested) {
    // filename() drops any folders in the suggestion, so "../x.txt" becomes "x.txt", while "a/"
    // gives an empty name.
    std::string name = std::filesystem::path(suggested).filename().string();
    if (name.empty() || name == "." || name == "..") name = "download";
    std::filesystem::path candidate = folder / name;
    const auto stem = candidate.stem().string();
    const auto extension = candidate.extension().string();
    // For "report.pdf" the tries are "report.pdf", "report (1).pdf", "report (2).pdf" and so on;
    // "notes", with no extension, gives "notes (1)".
    for (int n = 1; taken(candidate); ++n) {
        candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    }
    return candidate;
}

nlohmann::json download_saved_payload(const std::filesystem::path& file) {
    return {{"path", valid_utf8(file.string())}};
}

nlohmann::json download_failed_payload(std::string_view message) {
    return {{"message", valid_utf8(message)}};
}

}  // namespace kelvodrim::shell
