/*
 * Turns the 8-bit texts of marker files into UTF-8 and then escapes that UTF-8 for three outputs:
 * one terminal line, one quoted CSV cell, or a file URI. appendUtf8 copies runs of ASCII unchanged
 * and decodes every other byte according to the chosen encoding; in UTF-8 mode, valid sequences
 * found by utf8Sequence are kept as they are. appendForTerminal walks its input with the same
 * utf8Sequence and escapes the code points that mustEscapeForTerminal selects. fileUri first turns
 * backslashes into slashes, then picks a URI prefix and percent-encodes with appendPercentEncoded.
 * No state is shared between calls.
 */
#include "tools/mkrtool/text.h"

#include <cstdint>
#include <cstdio>

namespace mkrtool {

namespace {

// Windows-1252 bytes 0x80 to 0x9f; the unassigned ones keep their value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Picks 1 to 4 bytes by the size of cp; for example, U+20AC is below 0x10000, so it becomes E2 82
// AC.
void appendCodePoint(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at p (at most n bytes), 0 when the
// bytes there are not one (overlong forms, surrogates and values above
// U+10FFFF are not valid). Sets cp to its code point.
std::size_t utf8Sequence(const unsigned char* p, std::size_t n, std::uint32_t& cp) {
    const unsigned char b = p[0];
    std::size_t len;
    std::uint32_t min;
    if (b < 0x80) {
        cp = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        len = 2, min = 0x80, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, min = 0x800, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, min = 0x10000, cp = b & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off at the end of the text yields 0, so callers treat its lead byte as a
    // single byte.
    if (n < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    // The min check rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// Covers C0 controls, DEL and C1, the line and paragraph separators, LRM and RLM, the embeddings
// and overrides, the isolates, and U+061C.
bool mustEscapeForTerminal(std::uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 ||
           (cp >= 0x200E && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x061C;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void appendPercentEncoded(std::string& out, std::string_view s) {
    static const char kHex[] = "0123456789ABCDEF";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        // The '/' is kept as it is so that path separators survive encoding.
        if (isUnreserved(c) || c == '/') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
}

} // namespace

std::optional<Encoding> parseEncoding(std::string_view name) {
    if (name == "latin1" || name == "iso-8859-1") return Encoding::Latin1;
    if (name == "cp1252" || name == "windows-1252") return Encoding::Cp1252;
    if (name == "utf8" || name == "utf-8") return Encoding::Utf8;
    return std::nullopt;
}

void appendUtf8(std::string& out, std::string_view text, Encoding encoding) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII are the same in every encoding.
        std::size_t run = i;
        while (run < n && p[run] < 0x80)
            ++run;
        out.append(text.data() + i, run - i);
        i = run;
        if (i >= n) break;
        const unsigned char b = p[i];
        if (encoding == Encoding::Utf8) {
            std::uint32_t cp;
            // A valid sequence is copied byte for byte, without re-encoding.
            if (std::size_t len = utf8Sequence(p + i, n - i, cp)) {
                out.append(text.data() + i, len);
                i += len;
                continue;
            }
            // An invalid byte is read as Latin-1: a lone 0xE9 becomes C3 A9.
            appendCodePoint(out, b);
        } else if (encoding == Encoding::Cp1252 && b < 0xA0) {
            appendCodePoint(out, kCp1252High[b - 0x80]);
        } else {
            appendCodePoint(out, b);
        }
        ++i;
    }
}

std::string toUtf8(std::string_view text, Encoding encoding) {
    std::string out;
    // The input size is only a lower bound, since every non-ASCII byte grows to two or three
    // bytes.
    out.reserve(text.size());
    appendUtf8(out, text, encoding);
    return out;
}

void appendForTerminal(std::string& out, std::string_view utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        std::uint32_t cp;
        std::size_t len = utf8Sequence(p + i, n - i, cp);
        if (len == 0) { // not from appendUtf8; shown as the byte it is
            cp = p[i];
            len = 1;
        }
        if (!mustEscapeForTerminal(cp)) {
            out.append(utf8.data() + i, len);
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, cp < 0x100 ? "\\x%02X" : "\\u%04X",
                          static_cast<unsigned>(cp));
            out += buf;
        }
        i += len;
    }
}

void appendCsvText(std::string& out, std::string_view utf8) {
    out += '"';
    if (!utf8.empty()) {
        const char c = utf8.front();
        // Only the first byte is tested, and the apostrophe goes inside the opening quote.
        if (c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r') out += '\'';
    }
    for (char c : utf8) {
        // Quotes are doubled, so a"b is written as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string fileUri(std::string_view utf8) {
    std::string path(utf8);
    for (char& c : path)
        if (c == '\\') c = '/';
    std::string out;
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && path[2] == '/') {
        out = "file:///";
        out += path[0];
        out += ':';
        appendPercentEncoded(out, std::string_view(path).substr(2));
    } else if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
        out = "file:";
        appendPercentEncoded(out, path);
    } else if (!path.empty() && path[0] == '/') {
        out = "file://";
        appendPercentEncoded(out, path);
    } else {
        // A relative path gets no scheme and is only percent-encoded.
        appendPercentEncoded(out, path);
    }
    return out;
}

} // namespace mkrtool
