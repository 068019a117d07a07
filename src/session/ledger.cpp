/*
 * Reads and writes the review ledger's JSON Lines text and its file. Ledger::parse splits the text
 * into lines and runs each through a LineReader, which collects the top-level members of one
 * object with their values and JSON text. It then checks the header line and turns each later line
 * into a fingerprint and an entry through parseEntry and parseFingerprint. serialize writes the
 * map back in key order with the known members in a fixed order, passing texts through ledgerText
 * so the output is UTF-8 and appending unknown members as read. readLedgerFile and writeLedgerFile
 * join parse and serialize to the file layer.
 */
#include "session/ledger.h"

#include "os/file_write.h"
#include "os/input_file.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <vector>

namespace mkr {

namespace {

using json = nlohmann::json;

constexpr const char* kHeaderKey = "markers_review";

// True when s is well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates
// and nothing above U+10FFFF. For example C3 A9 passes and decodes to U+00E9, while C0 80 is
// refused by the lead-byte test.
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives how many continuation bytes follow; a continuation byte (10xxxxxx)
        // or a byte from F8 up in lead position gives -1.
        int extra = c < 0x80           ? 0
                    : (c >> 5) == 0x6  ? 1
                    : (c >> 4) == 0xE  ? 2
                    : (c >> 3) == 0x1E ? 3
                                       : -1;
        // C0 and C1 can only start overlong two-byte forms, and leads above F4 can only reach past
        // U+10FFFF.
        if (extra < 0 || (extra == 1 && c < 0xC2) || (extra == 3 && c > 0xF4)) return false;
        // A sequence cut off by the end of s fails here, before any continuation byte is read past
        // the end.
        if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
        // Keeps only the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        std::uint32_t code = extra == 0 ? c : c & (0x3Fu >> extra);
        for (int k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return false;
            code = code << 6 | (d & 0x3F);
        }
        // Overlong three- and four-byte forms, UTF-16 surrogates and code points beyond U+10FFFF
        // are refused even though their bytes have the right shape.
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// A JSON string, escaped (the text is valid UTF-8: the parser checked it).
void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

// One line read with nlohmann-json's SAX parser: the members of a top-level
// object, each with its scalar value and its JSON text. No DOM is built
// (nlohmann's DOM allocates while it is destroyed, which cannot fail safely).
class LineReader final : public nlohmann::json_sax<json> {
  public:
    // Type records which scalar a top-level member held; nested objects, arrays, null, floats and
    // integers beyond int64 are all Other, and only raw describes them.
    enum class Type { String, Bool, Integer, Other };
    struct Member {
        std::string key;
        Type type = Type::Other;
        std::string text; // String: the string
        bool flag = false;
        std::int64_t number = 0;
        std::string raw; // the value as JSON text
    };
    std::vector<Member> members;
    // Set only when the line opens with an object; a top-level scalar or array makes its handler
    // return false instead.
    bool object = false; // the line is one object

