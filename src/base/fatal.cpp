#include "base/fatal.hpp"

#include <unistd.h>

#include <cstdlib>

namespace kelvodrim {

namespace {
void write_all(std::string_view text) noexcept {
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n <= 0) return;  // nothing better to do on the way out
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}
}  // namespace

void fatal(std::string_view what) noexcept {
    // write(2) directly: no stream buffer to flush, nothing that can throw or allocate.
    write_all("kelvodrim: broken assumption: ");
    write_all(what);
    write_all("\n");
    std::abort();
}

}  // namespace kelvodrim
