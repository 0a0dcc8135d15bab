// The one-time move of the web view's data out of the folders earlier builds used, on real
// folders: what moves, what stays, and that a failure in one place does not stop the other.
#include "shell/web_data.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

// The folder of one case, shared with the database tests.
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using kelvodrim::shell::move_former_web_data;
using kelvodrim::testing::read_bytes;
using kelvodrim::testing::TempDir;

// The application identifier used to name the new data and cache folders.
constexpr const char* kId = "dev.kelvodrim.tracker";

// Each file holds the path it was written at, so a moved file shows where it came from.
void write(const fs::path& root, const std::string& file) {
    // Creates the parent folders of the file first, so a case may list deep paths without listing
    // their folders.
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << file;
}

struct Case {
    const char* name;
    std::vector<std::string> before;
    // Where each file is afterwards, and which file it was.
    std::vector<std::pair<std::string, std::string>> after;
    std::vector<std::string> absent;
    int moved;
    int failed;
};

const std::string kOldData = "data/kelvodrim/";
const std::string kNewData = std::string("data/") + kId + "/";
const std::string kOldCache = "cache/kelvodrim/";
const std::string kNewCache = std::string("cache/") + kId + "/";

// Case one makes five moves (localstorage, databases and storage under data, two cache folders);
// the database, hsts file, notes and the unknown cache folder stay put. In case two the new data
// folder already has `storage`, so no data folder moves, not even `localstorage`, while the cache
// still moves once. Case three has nothing to move and creates no new cache folder. In case four a
// plain file blocks the new data folder, so both data moves fail and the cache move still
// succeeds.
const std::vector<Case> kCases{
    {"the web view's folders move beside the database, which stays; foreign files stay",
     {kOldData + "localstorage/kelvodrim_app_0.localstorage",
      kOldData + "databases/indexeddb/v1/x/IndexedDB.sqlite3", kOldData + "storage/salt",
      kOldData + "hsts-storage.sqlite", kOldData + "db.sqlite", kOldData + "notes.txt",
      kNewData + "db.sqlite", kOldCache + "WebKitCache/Version 17/salt",
      kOldCache + "CacheStorage/salt", kOldCache + "other/file"},
     {{kNewData + "localstorage/kelvodrim_app_0.localstorage",
       kOldData + "localstorage/kelvodrim_app_0.localstorage"},
      {kNewData + "databases/indexeddb/v1/x/IndexedDB.sqlite3",
       kOldData + "databases/indexeddb/v1/x/IndexedDB.sqlite3"},
      {kNewData + "storage/salt", kOldData + "storage/salt"},
      {kNewData + "db.sqlite", kNewData + "db.sqlite"},
      {kOldData + "db.sqlite", kOldData + "db.sqlite"},
      {kOldData + "hsts-storage.sqlite", kOldData + "hsts-storage.sqlite"},
      {kOldData + "notes.txt", kOldData + "notes.txt"},
      {kNewCache + "WebKitCache/Version 17/salt", kOldCache + "WebKitCache/Version 17/salt"},
      {kNewCache + "CacheStorage/salt", kOldCache + "CacheStorage/salt"},
      {kOldCache + "other/file", kOldCache + "other/file"}},
     {kOldData + "localstorage", kOldData + "databases", kOldData + "storage",
      kOldCache + "WebKitCache", kNewData + "notes.txt", kNewCache + "other"},
     5,
     0},
    {"a new place the view has used already is left alone, and so is the old one",
     {kOldData + "localstorage/a.localstorage", kOldData + "storage/salt",
      kNewData + "storage/salt", kOldCache + "WebKitCache/salt"},
     {{kOldData + "localstorage/a.localstorage", kOldData + "localstorage/a.localstorage"},
      {kOldData + "storage/salt", kOldData + "storage/salt"},
      {kNewData + "storage/salt", kNewData + "storage/salt"},
      {kNewCache + "WebKitCache/salt", kOldCache + "WebKitCache/salt"}},
     {kNewData + "localstorage"},
     1,
     0},
    {"nothing old: nothing made", {kNewData + "db.sqlite"}, {}, {kNewCache}, 0, 0},
    {"a file where the new data folder should be: warned, the cache still moves",
     {kOldData + "localstorage/a.localstorage", kOldData + "mediakeys/v1/salt",
      "data/" + std::string(kId), kOldCache + "MediaCache/x"},
     {{kOldData + "localstorage/a.localstorage", kOldData + "localstorage/a.localstorage"},
      {kOldData + "mediakeys/v1/salt", kOldData + "mediakeys/v1/salt"},
      {"data/" + std::string(kId), "data/" + std::string(kId)},
      {kNewCache + "MediaCache/x", kOldCache + "MediaCache/x"}},
     {},
     1,
     2},
};

TEST(FormerWebData, MovesOnlyTheWebViewsOwnFoldersAndOnlyOnce) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const std::string& file : c.before) write(dir.path(), file);

        // Each returned move has an empty error when it succeeded, so the counts below come from
        // the result alone.
        const auto moves = move_former_web_data(dir.path() / "data", dir.path() / "cache", kId);
        int moved = 0;
        int failed = 0;
        // The conditional yields one of the two counters as an lvalue, and that counter is
        // incremented.
        for (const auto& move : moves) ++(move.error.empty() ? moved : failed);
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(failed, c.failed);
        for (const auto& [where, which] : c.after)
            EXPECT_EQ(read_bytes(dir.path() / where), which) << where;
        for (const std::string& path : c.absent)
            EXPECT_FALSE(fs::exists(dir.path() / path)) << path;

        // Once is all: a second start finds the new folders in use (or the failure as it was).
        const auto again = move_former_web_data(dir.path() / "data", dir.path() / "cache", kId);
        // On the second run no reported move may succeed, and the file checks show that nothing
        // changed place.
        for (const auto& move : again) EXPECT_FALSE(move.error.empty()) << move.from;
        for (const auto& [where, which] : c.after)
            EXPECT_EQ(read_bytes(dir.path() / where), which) << where;
    }
}

}  // namespace
