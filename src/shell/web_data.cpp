/*
 * Moves the web view's stored entries from the folder that earlier builds used into the folder
 * named by the identifier. move_former_web_data runs move_web_entries twice, once on the data
 * folder with its seven entries and once on the cache folder with its four, and joins the two
 * reports. move_web_entries gives up if the target already holds any entry. It creates the target
 * only when there is something to move, renames entries one by one without replacing anything, and
 * passes each outcome to note for logging.
 */
#include "shell/web_data.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "log/log.hpp"

namespace kelvodrim::shell {
namespace {

// The folder WebKit chose for earlier builds: the program's name.
constexpr std::string_view kFormerFolder = "kelvodrim";

// What WebKitGTK keeps under its base data and base cache folders, measured on this
// WebKitGTK. The HSTS store is left behind: the pages are not served over https.
constexpr std::array<std::string_view, 7> kDataEntries{
    "localstorage",      "databases",      "storage", "mediakeys",
    "deviceidhashsalts", "serviceworkers", "itp"};
constexpr std::array<std::string_view, 4> kCacheEntries{"WebKitCache", "CacheStorage",
                                                        "applications", "MediaCache"};

// symlink_status does not follow links, so a dangling symlink counts as present; an error other
// than absence reports type none, which also counts as present, so an unreadable path blocks a
// move instead of inviting one.
bool exists_no_follow(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() !=
           std::filesystem::file_type::not_found;
}

// rename(2) would replace an existing file or empty folder; this one refuses.
std::string rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // RENAME_NOREPLACE makes the call fail with EEXIST when the target exists; the errno text
    // becomes the move's error, and the empty string means success.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    return std::error_code(errno, std::generic_category()).message();
}

void note(const WebDataMove& move) {
    if (move.error.empty()) {
        KLOG(log::Level::Info, "shell::web_data", "web view data moved to its new folder",
             {"from", move.from.string()}, {"to", move.to.string()});
    } else {
        KLOG(log::Level::Warn, "shell::web_data", "web view data not moved",
             {"from", move.from.string()}, {"to", move.to.string()}, {"err", move.error});
    }
}

}  // namespace

std::vector<WebDataMove> move_web_entries(const std::filesystem::path& from,
                                          const std::filesystem::path& to,
                                          std::span<const std::string_view> entries) {
    std::vector<WebDataMove> moves;
    // With the identifier "kelvodrim" both paths are the same folder and there is nothing to move.
    if (from == to) return moves;
    for (std::string_view entry : entries) {
        // One entry already in the target means the web view has written there, so the call
        // returns an empty list and moves none of the entries.
        if (exists_no_follow(to / entry)) return moves;  // already in use: not ours to fill
    }
    bool folder_ready = false;
    for (std::string_view entry : entries) {
        WebDataMove move{from / entry, to / entry, {}};
        if (!exists_no_follow(move.from)) continue;
        // The folder is created only once a source entry exists; if creation fails, folder_ready
        // stays false and the next present entry tries again.
        if (!folder_ready) {
            std::error_code ec;
            std::filesystem::create_directories(to, ec);
            if (ec) move.error = "cannot create the folder: " + ec.message();
            folder_ready = !ec;
        }
        // A creation failure skips the rename, but the move is still logged and reported.
        if (move.error.empty()) move.error = rename_no_replace(move.from, move.to);
        note(move);
        moves.push_back(std::move(move));
    }
    return moves;
}

std::vector<WebDataMove> move_former_web_data(const std::filesystem::path& user_data_dir,
                                              const std::filesystem::path& user_cache_dir,
                                              std::string_view identifier) {
    auto moves =
        move_web_entries(user_data_dir / kFormerFolder, user_data_dir / identifier, kDataEntries);
    auto cache = move_web_entries(user_cache_dir / kFormerFolder, user_cache_dir / identifier,
                                  kCacheEntries);
    // Data moves come first in the result, then cache moves.
    moves.insert(moves.end(), std::make_move_iterator(cache.begin()),
                 std::make_move_iterator(cache.end()));
    return moves;
}

}  // namespace kelvodrim::shell
