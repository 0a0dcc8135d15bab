#pragma once
// The command channel's gate, display-free: what the GTK side reads off a request goes in,
// the call to route or the refusal comes out. Also which embedded page an address names.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/assets.hpp"
#include "shell/invoke.hpp"

namespace kelvodrim::shell {

// A request on ipc://localhost/<command> as the web view hands it over. Absent headers are
// nullopt.
struct ChannelRequest {
    std::optional<std::string_view> method;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> invoke_key;
    std::optional<std::string_view> content_type;
    std::string_view uri;
    std::span<const std::uint8_t> body;
    // Sent by our own view while it shows one of our pages.
    bool from_own_page = false;
};

// The keys of the page shown and of the page being loaded; either may call.
struct InvokeKeys {
    std::string_view current;
    std::string_view pending;
};

struct ChannelCall {
    std::string command;
    Payload payload;
};

// Answered at once with this status and the text as a JSON string.
struct ChannelRefusal {
    int status = 0;
    std::string text;
};

// JSON bodies nest no deeper than this; the pages' arguments need a handful of levels.
inline constexpr std::size_t kMaxBodyDepth = 64;

std::expected<ChannelCall, ChannelRefusal> accept_call(const ChannelRequest& request,
                                                       const InvokeKeys& keys);

// The embedded file a kelvodrim://localhost/ address names ("/" is the document), or null.
const EmbeddedAsset* page_asset(std::string_view uri, const AssetTable& assets);

}  // namespace kelvodrim::shell
