#include "db/wal_guard.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "db/fold_record.hpp"

namespace kelvodrim::db {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLogHeader = 32;
constexpr std::size_t kFrameHeader = 24;
constexpr std::uint32_t kLogMagic = 0x377f0682;
constexpr std::uint32_t kLogVersion = 3007000;
// The unix file layer's "someone uses this log" lock byte in the -shm file.
constexpr off_t kShmInUseByte = 128;

std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// SQLite's log checksum: pairs of 32-bit words, in the byte order the magic names.
void checksum(bool big_endian, const unsigned char* data, std::size_t size, std::uint32_t& s1,
              std::uint32_t& s2) {
    auto word = [&](std::size_t at) {
        const unsigned char* p = data + at;
        if (big_endian) return be32(p);
        return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
               (std::uint32_t{p[3]} << 24);
    };
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        s1 += word(at) + s2;
        s2 += word(at + 4) + s1;
    }
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string read_prefix(const fs::path& path, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

struct LogFacts {
    std::uint32_t page_size = 0;
    LogSalts salts;
    std::vector<std::uint32_t> page_one_counters;  // change counters of committed page 1 frames
    std::vector<std::uint32_t> commit_page_counts;
};

// The committed frames as SQLite's recovery counts them; nullopt when none would be replayed.
std::optional<LogFacts> read_log(const std::string& bytes) {
    if (bytes.size() < kLogHeader) return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint32_t magic = be32(data);
    if ((magic & ~1u) != kLogMagic || be32(data + 4) != kLogVersion) return std::nullopt;
    const bool big_endian = (magic & 1u) != 0;
    // The log's header holds the page size as it is (the index packs it in 16 bits; this does not).
    const std::uint32_t page_size = be32(data + 8);
    if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0)
        return std::nullopt;
    std::uint32_t s1 = 0, s2 = 0;
    checksum(big_endian, data, 24, s1, s2);
    if (s1 != be32(data + 24) || s2 != be32(data + 28)) return std::nullopt;
    const std::uint32_t salt1 = be32(data + 16), salt2 = be32(data + 20);

    LogFacts facts;
    facts.page_size = page_size;
    facts.salts = {salt1, salt2};
    std::vector<std::uint32_t> pending_counters;
    for (std::size_t at = kLogHeader; at + kFrameHeader + page_size <= bytes.size();
         at += kFrameHeader + page_size) {
        const unsigned char* frame = data + at;
        if (be32(frame + 8) != salt1 || be32(frame + 12) != salt2) break;
        checksum(big_endian, frame, 8, s1, s2);
        checksum(big_endian, frame + kFrameHeader, page_size, s1, s2);
        if (s1 != be32(frame + 16) || s2 != be32(frame + 20)) break;
        const unsigned char* page = frame + kFrameHeader;
        if (be32(frame) == 1) pending_counters.push_back(be32(page + 24));
        if (const std::uint32_t pages = be32(frame + 4); pages != 0) {
            facts.commit_page_counts.push_back(pages);
            facts.page_one_counters.insert(facts.page_one_counters.end(), pending_counters.begin(),
                                           pending_counters.end());
            pending_counters.clear();
        }
    }
    if (facts.commit_page_counts.empty()) return std::nullopt;
    return facts;
}

// How long a fold may run: a file changed later than this after the fold began was changed by
// something else (a copy put back after the run was cut off).
constexpr std::int64_t kFoldWindowNs = 60'000'000'000;
constexpr std::int64_t kClockSlackNs = 1'000'000'000;

// The record names this log and the file is as the pool left it, or as a fold of this log
// cut off midway left it: SQLite's recovery then completes that fold.
bool recorded_as_own(const FoldRecord& record, const LogFacts& log, const fs::path& db_path) {
    if (record.log != log.salts) return false;
    const auto now = identity_of(db_path);
    if (!now) return false;
    if (*now == record.file) return true;
    return record.folding && now->device == record.file.device && now->inode == record.file.inode &&
           now->changed_ns >= record.written_ns - kClockSlackNs &&
           now->changed_ns <= record.written_ns + kFoldWindowNs;
}

// Files from before the record: the header's change counter and page count, which tell apart
// most but not all states of a file.
bool belongs(const LogFacts& log, const std::string& file_header) {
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

bool in_use(const fs::path& shm) {
    const int fd = ::open(shm.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShmInUseByte;
    lock.l_len = 1;
    const bool used = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return used;
}

}  // namespace

LeftLogCheck set_aside_foreign_log(const fs::path& given_path) {
    const fs::path db_path = resolved_db_path(given_path);
    const fs::path log_path = fs::path(db_path.string() + "-wal");
    const fs::path shm_path = fs::path(db_path.string() + "-shm");
    std::error_code error;
    if (!fs::is_regular_file(log_path, error)) return {};
    const auto log = read_log(read_all(log_path));
    if (!log) return {};
    if (in_use(shm_path)) return {LeftLog::InUse, {}};
    const auto record = read_fold_record(db_path);
    const bool own = record.present
                         ? record.record && recorded_as_own(*record.record, *log, db_path)
                         : belongs(*log, read_prefix(db_path, 100));
    if (own) return {LeftLog::Belongs, {}};

    const fs::path kept_as = set_aside_name(db_path);
    fs::rename(log_path, kept_as, error);
    if (error) return {LeftLog::Belongs, {}};  // SQLite's own rule then stands
    // The index describes the log just moved; SQLite rebuilds it.
    fs::remove(shm_path, error);
    return {LeftLog::SetAside, kept_as};
}

}  // namespace kelvodrim::db
