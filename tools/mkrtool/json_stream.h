// Writing large JSON documents (a SARIF log of a million results) as they
// go, without building them as one nlohmann::json tree, which would take many
// times the memory of the marker file.
//
// The document's fixed structure (braces, brackets, commas and the property
// names, all ASCII constants of mkrtool) is written here; every value that
// comes from a marker file is escaped by nlohmann-json's own serializer, the
// one that json::dump() uses, and every small object that is built whole goes
// through it too.
#pragma once

#include "tools/mkrtool/text.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace mkrtool {

class JsonStream {
  public:
    // Appends to out, which must outlive the stream (an Output's buffer).
    explicit JsonStream(std::string& out);

    // Structure: "{", "}", "[", "]", ",".
    void raw(std::string_view text) { out_ += text; }
    // "name": (name is an ASCII constant without quotes or backslashes).
    void key(std::string_view name) {
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }
    // The bytes of a marker file's text, decoded as encoding, as a JSON
    // string; null for a null text.
    void text(const char* bytes, Encoding encoding);
    void text(std::string_view bytes, Encoding encoding);
    // A UTF-8 text as a JSON string.
    void utf8(std::string_view text);
    void number(std::int64_t value);
    void null() { out_ += "null"; }
    // A value built whole.
    void value(const nlohmann::ordered_json& value);

  private:
    std::string& out_;
    nlohmann::json scratch_; // a string value whose buffer is reused
    nlohmann::detail::serializer<nlohmann::json> strings_;
    nlohmann::detail::serializer<nlohmann::ordered_json> values_;
};

} // namespace mkrtool
