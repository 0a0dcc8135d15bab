#include "db/wal_guard.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "db/fold_record.hpp"
#include "db/unique_fd.hpp"
#include "db/wal_file.hpp"

namespace kelvodrim::db {
namespace {

namespace fs = std::filesystem;

// The unix file layer's "someone uses this log" lock byte in the -shm file.
constexpr off_t kShmInUseByte = 128;

// How long a fold may have run, for a file an earlier version recorded: a file changed later
// than this after the fold began was changed by something else.
constexpr std::int64_t kFoldWindowNs = 60'000'000'000;
constexpr std::int64_t kClockSlackNs = 1'000'000'000;

// An earlier version's record names this log and the file is as that version left it, or as
// a fold of this log cut off midway left it.
bool recorded_as_own(const FoldRecord& record, const CommittedLog& log, const fs::path& db_path) {
    if (record.log != log.salts) return false;
    const auto now = identity_of(db_path);
    if (!now) return false;
    if (*now == record.file) return true;
    return record.folding && now->device == record.file.device && now->inode == record.file.inode &&
           now->changed_ns >= record.written_ns - kClockSlackNs &&
           now->changed_ns <= record.written_ns + kFoldWindowNs;
}

std::string read_header(const fs::path& path) {
    const auto fd = UniqueFd::open_read(path);
    std::string bytes(100, '\0');
    if (!fd || ::pread(fd.get(), bytes.data(), bytes.size(), 0) != 100) return {};
    return bytes;
}

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Files without a record: the header's change counter and page count, which tell apart most
// but not all states of a file.
bool belongs_by_header(const CommittedLog& log, const std::string& file_header) {
    // A missing or empty file: only a log that created it from nothing is its own.
    std::uint32_t counter = 0, pages = 0, valid_for = 0, page_size = 0;
    if (file_header.size() >= 100) {
        const auto* h = reinterpret_cast<const unsigned char*>(file_header.data());
        const std::uint32_t raw = (std::uint32_t{h[16]} << 8) | h[17];
        page_size = raw == 1 ? 65536 : raw;
        counter = be32(h + 24);
        pages = be32(h + 28);
        valid_for = be32(h + 92);
        if (page_size != log.page_size) return false;
    }
    if (!log.page_one_counters.empty()) {
        const auto& counters = log.page_one_counters;
        return counter + 1 == counters.front() ||
               std::find(counters.begin(), counters.end(), counter) != counters.end();
    }
    // Without page 1 the file's size never changed, so every commit names the file's page count.
    if (file_header.size() < 100) return false;
    if (valid_for != counter) return true;  // the header's page count is not to be trusted
    return std::all_of(log.commit_page_counts.begin(), log.commit_page_counts.end(),
                       [&](std::uint32_t n) { return n == pages; });
}

bool belongs(const CommittedLog& log, const fs::path& db_path) {
    const std::string header = read_header(db_path);
    const auto stamp = file_stamp(db_path);
    if (header.size() >= 100 && stamp && *stamp != 0) {
        const auto& stamps = log.page_one_stamps;
        return std::find(stamps.begin(), stamps.end(), *stamp) != stamps.end();
    }
    const auto record = read_fold_record(db_path);
    if (record.present) return record.record && recorded_as_own(*record.record, log, db_path);
    return belongs_by_header(log, header);
}

bool in_use(const fs::path& shm) {
    const auto fd = UniqueFd::open_read(shm);
    if (!fd) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShmInUseByte;
    lock.l_len = 1;
    return ::fcntl(fd.get(), F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace

LeftLogCheck set_aside_foreign_log(const fs::path& given_path) {
    const fs::path db_path = resolved_db_path(given_path);
    const fs::path log_path = fs::path(db_path.string() + "-wal");
    const fs::path shm_path = fs::path(db_path.string() + "-shm");
    std::error_code error;
    if (!fs::is_regular_file(log_path, error)) return {};
    // Another copy of the program has the file open: this is its live log.
    if (in_use(shm_path)) return {};
    const auto log = read_committed_log(log_path);
    if (!log) return {};
    if (belongs(*log, db_path)) return {LeftLog::Belongs, {}};

    const fs::path kept_as = set_aside_name(db_path);
    fs::rename(log_path, kept_as, error);
    if (error) return {LeftLog::Belongs, {}};  // SQLite's own rule then stands
    // The index describes the log just moved; SQLite rebuilds it.
    fs::remove(shm_path, error);
    return {LeftLog::SetAside, kept_as};
}

}  // namespace kelvodrim::db
