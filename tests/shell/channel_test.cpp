// The command channel's gate and the page and download names, without a display.
#include "shell/channel.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "shell/downloads.hpp"
#include "shell/invoke.hpp"
#include "shell/text.hpp"
#include "support/temp_dir.hpp"

using namespace kelvodrim::shell;

namespace {

// Keys of the shown page and of the page being loaded; a call carrying either one passes the key
// check.
constexpr std::string_view kCurrent = "c0ffee";
constexpr std::string_view kPending = "beef01";

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// A call the page's bridge makes: every check passes.
struct Sent {
    // Each default matches what the page's own bridge sends, so a case changes one field to test
    // one refusal.
    std::optional<std::string_view> method = "POST";
    std::optional<std::string_view> origin = "kelvodrim://localhost";
    std::optional<std::string_view> key = kCurrent;
    std::optional<std::string_view> type = "application/json";
    std::string_view uri = "ipc://localhost/list_projects";
    std::string body = R"({"includeArchived":true})";
    bool own_page = true;
    InvokeKeys keys{kCurrent, kPending};

    // Builds a ChannelRequest field by field from this call's values and runs accept_call against
    // `keys`.
    auto accept() const {
        const auto raw = bytes(body);
        ChannelRequest request;
        request.method = method;
        request.origin = origin;
        request.invoke_key = key;
        request.content_type = type;
        request.uri = uri;
        request.body = raw;
        request.from_own_page = own_page;
        return accept_call(request, keys);
    }
};

// nested(3) gives "[[[]]]", an array nested three deep.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

}  // namespace

TEST(Channel, EveryRefusalHasItsStatusAndText) {
    struct Case {
        const char* what;
        Sent sent;
        int status;
        std::string_view text;
    };
    // Starts from a call that passes every check and applies a single change, so each case fails
    // for one reason.
    const auto with = [](auto change) {
        Sent sent;
        change(sent);
        return sent;
    };
    // Statuses by stage: 405 for the method, 403 for origin, page or key, 404 for the address, and
    // 400 for the body. The origin must match in full; a shared prefix is not enough.
    const Case cases[] = {
        {"GET", with([](Sent& s) { s.method = "GET"; }), 405,
         "the command channel takes POST requests only"},
        {"no method", with([](Sent& s) { s.method.reset(); }), 405,
         "the command channel takes POST requests only"},
        {"other origin", with([](Sent& s) { s.origin = "http://localhost"; }), 403,
         "calls from this origin are refused"},
        {"origin only by prefix", with([](Sent& s) { s.origin = "kelvodrim://localhost.evil"; }),
         403, "calls from this origin are refused"},
        {"no origin", with([](Sent& s) { s.origin.reset(); }), 403,
         "calls from this origin are refused"},
        {"other page or view", with([](Sent& s) { s.own_page = false; }), 403,
         "calls from this page are refused"},
        {"no key", with([](Sent& s) { s.key.reset(); }), 403, "invalid invoke key"},
        {"empty key", with([](Sent& s) { s.key = ""; }), 403, "invalid invoke key"},
        // Until the first page load commits, no page is shown and its key is still empty.
        {"empty key before the first page shows", with([](Sent& s) {
             // An empty key is refused even while the expected current key is also empty, so an
             // empty key never matches.
             s.key = "";
             s.keys = {"", kPending};
         }),
         403, "invalid invoke key"},
        {"wrong key", with([](Sent& s) { s.key = "c0ffef"; }), 403, "invalid invoke key"},
        {"stale key", with([](Sent& s) { s.key = "0ld0ld"; }), 403, "invalid invoke key"},
        {"no command", with([](Sent& s) { s.uri = "ipc://localhost/"; }), 404,
         "no command in the address"},
        {"bad escape", with([](Sent& s) { s.uri = "ipc://localhost/a%zz"; }), 404,
         "no command in the address"},
        {"other host", with([](Sent& s) { s.uri = "ipc://elsewhere/list_projects"; }), 404,
         "no command in the address"},
        {"broken JSON", with([](Sent& s) { s.body = "{\"a\":"; }), 400,
         "the body is not valid JSON"},
        {"text that is not JSON", with([](Sent& s) { s.body = "hello"; }), 400,
         "the body is not valid JSON"},
        {"JSON nested too deep", with([](Sent& s) { s.body = nested(100000); }), 400,
         "the body nests too deeply"},
        {"just over the limit", with([](Sent& s) { s.body = nested(kMaxBodyDepth + 1); }), 400,
         "the body nests too deeply"},
        {"too deep after a string with an escaped quote",
         with([](Sent& s) { s.body = R"(["\"",)" + nested(kMaxBodyDepth) + "]"; }), 400,
         "the body nests too deeply"},
    };
    // Each case must be refused with exactly its status and its text.
    for (const auto& c : cases) {
        const auto result = c.sent.accept();
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().status, c.status) << c.what;
        EXPECT_EQ(result.error().text, c.text) << c.what;
    }
}

