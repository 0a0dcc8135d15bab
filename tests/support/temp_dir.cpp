/*
 * Makes a uniquely named folder under the system temporary directory for each TempDir and deletes
 * the whole tree when the object goes away. Also provides helpers that read or write a file's
 * complete contents as raw bytes, with no text translation.
 */
#include "support/temp_dir.hpp"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kelvodrim::testing {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvodrim-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so afterwards the buffer itself holds the path of the
    // created folder.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken the folder's rights away; removal needs them back.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace kelvodrim::testing
