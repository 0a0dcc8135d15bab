// Preloaded into the program and into its floor window by the shell benchmarks only: every time
// the host adds a user script, the bench's marker script (SHELL_BENCH_MARKS) is added after it, so
// the page records when its first script ran and when its content was drawn. Nothing in the
// program itself changes; without the variable this library only forwards the call.

#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using AddScript = void (*)(WebKitUserContentManager*, WebKitUserScript*);

// Constant-initialised on purpose: the constructor below may run before dynamic initialisers.
const char* g_marks = nullptr;

AddScript real_add_script() {
    static auto real =
        reinterpret_cast<AddScript>(dlsym(RTLD_NEXT, "webkit_user_content_manager_add_script"));
    if (!real) {
        std::fprintf(stderr, "shell_marks: webkit_user_content_manager_add_script not found\n");
        std::abort();
    }
    return real;
}

// Read once, then kept from the web processes the host starts.
__attribute__((constructor)) void take_environment() {
    if (const char* marks = std::getenv("SHELL_BENCH_MARKS")) g_marks = strdup(marks);
    unsetenv("SHELL_BENCH_MARKS");
    unsetenv("LD_PRELOAD");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void webkit_user_content_manager_add_script(
    WebKitUserContentManager* manager, WebKitUserScript* script) {
    real_add_script()(manager, script);
    if (!g_marks || !*g_marks) return;
    WebKitUserScript* marks =
        webkit_user_script_new(g_marks, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    real_add_script()(manager, marks);
    webkit_user_script_unref(marks);
}
