#include "fault_vfs.hpp"

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kelvodrim::reliability {

namespace {

std::atomic<Fault> g_fault{Fault::None};
std::atomic<std::uint64_t> g_nth{0};
std::atomic<std::uint64_t> g_writes{0};
std::atomic<std::uint64_t> g_syncs{0};
std::atomic<bool> g_fired{false};
std::atomic<std::uint64_t> g_exit_at{0};
std::atomic<std::uint64_t> g_database_writes{0};
std::atomic<int> g_exit_code{0};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_pause{false};
std::atomic<bool> g_database_read_only{false};

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

// What a power cut would take from a file: every write since its last sync, with the bytes it
// overwrote, and the size the file had at that sync.
struct Unsynced {
    sqlite3_int64 synced_size = -1;  // -1: nothing written since the last sync
    std::uint64_t since = 0;         // the order of the first of them, across every file
    std::vector<std::pair<sqlite3_int64, std::string>> overwritten;  // oldest first
    std::vector<std::uint64_t> order;                                // of each
};
std::uint64_t g_order = 0;  // under g_files_mutex

// The real file follows this header in the same allocation.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
    bool main_database;
    bool log;            // a main database's write-ahead log
    Unsynced* unsynced;  // while the power-cut mode or a crash-state hook is on
};

sqlite3_file* real(sqlite3_file* file) {
    return reinterpret_cast<File*>(file)->real;
}

std::atomic<bool> g_power_cut{false};
std::mutex g_files_mutex;
std::set<File*> g_files;                         // open files, for the power cut
std::map<File*, std::filesystem::path> g_paths;  // their names, for crash states
// The file each name led to when it was opened: a name may lead to another file since (the
// program moves a log aside, say), and what was not synced into the first is not the other's.
std::map<File*, std::pair<dev_t, ino_t>> g_ids;

std::pair<dev_t, ino_t> id_of(const char* name) {
    struct stat st {};
    if (::stat(name, &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

// Each thread's own hook; while any is set, every unsynced write is remembered.
thread_local std::function<void()> t_hook;
thread_local bool t_in_hook = false;
std::atomic<int> g_hooked{0};

void call_hook(File* file) {
    if (!t_hook || t_in_hook || !(file->main_database || file->log)) return;
    t_in_hook = true;
    t_hook();
    t_in_hook = false;
}

// Remembers what a write or truncate is about to change, before the first change since the
// last sync also the file's size.
void remember(File* file, sqlite3_int64 offset, sqlite3_int64 amount) {
    if (!g_power_cut.load() && g_hooked.load() == 0) return;
    std::lock_guard lock(g_files_mutex);
    sqlite3_file* r = file->real;
    if (!file->unsynced) file->unsynced = new Unsynced;
    sqlite3_int64 size = 0;
    r->pMethods->xFileSize(r, &size);
    if (file->unsynced->synced_size < 0) {
        file->unsynced->synced_size = size;
        file->unsynced->since = ++g_order;
    }
    const sqlite3_int64 end = std::min(offset + amount, size);
    if (end <= offset) return;
    std::string before(static_cast<std::size_t>(end - offset), '\0');
    r->pMethods->xRead(r, before.data(), static_cast<int>(before.size()), offset);
    file->unsynced->overwritten.emplace_back(offset, std::move(before));
    file->unsynced->order.push_back(++g_order);
}

// The power goes: every file loses what it was given since its last sync, then the process
// ends at once.
[[noreturn]] void cut_power(int code) {
    std::lock_guard lock(g_files_mutex);
    for (File* file : g_files) {
        Unsynced* lost = file->unsynced;
        if (!lost || lost->synced_size < 0) continue;
        sqlite3_file* r = file->real;
        for (auto it = lost->overwritten.rbegin(); it != lost->overwritten.rend(); ++it) {
            r->pMethods->xWrite(r, it->second.data(), static_cast<int>(it->second.size()),
                                it->first);
        }
        r->pMethods->xTruncate(r, lost->synced_size);
    }
    _exit(code);
}

// True when this call is the armed one.
bool strike(Fault kind, std::atomic<std::uint64_t>& seen) {
    const auto count = seen.fetch_add(1) + 1;
    if (g_fault.load() != kind || count != g_nth.load()) return false;
    return !g_fired.exchange(true);
}

int x_close(sqlite3_file* f) {
    auto* file = reinterpret_cast<File*>(f);
    {
        std::lock_guard lock(g_files_mutex);
        g_files.erase(file);
        g_paths.erase(file);
        g_ids.erase(file);
        delete std::exchange(file->unsynced, nullptr);
    }
    int rc = real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK;
    return rc;
}
int x_read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return real(f)->pMethods->xRead(real(f), buffer, amount, offset);
}
int x_write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    if (reinterpret_cast<File*>(f)->main_database && g_exit_at.load() != 0 &&
        g_database_writes.fetch_add(1) + 1 == g_exit_at.load()) {
        if (g_power_cut.load()) cut_power(g_exit_code.load());
        if (g_stop.load() || g_pause.load()) ::raise(SIGSTOP);
        if (!g_pause.load()) _exit(g_exit_code.load());
    }
    call_hook(reinterpret_cast<File*>(f));
    if (reinterpret_cast<File*>(f)->main_database && g_database_read_only.load())
        return SQLITE_IOERR_WRITE;
    if (strike(Fault::Write, g_writes)) return SQLITE_IOERR_WRITE;
    remember(reinterpret_cast<File*>(f), offset, amount);
    return real(f)->pMethods->xWrite(real(f), buffer, amount, offset);
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
    remember(reinterpret_cast<File*>(f), size, std::numeric_limits<sqlite3_int64>::max() / 2);
    return real(f)->pMethods->xTruncate(real(f), size);
}
int x_sync(sqlite3_file* f, int flags) {
    if (strike(Fault::Sync, g_syncs)) return SQLITE_IOERR_FSYNC;
    const int rc = real(f)->pMethods->xSync(real(f), flags);
    if (rc == SQLITE_OK) {
        // A sync through any descriptor of a file makes all of it durable.
        std::lock_guard lock(g_files_mutex);
        auto* synced = reinterpret_cast<File*>(f);
        const auto name = g_paths.find(synced);
        for (File* other : g_files) {
            const auto other_name = g_paths.find(other);
            const bool same =
                other == synced || (name != g_paths.end() && other_name != g_paths.end() &&
                                    other_name->second == name->second);
            if (same) delete std::exchange(other->unsynced, nullptr);
        }
    }
    return rc;
}
int x_file_size(sqlite3_file* f, sqlite3_int64* size) {
    return real(f)->pMethods->xFileSize(real(f), size);
}
int x_lock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xLock(real(f), level);
}
int x_unlock(sqlite3_file* f, int level) {
    return real(f)->pMethods->xUnlock(real(f), level);
}
int x_check_reserved(sqlite3_file* f, int* out) {
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int x_file_control(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int x_sector_size(sqlite3_file* f) {
    return real(f)->pMethods->xSectorSize(real(f));
}
int x_device(sqlite3_file* f) {
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int x_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) {
    real(f)->pMethods->xShmBarrier(real(f));
}
int x_shm_unmap(sqlite3_file* f, int remove) {
    return real(f)->pMethods->xShmUnmap(real(f), remove);
}
int x_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}
int x_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return real(f)->pMethods->xUnfetch(real(f), offset, page);
}

const sqlite3_io_methods kMethods = {
    3,           x_close,   x_read,     x_write,          x_truncate,     x_sync,
    x_file_size, x_lock,    x_unlock,   x_check_reserved, x_file_control, x_sector_size,
    x_device,    x_shm_map, x_shm_lock, x_shm_barrier,    x_shm_unmap,    x_fetch,
    x_unfetch,
};

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    auto* wrapper = reinterpret_cast<File*>(file);
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    wrapper->main_database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    wrapper->log = (flags & SQLITE_OPEN_WAL) != 0;
    wrapper->unsynced = nullptr;
    std::memset(wrapper->real, 0, static_cast<std::size_t>(g_real->szOsFile));
    int rc = g_real->xOpen(g_real, name, wrapper->real, flags, out_flags);
    // SQLite calls xClose only when pMethods is set, so set it only for an open file.
    wrapper->base.pMethods = wrapper->real->pMethods ? &kMethods : nullptr;
    if (wrapper->base.pMethods) {
        std::lock_guard lock(g_files_mutex);
        g_files.insert(wrapper);
        if (name) {
            g_paths[wrapper] = std::filesystem::path(name);
            g_ids[wrapper] = id_of(name);
        }
    }
    return rc;
}

}  // namespace

