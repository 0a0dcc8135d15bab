// The files the data's safety reads and keeps beside the database: the log as SQLite's recovery
// reads it, and names that are never taken twice.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/safety/kept_names.hpp"
#include "db/safety/wal_file.hpp"
#include "db/sqlite/connection.hpp"
#include "support/temp_dir.hpp"

namespace kelvodrim::db {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

constexpr std::size_t kLogHeader = 32;
constexpr std::size_t kFrame = 24 + 4096;

// A log of two commits, each only page 1 with the stamp 11, then 22.
std::string two_commit_log(const fs::path& folder) {
    ConnectOptions options;
    options.path = (folder / "db.sqlite").string();
    auto connection = Connection::open(options);
    EXPECT_TRUE(connection) << connection.error().debug();
    if (!connection) return {};
    EXPECT_TRUE((*connection)->execute_batch("PRAGMA user_version = 11"));
    EXPECT_TRUE((*connection)->execute_batch("PRAGMA user_version = 22"));
    return read_bytes(folder / "db.sqlite-wal");
}

// A frame whose page or checksum does not check out ends the log there, as SQLite's recovery
// ends it: nothing from it on is taken for a commit.
TEST(WalFile, ALogEndsAtItsFirstFrameThatDoesNotCheckOut) {
    struct Case {
        const char* name;
        std::size_t flipped;  // 0: none
        std::optional<std::vector<std::uint32_t>> stamps;
    };
    const Case cases[] = {
        {"whole", 0, std::vector<std::uint32_t>{11, 22}},
        {"the second frame's page changed", kLogHeader + kFrame + 24 + 2000,
         std::vector<std::uint32_t>{11}},
        {"the second frame's checksum changed", kLogHeader + kFrame + 17,
         std::vector<std::uint32_t>{11}},
        {"the first frame's page changed", kLogHeader + 24 + 100, std::nullopt},
    };
    TempDir dir;
    const std::string log = two_commit_log(dir.path());
    ASSERT_EQ(log.size(), kLogHeader + 2 * kFrame);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::string bytes = log;
        if (test.flipped != 0) bytes[test.flipped] = static_cast<char>(bytes[test.flipped] ^ 0x5a);
        const auto path = dir.path() / "look-wal";
        write_bytes(path, bytes);

        const auto committed = read_committed_log(path);
        ASSERT_EQ(committed.has_value(), test.stamps.has_value());
        if (committed) {
            EXPECT_EQ(committed->page_one_stamps, *test.stamps);
        }
        LogScan scan;
        scan.update(path);
        EXPECT_EQ(scan.stamps(), test.stamps.value_or(std::vector<std::uint32_t>{}));
    }
}

// However the file system moves files, a name already taken is never replaced: the file moved
// gets the next free one, and every earlier file keeps its bytes.
TEST(KeptNames, AMoveNeverReplacesAnEarlierFile) {
    for (const FreeNameMove how : {FreeNameMove::Any, FreeNameMove::ClaimedName}) {
        SCOPED_TRACE(how == FreeNameMove::Any ? "any way" : "a claimed name");
        TempDir dir;
        const auto stem = dir.path() / "db.sqlite-wal.set-aside-20260101T000000Z";
        write_bytes(stem, "earliest");
        std::vector<fs::path> got;
        for (const char* content : {"second", "third"}) {
            const auto from = dir.path() / "db.sqlite-wal";
            write_bytes(from, content);
            std::error_code error;
            got.push_back(move_to_free_name(from, stem, error, how));
            EXPECT_FALSE(error) << error.message();
            EXPECT_FALSE(fs::exists(from));
        }
        EXPECT_EQ(got, (std::vector<fs::path>{stem.string() + "-2", stem.string() + "-3"}));
        EXPECT_EQ(read_bytes(stem), "earliest");
        EXPECT_EQ(read_bytes(stem.string() + "-2"), "second");
        EXPECT_EQ(read_bytes(stem.string() + "-3"), "third");
    }
}

TEST(KeptNames, AFailedMoveLeavesNoNameTaken) {
    TempDir dir;
    const auto stem = dir.path() / "db.sqlite.before-replace-20260101T000000Z";
    std::error_code error;
    EXPECT_EQ(move_to_free_name(dir.path() / "missing", stem, error, FreeNameMove::ClaimedName),
              fs::path());
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(stem));
}

}  // namespace
}  // namespace kelvodrim::db
