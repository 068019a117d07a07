// The string pool, the arena, the object-kind sets and the byte searches.
#include "store/arena.h"
#include "store/bytes.h"
#include "store/object_kinds.h"
#include "store/string_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unordered_map>

namespace mkr {
namespace {

// The index key depends on every byte (a key that missed some would put
// texts that differ only there on one chain of the index), on the size, and
// not on anything after the text.
TEST(StringPool, TheKeyReadsEveryByte) {
    std::string text(80, 'a');
    for (std::size_t size = 1; size <= 64; ++size) {
        const std::uint32_t key = internKey(text.data(), size);
        EXPECT_NE(internKey(text.data(), size - 1), key) << "size " << size;
        for (std::size_t at = 0; at < size; ++at) {
            std::string other = text;
            other[at] = '\xff';
            EXPECT_NE(internKey(other.data(), size), key) << "size " << size << ", byte " << at;
        }
        std::string longer = text;
        longer[size] = 'b';
        EXPECT_EQ(internKey(longer.data(), size), key) << "size " << size;
    }
}

TEST(StringPool, EqualTextsShareOneCopy) {
    Arena arena;
    StringPool pool(arena);
    const char* empty = pool.intern("");
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(pool.intern(""), empty);
    const char* a = pool.intern("instance");
    EXPECT_EQ(pool.intern(std::string("instance").c_str()), a);
    EXPECT_NE(pool.intern("Instance"), a);
    EXPECT_STREQ(pool.intern("abc\0def", 7) + 4, "def"); // sized texts keep their bytes
}

TEST(StringPool, TextsWithTheSameHashStayApart) {
    Arena arena;
    StringPool pool(arena);
    std::unordered_map<std::uint32_t, std::string> seen;
    std::string first, second;
    for (int i = 0; first.empty(); ++i) {
        std::string s = std::to_string(i);
        s.insert(s.begin(), 'k');
        auto [it, fresh] = seen.try_emplace(internKey(s.data(), s.size()), s);
        if (!fresh) {
            first = it->second;
            second = s;
        }
    }
    const char* p1 = pool.intern(first.c_str());
    const char* p2 = pool.intern(second.c_str());
    EXPECT_NE(p1, p2);
    EXPECT_EQ(pool.intern(first.c_str()), p1);
    EXPECT_EQ(pool.intern(second.c_str()), p2);
    EXPECT_EQ(first, p1);
    EXPECT_EQ(second, p2);
}

TEST(StringPool, ManyTextsAndRelease) {
    Arena arena;
    StringPool pool(arena);
    std::vector<const char*> pooled;
    for (int i = 0; i < 20000; ++i)
        pooled.push_back(pool.intern(("/top/u" + std::to_string(i)).c_str()));
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(pool.intern(("/top/u" + std::to_string(i)).c_str()), pooled[i]);
    std::string big(100000, 'x');
    EXPECT_EQ(std::strlen(pool.intern(big.c_str())), big.size());
    pool.release();
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_STREQ(pool.intern("/top/u7"), "/top/u7"); // a fresh index after release
}

TEST(Arena, AlignmentZeroFillAndLargeRequests) {
    Arena arena;
    for (std::size_t size : {1u, 3u, 8u, 24u, 100000u, 40000000u}) {
        auto* p = static_cast<unsigned char*>(arena.allocate(size, 8));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
        for (std::size_t i = 0; i < size; i += 4096)
            ASSERT_EQ(p[i], 0);
        std::memset(p, 0xAB, size);
    }
    arena.release();
    EXPECT_EQ(arena.bytesReserved(), 0u);
}

// A search that may read past its range finds nothing there, at any length
// and alignment, with or without readable bytes after the range.
TEST(Bytes, FindFirstOfWithinStopsAtItsRange) {
    std::string text(96, 'x');
    for (std::size_t start = 0; start < 16; ++start)
        for (std::size_t length = 0; length <= 40; ++length) {
            for (std::size_t readable : {length, length + 1, length + 40}) {
                for (std::size_t at = 0; at <= length; ++at) {
                    std::string t = text;
                    if (at < length) t[start + at] = '\0';
                    t[start + length] = '"'; // right after the range: never found
                    const char* q = t.data() + start;
                    EXPECT_EQ(findFirstOfWithin(q, q + length, q + readable, '\0', '"', '\\') - q,
                              static_cast<std::ptrdiff_t>(at))
                        << "start " << start << ", length " << length << ", zero at " << at;
                }
            }
        }
}

TEST(ObjectKindSets, SizesNamesAndCatchAll) {
    ObjectKindSets sets;
    const std::size_t sizes[16] = {9, 9, 4, 4, 11, 11, 10, 9, 4, 4, 9, 9, 4, 8, 14, 9};
    for (int s = 0; s < 16; ++s) {
        ASSERT_EQ(sets[s].size(), sizes[s]) << "set " << s;
        for (std::size_t i = 0; i < sizes[s]; ++i) {
            EXPECT_EQ(sets[s][i].code, static_cast<int>(i));
            EXPECT_EQ(sets[s][i].useCount, 0);
            EXPECT_EQ(sets[s][i].used, 0);
            EXPECT_EQ(sets[s][i].listIndex, -1);
            EXPECT_EQ(sets[s][i].name.empty(), i + 1 == sizes[s]) << "set " << s << " entry " << i;
        }
    }
    EXPECT_EQ(sets[14][0].name, "ThisEntity");
    EXPECT_EQ(sets[13][6].name, "symbol");

    EXPECT_EQ(sets.classify(2, "signal"), 2);
    EXPECT_EQ(sets.classify(2, "Signal"), 3); // case counts: the catch-all takes it
    EXPECT_EQ(sets.classify(2, ""), 3);
    EXPECT_EQ(sets[2][3].useCount, 2);
    EXPECT_EQ(sets[2][3].used, 1);
    sets.clearUseCounts(2);
    EXPECT_EQ(sets[2][2].useCount, 0);
    EXPECT_EQ(sets[2][2].used, 1); // a new load keeps the selections
    sets.build();
    EXPECT_EQ(sets[2][2].used, 0);
}

} // namespace
} // namespace mkr
