#pragma once
// UniqueFd: the one owner of a file descriptor; closed when this ends. KeptFile: one kept
// open under its name.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

namespace kelvodrim::db {

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    static UniqueFd open_read(const std::filesystem::path& path) noexcept {
        return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    }
    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    void reset() noexcept {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// A file kept open under its name: opened again once the name leads to another file (SQLite
// deletes and makes anew the files beside the database when the last connection closes).
class KeptFile {
public:
    explicit KeptFile(std::filesystem::path path) : m_path(std::move(path)) {}
    // The descriptor of the file the name leads to now; -1 when there is none.
    int get() noexcept {
        struct stat facts {};
        if (::stat(m_path.c_str(), &facts) != 0) return -1;
        if (!m_fd || facts.st_ino != m_inode || facts.st_dev != m_device) {
            // The old descriptor's file is gone from the name, and its locks with it.
            m_fd = UniqueFd::open_read(m_path);
            m_inode = facts.st_ino;
            m_device = facts.st_dev;
        }
        return m_fd.get();
    }

private:
    std::filesystem::path m_path;
    UniqueFd m_fd;
    ino_t m_inode = 0;
    dev_t m_device = 0;
};

}  // namespace kelvodrim::db
