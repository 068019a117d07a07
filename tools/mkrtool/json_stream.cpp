/*
 * Appends JSON to a caller's string. Structure goes in directly, while each marker-file text is
 * decoded to UTF-8 into one reused string value and escaped by nlohmann's serializer. Two
 * serializers, one per json flavour, write into the same string.
 */
#include "tools/mkrtool/json_stream.h"

#include <charconv>

namespace mkrtool {

namespace {
// With the strict handler, invalid UTF-8 makes dump throw instead of being replaced.
constexpr auto kStrict = nlohmann::json::error_handler_t::strict;
}

// Initialising scratch_ with "" makes it a string value, which get_ref in text and utf8 relies on.
JsonStream::JsonStream(std::string& out)
    : out_(out), scratch_(""), strings_(nlohmann::detail::output_adapter<char>(out), ' ', kStrict),
      values_(nlohmann::detail::output_adapter<char>(out), ' ', kStrict) {}

void JsonStream::text(const char* bytes, Encoding encoding) {
    if (!bytes) {
        null();
        return;
    }
    text(std::string_view(bytes), encoding);
}

void JsonStream::text(std::string_view bytes, Encoding encoding) {
    std::string& s = scratch_.get_ref<std::string&>();
    s.clear();
    appendUtf8(s, bytes, encoding);
    strings_.dump(scratch_, false, false, 0);
}

void JsonStream::utf8(std::string_view text) {
    scratch_.get_ref<std::string&>().assign(text);
    strings_.dump(scratch_, false, false, 0);
}

void JsonStream::number(std::int64_t value) {
    char buf[24];
    // 24 bytes hold the 20 characters of the most negative int64, so to_chars cannot run out of
    // room.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, r.ptr);
}

void JsonStream::value(const nlohmann::ordered_json& value) {
    values_.dump(value, false, false, 0);
}

} // namespace mkrtool
