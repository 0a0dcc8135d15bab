/*
 * Checks how each AppError variant is rendered: its code, its display text and its debug form.
 * Also checks which variants carry a wrapped source, the JSON reply, the error records that
 * to_invoke_error writes, and how validation-error maps reduce to one message. every_variant
 * builds one error per variant together with its expected strings, and most tests loop over that
 * list. The logging test points the process-wide logger at a temporary file, truncates the file
 * before each variant and reads it back afterwards.
 */
#include "error.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "log/log.hpp"

namespace kelvodrim {
namespace {

// Stands in for the wrapped errors of other components (SQL toolkit, migration runner, shell).
class ComponentError final : public ErrorSource {
public:
    // Stores the text as given; message returns it unchanged, and debug wraps it as
    // ComponentError(text), which is the inner part the Database, Migration and Shell debug
    // strings expect.
    explicit ComponentError(std::string text) : m_text(std::move(text)) {}
    std::string message() const override { return m_text; }
    std::string debug() const override { return "ComponentError(" + m_text + ")"; }

private:
    std::string m_text;
};

// Wraps a text in a shared ComponentError, the ErrorSourcePtr form that the database, migration
// and shell factories take.
ErrorSourcePtr component(std::string text) {
    return std::make_shared<ComponentError>(std::move(text));
}

// The C library's own text for ENOENT, read at run time, so the expected Io display and debug
// strings match whatever wording that library gives.
const std::string kNoEntry = std::strerror(ENOENT);

// One variant with its expected code, display text and debug text; the debug text also labels
// failures in the loops.
struct Case {
    AppError error;
    std::string code;
    std::string display;
    std::string debug;
};

// Builds new errors on each call, so the InvokeError test can move them out without affecting
// other tests. Wrapped variants are expected to show fixed display text without the source's
// message, and to include the source's debug form only in their own debug form; Database and
// Migration share the code DATABASE.
std::vector<Case> every_variant() {
    return {
        {AppError::not_found("Yozuv topilmadi"), "NOT_FOUND", "Topilmadi: Yozuv topilmadi",
         "NotFound(\"Yozuv topilmadi\")"},
        {AppError::forbidden("x"), "FORBIDDEN", "Bu amalga ruxsat yo'q: x", "Forbidden(\"x\")"},
        {AppError::validation("noto'g'ri ma'lumot"), "VALIDATION",
         "Validatsiya xatosi: noto'g'ri ma'lumot", "Validation(\"noto'g'ri ma'lumot\")"},
        {AppError::conflict("Timer allaqachon to'xtatilgan"), "CONFLICT",
         "Ziddiyat: Timer allaqachon to'xtatilgan", "Conflict(\"Timer allaqachon to'xtatilgan\")"},
        {AppError::database(component("no such table: projects")), "DATABASE", "Database xatosi",
         "Database(ComponentError(no such table: projects))"},
        {AppError::migration(component("checksum")), "DATABASE", "Migratsiya xatosi",
         "Migration(ComponentError(checksum))"},
        {AppError::io_from_errno(ENOENT, "create data folder"), "IO", "Fayl tizimi: " + kNoEntry,
         "Io(OsError { errno: 2, context: \"create data folder\", message: \"" + kNoEntry +
             "\" })"},
        {AppError::shell(component("menu")), "SHELL", "Shell xatosi",
         "Shell(ComponentError(menu))"},
        {AppError::internal("hotkey register: grab failed"), "INTERNAL", "Kutilmagan ichki xato",
         "Internal(\"hotkey register: grab failed\")"},
    };
}

// All three renderings are checked for every variant, and the debug text labels failures of the
// first two.
TEST(AppErrorForms, CodeDisplayAndDebugOfEveryVariant) {
    for (const Case& c : every_variant()) {
        EXPECT_EQ(error_code(c.error.kind()), c.code) << c.debug;
        EXPECT_EQ(format_app_error_display(c.error), c.display) << c.debug;
        EXPECT_EQ(format_app_error_debug(c.error), c.debug);
    }
}

TEST(AppErrorForms, DebugEscapesTheText) {
    EXPECT_EQ(format_app_error_debug(AppError::internal("a\"b\\c\nd\te\x01")),
              R"(Internal("a\"b\\c\nd\te\u{1}"))");
    // C1 controls and DEL are escaped, other text (and bytes that are not UTF-8) kept.
    EXPECT_EQ(debug_quoted("\x7f\xc2\x85 o\xca\xbbzbek \xff"), R"("\u{7f}\u{85} o)"
                                                               "\xca\xbb"
                                                               R"(zbek )"
                                                               "\xff"
                                                               R"(")");
    // A lone lead byte keeps the character after it, escapes included.
    EXPECT_EQ(debug_quoted("\xc2"
                           "A\xc2\""),
              "\"\xc2"
              "A\xc2\\\"\"");
}

