/*
 * Builds application errors and renders them for people, for logs and for replies, and escapes
 * text for debug output. An AppError pairs a kind with either a text or a wrapped ErrorSource;
 * four kinds must carry a source, which the constructor checks. to_invoke_error turns an error
 * into an ErrorReply made of a code from error_code and a display message, and it logs the serious
 * kinds. The display text hides database detail, while the debug text keeps the source's own
 * description.
 */
#include "error.hpp"

#include <cstring>

#include "base/fatal.hpp"
#include "core/text.hpp"
#include "log/log.hpp"

namespace kelvodrim {
namespace {

// The application shell's one-word name in the Shell variant's text and code.
constexpr std::string_view kShellWord = "Shell";
constexpr std::string_view kShellCode = "SHELL";
constexpr std::string_view kInvalidInput = "noto'g'ri ma'lumot";

// An operating-system error: its number, what was being done, and the system's own text.
class OsErrorSource final : public ErrorSource {
public:
    // The strerror text is captured once here, so message() does not depend on what errno or the
    // system text table hold later.
    OsErrorSource(int error_number, std::string_view context)
        : m_errno(error_number), m_context(context), m_text(std::strerror(error_number)) {}

    std::string message() const override { return m_text; }
    // Context and message are escaped with debug_quoted, giving for example OsError { errno: 13,
    // context: "opening", message: "..." }.
    std::string debug() const override {
        return "OsError { errno: " + std::to_string(m_errno) +
               ", context: " + debug_quoted(m_context) + ", message: " + debug_quoted(m_text) +
               " }";
    }

private:
    int m_errno;
    std::string m_context;
    std::string m_text;
};

// Reached past the switch only for a value outside the enumerators, which gives Unknown.
std::string_view kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::NotFound:
            return "NotFound";
        case ErrorKind::Forbidden:
            return "Forbidden";
        case ErrorKind::Validation:
            return "Validation";
        case ErrorKind::Conflict:
            return "Conflict";
        case ErrorKind::Database:
            return "Database";
        case ErrorKind::Migration:
            return "Migration";
        case ErrorKind::Io:
            return "Io";
        case ErrorKind::Shell:
            return "Shell";
        case ErrorKind::Internal:
            return "Internal";
    }
    return "Unknown";
}

// These are the kinds whose display and debug text read the source pointer without a null check.
bool carries_source(ErrorKind kind) {
    return kind == ErrorKind::Database || kind == ErrorKind::Migration || kind == ErrorKind::Io ||
           kind == ErrorKind::Shell;
}

}  // namespace

AppError::AppError(ErrorKind kind, std::string text, ErrorSourcePtr source)
    : m_kind(kind), m_text(std::move(text)), m_source(std::move(source)) {
    // fatal ends the program, so no source-carrying error ever exists without its source.
    if (carries_source(kind) && !m_source)
        fatal("AppError::" + std::string(kind_name(kind)) + " made without the error it wraps");
}

AppError AppError::not_found(std::string text) {
    return {ErrorKind::NotFound, std::move(text), nullptr};
}
AppError AppError::forbidden(std::string text) {
    return {ErrorKind::Forbidden, std::move(text), nullptr};
}
AppError AppError::validation(std::string text) {
    return {ErrorKind::Validation, std::move(text), nullptr};
}
AppError AppError::conflict(std::string text) {
    return {ErrorKind::Conflict, std::move(text), nullptr};
}
AppError AppError::internal(std::string text) {
    return {ErrorKind::Internal, std::move(text), nullptr};
}
// The source-carrying factories leave the text empty; their display comes from the source or from
// fixed wording.
AppError AppError::database(ErrorSourcePtr source) {
    return {ErrorKind::Database, {}, std::move(source)};
}
AppError AppError::migration(ErrorSourcePtr source) {
    return {ErrorKind::Migration, {}, std::move(source)};
}
AppError AppError::io(ErrorSourcePtr source) {
    return {ErrorKind::Io, {}, std::move(source)};
}
AppError AppError::shell(ErrorSourcePtr source) {
    return {ErrorKind::Shell, {}, std::move(source)};
}

// Wraps an errno and a description of the failed action, as the Io kind with an OsErrorSource.
AppError AppError::io_from_errno(int error_number, std::string_view context) {
    return io(std::make_shared<OsErrorSource>(error_number, context));
}

std::string format_app_error_display(const AppError& error) {
    switch (error.kind()) {
        case ErrorKind::NotFound:
            return "Topilmadi: " + error.text();
        case ErrorKind::Forbidden:
            return "Bu amalga ruxsat yo'q: " + error.text();
        case ErrorKind::Validation:
            return "Validatsiya xatosi: " + error.text();
        case ErrorKind::Conflict:
            return "Ziddiyat: " + error.text();
        case ErrorKind::Database:
            // Fixed wording only: the database detail reaches the log through the debug text, not
            // the person.
            return "Database xatosi";
        case ErrorKind::Migration: {
            // An empty person_text gives the bare heading, with no trailing colon.
            const std::string detail = error.source()->person_text();
            return detail.empty() ? "Migratsiya xatosi" : "Migratsiya xatosi: " + detail;
        }
        case ErrorKind::Io:
            return "Fayl tizimi: " + error.source()->message();
        case ErrorKind::Shell:
            return std::string(kShellWord) + " xatosi";
        case ErrorKind::Internal:
            return "Kutilmagan ichki xato";
    }
    return "Kutilmagan ichki xato";
}

