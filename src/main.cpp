// Program entry: logger, shell with its plug-ins, configuration, run; and the set-up hook.

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/fatal.hpp"
#include "base/try.hpp"
#include "commands/dispatch.hpp"
#include "config/app_context.hpp"
#include "db/safety/pool.hpp"
#include "db/sqlite/sql_error.hpp"
#include "db/store/open.hpp"
#include "error.hpp"
#include "hotkeys/hotkeys.hpp"
#include "log/log.hpp"
#include "setup_notice.hpp"
#include "shell/app.hpp"
#include "shell/assets.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gtk/hotkeys.hpp"
#include "shell/gtk/launch.hpp"
#include "shell/gtk/run.hpp"
#include "shell/plugins.hpp"
#include "shell/runtime.hpp"
#include "tray/tray.hpp"

namespace kelvodrim {
namespace {

// An AppError as the shell's generic error: Display text and Debug form.
class AppErrorSource final : public ErrorSource {
public:
    explicit AppErrorSource(AppError error) : m_error(std::move(error)) {}
    std::string message() const override { return format_app_error_display(m_error); }
    std::string debug() const override { return format_app_error_debug(m_error); }

private:
    AppError m_error;
};

AppError data_dir_error(const shell::ShellError& error) {
    return AppError::internal("app_data_dir: " + error.text());
}

ErrorSourcePtr as_error_source(AppError error) {
    return std::make_shared<AppErrorSource>(std::move(error));
}

// The set-up's database step: data folder, the pool on db.sqlite, the pool into the state.
std::expected<void, AppError> init_db(const shell::AppHandle& app) {
    const auto data_dir = KELVODRIM_TRY_WITH(app.app_data_dir(), data_dir_error);

    // Only a path with nothing at it is created; whatever stands there is left to SQLite.
    std::error_code error;
    const auto status = std::filesystem::status(data_dir, error);
    if (error || !std::filesystem::exists(status)) {
        error.clear();
        std::filesystem::create_directories(data_dir, error);
        if (error) {
            return std::unexpected(
                AppError::io_from_errno(error.value(), "creating the data folder"));
        }
    }

    const std::filesystem::path db_path = data_dir / "db.sqlite";
    KLOG(log::Level::Info, log::kProgramTarget, "initializing SQLite pool",
         {"db_path", db::debug_quoted(db_path.string())});

    app.manage(KELVODRIM_TRY(db::open_pool(db_path)));
    return {};
}

std::expected<void, ErrorSourcePtr> setup_app(shell::App& application) {
    const shell::AppHandle app = application.handle();
    if (auto opened = shell::Runtime::instance().block_on([&app] { return init_db(app); });
        !opened) {
        if (const auto data_dir = app.app_data_dir())
            application.explain_setup_failure(database_setup_notice(opened.error(), *data_dir));
        return std::unexpected(as_error_source(std::move(opened.error())));
    }

    if (auto built = tray::build_tray(app); !built) {
        KLOG(log::Level::Warn, log::kProgramTarget, "tray build failed",
             {"err", format_app_error_debug(built.error())});
    }
    if (auto registered = hotkeys::register_hotkeys(app); !registered) {
        KLOG(log::Level::Warn, log::kProgramTarget, "hotkey register failed",
             {"err", format_app_error_debug(registered.error())});
    }
    return {};
}

// The way out, once no command runs any more: the log goes into db.sqlite and is removed, so
// the file alone holds every acknowledged write.
void close_database(const std::shared_ptr<db::DbPool>& pool) {
    if (!pool) return;
    if (auto closed = pool->close(); !closed) {
        KLOG(log::Level::Warn, log::kProgramTarget, "database close failed",
             {"err", closed.error().debug()});
    }
}

struct ContextJob {
    const shell::AssetTable* assets;
    std::optional<shell::AppContext> context;
};

void* build_context_job(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    pthread_setname_np(pthread_self(), "config-builder");
    // The run has no way on without its configuration.
    constexpr std::string_view kPlace = "building the configuration";
    shell::guard_c_callback(
        kPlace, [&] { job->context = config::build_app_context(*job->assets); },
        [&](std::string_view what) { shell::die_of_escape(kPlace, what); });
    return nullptr;
}

// Builds the configuration on a thread of its own with an 8 MiB stack.
shell::AppContext build_context_on_thread(const shell::AssetTable& assets) {
    ContextJob job{&assets, std::nullopt};

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 8u * 1024u * 1024u);
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, build_context_job, &job);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
        fatal("unable to create thread with 8MiB stack: error " + std::to_string(failed) + " (" +
              std::strerror(failed) + ")");
    }
    pthread_join(thread, nullptr);
    return std::move(*job.context);
}

int app_main(int argc, char** argv) {
    log::install(log::Filter::from_environment(std::getenv(log::kFilterVariable.data())),
                 log::colors_from_environment(std::getenv("NO_COLOR")));

    shell::AppBuilder builder;
    shell::add_standard_plugins(builder, shell::gtk::launch_default_uri,
                                shell::gtk::make_x11_global_shortcut);
    // Kept past the event loop: every way out ends the loop, and the pool is closed after it.
    std::shared_ptr<db::DbPool> pool;
    builder
        .setup([&pool](shell::App& application) {
            auto done = setup_app(application);
            pool = application.handle().try_state<db::DbPool>();
            return done;
        })
        .invoke_handler(commands::dispatch_command);

    auto context = build_context_on_thread(shell::embedded_assets());

    shell::gtk::RunOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation")
            options.automation = shell::gtk::Automation::On;
    }
    const int code = shell::gtk::run(std::move(builder), std::move(context), options);
    // Commands still under way finish first (their answers have no page left to go to), so
    // that nothing of ours runs while the process exits; then the log goes into the file.
    shell::Runtime::instance().shutdown();
    close_database(pool);
    return code;
}

}  // namespace
}  // namespace kelvodrim

int main(int argc, char** argv) {
    // app_main has closed the database; the process then ends with the code.
    std::exit(kelvodrim::app_main(argc, argv));
}
