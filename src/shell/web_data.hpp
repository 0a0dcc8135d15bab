#pragma once
// Earlier builds left the web view's data and cache in folders named after the program;
// they now live in the folders named by the identifier. This moves them there, once.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvodrim::shell {

struct WebDataMove {
    std::filesystem::path from;
    std::filesystem::path to;
    std::string error;  // empty: moved
};

// Renames each named entry of `from` into `to`, only while `to` holds none of them (the
// web view has not used it yet). Never replaces or deletes anything. Logs every move at
// INFO and every failure at WARN, and goes on after a failure.
std::vector<WebDataMove> move_web_entries(const std::filesystem::path& from,
                                          const std::filesystem::path& to,
                                          std::span<const std::string_view> entries);

// Both places of the web view: the data folders (local storage, databases, ...) and the
// cache folders, from <dir>/kelvodrim to <dir>/<identifier>. Nothing else of the old
// folders is touched, and nothing else of the new ones (the database beside the web data).
std::vector<WebDataMove> move_former_web_data(const std::filesystem::path& user_data_dir,
                                              const std::filesystem::path& user_cache_dir,
                                              std::string_view identifier);

}  // namespace kelvodrim::shell