    bool null() override { return scalar(Type::Other, "null"); }
    bool boolean(bool value) override {
        if (!scalar(Type::Bool, value ? "true" : "false")) return false;
        // At depth 1 the member was just created by key(), so members.back() is the one this value
        // belongs to; deeper values only add to its raw.
        if (depth_ == 1) members.back().flag = value;
        return true;
    }
    bool number_integer(number_integer_t value) override {
        if (!scalar(Type::Integer, std::to_string(value))) return false;
        if (depth_ == 1) members.back().number = value;
        return true;
    }
    bool number_unsigned(number_unsigned_t value) override {
        // Values above INT64_MAX cannot be held in number, so they are kept as Other with their
        // digits in raw, and number stays 0.
        bool small = value <= static_cast<number_unsigned_t>(INT64_MAX);
        if (!scalar(small ? Type::Integer : Type::Other, std::to_string(value))) return false;
        if (depth_ == 1 && small) members.back().number = static_cast<std::int64_t>(value);
        return true;
    }
    bool number_float(number_float_t, const string_t& text) override {
        return scalar(Type::Other, text);
    }
    bool string(string_t& value) override {
        std::string quoted;
        appendQuoted(quoted, value);
        if (!scalar(Type::String, quoted)) return false;
        // text holds the unescaped string only for a top-level member; nested strings appear only
        // in raw.
        if (depth_ == 1) members.back().text = value;
        return true;
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        // The outermost object only raises the depth to 1; it has no member of its own and no
        // entry in first_.
        if (depth_ == 0) {
            object = true;
            ++depth_;
            return true;
        }
        if (!open('{')) return false;
        return true;
    }
    bool key(string_t& name) override {
        // At depth 1 each key starts a new member; a key given twice yields two members, both
        // passed to parseEntry in the order read.
        if (depth_ == 1) {
            members.push_back({name, Type::Other, {}, false, 0, {}});
            return true;
        }
        // A nested key gets a comma before it unless it is the first in its object.
        separate();
        appendQuoted(members.back().raw, name);
        members.back().raw += ':';
        first_.back() = true; // the value follows without a comma
        return true;
    }
    bool end_object() override { return close('}'); }
    bool start_array(std::size_t) override {
        if (depth_ == 0) return false; // a line is an object
        return open('[');
    }
    bool end_array() override { return close(']'); }
    // Returning false here makes sax_parse return false, which Ledger::parse reports as not a JSON
    // object.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    // 0 outside the line's object, 1 among its members, 2 and more inside a member's nested
    // containers.
    int depth_ = 0;
    std::vector<bool> first_; // per open container below the members: no comma yet

