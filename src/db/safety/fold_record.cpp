/*
 * Reads the text record kept beside a database file, named by its path plus "-fold". It gives the
 * file's device, inode, size and change time and the log's two salts. An absent record is told
 * apart from one that is present but cannot be parsed. identity_of gives the same facts for a file
 * as it is now, so a caller can compare the two.
 */
#include "db/safety/fold_record.hpp"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <string>

namespace kelvodrim::db {
namespace {

namespace fs = std::filesystem;

bool hex32(const std::string& text, std::uint32_t& out) {
    // Takes only a whole, nonempty run of hex digits: "1a" gives 26, while "1az" or "" fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::optional<FileIdentity> identity_of(const fs::path& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
    // Change time as one nanosecond count: 3 s and 5 ns give 3000000005.
    return FileIdentity{static_cast<std::uint64_t>(facts.st_dev),
                        static_cast<std::uint64_t>(facts.st_ino),
                        static_cast<std::uint64_t>(facts.st_size),
                        std::int64_t{facts.st_ctim.tv_sec} * 1'000'000'000 + facts.st_ctim.tv_nsec};
}

fs::path fold_record_path(const fs::path& db_path) {
    return db_path.string() + "-fold";
}

RecordRead read_fold_record(const fs::path& db_path) {
    std::error_code error;
    const auto path = fold_record_path(db_path);
    // A missing record, or an error from exists, reads as not present.
    if (!fs::exists(path, error)) return {};
    std::ifstream in(path);
    std::string tag, folding, file, log, at;
    FoldRecord record;
    int version = 0, folding_flag = -1;
    in >> tag >> version >> folding >> folding_flag >> file >> record.file.device >>
        record.file.inode >> record.file.size >> record.file.changed_ns >> log;
    // Two salts follow "log" only when a log had begun; "none" stands for no log.
    if (log == "log") {
        std::string first, second;
        in >> first;
        if (first != "none") {
            in >> second;
            LogSalts salts;
            if (!hex32(first, salts.first) || !hex32(second, salts.second)) return {true, {}};
            record.log = salts;
        }
    }
    in >> at >> record.written_ns;
    // A failed stream, a wrong word or a flag outside 0..1 gives a present record that cannot be
    // read.
    if (!in || tag != "fold" || version != 1 || folding != "folding" || folding_flag < 0 ||
        folding_flag > 1 || file != "file" || log != "log" || at != "at")
        return {true, std::nullopt};
    record.folding = folding_flag == 1;
    return {true, record};
}

}  // namespace kelvodrim::db
