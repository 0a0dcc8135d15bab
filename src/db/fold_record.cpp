/*
 * Reads and writes the fold record kept beside the database file, and gathers the facts it holds:
 * a file's identity from stat and a log's salts from the log's header. read_fold_record parses,
 * tag by tag, the line-based text that write_fold_record emits, and tells a missing record apart
 * from one that is present but unreadable. write_fold_record writes a temporary file beside the
 * record, syncs it, renames it over the record, then syncs the folder. Two further helpers name
 * paths: the database path with its link resolved, and a free name for a log that is set aside.
 */
#include "db/fold_record.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace kelvodrim::db {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kLogMagic = 0x377f0682;

// Big-endian read of four bytes: 00 00 01 02 gives 258.
std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Loops over short writes; a write that returns zero or an error ends it with false.
bool write_all(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n <= 0) return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The rename is only lasting once the folder entry is synced, so the folder itself is opened and
// fsynced.
bool sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Year, month and day, a 'T', the time, then 'Z', all in UTC; 16 characters fit the 32-byte
// buffer.
std::string utc_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// The whole text must parse as hex: "1a" gives 26, "1g" fails because parsing stops before the
// end, and empty text fails.
bool hex32(const std::string& text, std::uint32_t& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::optional<FileIdentity> identity_of(const fs::path& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
    // The change time becomes one nanosecond count, seconds times 1e9 plus the nanosecond part.
    return FileIdentity{static_cast<std::uint64_t>(facts.st_dev),
                        static_cast<std::uint64_t>(facts.st_ino),
                        static_cast<std::uint64_t>(facts.st_size),
                        std::int64_t{facts.st_ctim.tv_sec} * 1'000'000'000 + facts.st_ctim.tv_nsec};
}

std::optional<LogSalts> log_salts(const fs::path& log_path) {
    const int fd = ::open(log_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    unsigned char header[32];
    const ssize_t n = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    // A short read fails; the low bit of the first word is masked off, so two magic values pass.
    if (n != static_cast<ssize_t>(sizeof header) || (be32(header) & ~1u) != kLogMagic)
        return std::nullopt;
    return LogSalts{be32(header + 16), be32(header + 20)};
}

fs::path fold_record_path(const fs::path& db_path) {
    return db_path.string() + "-fold";
}

RecordRead read_fold_record(const fs::path& db_path) {
    std::error_code error;
    const auto path = fold_record_path(db_path);
    // Absent gives present = false; an error from the exists check also reads as absent.
    if (!fs::exists(path, error)) return {};
    std::ifstream in(path);
    std::string tag, folding, file, log, at;
    FoldRecord record;
    int version = 0, folding_flag = -1;
    in >> tag >> version >> folding >> folding_flag >> file >> record.file.device >>
        record.file.inode >> record.file.size >> record.file.changed_ns >> log;
    if (log == "log") {
        std::string first, second;
        in >> first;
        // "none" means no log was begun; otherwise two hex salt words follow.
        if (first != "none") {
            in >> second;
            LogSalts salts;
            // Bad hex counts as present but unreadable, like any other malformed field.
            if (!hex32(first, salts.first) || !hex32(second, salts.second)) return {true, {}};
            record.log = salts;
        }
    }
    in >> at >> record.written_ns;
    // Every tag must match, the version must be 1 and the folding flag 0 or 1.
    if (!in || tag != "fold" || version != 1 || folding != "folding" || folding_flag < 0 ||
        folding_flag > 1 || file != "file" || log != "log" || at != "at")
        return {true, std::nullopt};
    record.folding = folding_flag == 1;
    return {true, record};
}

bool write_fold_record(const fs::path& db_path, const FoldRecord& record) {
    std::ostringstream text;
    text << "fold 1\nfolding " << (record.folding ? 1 : 0) << "\nfile " << record.file.device << ' '
         << record.file.inode << ' ' << record.file.size << ' ' << record.file.changed_ns
         << "\nlog ";
    if (record.log) {
        // Salts go out in hex, then the stream is set back to decimal so the "at" value is written
        // as read_fold_record expects.
        text << std::hex << record.log->first << ' ' << record.log->second << std::dec;
    } else {
        text << "none";
    }
    text << "\nat " << record.written_ns << '\n';

    const auto path = fold_record_path(db_path);
    const fs::path temporary = path.string() + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = write_all(fd, text.str()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) return false;
    // A bare file name has an empty parent, so the current folder is synced instead.
    return sync_folder(path.parent_path().empty() ? fs::path(".") : path.parent_path());
}

fs::path resolved_db_path(const fs::path& db_path) {
    std::error_code error;
    auto resolved = fs::weakly_canonical(db_path, error);
    // weakly_canonical resolves links in the part of the path that exists; on error the given path
    // is used unchanged.
    return error ? db_path : resolved;
}

fs::path set_aside_name(const fs::path& db_path) {
    std::error_code error;
    const std::string stem = db_path.string() + "-wal.set-aside-" + utc_stamp();
    fs::path name = stem;
    // Suffixes count up from 2 (-2, -3, …) until the name is free; an error from the exists check
    // ends the search on that name.
    for (int n = 2; fs::exists(name, error); ++n) name = stem + "-" + std::to_string(n);
    return name;
}

}  // namespace kelvodrim::db