    // Trace for a member [1,2]: open pushes true, 1 finds true and writes no comma but sets false,
    // 2 finds false and writes the comma, giving raw [1,2].
    void separate() {
        if (first_.empty()) return;
        if (!first_.back()) members.back().raw += ',';
        first_.back() = false;
    }
    bool scalar(Type type, std::string_view text) {
        if (depth_ == 0) return false; // a line is an object
        // A top-level value replaces raw, so each member's raw holds exactly its own value.
        if (depth_ == 1) {
            members.back().type = type;
            members.back().raw = text;
            return true;
        }
        separate();
        members.back().raw += text;
        return true;
    }
    bool open(char bracket) {
        if (depth_ == 1) {
            members.back().type = Type::Other;
            members.back().raw = bracket;
        } else {
            separate();
            members.back().raw += bracket;
        }
        first_.push_back(true);
        ++depth_;
        return true;
    }
    bool close(char bracket) {
        // Closing the outermost object brings depth_ back to 0; it has no first_ entry and no
        // member to write to, so it returns before popping.
        --depth_;
        if (depth_ == 0) return true;
        first_.pop_back();
        members.back().raw += bracket;
        return true;
    }
};

// One entry line into fingerprint and entry; false with what is wrong.
bool parseEntry(const std::vector<LineReader::Member>& members, MarkerFingerprint& fingerprint,
                LedgerEntry& entry, std::string& what) {
    using Type = LineReader::Type;
    // Members are checked in the order read; a later duplicate of a known key overwrites the
    // earlier value, and a duplicate unknown key is kept twice in extra.
    bool haveFingerprint = false;
    for (const LineReader::Member& m : members) {
        const std::string& key = m.key;
        if (key == "fingerprint") {
            // The fingerprint must be a JSON string in exactly the form parseFingerprint takes.
            if (m.type != Type::String || !parseFingerprint(m.text, fingerprint)) {
                what = "\"fingerprint\" is not a marker fingerprint";
                return false;
            }
            haveFingerprint = true;
        } else if (key == "visited" || key == "waived") {
            if (m.type != Type::Bool) {
                what = "\"" + key + "\" is not true or false";
                return false;
            }
            (key == "visited" ? entry.visited : entry.waived) = m.flag;
        } else if (key == "reason" || key == "comment" || key == "when") {
            if (m.type != Type::String) {
                what = "\"" + key + "\" is not a string";
                return false;
            }
            (key == "reason"    ? entry.reason
             : key == "comment" ? entry.comment
                                : entry.when) = m.text;
        } else {
            // Kept as it was read, written back after the known members.
            if (!entry.extra.empty()) entry.extra += ',';
            // extra holds comma-separated pairs of quoted key, ":" and raw, e.g.
            // "note":1,"tags":["a"], ready for serialize to splice into an object.
            appendQuoted(entry.extra, key);
            entry.extra += ':';
            entry.extra += m.raw;
        }
    }
    // Every other member may be absent and keeps its LedgerEntry default; only the fingerprint is
    // required.
    if (!haveFingerprint) {
        what = "no \"fingerprint\"";
        return false;
    }
    return true;
}

} // namespace

// Lengths 34 to 43 allow one to ten occurrence digits. Upper-case hex and an occurrence with a
// leading zero are refused, so each fingerprint has a single spelling.
bool parseFingerprint(std::string_view text, MarkerFingerprint& fingerprint) {
    // 32 lower-case hexadecimal digits, ":", a decimal occurrence from 1.
    if (text.size() < 34 || text.size() > 43 || text[32] != ':') return false;
    MarkerFingerprint fp;
    for (std::size_t i = 0; i < 32; ++i) {
        char c = text[i];
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0) return false;
        // Two hex digits fill one byte, the first in the high nibble: "3f" gives 0x3f in
        // digest[0].
        fp.digest[i / 2] = static_cast<std::uint8_t>(fp.digest[i / 2] << 4 | v);
    }
    // At most ten digits fit in 64 bits without overflow, so the UINT32_MAX bound can be tested
    // after the loop; a suffix "12" gives 12.
    std::uint64_t occurrence = 0;
    for (std::size_t i = 33; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        occurrence = occurrence * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (occurrence == 0 || occurrence > UINT32_MAX || text[33] == '0') return false;
    fp.occurrence = static_cast<std::uint32_t>(occurrence);
    // fingerprint is written only on success; on any refusal it keeps its value.
    fingerprint = fp;
    return true;
}

bool Ledger::parse(std::string_view text, LedgerError& error) {
    Entries read;
    bool header = false;
    // Every line is counted, blank ones included, so error.line matches the file's own numbering.
    int line = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view row = text.substr(start, end - start);
        start = end + 1;
        ++line;
        // A trailing carriage return is dropped, so files with CRLF line ends read the same.
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        if (row.find_first_not_of(" \t") == std::string_view::npos) continue;
        // The current line is stored before any check, so each failure below only has to set what.
        error = {line, {}};
        LineReader reader;
        if (!json::sax_parse(row, &reader) || !reader.object) {
            error.what = "not a JSON object";
            return false;
        }
        // The first line that is not blank must be the header; any member besides markers_review
        // on it is ignored.
        if (!header) {
            const LineReader::Member* version = nullptr;
            for (const LineReader::Member& m : reader.members)
                if (m.key == kHeaderKey) version = &m;
            if (!version || version->type != LineReader::Type::Integer) {
                error.what = "not a review ledger (no {\"markers_review\":1} line first)";
                return false;
            }
            // version->raw is the number as text, so a header with 2 reports version 2.
            if (version->number != kVersion) {
                error.what = "a review ledger of version " + version->raw +
                             ", which this version does not read";
                return false;
            }
            header = true;
            continue;
        }
        MarkerFingerprint fingerprint;
        LedgerEntry entry;
        if (!parseEntry(reader.members, fingerprint, entry, error.what)) return false;
        // emplace leaves the map as it was and gives false in .second when the fingerprint is
        // already there, e.g. two lines for the same digest and occurrence 1.
        if (!read.emplace(fingerprint, std::move(entry)).second) {
            error.what = "the fingerprint " + fingerprint.text() + " is given twice";
            return false;
        }
    }
    // Entries are gathered in read and moved in only once every line has passed, so a damaged text
    // leaves entries_ untouched; an empty text or a header alone yields an empty ledger.
    entries_ = std::move(read);
    error = {};
    return true;
}

