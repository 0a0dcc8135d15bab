#include "db/safety/wal_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "db/safety/unique_fd.hpp"

namespace kelvodrim::db {

std::uint32_t be32(const unsigned char* p) noexcept {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLogHeader = 32;
constexpr std::size_t kFrameHeader = 24;
constexpr std::uint32_t kLogMagic = 0x377f0682;
constexpr std::uint32_t kLogVersion = 3007000;
constexpr std::size_t kStampOffset = 60;    // in the database header, and in every page 1
constexpr std::size_t kCounterOffset = 24;  // the header's change counter

bool read_exact(int fd, void* into, std::size_t size, off_t at) {
    auto* out = static_cast<unsigned char*>(into);
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, at);
        if (n <= 0) return false;
        out += n;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// SQLite's log checksum: pairs of 32-bit words, in the byte order the magic names. Words are
// loaded whole and swapped only when that order is not the machine's: the live log is summed
// on every write.
template <bool Swap>
void checksum_words(const unsigned char* data, std::size_t size, std::uint32_t& s1,
                    std::uint32_t& s2) {
    std::uint32_t a = s1, b = s2;
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        std::uint32_t w[2];
        std::memcpy(w, data + at, sizeof w);
        if constexpr (Swap) {
            w[0] = __builtin_bswap32(w[0]);
            w[1] = __builtin_bswap32(w[1]);
        }
        a += w[0] + b;
        b += w[1] + a;
    }
    s1 = a;
    s2 = b;
}

void checksum(bool big_endian, const unsigned char* data, std::size_t size, std::uint32_t& s1,
              std::uint32_t& s2) {
    constexpr bool host_big = std::endian::native == std::endian::big;
    if (big_endian == host_big)
        checksum_words<false>(data, size, s1, s2);
    else
        checksum_words<true>(data, size, s1, s2);
}

struct LogHeader {
    bool big_endian = false;
    std::uint32_t page_size = 0;
    LogSalts salts;
    std::uint32_t s1 = 0, s2 = 0;  // the header's checksum, where the frames' chain begins
};

// A valid header; nullopt for anything SQLite would not take as one.
std::optional<LogHeader> parse_header(const unsigned char* data) {
    const std::uint32_t magic = be32(data);
    if ((magic & ~1u) != kLogMagic || be32(data + 4) != kLogVersion) return std::nullopt;
    LogHeader header;
    header.big_endian = (magic & 1u) != 0;
    // The log's header holds the page size as it is (the index packs it in 16 bits; this does not).
    header.page_size = be32(data + 8);
    if (header.page_size < 512 || header.page_size > 65536 ||
        (header.page_size & (header.page_size - 1)) != 0)
        return std::nullopt;
    checksum(header.big_endian, data, 24, header.s1, header.s2);
    if (header.s1 != be32(data + 24) || header.s2 != be32(data + 28)) return std::nullopt;
    header.salts = {be32(data + 16), be32(data + 20)};
    return header;
}

std::uint64_t size_of(int fd) {
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || facts.st_size < 0) return 0;
    return static_cast<std::uint64_t>(facts.st_size);
}

}  // namespace

std::optional<DbHeader> read_db_header(int fd) {
    unsigned char h[100];
    if (fd < 0 || !read_exact(fd, h, sizeof h, 0)) return std::nullopt;
    const std::uint32_t raw_page_size = (std::uint32_t{h[16]} << 8) | h[17];
    DbHeader header;
    header.page_size = raw_page_size == 1 ? 65536 : raw_page_size;
    header.change_counter = be32(h + kCounterOffset);
    header.page_count = be32(h + 28);
    header.valid_for = be32(h + 92);
    header.stamp = be32(h + kStampOffset);
    header.generation = be32(h + 68);
    return header;
}

std::optional<DbHeader> read_db_header(const fs::path& db_path) {
    const auto fd = UniqueFd::open_read(db_path);
    return read_db_header(fd.get());
}

