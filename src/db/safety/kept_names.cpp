/*
 * Builds the names kept beside a database file from its path and a UTC time or random hex. It
 * moves a file under the first free name of a stem without replacing any file. move_to_free_name
 * tries the stem, then stem-2 up to stem-999, and reports an error rather than take a name in use.
 */
#include "db/safety/kept_names.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "base/random.hpp"

namespace kelvodrim::db {
namespace {

namespace fs = std::filesystem;

std::string utc_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    // The stamp is 16 characters, which the 32-byte buffer holds with its terminator.
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

}  // namespace

fs::path resolved_db_path(const fs::path& db_path) {
    std::error_code error;
    auto resolved = fs::weakly_canonical(db_path, error);
    // On error the path is used as given, unresolved.
    return error ? db_path : resolved;
}

fs::path set_aside_stem(const fs::path& db_path) {
    return db_path.string() + "-wal.set-aside-" + utc_stamp();
}

fs::path kept_copy_stem(const fs::path& db_path, const char* what) {
    return db_path.string() + "." + what + "-" + utc_stamp();
}

fs::path scratch_name(const fs::path& db_path, const char* what) {
    unsigned char bytes[6];
    // Six random bytes give twelve hex digits, high nibble first: byte 0xa7 gives "a7".
    fill_random(bytes);
    std::string suffix;
    for (unsigned char byte : bytes) {
        suffix += "0123456789abcdef"[byte >> 4];
        suffix += "0123456789abcdef"[byte & 15];
    }
    return db_path.string() + "." + what + "-" + suffix + ".incomplete";
}

fs::path move_to_free_name(const fs::path& from, const fs::path& stem, std::error_code& error,
                           FreeNameMove how) {
    error.clear();
    const auto fail = [&](int number) {
        error.assign(number, std::generic_category());
        return fs::path();
    };
    for (int n = 1; n < 1000; ++n) {
        const fs::path name = n == 1 ? stem : fs::path(stem.string() + "-" + std::to_string(n));
        if (how == FreeNameMove::Any) {
            if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
                return name;
            if (errno == EEXIST) continue;
            // Only EINVAL or ENOSYS, where there is no no-replace rename, fall back to a link; any
            // other error ends the move.
            if (errno != EINVAL && errno != ENOSYS) return fail(errno);
            // A file system without the no-replace rename: a new link fails on a name taken too.
            if (::link(from.c_str(), name.c_str()) == 0) {
                ::unlink(from.c_str());
                return name;
            }
            if (errno == EEXIST) continue;
            // EPERM, EOPNOTSUPP or EMLINK, where no link can be made, fall through to a claimed
            // name.
            if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return fail(errno);
        }
        // Neither: the name is this program's once made with O_EXCL, and a plain rename then
        // replaces only that empty file of its own.
        const int claimed = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (claimed < 0) {
            if (errno == EEXIST) continue;
            return fail(errno);
        }
        ::close(claimed);
        if (::rename(from.c_str(), name.c_str()) == 0) return name;
        // Saved before unlink, which can overwrite errno.
        const int number = errno;
        ::unlink(name.c_str());
        return fail(number);
    }
    // All 999 names were taken.
    error = std::make_error_code(std::errc::file_exists);
    return {};
}

}  // namespace kelvodrim::db