void install_fault_vfs() {
    static std::once_flag once;
    std::call_once(once, [] {
        g_real = sqlite3_vfs_find(nullptr);
        if (!g_real || g_real->iVersion < 1) std::abort();
        g_vfs = *g_real;
        g_vfs.zName = "kelvodrim-fault";
        g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
        g_vfs.xOpen = x_open;
        g_vfs.pNext = nullptr;
        if (sqlite3_vfs_register(&g_vfs, 1) != SQLITE_OK) std::abort();
    });
}

void arm_fault(Fault fault, std::uint64_t nth) {
    reset_fault_counts();
    g_fired = false;
    g_nth = nth;
    g_fault = fault;
}

void exit_at_database_write(std::uint64_t nth, int code) {
    g_database_writes = 0;
    g_exit_code = code;
    g_exit_at = nth;
}

void stop_at_database_write(std::uint64_t nth) {
    exit_at_database_write(nth, 0);
    g_stop = true;
}

void pause_at_database_write(std::uint64_t nth) {
    exit_at_database_write(nth, 0);
    g_pause = true;
}

void power_cut_at_database_write(std::uint64_t nth, int code) {
    g_power_cut = true;
    exit_at_database_write(nth, code);
}

void fail_database_writes(bool on) {
    g_database_read_only = on;
}

