/*
 * Checks the built-in configuration against what the shell actually serves: the stored content
 * security policy and the served policy with the embedded script's hash appended, the compressed
 * asset table, the window and tray values of the application context, the alpha of the drawn
 * icons, and the grants of the permission set. Two helpers support the comparisons: one hashes
 * asset bytes into a policy source, and one splits a policy string into ordered directives so
 * sources can be compared exactly. The policy test and the asset test both read
 * `embedded_assets()`. Between them, the same `script_hash` is checked against the served policy
 * and against the decompressed script bytes.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/app_context.hpp"
#include "shell/assets.hpp"
#include "shell/support/headless.hpp"

using namespace kelvodrim;

namespace {

// Builds the policy source form of a SHA-256 digest: the 32-byte digest base64-encodes to 44
// characters. `EVP_EncodeBlock` NUL-terminates them, so the zeroed 64-byte buffer holds the full
// text for the `std::string` conversion.
std::string sha256_source(const std::vector<std::uint8_t>& data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(data.data(), data.size(), digest);
    unsigned char b64[64] = {};
    EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
}

using Directives = std::vector<std::pair<std::string, std::vector<std::string>>>;

// "name source source; name source" as its directives in order, each with its sources.
Directives policy_directives(std::string_view policy) {
    Directives out;
    std::istringstream parts{std::string(policy)};
    // Splitting on ';' before reading words means a part made only of spaces, such as the piece
    // after a trailing ';', yields no name and is skipped rather than recorded as an empty
    // directive.
    for (std::string part; std::getline(parts, part, ';');) {
        std::istringstream words(part);
        std::string name;
        if (!(words >> name)) continue;
        std::vector<std::string> sources;
        // Every word after the first is a source, in order; a directive with no sources still gets
        // an entry with an empty list.
        for (std::string source; words >> source;) sources.push_back(source);
        out.emplace_back(name, std::move(sources));
    }
    return out;
}

// The sources of the first directive of that name, as the engine reads it.
std::vector<std::string> sources_of(const Directives& directives, std::string_view name) {
    for (const auto& [directive, sources] : directives) {
        if (directive == name) return sources;
    }
    // A sentinel rather than an empty list, so a missing directive fails the equality checks and
    // shows as absent in the failure message.
    return {"<absent>"};
}

}  // namespace

TEST(Config, PolicyAsStoredAndAsServed) {
    // Nothing of another shell's channel or asset protocol.
    for (const char* foreign : {"localhost", "asset:", "http:", "https:"}) {
        // Each token is searched as a plain substring anywhere in the stored policy, so it must
        // not appear even inside a longer source.
        EXPECT_EQ(config::kContentSecurityPolicy.find(foreign), std::string_view::npos) << foreign;
    }
    const auto& assets = shell::embedded_assets();
    // The served policy is the stored one plus a `script-src` directive. The stored policy must
    // therefore carry no `script-src` of its own, or the repeated-directive check below fails.
    const auto served = shell::served_policy(config::kContentSecurityPolicy, assets);
    EXPECT_EQ(served, std::string(config::kContentSecurityPolicy) + "; script-src 'self' " +
                          std::string(assets.script_hash));

    // Each directive once (the engine ignores a repeated one): scripts only from the pages and
    // the one embedded script, everything else from the pages unless a directive widens it.
    const auto directives = policy_directives(served);
    std::set<std::string> names;
    for (const auto& [name, sources] : directives) {
        EXPECT_TRUE(names.insert(name).second) << "repeated directive " << name;
    }
    // Each expected list is compared whole and in order, so any extra source in a directive fails
    // the test.
    EXPECT_EQ(sources_of(directives, "default-src"), std::vector<std::string>{"'self'"});
    EXPECT_EQ(sources_of(directives, "script-src"),
              (std::vector<std::string>{"'self'", std::string(assets.script_hash)}));
    // The page reaches the program through the IPC scheme alone.
    EXPECT_EQ(sources_of(directives, "connect-src"), std::vector<std::string>{"ipc:"});
}

TEST(Config, AssetTableHoldsThePagesWithTheScriptHash) {
    const auto& assets = shell::embedded_assets();
    // Exactly three entries; the checks below show that one of them is the index page and exactly
    // one is a script.
    ASSERT_EQ(assets.entries.size(), 3u);
    EXPECT_NE(assets.find("/index.html"), nullptr);
    // With no inline hashes recorded for the index page, the appended `script_hash` is the only
    // hash source in the served policy.
    EXPECT_TRUE(assets.index_inline_hashes.empty());
    int scripts = 0;
    for (const auto& entry : assets.entries) {
        auto data = shell::decompress(entry);
        ASSERT_TRUE(data.has_value()) << entry.path;
        EXPECT_EQ(data->size(), entry.original_size);
        // Every entry must have shrunk when compressed, not just decoded back to its original
        // size.
        EXPECT_LT(entry.compressed.size(), entry.original_size) << entry.path;
        if (entry.mime_type == "text/javascript") {
            ++scripts;
            EXPECT_TRUE(entry.path.starts_with("/assets/"));
            // Ties the hash in the served policy to the real script bytes, so a rebuilt script
            // with a stale hash fails here.
            EXPECT_EQ(sha256_source(*data), assets.script_hash);
        }
    }
    EXPECT_EQ(scripts, 1);

    // A damaged entry fails to decode instead of serving garbage.
    shell::EmbeddedAsset broken = assets.entries[0];
    // Only the recorded size changes; the compressed bytes are intact. `decompress` must compare
    // the decoded length with `original_size` and return no value on a mismatch.
    broken.original_size += 1;
    EXPECT_FALSE(shell::decompress(broken).has_value());
}

TEST(Config, ContextHoldsTheBuiltInValues) {
    auto context = config::build_app_context(shell::embedded_assets());
    EXPECT_EQ(context.identifier, "dev.kelvodrim.tracker");
    EXPECT_EQ(context.version.text(), "0.1.0");
    ASSERT_EQ(context.windows.size(), 1u);
    const auto& window = context.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "Kelvodrim");
    // `std::tie` against `make_tuple` compares the four sizes as one value, so a failure prints
    // all four together.
    EXPECT_EQ(std::tie(window.width, window.height, window.min_width, window.min_height),
              std::make_tuple(1100, 720, 880, 560));
    EXPECT_TRUE(window.center);
    EXPECT_EQ(context.tray.icon.id, "main-tray");
    EXPECT_EQ(context.tray.icon.tooltip, "Kelvodrim \xE2\x80\x94 vaqt kuzatuvi");
    // A 32 by 32 icon with four bytes per pixel is 4096 bytes.
    EXPECT_EQ(context.tray.icon.rgba.size(), 32u * 32u * 4u);
    EXPECT_EQ(context.window_icon.rgba.size(), 32u * 32u * 4u);
}

TEST(Config, IconsHaveSoftEdges) {
    // The clock is white on transparent; partial alpha shows the anti-aliasing.
    auto tray = config::tray_picture();
    int opaque = 0, partial = 0;
    // Steps one RGBA pixel at a time; byte `i + 3` is that pixel's alpha.
    for (std::size_t i = 0; i < tray.rgba.size(); i += 4) {
        const auto a = tray.rgba[i + 3];
        if (a == 255) ++opaque;
        if (a > 0 && a < 255) ++partial;
        if (a > 0) {
            // Any pixel with some coverage must have a full red channel, consistent with a white
            // drawing whose edges are softened only through alpha.
            EXPECT_EQ(tray.rgba[i], 255);
        }
    }
    // The thresholds only require a solid body (more than 50 fully opaque pixels) and a soft rim
    // (more than 30 partly transparent ones), not exact counts.
    EXPECT_GT(opaque, 50);
    EXPECT_GT(partial, 30);
    auto icon = config::window_icon();
    // Byte 3 is the alpha of the top-left pixel, which is opaque only if the square reaches the
    // corner.
    EXPECT_EQ(icon.rgba[3], 255);  // the square fills every corner
}

TEST(Config, PermissionSetGrantsTheKeysToMainOnly) {
    const auto set = config::permission_set();
    // `key_count` merges the keys of all grants into a set, so a key listed in two grants counts
    // once toward the 129.
    EXPECT_EQ(shell::key_count(set), 129u);
    struct Case {
        const char* key;
        const char* label;
        shell::PageOrigin origin;
        bool allowed;
    };
    // The same key is allowed or refused depending on the window label and page origin.
    // `dialog|open` is allowed while `message` and `ask` from the same plug-in are refused, so
    // grants are per command, not per plug-in.
    const Case cases[] = {
        {"plugin:event|listen", "main", shell::PageOrigin::Local, true},
        {"plugin:event|unlisten", "main", shell::PageOrigin::Local, true},
        {"plugin:fs|scope-app-recursive", "main", shell::PageOrigin::Local, true},
        {"plugin:window|title", "main", shell::PageOrigin::Local, true},
        {"plugin:event|listen", "second", shell::PageOrigin::Local, false},
        {"plugin:event|listen", "main", shell::PageOrigin::Remote, false},
        {"plugin:dialog|message", "main", shell::PageOrigin::Local, false},
        {"plugin:dialog|ask", "main", shell::PageOrigin::Local, false},
        {"plugin:dialog|open", "main", shell::PageOrigin::Local, true},
        {"plugin:global-shortcut|register", "main", shell::PageOrigin::Local, false},
        {"start_timer", "main", shell::PageOrigin::Local, false},  // never in the set
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set.allows(c.key, c.label, c.origin), c.allowed) << c.key << " " << c.label;
    }
    // No file system paths are allowed or denied by the set itself.
    EXPECT_TRUE(set.fs_allow.empty());
    EXPECT_TRUE(set.fs_deny.empty());
}