TEST(Channel, AcceptedCallsCarryTheCommandAndItsPayload) {
    struct Case {
        const char* what;
        Sent sent;
        std::string command;
        Payload payload;
    };
    const auto with = [](auto change) {
        Sent sent;
        change(sent);
        return sent;
    };
    // The pending page's key is accepted. An empty body becomes an empty object, and a missing
    // content type is still read as JSON. A body sent as octet-stream stays raw bytes, and %ff%fe
    // decodes to those raw bytes in the command name.
    const Case cases[] = {
        {"JSON body, current key", Sent{}, "list_projects",
         nlohmann::json{{"includeArchived", true}}},
        {"key of the page being loaded", with([](Sent& s) { s.key = kPending; }), "list_projects",
         nlohmann::json{{"includeArchived", true}}},
        {"empty body", with([](Sent& s) { s.body.clear(); }), "list_projects",
         nlohmann::json::object()},
        {"no content type", with([](Sent& s) { s.type.reset(); }), "list_projects",
         nlohmann::json{{"includeArchived", true}}},
        {"raw bytes stay bytes", with([](Sent& s) {
             s.type = "application/octet-stream";
             s.body = "{not json";
         }),
         "list_projects", bytes("{not json")},
        {"encoded plug-in name, query dropped", with([](Sent& s) {
             s.uri = "ipc://localhost/plugin%3Aevent%7Cemit?x=1";
             s.body = R"({"event":"a","payload":"[[[{"})";
         }),
         "plugin:event|emit", nlohmann::json{{"event", "a"}, {"payload", "[[[{"}}},
        {"as deep as allowed", with([](Sent& s) { s.body = nested(kMaxBodyDepth); }),
         "list_projects", nlohmann::json::parse(nested(kMaxBodyDepth))},
        {"brackets in a string after an escaped quote",
         with([](Sent& s) { s.body = R"(["\")" + nested(kMaxBodyDepth) + R"("])"; }),
         "list_projects", nlohmann::json::array({"\"" + nested(kMaxBodyDepth)})},
        {"a name that is not UTF-8", with([](Sent& s) { s.uri = "ipc://localhost/%ff%fe"; }),
         "\xff\xfe", nlohmann::json{{"includeArchived", true}}},
    };
    for (const auto& c : cases) {
        auto result = c.sent.accept();
        ASSERT_TRUE(result) << c.what << ": " << result.error().text;
        EXPECT_EQ(result->command, c.command) << c.what;
        EXPECT_EQ(result->payload, c.payload) << c.what;
    }
}

TEST(Channel, RejectionsOfNamesThatAreNotUtf8AreValidJson) {
    std::string sent;
    // The reply callback keeps the text it is sent, so the test can parse it as JSON.
    Reply reply([&](Outcome, std::string text) { sent = std::move(text); });
    // Invalid bytes become U+FFFD: \xff and \xfe give one each, and \xc3 followed by a space is a
    // cut-off sequence that gives one.
    reply.reject_text(
        "command \xff\xfe"
        "a\xc3 not found");
    EXPECT_EQ(nlohmann::json::parse(sent), "command \uFFFD\uFFFDa\uFFFD not found");
    EXPECT_EQ(valid_utf8("o\xCA\xBBzbek \xE2\x80\x94 \xF0\x9F\x95\x92"),
              "o\xCA\xBBzbek \xE2\x80\x94 \xF0\x9F\x95\x92");
    // Overlong forms, surrogates and truncated sequences are not UTF-8.
    EXPECT_EQ(valid_utf8("\xC0\xAF|\xED\xA0\x80|\xE2\x80"),
              "\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD");
}

TEST(Channel, PagesAreFoundByPathOnOurOriginOnly) {
    // A one-byte buffer; both entries refer to it with size 0.
    static const std::uint8_t none[] = {0};
    static const EmbeddedAsset entries[] = {
        {"/index.html", "text/html", none, 0},
        {"/assets/app.js", "text/javascript", none, 0},
    };
    AssetTable table;
    table.entries = entries;
    struct Case {
        std::string_view uri;
        const EmbeddedAsset* asset;
    };
    // "/" serves index.html and fragments and queries are ignored. An address with no path,
    // another host or another scheme finds nothing.
    const Case cases[] = {
        {"kelvodrim://localhost/", &entries[0]},
        {"kelvodrim://localhost/index.html#/projects", &entries[0]},
        {"kelvodrim://localhost/assets/app.js?v=2", &entries[1]},
        {"kelvodrim://localhost/assets/other.js", nullptr},
        {"kelvodrim://localhost", nullptr},
        {"kelvodrim://elsewhere/index.html", nullptr},
        {"ipc://localhost/index.html", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(page_asset(c.uri, table), c.asset) << c.uri;
}

TEST(Downloads, TheFirstFreeNameIsTaken) {
    const kelvodrim::testing::TempDir dir;
    const auto& folder = dir.path();
    const auto touch = [&](const char* name) {
        kelvodrim::testing::write_bytes(folder / name, "x");
    };
    touch("hours.csv");
    touch("hours (1).csv");
    touch("notes");
    // A symlink pointing at a folder that does not exist, so it dangles yet its name is taken.
    std::filesystem::create_directory_symlink("/nonexistent", folder / "link.txt");
    struct Case {
        std::string_view suggested;
        const char* expected;
    };
    // A taken name gets " (n)" before its extension, using the first free n. Folder parts of the
    // suggestion are stripped off, and an empty suggestion or ".." becomes "download".
    const Case cases[] = {
        {"hours.csv", "hours (2).csv"},
        {"invoice.pdf", "invoice.pdf"},
        {"notes", "notes (1)"},
        {"link.txt", "link (1).txt"},  // a dangling link is taken too
        {"../../etc/hours.csv", "hours (2).csv"},
        {"", "download"},
        {"..", "download"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(free_download_name(folder, c.suggested), folder / c.expected) << c.suggested;
    // A folder that cannot be looked at gives a name; saving there fails and says so.
    EXPECT_EQ(free_download_name("/proc/self/nonexistent/x", "a.csv"),
              std::filesystem::path("/proc/self/nonexistent/x/a.csv"));
    // Bytes in the path that are not UTF-8 are replaced with U+FFFD in the saved payload.
    EXPECT_EQ(download_saved_payload(folder / "a\xff.csv")["path"],
              (folder / "a\uFFFD.csv").string());
    // A failed download's payload holds only its message.
    EXPECT_EQ(download_failed_payload("disk full").dump(), R"({"message":"disk full"})");
}
