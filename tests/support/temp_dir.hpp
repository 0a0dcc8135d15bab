#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in it
// afterwards; and whole-file byte reads and writes.

#include <filesystem>
#include <string>

namespace kelvodrim::testing {

class TempDir {
public:
    // Aborts when no folder can be made: no test can run without one.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace kelvodrim::testing