std::string format_app_error_debug(const AppError& error) {
    // With a source, the source's debug text goes in the parentheses; otherwise the quoted text
    // does, so not_found("x") gives NotFound("x").
    std::string out(kind_name(error.kind()));
    out += '(';
    out += error.source() != nullptr ? error.source()->debug() : debug_quoted(error.text());
    out += ')';
    return out;
}

const ErrorSource* get_app_error_source(const AppError& error) {
    return error.source();
}

// Returns the same pointer as get_app_error_source.
const ErrorSource* get_app_error_cause(const AppError& error) {
    return get_app_error_source(error);
}

std::string_view error_code(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::NotFound:
            return "NOT_FOUND";
        case ErrorKind::Forbidden:
            return "FORBIDDEN";
        case ErrorKind::Validation:
            return "VALIDATION";
        case ErrorKind::Conflict:
            return "CONFLICT";
        case ErrorKind::Database:
            return "DATABASE";
        case ErrorKind::Migration:
            // Migration errors share the Database code in replies.
            return "DATABASE";
        case ErrorKind::Io:
            return "IO";
        case ErrorKind::Shell:
            return kShellCode;
        case ErrorKind::Internal:
            return "INTERNAL";
    }
    return "INTERNAL";
}

std::string_view file_fault_name(FileFault fault) {
    switch (fault) {
        case FileFault::CannotWrite:
            return "FILE_READ_ONLY";
        case FileFault::Replaced:
            return "FILE_REPLACED";
        case FileFault::DiskFull:
            return "DISK_FULL";
        case FileFault::DiskError:
            return "DISK_ERROR";
    }
    // A value outside the enumerators ends the program rather than producing a name.
    fatal("file_fault_name: no such fault");
}

std::string ErrorReply::to_json() const {
    std::string out = "{\"code\":";
    append_json_string(code, out);
    out += ",\"message\":";
    append_json_string(message, out);
    // The cause member appears only when set; DiskFull ends the object with ,"cause":"DISK_FULL"}.
    if (cause) {
        out += ",\"cause\":";
        append_json_string(file_fault_name(*cause), out);
    }
    out += '}';
    return out;
}

ErrorReply to_invoke_error(AppError&& error) {
    // Takes ownership, so the caller's error is moved from even though it is only read here.
    const AppError owned = std::move(error);
    // Kinds that compare at or above Database in the enum's order are logged with their debug
    // text; the kinds below it are not logged.
    if (owned.kind() >= ErrorKind::Database) {
        KLOG(log::Level::Error, "kelvodrim::error", "internal error",
             {"error", format_app_error_debug(owned)});
    }
    // Replies built here never carry a file-fault cause.
    return ErrorReply{std::string(error_code(owned.kind())), format_app_error_display(owned),
                      std::nullopt};
}

AppError from_validation_errors(const ValidationErrors& errors) {
    // Only one field's message is shown; whichever the map yields first.
    if (!errors.empty()) {
        // Uses the first entry in the map's own iteration order, and only that entry's first
        // failure.
        const std::vector<RuleFailure>& failures = errors.begin()->second;
        if (!failures.empty() && failures.front().message)
            return AppError::validation(*failures.front().message);
    }
    // Reached for an empty map, an empty failure list, or a first failure without a message.
    return AppError::validation(std::string(kInvalidInput));
}

std::string debug_quoted(std::string_view text) noexcept {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Allocation can throw; the catch turns any exception into an empty result, which keeps the
    // noexcept promise instead of terminating.
    try {
        out.reserve(text.size() + 2);
        out += '"';
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            switch (byte) {
                case '"':
                    out += "\\\"";
                    continue;
                case '\\':
                    out += "\\\\";
                    continue;
                case '\n':
                    out += "\\n";
                    continue;
                case '\r':
                    out += "\\r";
                    continue;
                case '\t':
                    out += "\\t";
                    continue;
                case '\0':
                    out += "\\0";
                    continue;
                default:
                    break;
            }
            // C0 controls, DEL, and C1 controls (U+0080..U+009F, encoded as C2 80..C2 9F).
            unsigned code = 0;
            if (byte < 0x20 || byte == 0x7f) {
                code = byte;
            } else if (const auto sequence = decode_utf8(text, i);
                       sequence.code >= 0x80 && sequence.code < 0xa0) {
                code = static_cast<unsigned>(sequence.code);
                i += sequence.length - 1;
            } else {
                // Every other byte is copied as is, so a multibyte character passes through byte
                // by byte over several turns of the loop.
                out += static_cast<char>(byte);
                continue;
            }
            out += "\\u{";
            // A code below 0x10 gets a single hex digit, with no leading zero.
            if (code >= 0x10) out += kHex[code >> 4];
            out += kHex[code & 0xf];
            out += '}';
        }
        out += '"';
    } catch (...) {
        // Out of memory while describing an error: the description gives way, not the program.
        return {};
    }
    return out;
}

}  // namespace kelvodrim
