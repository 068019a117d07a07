// The pictures of the tool bar's buttons and of the window's icon, drawn for
// this project as character art: one source for every backend, which turns
// them into its own bitmaps (a tool-bar strip on Windows, icons in Qt).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace mkr {

// One picture: `height` rows of `width` characters, each a key of the
// palette ('.' is transparent).
struct Glyph {
    int command = 0; // the tool-bar command it shows; 0 for the window's icon
    int width = 0;
    int height = 0;
    std::span<const std::string_view> rows;
};

// The colour of a palette key as 0xAARRGGBB; 0 (transparent) for '.' and for
// any key that is not in the palette.
std::uint32_t glyphColour(char key);

// The tool bar's pictures, 16 x 15 pixels each, in the order of the bar's
// buttons (separators have none).
std::span<const Glyph> toolBarGlyphs();
// The picture of a command's button; null when it has none.
const Glyph* toolBarGlyph(int command);
// The window's icon (resource 15713), 32 x 32 pixels.
const Glyph& windowIconGlyph();

} // namespace mkr
