// Byte searches and comparisons for the reader's hot paths: the scanner looks
// for a few bytes at once, or for a sentinel text, in one pass over the input,
// and the string pool compares short texts without a library call (and walks
// over records ask for what lies far apart ahead of need). Each has a
// portable form; SSE2 (every x86-64 processor) makes the searches 16 bytes at a
// time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define MKR_HAVE_SSE2 1
#endif

namespace mkr {

namespace detail {
template <class T> T load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
} // namespace detail

// Asks for the cache line at p ahead of need (walks over records whose
// texts and neighbours lie far apart); nothing where the compiler has no
// such hint.
inline void prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Whether the n bytes at a and b are equal (n small: keywords, pooled names).
// Short tails are compared as two overlapping words instead of byte by byte.
inline bool sameBytes(const char* a, const char* b, std::size_t n) {
    using detail::load;
    if (n >= 8) {
        for (; n > 8; a += 8, b += 8, n -= 8)
            if (load<std::uint64_t>(a) != load<std::uint64_t>(b)) return false;
        return load<std::uint64_t>(a + n - 8) == load<std::uint64_t>(b + n - 8);
    }
    if (n >= 4)
        return load<std::uint32_t>(a) == load<std::uint32_t>(b) &&
               load<std::uint32_t>(a + n - 4) == load<std::uint32_t>(b + n - 4);
    if (n >= 2) return load<std::uint16_t>(a) == load<std::uint16_t>(b) && a[n - 1] == b[n - 1];
    return n == 0 || *a == *b;
}

#if MKR_HAVE_SSE2
namespace detail {
inline unsigned lowestBit(unsigned mask) {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long i;
    _BitScanForward(&i, mask);
    return static_cast<unsigned>(i);
#else
    return static_cast<unsigned>(__builtin_ctz(mask));
#endif
}
} // namespace detail
#endif

// The first byte in [p, end) that is neither a blank nor a line feed; end when
// there is none. Runs of indentation end at unpredictable lengths, so the
// first 16 bytes are looked at together instead of one at a time.
inline const char* skipBlanks(const char* p, const char* end) {
#if MKR_HAVE_SSE2
    const __m128i blank = _mm_set1_epi8(' '), lineFeed = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
                            _mm_or_si128(_mm_cmpeq_epi8(x, blank), _mm_cmpeq_epi8(x, lineFeed)))) ^
                        0xFFFFu;
        if (mask) return p + detail::lowestBit(mask);
    }
#endif
    while (p < end && (*p == ' ' || *p == '\n'))
        ++p;
    return p;
}

// The first byte in [p, stop) equal to a, b or c; stop when there is none.
// The bytes of [stop, readable) may be read too (never matched), so that a
// short range takes one step of sixteen bytes where the input goes on.
inline const char* findFirstOfWithin(const char* p, const char* stop, const char* readable, char a,
                                     char b, char c) {
#if MKR_HAVE_SSE2
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
    // Blocks of sixteen that begin before stop and end by readable.
    const char* last = readable - p >= 16 ? std::min(stop, readable - 15) : p;
    for (; p < last; p += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                                   _mm_cmpeq_epi8(x, vc));
        if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit))) {
            const char* found = p + detail::lowestBit(mask);
            return found < stop ? found : stop;
        }
    }
#else
    (void)readable;
#endif
    for (; p < stop; ++p)
        if (*p == a || *p == b || *p == c) return p;
    return stop;
}

// The first byte in [p, end) equal to a, b or c; end when there is none. (The
// loop of findFirstOfWithin without its two bounds: the string readers' search.)
inline const char* findFirstOf(const char* p, const char* end, char a, char b, char c) {
#if MKR_HAVE_SSE2
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
    for (; end - p >= 16; p += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                                   _mm_cmpeq_epi8(x, vc));
        if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)))
            return p + detail::lowestBit(mask);
    }
#endif
    for (; p < end; ++p)
        if (*p == a || *p == b || *p == c) return p;
    return end;
}

// The first occurrence of the n-byte needle (n >= 2) in [p, end); nullptr when
// there is none. Candidates are the positions whose first and last bytes both
// match, tested 16 at a time, so that texts full of the needle's first letter
// stay cheap.
inline const char* findText(const char* p, const char* end, const char* needle, std::size_t n) {
    if (static_cast<std::size_t>(end - p) < n) return nullptr;
    const char* last = end - n; // the last position where the needle fits
#if MKR_HAVE_SSE2
    const __m128i first = _mm_set1_epi8(needle[0]), final = _mm_set1_epi8(needle[n - 1]);
    for (; last - p >= 15; p += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, first), _mm_cmpeq_epi8(y, final))));
        while (mask) {
            unsigned i = detail::lowestBit(mask);
            if (sameBytes(p + i + 1, needle + 1, n - 2)) return p + i;
            mask &= mask - 1;
        }
    }
#endif
    for (; p <= last; ++p)
        if (p[0] == needle[0] && p[n - 1] == needle[n - 1] && sameBytes(p + 1, needle + 1, n - 2))
            return p;
    return nullptr;
}

// The line feeds in [p, p + n).
inline std::int64_t countLineFeeds(const char* p, std::size_t n) {
    std::int64_t count = 0;
#if MKR_HAVE_SSE2
    // Up to 255 blocks of 16 bytes counted in byte lanes, then summed.
    const __m128i lineFeed = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    while (n >= 16) {
        std::size_t blocks = std::min<std::size_t>(n / 16, 255);
        __m128i lanes = zero;
        for (std::size_t i = 0; i < blocks; ++i, p += 16)
            lanes = _mm_sub_epi8(
                lanes,
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lineFeed));
        __m128i sums = _mm_sad_epu8(lanes, zero);
        count += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
        n -= blocks * 16;
    }
#endif
    for (; n > 0; --n, ++p)
        count += *p == '\n';
    return count;
}

} // namespace mkr
