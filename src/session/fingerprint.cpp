/*
 * Gives each marker a fingerprint that can be matched across loads. buildIdentity writes a
 * length-prefixed identity text from the store's tool and class, the rule name, error number,
 * short message and the sorted location identities. The first 16 bytes of that text's SHA-256
 * become the digest. Sha256 buffers input in 64-byte blocks and compresses them with the x86-64
 * SHA instructions when kShaInstructions allows, and otherwise in portable code.
 * fingerprintMarkers numbers equal digests in list order, and matchFingerprints maps current
 * fingerprints to equal previous ones; both find equal entries through PositionTable.
 */
#include "session/fingerprint.h"

#include "io/tables.h"
#include "session/view_list.h"

#include <algorithm>
#include <charconv>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
// Defined only for x86-64 builds with GCC or Clang; without it, hashing is always portable.
#define MKR_SHA_NI 1
#endif
#include <climits>
#include <cstdint>
#include <cstring>

namespace mkr {

namespace {

// SHA-256 (FIPS 180-4).
class Sha256 {
  public:
    explicit Sha256(bool accelerated) : accelerated_(accelerated) {}

    // A partial block is topped up first and compressed once full. Whole blocks are then
    // compressed straight from the input, and the rest is buffered. With 10 bytes buffered and 100
    // given, 54 complete the block and 46 stay.
    void update(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        total_ += size;
        if (used_ > 0) {
            std::size_t take = std::min(size, sizeof block_ - used_);
            std::memcpy(block_ + used_, p, take);
            used_ += take;
            p += take;
            size -= take;
            if (used_ < sizeof block_) return;
            compress(block_, 1);
            used_ = 0;
        }
        if (size >= sizeof block_) {
            compress(p, size / sizeof block_);
            p += size / sizeof block_ * sizeof block_;
            size %= sizeof block_;
        }
        std::memcpy(block_, p, size);
        used_ = size;
    }

