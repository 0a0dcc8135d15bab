#pragma once
// The embedded pages: Brotli-compressed files with their original sizes and the script hash.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell_error.hpp"

namespace kelvodrim::shell {

struct EmbeddedAsset {
    std::string_view path;       // "/index.html", "/assets/index-….js"
    std::string_view mime_type;  // "text/html", "text/javascript", "text/css"
    std::span<const std::uint8_t> compressed;
    std::size_t original_size = 0;
};

struct AssetTable {
    std::span<const EmbeddedAsset> entries;
    // The page script's 'sha256-…' policy source, for every page.
    std::string_view script_hash;
    // Inline-script hashes of the document (it holds none).
    std::span<const std::string_view> index_inline_hashes;

    const EmbeddedAsset* find(std::string_view path) const noexcept;
};

// One-shot decode into a buffer of the known size; a size mismatch is an error.
std::expected<std::vector<std::uint8_t>, ShellError> decompress(const EmbeddedAsset& asset);

// The table packed into the executable at build time (target kelvodrim::assets).
const AssetTable& embedded_assets();

// The policy as served: the stored one, then the script sources.
std::string served_policy(std::string_view stored_policy, const AssetTable& assets);

}  // namespace kelvodrim::shell
