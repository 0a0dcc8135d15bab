// Program entry: logger, then the database step of the set-up.

#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "db/open.hpp"
#include "db/pool.hpp"
#include "db/sql_error.hpp"
#include "error.hpp"
#include "log/log.hpp"
#include "shell/state.hpp"

namespace kelvodrim {
namespace {

constexpr const char* kIdentifier = "dev.kelvodrim.tracker";

// $XDG_DATA_HOME when it is set and absolute, else $HOME/.local/share; then the identifier.
std::expected<std::filesystem::path, AppError> app_data_dir() {
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg != nullptr && std::filesystem::path(xdg).is_absolute()) {
        base = xdg;
    } else if (home != nullptr && std::filesystem::path(home).is_absolute()) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        return std::unexpected(AppError::internal("app_data_dir: unknown path"));
    }
    return base / kIdentifier;
}

// The set-up's database step: data folder, the pool on db.sqlite, the pool into the state.
std::expected<void, AppError> init_db(shell::StateMap& state) {
    auto data_dir = app_data_dir();
    if (!data_dir) return std::unexpected(std::move(data_dir.error()));

    // Only a path with nothing at it is created; whatever stands there is left to SQLite.
    std::error_code error;
    const auto status = std::filesystem::status(*data_dir, error);
    if (error || !std::filesystem::exists(status)) {
        error.clear();
        std::filesystem::create_directories(*data_dir, error);
        if (error) {
            return std::unexpected(
                AppError::io_from_errno(error.value(), "creating the data folder"));
        }
    }

    const std::filesystem::path db_path = *data_dir / "db.sqlite";
    KLOG(log::Level::Info, log::kProgramTarget, "initializing SQLite pool",
         {"db_path", db::debug_quoted(db_path.string())});

    auto pool = db::open_pool(db_path);
    if (!pool) return std::unexpected(std::move(pool.error()));
    state.manage(std::move(*pool));
    return {};
}

}  // namespace
}  // namespace kelvodrim

int main() {
    using namespace kelvodrim;
    log::install(log::Filter::from_environment(std::getenv(log::kFilterVariable.data())),
                 log::colors_from_environment(std::getenv("NO_COLOR")));
    shell::StateMap state;
    if (auto opened = init_db(state); !opened) {
        std::fprintf(stderr, "%s\n", format_app_error_display(opened.error()).c_str());
        return 1;
    }
    return 0;
}
