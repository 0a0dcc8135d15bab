/*
 * Decodes UTF-8 one sequence at a time, and builds validity checking and repair on that decoder,
 * plus byte-level counting and JSON escaping. decode_utf8 narrows the allowed range of the second
 * byte according to the lead byte, which rules out overlong forms, surrogates and code points
 * above U+10FFFF in one check.
 */
#include "core/text.hpp"

namespace kelvodrim {

Utf8Sequence decode_utf8(std::string_view text, std::size_t at) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, so they fall to the else
    // branch together with stray continuation bytes and leads 0xF5 and above, and give length 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {};
    }
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    if (at + length > text.size()) return {};
    if (byte(at + 1) < low || byte(at + 1) > high) return {};
    for (std::size_t i = 1; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return {};
        // E2 82 AC traced: the lead gives 2, then (2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C =
        // 0x20AC.
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    return {code, length};
}

bool is_valid_utf8(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = decode_utf8(text, at).length;
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const auto length = decode_utf8(text, at).length; length != 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            // Only the first byte is replaced before decoding is tried again, so E2 82 41 becomes
            // two U+FFFD followed by "A".
            out += "\xEF\xBF\xBD";
            ++at;
        }
    }
    return out;
}

std::size_t count_code_points(std::string_view text) noexcept {
    std::size_t count = 0;
    for (char c : text) {
        // Counts every byte that is not of the form 10xxxxxx, with no decoding.
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++count;
    }
    return count;
}

void append_json_string(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain_from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes 0x80 and above, and 0x7F, pass through unchanged. Runs of such bytes are copied in
        // one append starting at plain_from.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, plain_from, i - plain_from);
        plain_from = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
        }
    }
    out.append(text, plain_from, text.size() - plain_from);
    out += '"';
}

}  // namespace kelvodrim
