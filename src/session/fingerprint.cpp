#include "session/fingerprint.h"

#include "io/tables.h"
#include "session/view_list.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace mkr {

namespace {

// SHA-256 (FIPS 180-4).
class Sha256 {
  public:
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
            compress(block_);
            used_ = 0;
        }
        for (; size >= sizeof block_; p += sizeof block_, size -= sizeof block_)
            compress(p);
        std::memcpy(block_, p, size);
        used_ = size;
    }

    Sha256Digest finish() {
        const std::uint64_t bits = total_ * 8;
        const std::uint8_t one = 0x80, zero = 0;
        update(&one, 1);
        while (used_ != 56)
            update(&zero, 1);
        std::uint8_t length[8];
        for (int i = 0; i < 8; ++i)
            length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
        update(length, 8);
        Sha256Digest out{};
        for (int i = 0; i < 8; ++i)
            for (int b = 0; b < 4; ++b)
                out[static_cast<std::size_t>(4 * i + b)] =
                    static_cast<std::uint8_t>(h_[i] >> (24 - 8 * b));
        return out;
    }

  private:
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

    static std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    void compress(const std::uint8_t* p) {
        std::uint32_t w[64];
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
    std::size_t used_ = 0;
    std::uint64_t total_ = 0;
};

void appendField(std::string& out, std::string_view bytes) {
    out += std::to_string(bytes.size());
    out += ':';
    out += bytes;
    out += ',';
}

std::string_view text(const char* s) {
    return s ? std::string_view(s) : std::string_view();
}

// The identity text of m into out; keys is scratch space for the sorted
// location identities.
void buildIdentity(const MarkerStore& store, const Marker& m, std::string& out,
                   std::vector<std::string>& keys) {
    out.clear();
    appendField(out, "mkr-fingerprint-v1");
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
    appendField(out, std::to_string(m.errorNumber));
    appendField(out, text(m.shortMessage));
    const std::int32_t count = std::max(m.locationCount, 0);
    appendField(out, std::to_string(count));
    keys.resize(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const MarkerLocation& loc = m.locations[i];
        std::string& key = keys[static_cast<std::size_t>(i)];
        key.clear();
        if (loc.isDesignObject) {
            key += 'o';
            key += text(loc.canonicalName);
        } else {
            key += 'f';
            key += text(loc.sourceFile ? loc.sourceFile->name : nullptr);
        }
    }
    // std::string compares its characters as unsigned bytes.
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys)
        appendField(out, key);
}

std::array<std::uint8_t, 16> digestOf(const std::string& identity) {
    Sha256Digest full = sha256(identity);
    std::array<std::uint8_t, 16> out{};
    std::copy_n(full.begin(), out.size(), out.begin());
    return out;
}

struct DigestHash {
    std::size_t operator()(const std::array<std::uint8_t, 16>& d) const noexcept {
        std::size_t h;
        std::memcpy(&h, d.data(), sizeof h);
        return h;
    }
    std::size_t operator()(const MarkerFingerprint& f) const noexcept {
        return (*this)(f.digest) ^ f.occurrence;
    }
};

} // namespace

Sha256Digest sha256(std::string_view bytes) {
    Sha256 h;
    h.update(bytes.data(), bytes.size());
    return h.finish();
}

std::string MarkerFingerprint::digestHex() const {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (std::uint8_t b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string MarkerFingerprint::text() const {
    return digestHex() + ":" + std::to_string(occurrence);
}

std::string fingerprintIdentity(const MarkerStore& store, const Marker& m) {
    std::string out;
    std::vector<std::string> keys;
    buildIdentity(store, m, out, keys);
    return out;
}

std::array<std::uint8_t, 16> fingerprintDigest(const MarkerStore& store, const Marker& m) {
    return digestOf(fingerprintIdentity(store, m));
}

std::vector<MarkerFingerprint> fingerprintMarkers(const MarkerStore& store,
                                                  std::span<Marker* const> markers) {
    std::vector<MarkerFingerprint> out(markers.size());
    std::unordered_map<std::array<std::uint8_t, 16>, std::uint32_t, DigestHash> seen;
    seen.reserve(markers.size());
    std::string identity;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        buildIdentity(store, *markers[i], identity, keys);
        out[i].digest = digestOf(identity);
        out[i].occurrence = ++seen[out[i].digest];
    }
    return out;
}

std::vector<std::int64_t> matchFingerprints(std::span<const MarkerFingerprint> previous,
                                            std::span<const MarkerFingerprint> current) {
    std::unordered_map<MarkerFingerprint, std::int64_t, DigestHash> index;
    index.reserve(previous.size());
    for (std::size_t i = 0; i < previous.size(); ++i)
        index.emplace(previous[i], static_cast<std::int64_t>(i));
    std::vector<std::int64_t> out(current.size(), -1);
    for (std::size_t i = 0; i < current.size(); ++i) {
        auto it = index.find(current[i]);
        if (it != index.end()) out[i] = it->second;
    }
    return out;
}

} // namespace mkr
