#include "shell/gtk/painting.hpp"

#include <unistd.h>

#include <filesystem>

namespace kelvodrim::shell::gtk {

namespace {

constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Without a GPU render node, the web process's GPU painting runs on Mesa's software rasterizer,
// which paints slower and holds more memory than Skia's own CPU painting. A value the user set
// is kept. The answer is made once; it tells whether we set the variable.
bool cpu_painting_chosen() {
    static const bool chosen = [] {
        std::error_code error;
        std::filesystem::directory_iterator node("/dev/dri", error);
        for (; !error && node != std::filesystem::directory_iterator(); node.increment(error)) {
            const auto& path = node->path();
            if (path.filename().string().starts_with("renderD") &&
                access(path.c_str(), R_OK | W_OK) == 0)
                return false;
        }
        if (g_getenv(kCpuPaintingVariable)) return false;
        g_setenv(kCpuPaintingVariable, "1", TRUE);
        return true;
    }();
    return chosen;
}

}  // namespace

void prefer_cpu_painting_without_gpu() {
    (void)cpu_painting_chosen();
}

void keep_painting_choice_from(GAppLaunchContext* launch) {
    if (cpu_painting_chosen()) g_app_launch_context_unsetenv(launch, kCpuPaintingVariable);
}

}  // namespace kelvodrim::shell::gtk