std::string Ledger::serialize() const {
    std::string out = std::string("{\"") + kHeaderKey + "\":" + std::to_string(kVersion) + "}\n";
    // entries_ is a std::map keyed by MarkerFingerprint, whose defaulted ordering compares digest
    // bytes and then occurrence, so lines come out sorted and the same entries always give the
    // same text.
    for (const auto& [fingerprint, entry] : entries_) {
        // Entries that LedgerEntry::empty() calls empty are not written, such as default ones
        // inserted by at().
        if (entry.empty()) continue;
        // Members in a fixed order; unknown ones after them.
        std::string text = "{\"fingerprint\":\"" + fingerprint.text() + "\"";
        text += std::string(",\"visited\":") + (entry.visited ? "true" : "false");
        text += std::string(",\"waived\":") + (entry.waived ? "true" : "false");
        auto member = [&](const char* key, const std::string& value) {
            text += std::string(",\"") + key + "\":";
            appendQuoted(text, ledgerText(value)); // UTF-8 whatever the caller put there
        };
        member("reason", entry.reason);
        member("comment", entry.comment);
        member("when", entry.when);
        // extra is written as read, after the known members, so members unknown here survive a
        // read and write.
        if (!entry.extra.empty()) {
            text += ',';
            text += entry.extra;
        }
        out += text + "}\n";
    }
    return out;
}

// Unlike at(), which inserts a default entry, find leaves the map unchanged and gives null when
// the fingerprint has no entry.
const LedgerEntry* Ledger::find(const MarkerFingerprint& fingerprint) const {
    auto it = entries_.find(fingerprint);
    return it == entries_.end() ? nullptr : &it->second;
}

LedgerRead readLedgerFile(const std::string& path, Ledger& ledger, LedgerError& error) {
    os::InputFile file;
    // Cleared first, so Missing and Read leave no stale text in error.
    error = {};
    if (!file.open(path.c_str())) {
        // A missing file is not an error: the ledger is left as the caller had it, and the first
        // write creates the file.
        if (file.failure() == os::OpenFailure::Missing) return LedgerRead::Missing;
        error.what = file.failureText().empty() ? "cannot be opened" : file.failureText();
        return LedgerRead::Unreadable;
    }
    std::string text;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        // The file is read in 64 KiB chunks until read returns 0; a negative count is an I/O error
        // part-way through.
        std::ptrdiff_t n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            error.what = "could not be read to its end";
            return LedgerRead::Unreadable;
        }
        if (n == 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    file.close();
    // On Damaged, parse has left the ledger's entries as they were, and error holds the line and
    // reason.
    return ledger.parse(text, error) ? LedgerRead::Read : LedgerRead::Damaged;
}

bool writeLedgerFile(const std::string& path, const Ledger& ledger) {
    // The text is built before the temporary file is opened, so running out of memory while
    // serializing throws before any file is touched.
    std::string text = ledger.serialize();
    os::AtomicFile file;
    if (!file.open(path.c_str())) return false;
    if (!file.write(text.data(), text.size())) return false;
    return file.commit();
}

std::string defaultLedgerPath(std::string_view markerFile) {
    // e.g. "run.mkr" gives "run.mkr.review".
    return std::string(markerFile) + ".review";
}

std::string ledgerText(std::string_view bytes) {
    // One invalid sequence makes the whole text be read as Latin-1, even bytes that on their own
    // formed valid UTF-8; each byte from 0x80 up becomes two bytes, e.g. E9 becomes C3 A9.
    if (validUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string ledgerTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    // gmtime_s takes the tm first and the time second, the reverse of gmtime_r.
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    // The format yields twenty characters, well within the buffer.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

} // namespace mkr
