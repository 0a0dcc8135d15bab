/*
 * Checks a command-channel request in a fixed order (method, origin, own page, invoke key, command
 * name) and only then reads its body as bytes or JSON, returning the first refusal met with its
 * status. page_asset maps a page address to an embedded file.
 */
#include "shell/channel.hpp"

#include <nlohmann/json.hpp>

#include "shell/bridge.hpp"

namespace kelvodrim::shell {

namespace {

std::unexpected<ChannelRefusal> refuse(int status, std::string text) {
    return std::unexpected(ChannelRefusal{status, std::move(text)});
}

// Whether the JSON text opens more than `limit` arrays and objects inside each other.
// Brackets inside strings do not count.
bool nests_deeper_than(std::span<const std::uint8_t> text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const std::uint8_t c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With the limit 64, the 65th nested opening bracket ends the scan at once, before the
            // rest of the body is read.
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

bool has_key(std::optional<std::string_view> key, const InvokeKeys& keys) {
    // An empty header is refused before comparing, so an empty pending key never matches an empty
    // header.
    if (!key || key->empty()) return false;
    return *key == keys.current || *key == keys.pending;
}

}  // namespace

std::expected<ChannelCall, ChannelRefusal> accept_call(const ChannelRequest& request,
                                                       const InvokeKeys& keys) {
    // An absent method compares unequal to "POST" and is refused with 405; an absent origin
    // likewise fails the origin check below.
    if (request.method != "POST")
        return refuse(405, "the command channel takes POST requests only");
    if (request.origin != kPageOrigin) return refuse(403, "calls from this origin are refused");
    if (!request.from_own_page) return refuse(403, "calls from this page are refused");
    if (!has_key(request.invoke_key, keys)) return refuse(403, "invalid invoke key");
    auto command = ipc_command(request.uri);
    if (!command) return refuse(404, "no command in the address");

    const auto& body = request.body;
    // Byte bodies are copied as they are, with no depth check.
    if (request.content_type == "application/octet-stream")
        return ChannelCall{std::move(*command),
                           std::vector<std::uint8_t>(body.begin(), body.end())};
    // An empty JSON body becomes an empty object rather than a parse error.
    if (body.empty()) return ChannelCall{std::move(*command), nlohmann::json::object()};
    // Deeper values would be copied and freed recursively further on.
    if (nests_deeper_than(body, kMaxBodyDepth)) return refuse(400, "the body nests too deeply");
    // The false argument makes a bad body yield a discarded value instead of throwing.
    auto parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (parsed.is_discarded()) return refuse(400, "the body is not valid JSON");
    return ChannelCall{std::move(*command), std::move(parsed)};
}

const EmbeddedAsset* page_asset(std::string_view uri, const AssetTable& assets) {
    if (!is_page_address(uri)) return nullptr;
    std::string_view path = uri.substr(kPageOrigin.size());
    path = path.substr(0, path.find_first_of("?#"));
    if (path == "/") path = "/index.html";
    return assets.find(path);
}

}  // namespace kelvodrim::shell
