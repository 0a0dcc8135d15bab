#pragma once
// AppError: the one error type of the program's own code, and its reply form.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvodrim {

// An error of another component that an AppError wraps whole (SQL toolkit,
// migration runner, I/O, shell).
class ErrorSource {
public:
    virtual ~ErrorSource() = default;
    virtual std::string message() const = 0;  // the component's own text
    virtual std::string debug() const = 0;    // the component's own debug form
    // What the person is told after the kind's own text, where the kind's text alone would
    // not say what to do; empty for most errors.
    virtual std::string person_text() const { return {}; }
};
using ErrorSourcePtr = std::shared_ptr<const ErrorSource>;

// Declaration order is part of the contract (the index decides the log record).
enum class ErrorKind : unsigned char {
    NotFound,
    Forbidden,
    Validation,
    Conflict,
    Database,
    Migration,
    Io,
    Shell,
    Internal
};

class AppError {
public:
    static AppError not_found(std::string text);
    static AppError forbidden(std::string text);
    static AppError validation(std::string text);
    static AppError conflict(std::string text);
    static AppError internal(std::string text);
    static AppError database(ErrorSourcePtr source);
    static AppError migration(ErrorSourcePtr source);
    static AppError io(ErrorSourcePtr source);
    static AppError shell(ErrorSourcePtr source);
    // An operating-system error, for Io.
    static AppError io_from_errno(int error_number, std::string_view context);

    ErrorKind kind() const noexcept { return m_kind; }
    // The text of the kinds made from one (NotFound to Conflict, Internal); empty for the
    // kinds that wrap a source.
    const std::string& text() const noexcept { return m_text; }
    const ErrorSource* source() const noexcept { return m_source.get(); }

private:
    AppError(ErrorKind kind, std::string text, ErrorSourcePtr source);
    ErrorKind m_kind;
    std::string m_text;
    ErrorSourcePtr m_source;
};

std::string format_app_error_display(const AppError& error);
std::string format_app_error_debug(const AppError& error);
// A text in double quotes with quote, backslash and control characters (C0, DEL, C1)
// escaped: the one debug form of a text, shared by every error type and the argument
// decoder. Cannot throw.
std::string debug_quoted(std::string_view text) noexcept;
const ErrorSource* get_app_error_source(const AppError& error);
const ErrorSource* get_app_error_cause(const AppError& error);
std::string_view error_code(ErrorKind kind);

// Why a write could not reach the data file, where the person can do something about it.
enum class FileFault : unsigned char {
    CannotWrite,  // the file or its folder refuses writes
    Replaced,     // another file was put under the name while the program ran
    DiskFull,
    DiskError,  // the disk reported an I/O error
};
std::string_view file_fault_name(FileFault fault);

// The JSON object {"code":…,"message":…} by which a failed command answers; a third key,
// "cause", names the data file's fault when there is one, so the page can say what to do.
// The code and message stay as they are for every caller.
struct ErrorReply {
    std::string code;
    std::string message;
    std::optional<FileFault> cause;
    std::string to_json() const;
};

// Writes the "internal error" record for the kinds from Database on, then builds the reply.
ErrorReply to_invoke_error(AppError&& error);

// Failed rules of an input record's validation, keyed by field name.
struct RuleFailure {
    std::string code;
    std::optional<std::string> message;
};
using ValidationErrors = std::unordered_map<std::string, std::vector<RuleFailure>>;

AppError from_validation_errors(const ValidationErrors& errors);

}  // namespace kelvodrim
