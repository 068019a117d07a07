// Marker fingerprints: an identity of a marker that survives reordering the
// file and shifting source lines, so that two runs of a rule checker can be
// compared marker by marker (mkrtool diff, SARIF partialFingerprints) and a
// marker can be recognised again in a later run.
//
// The fingerprint of a marker is SHA-256 of its identity text, cut to its
// first 16 bytes (32 hexadecimal digits), followed by ":" and its occurrence.
// The identity text is, as netstrings (the length in decimal, ":", the bytes,
// ","), in this order:
//
//   "mkr-fingerprint-v1"
//   the tool name, spelled as in the tool table
//   the class name, spelled as in the class table
//   the rule name (the text between the first "(" of the long message and the
//     first ")" after it); "-," alone when the long message names no rule
//   the error number in decimal (-1 when the marker has none)
//   the short message, its bytes as read from the file
//   the number of locations in decimal
//   for each location, sorted by these bytes: "o" and the canonical name of a
//     design object, or "f" and the file name of a source-line location
//
// Severity, long message, kinds, parent and drawing names, line numbers,
// character positions and the order of markers and of locations are not part
// of it. Texts are the file's bytes (before any conversion to another
// character set), so a fingerprint does not depend on how texts are shown.
//
// Markers with the same identity text are told apart by their occurrence: the
// first of them in the list fingerprinted is 1, the next 2, and so on. When a
// run repeats a marker, the copies thus keep matching the copies of the
// previous run in their order.
#pragma once

#include "store/marker_store.h"
#include "store/records.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mkr {

using Sha256Digest = std::array<std::uint8_t, 32>;
// SHA-256 (FIPS 180-4), with the processor's SHA instructions where it has
// them (x86-64); sha256Portable never uses them. Both give the same digest.
Sha256Digest sha256(std::string_view bytes);
Sha256Digest sha256Portable(std::string_view bytes);

struct MarkerFingerprint {
    std::array<std::uint8_t, 16> digest{};
    std::uint32_t occurrence = 0; // 1-based among equal digests

    // 32 lower-case hexadecimal digits of the digest.
    std::string digestHex() const;
    // digestHex(), ":" and the occurrence, e.g. "3f2a...9c:1".
    std::string text() const;

    friend bool operator==(const MarkerFingerprint&, const MarkerFingerprint&) = default;
    friend auto operator<=>(const MarkerFingerprint&, const MarkerFingerprint&) = default;
};

// The identity text of marker m, whose tool and class are the store's.
std::string fingerprintIdentity(const MarkerStore& store, const Marker& m);

// The digest of that text (no occurrence).
std::array<std::uint8_t, 16> fingerprintDigest(const MarkerStore& store, const Marker& m);

// The fingerprints of markers, in their order, numbering the occurrences of
// equal digests in that order. Linear in the size of the markers' texts.
std::vector<MarkerFingerprint> fingerprintMarkers(const MarkerStore& store,
                                                  std::span<Marker* const> markers);

// Matches two runs: for each fingerprint of current, the index in previous of
// the equal fingerprint, or -1 when previous has none (a new marker). The
// fingerprints of previous that no entry names are the markers gone since.
std::vector<std::int64_t> matchFingerprints(std::span<const MarkerFingerprint> previous,
                                            std::span<const MarkerFingerprint> current);

} // namespace mkr
