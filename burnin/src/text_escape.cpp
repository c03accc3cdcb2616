/*
 * Escapes text for the JSON and XML reports. Both paths first run validUtf8, which copies
 * well-formed sequences and replaces other bytes, and then walk the result byte by byte. That walk
 * is sound because the bytes of a multi-byte sequence are all 0x80 or above and so never match an
 * ASCII character that needs escaping.
 */
#include "text_escape.h"

#include <cstdint>
#include <cstdio>

namespace burnin {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t min = 0;
    std::uint32_t code = 0;
    // Leads 0x80 to 0xC1 and above 0xF4 fall through to 0: they are continuation bytes, could only
    // start overlong forms, or would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop, which would otherwise read past the end of a sequence cut short.
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 2, 130, 8364, which is U+20AC.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Below min the form is overlong: E0 80 AF decodes to 47, under 0x800. Surrogates are refused
    // too.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequenceLength(text, i);
        if (length == 0) {
            out += kReplacement;
            // Advances one byte only, so a good sequence right after a bad byte is kept. A lone E2
            // 82 at the end gives two replacements.
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string jsonString(std::string_view text) {
    const std::string valid = validUtf8(text);
    std::string out = "\"";
    for (char c : valid) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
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
            // The cast matters where char is signed: UTF-8 bytes would be negative and count as
            // controls.
            if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

namespace {

std::string xmlEscaped(std::string_view text, bool attribute) {
    const std::string valid = validUtf8(text);
    std::string out;
    for (char c : valid) {
        // An XML parser turns a raw line end in an attribute into a space, so only element content
        // may keep it.
        if (!attribute && c == '\n') {
            out += c;
            continue;
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            // Controls without a case above are dropped, as XML 1.0 has no way to write them, not
            // even as a character reference.
            if (static_cast<std::uint8_t>(c) >= 0x20) {
                out += c;
            }
        }
    }
    return out;
}

} // namespace

std::string xmlText(std::string_view text) {
    return xmlEscaped(text, true);
}

std::string xmlContent(std::string_view text) {
    return xmlEscaped(text, false);
}

} // namespace burnin
