/*
 * Finds embedded assets by path, restores one to its original bytes, and builds the served
 * content-security policy from a stored policy and the table's script hashes.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

namespace kelvodrim::shell {

const EmbeddedAsset* AssetTable::find(std::string_view path) const noexcept {
    // Linear scan; the first entry whose path matches exactly wins, with no normalising of case or
    // slashes.
    for (const auto& entry : entries) {
        if (entry.path == path) return &entry;
    }
    return nullptr;
}

std::expected<std::vector<std::uint8_t>, ShellError> decompress(const EmbeddedAsset& asset) {
    // The buffer has exactly the recorded size, so data that decodes to more bytes makes the
    // decoder fail instead of growing it.
    std::vector<std::uint8_t> out(asset.original_size);
    std::size_t size = out.size();
    const auto result = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(),
                                                &size, out.data());
    if (result != BROTLI_DECODER_RESULT_SUCCESS) {
        return std::unexpected(ShellError("asset " + std::string(asset.path) + " does not decode"));
    }
    // size now holds the count of bytes written; fewer than recorded is reported with both counts.
    if (size != asset.original_size) {
        return std::unexpected(ShellError("asset " + std::string(asset.path) + " has " +
                                          std::to_string(size) + " bytes, not " +
                                          std::to_string(asset.original_size)));
    }
    return out;
}

std::string served_policy(std::string_view stored_policy, const AssetTable& assets) {
    std::string policy(stored_policy);
    // Example: stored "default-src 'self'" with script hash H gives "default-src 'self';
    // script-src 'self' H".
    policy += "; script-src 'self'";
    if (!assets.script_hash.empty()) {
        policy += ' ';
        policy += assets.script_hash;
    }
    for (auto hash : assets.index_inline_hashes) {
        policy += ' ';
        policy += hash;
    }
    return policy;
}

}  // namespace kelvodrim::shell