void on_each_write(std::function<void()> hook) {
    g_hooked += (hook ? 1 : 0) - (t_hook ? 1 : 0);
    t_hook = std::move(hook);
}

void copy_crash_state(const std::filesystem::path& from, const std::filesystem::path& to,
                      Kept kept) {
    namespace fs = std::filesystem;
    std::lock_guard lock(g_files_mutex);
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        if (!entry.is_regular_file() || entry.path().string().ends_with("-shm")) continue;
        fs::copy_file(entry.path(), to / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    }
    // Per file name (a file may be open through several descriptors): what to write back,
    // newest first, and the size it had at its last sync.
    struct Undo {
        std::vector<std::tuple<std::uint64_t, sqlite3_int64, const std::string*>> writes;
        std::uint64_t since = std::numeric_limits<std::uint64_t>::max();
        sqlite3_int64 size = 0;
    };
    std::map<fs::path, Undo> undo;
    for (File* file : g_files) {
        const auto name = g_paths.find(file);
        const Unsynced* lost = file->unsynced;
        if (name == g_paths.end() || !lost || lost->synced_size < 0) continue;
        if (name->second.parent_path() != from || !(file->log || file->main_database)) continue;
        if (id_of(name->second.c_str()) != g_ids[file]) continue;
        const bool keep = kept == Kept::All || (kept == Kept::LogOnly && file->log) ||
                          (kept == Kept::DatabaseOnly && file->main_database);
        if (keep) continue;
        Undo& u = undo[to / name->second.filename()];
        for (std::size_t i = 0; i < lost->overwritten.size(); ++i)
            u.writes.emplace_back(lost->order[i], lost->overwritten[i].first,
                                  &lost->overwritten[i].second);
        if (lost->since < u.since) {
            u.since = lost->since;
            u.size = lost->synced_size;
        }
    }
    for (auto& [copy, u] : undo) {
        std::sort(u.writes.begin(), u.writes.end(),
                  [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
        {
            std::fstream out(copy, std::ios::in | std::ios::out | std::ios::binary);
            for (const auto& [order, offset, bytes] : u.writes) {
                out.seekp(offset);
                out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
            }
        }
        fs::resize_file(copy, static_cast<std::uintmax_t>(u.size));
    }
}

void disarm_fault() {
    g_fault = Fault::None;
}
bool fault_fired() {
    return g_fired.load();
}
std::uint64_t writes_seen() {
    return g_writes.load();
}
std::uint64_t syncs_seen() {
    return g_syncs.load();
}
void reset_fault_counts() {
    g_writes = 0;
    g_syncs = 0;
}

}  // namespace kelvodrim::reliability
