/*
 * Encodes any text as a JSON string literal, repairing invalid UTF-8 first, because nlohmann's
 * dump throws on invalid UTF-8 by default.
 */
#include "shell/text.hpp"

#include <nlohmann/json.hpp>

namespace kelvodrim::shell {

std::string json_string(std::string_view text) {
    return nlohmann::json(valid_utf8(text)).dump();
}

}  // namespace kelvodrim::shell