// The range check expects the kinds that wrap a source, Io included, to be declared together
// between Database and Shell in ErrorKind.
TEST(AppErrorForms, SourceOnlyForWrappedErrors) {
    for (const Case& c : every_variant()) {
        const bool wraps =
            c.error.kind() >= ErrorKind::Database && c.error.kind() <= ErrorKind::Shell;
        EXPECT_EQ(get_app_error_source(c.error) != nullptr, wraps) << c.debug;
        // Cause and source are expected to be the same pointer for every variant, null pointers
        // included.
        EXPECT_EQ(get_app_error_cause(c.error), get_app_error_source(c.error));
    }
    // The Io variant's source carries the OS text for its errno, here EACCES.
    const AppError io = AppError::io_from_errno(EACCES, "mkdir");
    EXPECT_EQ(get_app_error_source(io)->message(), std::strerror(EACCES));
}

// The reply's third member is empty here, and the JSON carries only code and message, in that
// order; the second check shows that quotes and newlines are escaped.
TEST(ErrorReplyJson, TwoKeysInOrderWithEscapes) {
    EXPECT_EQ((ErrorReply{"NOT_FOUND", "Topilmadi: Loyiha topilmadi", std::nullopt}.to_json()),
              R"({"code":"NOT_FOUND","message":"Topilmadi: Loyiha topilmadi"})");
    EXPECT_EQ((ErrorReply{"VALIDATION", "Validatsiya xatosi: \"nom\"\n", std::nullopt}.to_json()),
              R"({"code":"VALIDATION","message":"Validatsiya xatosi: \"nom\"\n"})");
}

// Each variant through to_invoke_error: the reply, and the records written.
TEST(InvokeError, OneErrorRecordForServerSideKindsOnly) {
    // mkstemp replaces the XXXXXX suffix with a unique name and opens the file; the descriptor
    // then becomes the logger's output.
    char path[] = "/tmp/kelvodrim-error-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Default filter, no colours, output to the temporary file.
    log::reinstall_for_tests(log::Filter::default_filter(), false, fd);
    for (Case& c : every_variant()) {
        // Truncating and rewinding before each variant leaves only that variant's records in the
        // file.
        ASSERT_EQ(ftruncate(fd, 0), 0);
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        // Server-side kinds are those at or after Database in ErrorKind; this includes Internal,
        // whose display text is the fixed "Kutilmagan ichki xato".
        const bool server_side = c.error.kind() >= ErrorKind::Database;
        // The error is moved into the call; every_variant gave this loop its own copy.
        const ErrorReply reply = to_invoke_error(std::move(c.error));
        EXPECT_EQ(reply.code, c.code);
        EXPECT_EQ(reply.message, c.display);

        // pread reads from offset 0 without moving the file position the logger writes at; 8192
        // bytes is enough for one record.
        std::string text(8192, '\0');
        const ssize_t got = pread(fd, text.data(), text.size(), 0);
        ASSERT_GE(got, 0);
        text.resize(static_cast<std::size_t>(got));
        if (!server_side) {
            EXPECT_EQ(text, "") << c.debug;
            continue;
        }
        // The tail starts at the "Z" that ends the timestamp, so the time itself is not compared;
        // together with the count of exactly one newline, this allows only a single record.
        const std::string expected_tail =
            "Z ERROR kelvodrim::error: internal error error=" + c.debug + "\n";
        EXPECT_TRUE(text.ends_with(expected_tail)) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
    // An empty strict filter turns every record off, and descriptor -1 detaches the file before it
    // is closed and unlinked.
    log::reinstall_for_tests(log::Filter::parse_strict("").value(), false, -1);
    close(fd);
    unlink(path);
}

// The fixed text is expected whenever no field has a message: an empty map, a field with no
// errors, or an error with no message. Otherwise the display shows the first message in a field's
// list, so "ikkinchi" is never chosen.
TEST(ValidationErrors, OneFieldsFirstMessageOrTheFixedText) {
    struct VCase {
        ValidationErrors errors;
        std::string display;
    };
    const VCase cases[] = {
        {{}, "Validatsiya xatosi: noto'g'ri ma'lumot"},
        {{{"name", {}}}, "Validatsiya xatosi: noto'g'ri ma'lumot"},
        {{{"name", {{"length", std::nullopt}}}}, "Validatsiya xatosi: noto'g'ri ma'lumot"},
        {{{"name", {{"length", "Nom bo'sh bo'lmasin"}, {"other", "ikkinchi"}}}},
         "Validatsiya xatosi: Nom bo'sh bo'lmasin"},
    };
    for (const VCase& c : cases) {
        const AppError error = from_validation_errors(c.errors);
        EXPECT_EQ(error.kind(), ErrorKind::Validation);
        EXPECT_EQ(format_app_error_display(error), c.display);
    }
    // The test accepts either field's message, so which of two fields is used is left open.
    const ValidationErrors two = {{"name", {{"length", "nom"}}}, {"color", {{"regex", "rang"}}}};
    const std::string text = from_validation_errors(two).text();
    EXPECT_TRUE(text == "nom" || text == "rang") << text;
}

}  // namespace
}  // namespace kelvodrim