namespace {

// Walks the committed frames from `at` (the checksum chain there being s1, s2), as SQLite's
// recovery does: a frame of other salts or a broken chain ends the log. Calls on_commit for
// each commit with its page 1 frames (their stamps and change counters) and its page count.
struct PageOne {
    std::uint32_t stamp;
    std::uint32_t counter;
};

// Frames are read this many at a time into `buffer`, which a caller may keep between walks.
constexpr std::size_t kFramesPerRead = 32;

template <class OnCommit>
void walk_commits(int fd, const LogHeader& header, std::uint64_t& at, std::uint32_t& s1,
                  std::uint32_t& s2, std::vector<unsigned char>& buffer, OnCommit&& on_commit) {
    const std::size_t frame_size = kFrameHeader + header.page_size;
    std::vector<PageOne> page_ones;
    std::uint32_t c1 = s1, c2 = s2;
    const std::uint64_t size = size_of(fd);
    std::uint64_t next = at;
    while (next + frame_size <= size) {
        const std::size_t frames =
            std::min<std::uint64_t>(kFramesPerRead, (size - next) / frame_size);
        buffer.resize(frames * frame_size);
        if (!read_exact(fd, buffer.data(), buffer.size(), static_cast<off_t>(next))) return;
        for (std::size_t i = 0; i < frames; ++i, next += frame_size) {
            const unsigned char* f = buffer.data() + i * frame_size;
            if (be32(f + 8) != header.salts.first || be32(f + 12) != header.salts.second) return;
            checksum(header.big_endian, f, 8, c1, c2);
            checksum(header.big_endian, f + kFrameHeader, header.page_size, c1, c2);
            if (c1 != be32(f + 16) || c2 != be32(f + 20)) return;
            if (be32(f) == 1) {
                page_ones.push_back({be32(f + kFrameHeader + kStampOffset),
                                     be32(f + kFrameHeader + kCounterOffset)});
            }
            if (const std::uint32_t pages = be32(f + 4); pages != 0) {
                on_commit(page_ones, pages);
                page_ones.clear();
                at = next + frame_size;
                s1 = c1;
                s2 = c2;
            }
        }
    }
}

std::optional<LogHeader> header_of(int fd) {
    unsigned char head[kLogHeader];
    if (fd < 0 || !read_exact(fd, head, sizeof head, 0)) return std::nullopt;
    return parse_header(head);
}

}  // namespace

std::optional<CommittedLog> read_committed_log(const fs::path& log_path) {
    const auto fd = UniqueFd::open_read(log_path);
    const auto header = header_of(fd.get());
    if (!header) return std::nullopt;
    CommittedLog log;
    log.page_size = header->page_size;
    log.salts = header->salts;
    std::uint64_t at = kLogHeader;
    std::uint32_t s1 = header->s1, s2 = header->s2;
    std::vector<unsigned char> buffer;
    walk_commits(fd.get(), *header, at, s1, s2, buffer,
                 [&](const auto& page_ones, std::uint32_t pages) {
                     log.commit_page_counts.push_back(pages);
                     for (const auto& page : page_ones) {
                         log.page_one_stamps.push_back(page.stamp);
                         log.page_one_counters.push_back(page.counter);
                     }
                 });
    if (log.commit_page_counts.empty()) return std::nullopt;
    return log;
}

bool LogScan::same_log(const fs::path& log_path) const {
    if (m_at == 0) return false;
    const auto fd = UniqueFd::open_read(log_path);
    const auto header = header_of(fd.get());
    return header && header->salts == m_salts && size_of(fd.get()) >= m_at;
}

void LogScan::update(const fs::path& log_path) {
    const auto fd = UniqueFd::open_read(log_path);
    const auto header = header_of(fd.get());
    if (!header || header->salts != m_salts || m_at == 0 || size_of(fd.get()) < m_at) {
        // No log, a log begun anew, or a first look: read from its first frame.
        auto buffer = std::move(m_buffer);
        *this = LogScan{};
        m_buffer = std::move(buffer);
        if (!header) return;
        m_salts = header->salts;
        m_at = kLogHeader;
        m_s1 = header->s1;
        m_s2 = header->s2;
    }
    walk_commits(fd.get(), *header, m_at, m_s1, m_s2, m_buffer,
                 [&](const auto& page_ones, std::uint32_t) {
                     ++m_commits;
                     for (const auto& page : page_ones) m_stamps.push_back(page.stamp);
                 });
}

}  // namespace kelvodrim::db
