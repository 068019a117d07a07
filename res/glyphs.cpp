/*
 * Defines the library's pixel art as rows of text, one character per pixel. Each character is a
 * key into a small ARGB palette, and any other character is drawn transparent. Eight 16-by-15
 * toolbar images are tied to command ids, and there is one 32-by-32 window icon. Callers read the
 * rows and map each character through glyphColour, reaching the images through toolBarGlyphs,
 * toolBarGlyph or windowIconGlyph. All the data is constexpr and lives for the whole program, so
 * the returned references, pointers and spans never dangle.
 */
#include "glyphs.h"

#include "resources.h"

namespace mkr {
namespace {

// k black, g grey, w white, y yellow, d dark yellow, b blue, n navy, r red,
// e green.
struct PaletteEntry {
    char key;
    // Alpha sits in the top byte, so 0xFF makes every palette colour fully opaque.
    std::uint32_t argb;
};
// Keys must be unique, because glyphColour stops at the first match. A later entry that reuses a
// key would never be seen.
constexpr PaletteEntry kPalette[] = {
    {'k', 0xFF000000}, {'g', 0xFF808080}, {'w', 0xFFFFFFFF}, {'y', 0xFFF2D14B}, {'d', 0xFFB8962A},
    {'b', 0xFF3A78C8}, {'n', 0xFF1E3F73}, {'r', 0xFFD23C32}, {'e', 0xFF3C9A4A},
};

// Each string is one pixel row, and every row must have as many characters as the width given in
// kToolBarGlyphs (16). The number of strings must equal the height given there (15). The '.'
// character has no palette entry, so it is drawn transparent.
constexpr std::string_view kLoad[] = {
    "................", //
    "................", //
    ".kkkkk..........", //
    "kyyyyyk.........", //
    "kyyyyyykkkkkkk..", //
    "kyyyyyyyyyyyyk..", //
    "kyykkkkkkkkkkkkk", //
    "kyykdddddddddddk", //
    "kykdddddddddddk.", //
    "kykddddddddddk..", //
    "kkdddddddddddk..", //
    "kkddddddddddk...", //
    "kkkkkkkkkkkkk...", //
    "................", //
    "................", //
};
constexpr std::string_view kSave[] = {
    ".kkkkkkkkkkkkkk.", //
    ".kbkwwwwwwwwkbk.", //
    ".kbkwwwwwwwwkbk.", //
    ".kbkwggggggwkbk.", //
    ".kbkwwwwwwwwkbk.", //
    ".kbkwggggggwkbk.", //
    ".kbkwwwwwwwwkbk.", //
    ".kbbkkkkkkkkbbk.", //
    ".kbbbbbbbbbbbbk.", //
    ".kbbkkkkkkkkbbk.", //
    ".kbbkggkwwwkbbk.", //
    ".kbbkggkwwwkbbk.", //
    ".kbbkggkwwwkbbk.", //
    "..kkkkkkkkkkkkk.", //
    "................", //
};
constexpr std::string_view kFirst[] = {
    "................", //
    "................", //
    "...kk.......kk..", //
    "...kk......knk..", //
    "...kk.....knnk..", //
    "...kk....knbnk..", //
    "...kk...knbbnk..", //
    "...kk..knbbbnk..", //
    "...kk...knbbnk..", //
    "...kk....knbnk..", //
    "...kk.....knnk..", //
    "...kk......knk..", //
    "...kk.......kk..", //
    "................", //
    "................", //
};
// kPrevious and kNext mirror each other; kFirst and kLast add a two-pixel bar on the side the
// arrow points to.
constexpr std::string_view kPrevious[] = {
    "................", //
    "................", //
    ".........kk.....", //
    "........knk.....", //
    ".......knnk.....", //
    "......knbnk.....", //
    ".....knbbnk.....", //
    "....knbbbnk.....", //
    ".....knbbnk.....", //
    "......knbnk.....", //
    ".......knnk.....", //
    "........knk.....", //
    ".........kk.....", //
    "................", //
    "................", //
};
constexpr std::string_view kNext[] = {
    "................", //
    "................", //
    ".....kk.........", //
    ".....knk........", //
    ".....knnk.......", //
    ".....knbnk......", //
    ".....knbbnk.....", //
    ".....knbbbnk....", //
    ".....knbbnk.....", //
    ".....knbnk......", //
    ".....knnk.......", //
    ".....knk........", //
    ".....kk.........", //
    "................", //
    "................", //
};
constexpr std::string_view kLast[] = {
    "................", //
    "................", //
    "..kk.......kk...", //
    "..knk......kk...", //
    "..knnk.....kk...", //
    "..knbnk....kk...", //
    "..knbbnk...kk...", //
    "..knbbbnk..kk...", //
    "..knbbnk...kk...", //
    "..knbnk....kk...", //
    "..knnk.....kk...", //
    "..knk......kk...", //
    "..kk.......kk...", //
    "................", //
    "................", //
};
// A red pin over a grey base stands for a location, and a green arrow shows the direction.
// kNextLocation mirrors this image left to right.
constexpr std::string_view kPreviousLocation[] = {
    "................", //
    "..........rrr...", //
    ".........rrrrr..", //
    ".....k...rrwrr..", //
    "....kek..rrrrr..", //
    "...keek...rrr...", //
    "..keeekkkk.r....", //
    ".keeeeeeek.r....", //
    "..keeekkkk.r....", //
    "...keek....r....", //
    "....kek....r....", //
    ".....k.....r....", //
    "..........ggg...", //
    "................", //
    "................", //
};
constexpr std::string_view kNextLocation[] = {
    "................", //
    "...rrr..........", //
    "..rrrrr.........", //
    "..rrwrr...k.....", //
    "..rrrrr..kek....", //
    "...rrr...keek...", //
    "....r.kkkkeeek..", //
    "....r.keeeeeeek.", //
    "....r.kkkkeeek..", //
    "....r....keek...", //
    "....r....kek....", //
    "....r.....k.....", //
    "...ggg..........", //
    "................", //
    "................", //
};
// Thirty-two strings of 32 characters each, matching the 32-by-32 size given in kIconGlyph.
constexpr std::string_view kIcon[] = {
    "................................", //
    "..kkkkkkkkkkkkkkkkkkkkkkkk......", //
    "..kwwwwwwwwwwwwwwwwwwwwwwk......", //
    "..kwwwwwwwwwwwwwwwwwwwwwwk......", //
    "..kwrrwgggggggggggggggwwwk......", //
    "..kwrrwwwwwwwwwwwwwwwwwwwk......", //
    "..kwwwwwwwwwwwwwwwwwwwwwwk......", //
    "..kwyywgggggggggggggwwwwwk......", //
    "..kwyywwwwwwwwwwwwwwwwwwwk......", //
    "..kwwwwwwwwwwwwwwwwwwwwwwk......", //
    "..kwbbwgggggggggggggggggwk......", //
    "..kwbbwwwwwwwwwwwwwwwwwwwk......", //
    "..kwwwwwwwwwwwwwwwwwwwwwwk......", //
    "..kwrrwgggggggggggwwwwwwwk......", //
    "..kwrrwwwwwwwwwwwwwwwwwwwk......", //
    "..kwwwwwwwwwwwwwwwwwwwwwwk......", //
    "..kwyywggggggggggggggggwwk..rr..", //
    "..kwyywwwwwwwwwwwwwwwwwwwk.rrrr.", //
    "..kwwwwwwwwwwwwwwwwwwwwwwkrrwwrr", //
    "..kwbbwggggggggggggwwwwwwkrrwwrr", //
    "..kwbbwwwwwwwwwwwwwwwwwwwk.rrrr.", //
    "..kwwwwwwwwwwwwwwwwwwwwwwk.rrrr.", //
    "..kwrrwgggggggggggggggwwwk..rr..", //
    "..kwrrwwwwwwwwwwwwwwwwwwwk..rr..", //
    "..kwwwwwwwwwwwwwwwwwwwwwwk...r..", //
    "..kwwwwwwwwwwwwwwwwwwwwwwk...r..", //
    "..kkkkkkkkkkkkkkkkkkkkkkkk...r..", //
    ".............................r..", //
    "...........................ggggg", //
    "................................", //
    "................................", //
    "................................", //
};

// The second and third values must match each row's length and the number of rows. toolBarGlyphs
// hands out the entries in this order.
constexpr Glyph kToolBarGlyphs[] = {
    {kCmdLoad, 16, 15, kLoad},
    {kCmdSave, 16, 15, kSave},
    {kCmdFirstMarker, 16, 15, kFirst},
    {kCmdPreviousMarker, 16, 15, kPrevious},
    {kCmdNextMarker, 16, 15, kNext},
    {kCmdLastMarker, 16, 15, kLast},
    {kCmdPreviousLocation, 16, 15, kPreviousLocation},
    {kCmdNextLocation, 16, 15, kNextLocation},
};
// Command 0 is in no command lookup, because toolBarGlyph searches only kToolBarGlyphs. The icon
// is reached only through windowIconGlyph.
constexpr Glyph kIconGlyph{0, 32, 32, kIcon};

} // namespace

// Searches the palette linearly. For example, 'y' gives 0xFFF2D14B. A key that is not in the
// palette, such as '.', gives 0, whose alpha byte of zero makes the pixel fully transparent.
std::uint32_t glyphColour(char key) {
    for (const PaletteEntry& e : kPalette)
        if (e.key == key) return e.argb;
    return 0;
}

// The span views the static array directly, so it stays valid for the whole program.
std::span<const Glyph> toolBarGlyphs() {
    return kToolBarGlyphs;
}

// Linear search over the eight entries. It answers nullptr for a command that has no toolbar
// image, so a caller must check the result before using it.
const Glyph* toolBarGlyph(int command) {
    for (const Glyph& g : kToolBarGlyphs)
        if (g.command == command) return &g;
    return nullptr;
}

// Returns a reference to static data, so the caller may keep it indefinitely.
const Glyph& windowIconGlyph() {
    return kIconGlyph;
}

} // namespace mkr
