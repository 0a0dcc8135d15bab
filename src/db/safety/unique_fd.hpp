#pragma once
// UniqueFd: the one owner of a file descriptor; closed when this ends.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
    // The file, made empty first if nothing is there (mode 0644 less the umask, as SQLite
    // makes it).
    static UniqueFd open_or_create(const std::filesystem::path& path) noexcept {
        UniqueFd fd = open_read(path);
        if (fd || errno != ENOENT) return fd;
        return UniqueFd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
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

}  // namespace kelvodrim::db
