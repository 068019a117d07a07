// Texts of marker files on their way out: marker files are 8-bit text in some
// code page and come from unvetted tools; everything mkrtool writes is UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mkrtool {

// How the bytes of a marker file's texts are read.
enum class Encoding {
    Latin1, // ISO 8859-1: every byte is the code point of its value (the default)
    Cp1252, // Windows-1252; its five unassigned bytes become the C1 controls of their value
    Utf8,   // UTF-8; a byte that is not part of a valid sequence is read as Latin-1
};

std::optional<Encoding> parseEncoding(std::string_view name);

// text decoded as encoding, appended to out as valid UTF-8. Every byte
// sequence decodes to something: no input is rejected and none is dropped.
void appendUtf8(std::string& out, std::string_view text, Encoding encoding);
std::string toUtf8(std::string_view text, Encoding encoding);

// A UTF-8 text made fit for one line of a terminal: line feed, carriage
// return and tab become \n, \r and \t; other C0 and C1 controls, DEL and the
// Unicode line, paragraph and bidirectional formatting characters become
// \xNN or \uNNNN. So a marker text can neither break the line nor send the
// terminal a control sequence.
void appendForTerminal(std::string& out, std::string_view utf8);

// One RFC 4180 cell holding a UTF-8 text: always quoted, quotes doubled. A
// text that begins with "=", "+", "-", "@", a tab or a carriage return gets a
// leading "'", so that a spreadsheet shows it as text instead of running it as
// a formula.
void appendCsvText(std::string& out, std::string_view utf8);

// A file name as a URI reference (RFC 3986) for SARIF's artifactLocation.uri:
// backslashes are path separators (marker files come from Windows tools as
// well); an absolute path ("/x", "C:/x", "//server/share/x") becomes a file:
// URI, a relative path a relative reference; every byte outside the unreserved
// characters and "/" is percent-encoded (UTF-8).
std::string fileUri(std::string_view utf8);

} // namespace mkrtool