    Sha256Digest finish() {
        const std::uint64_t bits = total_ * 8;
        // Padding is 0x80, then zeros, then the big-endian bit length in bytes 56 to 63. When more
        // than 56 bytes are in use, the length cannot fit, so an extra block is needed: 60 bytes
        // buffered end in two compressions.
        block_[used_++] = 0x80;
        if (used_ > 56) {
            std::memset(block_ + used_, 0, sizeof block_ - used_);
            compress(block_, 1);
            used_ = 0;
        }
        std::memset(block_ + used_, 0, 56 - used_);
        for (int i = 0; i < 8; ++i)
            block_[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
        compress(block_, 1);
        Sha256Digest out{};
        // The state words are written big-endian. finish consumes the state, so each Sha256 object
        // hashes one message.
        for (int i = 0; i < 8; ++i)
            for (int b = 0; b < 4; ++b)
                out[static_cast<std::size_t>(4 * i + b)] =
                    static_cast<std::uint8_t>(h_[i] >> (24 - 8 * b));
        return out;
    }

  private:
    // The standard's 64 round constants; the accelerated path reads them four at a time.
    static constexpr std::uint32_t kRound[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};

    // Only used with counts from 2 to 25, inside the 1 to 31 range the shifts need.
    static std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    void compress(const std::uint8_t* p, std::size_t blocks) {
#ifdef MKR_SHA_NI
        // The accelerated path takes every block in one call, keeping the state in registers.
        if (accelerated_) {
            compressShaNi(h_, p, blocks);
            return;
        }
#endif
        for (; blocks > 0; --blocks, p += 64)
            compressPortable(p);
    }

    void compressPortable(const std::uint8_t* p) {
        std::uint32_t w[64];
        // The 16 message words are read big-endian and expanded to 64 by the schedule.
        for (int i = 0; i < 16; ++i)
            w[i] = std::uint32_t{p[4 * i]} << 24 | std::uint32_t{p[4 * i + 1]} << 16 |
                   std::uint32_t{p[4 * i + 2]} << 8 | std::uint32_t{p[4 * i + 3]};
        for (int i = 16; i < 64; ++i) {
            std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6],
                      h = h_[7];
        for (int i = 0; i < 64; ++i) {
            std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                               kRound[i] + w[i];
            std::uint32_t t2 =
                (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h_[0] += a;
        h_[1] += b;
        h_[2] += c;
        h_[3] += d;
        h_[4] += e;
        h_[5] += f;
        h_[6] += g;
        h_[7] += h;
    }

    std::uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::uint8_t block_[64] = {};
    // used_ stays 0 to 63 between calls; total_ counts every byte given, for the padding's length.
    std::size_t used_ = 0;
    std::uint64_t total_ = 0;
    bool accelerated_;

#ifdef MKR_SHA_NI
    // The rounds with the SHA extensions of x86-64 processors.
    __attribute__((target("sha,ssse3,sse4.1"))) static void
    compressShaNi(std::uint32_t state[8], const std::uint8_t* data, std::size_t blocks) {
        // The instructions want the state as ABEF and CDGH lanes, so it is reordered on entry and
        // back at exit. Each of the 16 groups runs four rounds: sha256rnds2 does two, then the
        // shuffle brings the next two words of msg down for the second call.
        const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
        __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
        __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
        tmp = _mm_shuffle_epi32(tmp, 0xB1);               // CDAB
        state1 = _mm_shuffle_epi32(state1, 0x1B);         // EFGH
        __m128i state0 = _mm_alignr_epi8(tmp, state1, 8); // ABEF
        state1 = _mm_blend_epi16(state1, tmp, 0xF0);      // CDGH
        for (; blocks > 0; --blocks, data += 64) {
            const __m128i abefSaved = state0, cdghSaved = state1;
            __m128i w[4];
            for (int i = 0; i < 4; ++i)
                w[i] = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
            for (int g = 0; g < 16; ++g) {
                // w is a ring of four registers. From group 4 on, each is rebuilt in place with
                // msg1 and msg2 from the earlier groups, giving schedule words 4g to 4g+3.
                __m128i& m = w[g & 3];
                if (g >= 4) {
                    __m128i t = _mm_sha256msg1_epu32(m, w[(g + 1) & 3]);
                    t = _mm_add_epi32(t, _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
                    m = _mm_sha256msg2_epu32(t, w[(g + 3) & 3]);
                }
                __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * g]));
                __m128i msg = _mm_add_epi32(m, k);
                state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
                msg = _mm_shuffle_epi32(msg, 0x0E);
                state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
            }
            state0 = _mm_add_epi32(state0, abefSaved);
            state1 = _mm_add_epi32(state1, cdghSaved);
        }
        tmp = _mm_shuffle_epi32(state0, 0x1B);       // FEBA
        state1 = _mm_shuffle_epi32(state1, 0xB1);    // DCHG
        state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
        state1 = _mm_alignr_epi8(state1, tmp, 8);    // HGFE
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
    }
#endif
};

// Whether the processor has the SHA extensions (and the SSE levels they
// come with).
bool haveShaInstructions() {
#ifdef MKR_SHA_NI
    unsigned a, b, c, d;
    // CPUID leaf 1 reports SSSE3 and SSE4.1 in ECX, and leaf 7 reports the SHA flag in EBX. An
    // unsupported leaf answers false.
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool sse = (c & (1u << 9)) && (c & (1u << 19)); // SSSE3, SSE4.1
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return sse && (b & (1u << 29));
#else
    return false;
#endif
}

// Probed once at static initialisation; sha256 follows it, while sha256Portable always takes the
// portable path.
const bool kShaInstructions = haveShaInstructions();

void appendNumber(std::string& out, std::int64_t value) {
    char buf[24];
    // 24 bytes hold any int64 in decimal with its sign, so to_chars always fits.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void appendField(std::string& out, std::string_view bytes) {
    // A field is length, colon, bytes, comma: "abc" becomes "3:abc,". The prefix keeps separators
    // inside a field from merging fields.
    appendNumber(out, static_cast<std::int64_t>(bytes.size()));
    out += ':';
    out += bytes;
    out += ',';
}

std::string_view text(const char* s) {
    // A null string reads as empty, so a missing name and an empty one give the same identity.
    return s ? std::string_view(s) : std::string_view();
}

// A location's identity: 'o' and the canonical name, or 'f' and the file name.
struct LocationKey {
    char form;
    std::string_view name;
    // Design-object keys sort before file keys, then by name, so the stored location order does
    // not change the identity.
    bool operator<(const LocationKey& other) const {
        if (form != other.form) return form < other.form;
        // std::string_view compares its characters as unsigned bytes.
        return name < other.name;
    }
};

// The identity text of m into out; keys is scratch space for the sorted
// location identities.
void buildIdentity(const MarkerStore& store, const Marker& m, std::string& out,
                   std::vector<LocationKey>& keys) {
    out.clear();
    // The header is itself a field; 18 is the tag's length.
    out += "18:mkr-fingerprint-v1,";
    // A tool or class index outside its table writes an empty field.
    appendField(out, store.toolIndex >= 0 && store.toolIndex < kToolCount
                         ? kToolTable[store.toolIndex]
                         : "");
    appendField(out, store.classIndex >= 0 && store.classIndex < kClassCount
                         ? kClassTable[store.classIndex]
                         : "");
    if (std::optional<std::string_view> rule = ruleNameOf(m.longMessage))
        appendField(out, *rule);
    else
        out += "-,";
    char number[24];
    auto end = std::to_chars(number, number + sizeof number, m.errorNumber).ptr;
    appendField(out, std::string_view(number, static_cast<std::size_t>(end - number)));
    appendField(out, text(m.shortMessage));
    // A negative locationCount counts as 0, both in the count field and in the loop.
    const std::int32_t count = std::max(m.locationCount, 0);
    end = std::to_chars(number, number + sizeof number, count).ptr;
    appendField(out, std::string_view(number, static_cast<std::size_t>(end - number)));
    // keys holds views into the marker's strings, valid only while the marker lives; it is reused
    // across calls.
    keys.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        const MarkerLocation& loc = m.locations[i];
        if (loc.isDesignObject)
            keys.push_back({'o', text(loc.canonicalName)});
        else
            keys.push_back({'f', text(loc.sourceFile ? loc.sourceFile->name : nullptr)});
    }
    std::sort(keys.begin(), keys.end());
    for (const LocationKey& key : keys) {
        // The length counts the form character: an object named "u1" is written "3:ou1,".
        appendNumber(out, static_cast<std::int64_t>(key.name.size()) + 1);
        out += ':';
        out += key.form;
        out += key.name;
        out += ',';
    }
}

std::array<std::uint8_t, 16> digestOf(const std::string& identity) {
    Sha256Digest full = sha256(identity);
    std::array<std::uint8_t, 16> out{};
    // Only the first 16 of the 32 SHA-256 bytes are kept.
    std::copy_n(full.begin(), out.size(), out.begin());
    return out;
}

} // namespace

Sha256Digest sha256(std::string_view bytes) {
    Sha256 h(kShaInstructions);
    h.update(bytes.data(), bytes.size());
    return h.finish();
}

Sha256Digest sha256Portable(std::string_view bytes) {
    Sha256 h(false);
    h.update(bytes.data(), bytes.size());
    return h.finish();
}

std::string MarkerFingerprint::digestHex() const {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    // Lowercase with the high nibble first, so 16 bytes give 32 characters and byte 0x3a gives
    // "3a".
    for (std::uint8_t b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string MarkerFingerprint::text() const {
    std::string out = digestHex();
    out += ':';
    appendNumber(out, occurrence);
    return out;
}

std::string fingerprintIdentity(const MarkerStore& store, const Marker& m) {
    std::string out;
    std::vector<LocationKey> keys;
    buildIdentity(store, m, out, keys);
    return out;
}

std::array<std::uint8_t, 16> fingerprintDigest(const MarkerStore& store, const Marker& m) {
    return digestOf(fingerprintIdentity(store, m));
}

namespace {

// An open-addressed table of positions (into the caller's list), found by a
// hash and the caller's equality test: one probe sequence per look-up, no
// allocation per entry.
class PositionTable {
  public:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    explicit PositionTable(std::size_t count) {
        // Capacity is a power of two, at least 16 and at least twice count, so half the slots stay
        // empty and every probe ends. Count 20 gives 64.
        std::size_t capacity = 16;
        while (capacity < 2 * count)
            capacity *= 2;
        slots_.assign(capacity, kEmpty);
        mask_ = capacity - 1;
    }
    // The slot holding a position that equal() accepts, else the empty slot
    // where such a position belongs.
    template <class Equal> std::uint32_t& find(std::uint64_t hash, Equal equal) {
        // Linear probing from the hash's low bits; the mask wraps because capacity is a power of
        // two.
        std::size_t i = static_cast<std::size_t>(hash) & mask_;
        while (slots_[i] != kEmpty && !equal(slots_[i]))
            i = (i + 1) & mask_;
        // The reference lets the caller store its position in an empty slot; positions must stay
        // below kEmpty.
        return slots_[i];
    }
    std::size_t capacity() const { return slots_.size(); }
    std::size_t slotOf(const std::uint32_t& slot) const {
        return static_cast<std::size_t>(&slot - slots_.data());
    }

  private:
    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
};

std::uint64_t hashOf(const std::array<std::uint8_t, 16>& digest) {
    std::uint64_t h;
    // The digest's first 8 bytes, in machine byte order, serve as the hash, since they are already
    // well spread.
    std::memcpy(&h, digest.data(), sizeof h);
    return h;
}

} // namespace

std::vector<MarkerFingerprint> fingerprintMarkers(const MarkerStore& store,
                                                  std::span<Marker* const> markers) {
    std::vector<MarkerFingerprint> out(markers.size());
    PositionTable table(markers.size());
    // Each distinct digest owns one slot, so counts holds how many markers so far had that digest.
    std::vector<std::uint32_t> counts(table.capacity(), 0); // per slot
    std::string identity;
    std::vector<LocationKey> keys;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        buildIdentity(store, *markers[i], identity, keys);
        MarkerFingerprint& f = out[i];
        f.digest = digestOf(identity);
        std::uint32_t& slot = table.find(
            hashOf(f.digest), [&](std::uint32_t j) { return out[j].digest == f.digest; });
        // The first marker with a digest claims the empty slot, and later equal ones find it
        // there. Markers A, B, A get occurrences 1, 1, 2.
        if (slot == PositionTable::kEmpty) slot = static_cast<std::uint32_t>(i);
        f.occurrence = ++counts[table.slotOf(slot)];
    }
    return out;
}

std::vector<std::int64_t> matchFingerprints(std::span<const MarkerFingerprint> previous,
                                            std::span<const MarkerFingerprint> current) {
    auto hash = [](const MarkerFingerprint& f) {
        // Mixing in the occurrence spreads repeats of one digest over different slots. The
        // multiplication wraps in 64 bits.
        return hashOf(f.digest) ^ (f.occurrence * 0x9e3779b97f4a7c15u);
    };
    PositionTable table(previous.size());
    for (std::size_t i = 0; i < previous.size(); ++i) {
        std::uint32_t& slot = table.find(
            hash(previous[i]), [&](std::uint32_t j) { return previous[j] == previous[i]; });
        // Among equal previous fingerprints, only the first one's position is stored.
        if (slot == PositionTable::kEmpty) slot = static_cast<std::uint32_t>(i);
    }
    std::vector<std::int64_t> out(current.size(), -1);
    for (std::size_t i = 0; i < current.size(); ++i) {
        std::uint32_t slot = table.find(hash(current[i]),
                                        [&](std::uint32_t j) { return previous[j] == current[i]; });
        // If current[0] equals previous[1] and current[1] equals none, the answer is [1, -1].
        if (slot != PositionTable::kEmpty) out[i] = slot;
    }
    return out;
}

} // namespace mkr
