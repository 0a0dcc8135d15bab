#pragma once
// The process-wide structured logger: one line per record on standard output.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvodrim::log {

enum class Level : unsigned char { Trace, Debug, Info, Warn, Error };

// A named field; the value is already in the form the caller wants printed.
struct Field {
    std::string_view name;
    std::string value;
};

// Targets the filter understands: the program's own records use "kelvodrim…",
// the shell's "shell…", the SQL toolkit's "sql…".
inline constexpr std::string_view kProgramTarget = "kelvodrim";
inline constexpr std::string_view kShellTargetPrefix = "shell";
inline constexpr std::string_view kFilterVariable = "KELVODRIM_LOG";

struct Directive {
    std::optional<std::string> target;  // none: every target
    Level level;
    bool off = false;  // "off": nothing of these targets passes
};

class Filter {
public:
    // Comma-separated directives; any piece that does not parse fails the whole text.
    static std::optional<Filter> parse_strict(std::string_view text);
    // Skips a piece that does not parse, after a warning on standard error.
    static Filter parse_lenient(std::string_view text);
    // kelvodrim=info plus the shell's warnings.
    static Filter default_filter();
    // The rules of the filter variable: unset or invalid gives the default, empty gives nothing.
    static Filter from_environment(const char* value);

    bool enabled(Level level, std::string_view target) const noexcept;
    const std::vector<Directive>& directives() const noexcept { return m_directives; }

private:
    std::vector<Directive> m_directives;
};

// Colours are off only when NO_COLOR is set to a non-empty text.
bool colors_from_environment(const char* no_color);

// Installs the process-wide logger writing to `fd`; aborts when one is installed already.
void install(Filter filter, bool colors, int fd = 1);

// For tests: replaces the installed logger (or installs one) without the once-only check.
void reinstall_for_tests(Filter filter, bool colors, int fd);

bool enabled(Level level, std::string_view target) noexcept;
void write(Level level, std::string_view target, std::string_view message,
           std::span<const Field> fields = {});

// The line for one record, line break included, without writing it (the time is taken by
// the caller).
std::string format_line(std::string_view utc_time, Level level, std::string_view target,
                        std::string_view message, std::span<const Field> fields, bool colors);

}  // namespace kelvodrim::log

// The filter is consulted before anything is formatted.
#define KLOG(level, target, message, ...)                                                    \
    do {                                                                                     \
        if (::kelvodrim::log::enabled((level), (target))) {                                  \
            const ::kelvodrim::log::Field kelvodrim_log_fields_[] = {{"", ""}, __VA_ARGS__}; \
            ::kelvodrim::log::write((level), (target), (message),                            \
                                    std::span(kelvodrim_log_fields_).subspan(1));            \
        }                                                                                    \
    } while (0)
