// The native resources, built at run time from the one set of tables in
// res/: dialog templates in memory, menus, accelerator tables, and the tool
// bar's pictures and the window's icon drawn from the glyphs.
#include "platform/win32/win32_backend.h"

#include "glyphs.h"

#include <algorithm>

namespace mkr::win32 {
namespace {

// Each character goes in as one UTF-16 word, converted from the active ANSI code page by widen,
// followed by a terminating zero word; empty text yields only that zero word.
void appendText(std::vector<WORD>& out, std::string_view text) {
    for (wchar_t c : widen(text))
        out.push_back(static_cast<WORD>(c));
    out.push_back(0);
}

// Pads to an even word count, so the next entry starts four bytes past the vector's start; for
// example, 13 words become 14.
void alignToDword(std::vector<WORD>& out) {
    if (out.size() % 2) out.push_back(0);
}

// Low word first, which is the in-memory order of a little-endian DWORD.
void appendDword(std::vector<WORD>& out, DWORD value) {
    out.push_back(LOWORD(value));
    out.push_back(HIWORD(value));
}

// The native class and styles of a template control.
struct NativeControl {
    // Narrow text, converted to UTF-16 only when appendText writes it into the template.
    const char* className;
    DWORD style;
    DWORD exStyle;
};

// Every control is a visible child; tab-stop and group carry over for all kinds, and the other
// template bits are read only by the kinds that use them.
NativeControl nativeControl(const ControlTemplate& t) {
    auto has = [&](std::uint32_t bit) { return (t.style & bit) != 0; };
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (has(kStyleTabStop)) style |= WS_TABSTOP;
    if (has(kStyleGroup)) style |= WS_GROUP;
    DWORD exStyle = 0;
    switch (t.kind) {
    case ControlKind::Static:
        return {"STATIC", style | SS_LEFT | SS_NOPREFIX, exStyle};
    case ControlKind::PushButton:
        return {"BUTTON", style | (has(kStyleDefault) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), exStyle};
    case ControlKind::CheckBox:
        return {"BUTTON", style | (has(kStyleAutoCheck) ? BS_AUTOCHECKBOX : BS_CHECKBOX), exStyle};
    case ControlKind::GroupBox:
        return {"BUTTON", style | BS_GROUPBOX, exStyle};
    case ControlKind::ListBox:
        if (has(kStyleBorder)) exStyle |= WS_EX_CLIENTEDGE;
        // In this branch the scroll, notify, sort and integral-height bits are ignored; an
        // owner-data list view stores no strings, so its owner supplies each row on demand.
        if (!has(kStyleMultipleSel)) {
            // A virtual list: the list-view control in owner-data mode.
            return {WC_LISTVIEWA,
                    style | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_NOCOLUMNHEADER |
                        LVS_SHOWSELALWAYS,
                    exStyle};
        }
        // Only the multiple-selection LISTBOX branch honours the scroll bits.
        if (has(kStyleVScroll)) style |= WS_VSCROLL;
        if (has(kStyleHScroll)) style |= WS_HSCROLL;
        return {"LISTBOX",
                style | LBS_MULTIPLESEL | LBS_HASSTRINGS | (has(kStyleNotify) ? LBS_NOTIFY : 0) |
                    (has(kStyleNoIntegralHeight) ? LBS_NOINTEGRALHEIGHT : 0) |
                    (has(kStyleSort) ? LBS_SORT : 0),
                exStyle};
    // Without kStyleDropDownList the combo box gets an editable field above its list.
    case ControlKind::ComboBox:
        if (has(kStyleVScroll)) style |= WS_VSCROLL;
        return {"COMBOBOX",
                style | (has(kStyleDropDownList) ? CBS_DROPDOWNLIST : CBS_DROPDOWN) |
                    (has(kStyleSort) ? CBS_SORT : 0),
                exStyle};
    // Only the edit control reads the multi-line, read-only and auto-scroll bits.
    case ControlKind::Edit:
        if (has(kStyleBorder)) exStyle |= WS_EX_CLIENTEDGE;
        if (has(kStyleVScroll)) style |= WS_VSCROLL;
        if (has(kStyleHScroll)) style |= WS_HSCROLL;
        if (has(kStyleMultiLine)) style |= ES_MULTILINE;
        if (has(kStyleReadOnly)) style |= ES_READONLY;
        if (has(kStyleAutoHScroll)) style |= ES_AUTOHSCROLL;
        return {"EDIT", style | ES_LEFT, exStyle};
    // A tool bar falls through to the STATIC fallback below, with only the shared child bits.
    case ControlKind::ToolBar:
        break;
    }
    return {"STATIC", style, exStyle};
}

// The negative height makes row 0 the first row in memory, so pixel (x, y) sits at index y * width
// + x. On failure the handle is null.
HBITMAP dibSection(int width, int height, int bits, void** pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, pixels, nullptr, 0);
}

// Any cell above, below or past the end of a short row reads as '.', so ragged rows act as if
// padded with that key.
char glyphKey(const Glyph& g, int x, int y) {
    if (y < 0 || y >= static_cast<int>(g.rows.size())) return '.';
    std::string_view row = g.rows[static_cast<std::size_t>(y)];
    return x >= 0 && x < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(x)] : '.';
}

} // namespace

// The first call only measures the UTF-16 length; the second fills the buffer. A failed measure (n
// of zero or less) gives an empty string.
std::wstring widen(std::string_view text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// The handle of the module that contains this code, found from this function's own address rather
// than the host's program. The refcount stays unchanged, so nothing must be freed, and the lambda
// runs once.
HINSTANCE thisModule() {
    static HINSTANCE module = [] {
        HMODULE m = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&thisModule), &m);
        return m;
    }();
    return module;
}

// Lays out a classic in-memory dialog template word by word: the header, caption, font, then one
// item per control. Widths, heights, counts and ids are truncated to 16 bits.
std::vector<WORD> buildDialogTemplate(const DialogTemplate& dialog) {
    DWORD style = DS_SETFONT | DS_3DLOOK;
    if (dialog.style & kWinPopup) style |= WS_POPUP;
    if (dialog.style & kWinCaption) style |= WS_CAPTION;
    if (dialog.style & kWinSysMenu) style |= WS_SYSMENU;
    if (dialog.style & kWinResizable) style |= WS_THICKFRAME;
    if (dialog.style & kWinModalFrame) style |= DS_MODALFRAME | DS_CENTER;
    DWORD exStyle = (dialog.style & kWinAcceptFiles) ? WS_EX_ACCEPTFILES : 0;

    std::vector<WORD> out;
    appendDword(out, style);
    appendDword(out, exStyle);
    // Must match the number of items appended below; the loop appends exactly one per control.
    out.push_back(static_cast<WORD>(dialog.controls.size()));
    out.push_back(0); // x, y: the backend places the window
    out.push_back(0);
    out.push_back(static_cast<WORD>(dialog.width));
    out.push_back(static_cast<WORD>(dialog.height));
    out.push_back(0); // no menu: the backend sets one built from its table
    out.push_back(0); // the dialog class
    appendText(out, dialog.caption);
    // Present only because DS_SETFONT is set; without that style these font fields must not be
    // there.
    out.push_back(static_cast<WORD>(dialog.fontPoints));
    appendText(out, dialog.fontFace);

    for (const ControlTemplate& t : dialog.controls) {
        // Each item must begin on a DWORD boundary, and the preceding strings can end on any word.
        alignToDword(out);
        NativeControl native = nativeControl(t);
        appendDword(out, native.style);
        appendDword(out, native.exStyle);
        out.push_back(static_cast<WORD>(t.rect.x));
        out.push_back(static_cast<WORD>(t.rect.y));
        out.push_back(static_cast<WORD>(t.rect.width));
        out.push_back(static_cast<WORD>(t.rect.height));
        out.push_back(static_cast<WORD>(t.id)); // -1 becomes 0xFFFF, as resource compilers write it
        // The class is written as a name string, not as a predefined class ordinal.
        appendText(out, native.className);
        appendText(out, t.text);
        // This word is the size of the creation data.
        out.push_back(0); // no creation data
    }
    return out;
}

// An item with command 0 becomes a separator. Each popup, once appended, belongs to the bar. The
// caller owns the returned bar.
HMENU buildMenu(const MenuTemplate& menu) {
    HMENU bar = CreateMenu();
    for (const PopupTemplate& popup : menu.popups) {
        HMENU sub = CreatePopupMenu();
        for (const MenuItemTemplate& item : popup.items) {
            if (item.command == 0) {
                AppendMenuA(sub, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            UINT flags = MF_STRING;
            if (item.state & kMenuGrayed) flags |= MF_GRAYED;
            if (item.state & kMenuChecked) flags |= MF_CHECKED;
            AppendMenuA(sub, flags, static_cast<UINT_PTR>(item.command),
                        std::string(item.text).c_str());
        }
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                    std::string(popup.text).c_str());
    }
    return bar;
}

// Example: F3 gives VK_F1 + 2, which is VK_F3. This relies on F1 to F12 being consecutive in Key.
UINT virtualKey(Key key) {
    switch (key) {
    case Key::Enter:
        return VK_RETURN;
    case Key::Escape:
        return VK_ESCAPE;
    case Key::Delete:
        return VK_DELETE;
    default:
        break;
    }
    int code = static_cast<int>(key);
    if (code >= static_cast<int>(Key::F1) && code <= static_cast<int>(Key::F12))
        return VK_F1 + static_cast<UINT>(code - static_cast<int>(Key::F1));
    return static_cast<UINT>(code); // letters and digits are their own keys
}

// The command id is truncated to 16 bits.
HACCEL buildAccelerators(const AcceleratorTable& table) {
    std::vector<ACCEL> entries;
    for (const Accelerator& a : table.entries) {
        ACCEL e{};
        // Virtual keys that do not flash the menu bar.
        e.fVirt = FVIRTKEY | FNOINVERT;
        if (a.modifiers & kModCtrl) e.fVirt |= FCONTROL;
        if (a.modifiers & kModShift) e.fVirt |= FSHIFT;
        if (a.modifiers & kModAlt) e.fVirt |= FALT;
        e.key = static_cast<WORD>(virtualKey(a.key));
        e.cmd = static_cast<WORD>(a.command);
        entries.push_back(e);
    }
    return CreateAcceleratorTableA(entries.data(), static_cast<int>(entries.size()));
}

// All pictures are assumed to be the first glyph's size. They are drawn side by side into one
// strip, and ImageList_AddMasked cuts it into w-wide images. Example: three 16×15 glyphs make a
// 48×15 strip, and glyph 1's column x lands at 16 + x.
HIMAGELIST buildToolBarImages() {
    std::span<const Glyph> glyphs = toolBarGlyphs();
    if (glyphs.empty()) return nullptr;
    const int w = glyphs[0].width, h = glyphs[0].height;
    const int count = static_cast<int>(glyphs.size());
    HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR24 | ILC_MASK, count, 0);
    void* bits = nullptr;
    HBITMAP strip = dibSection(w * count, h, 32, &bits);
    // If the strip cannot be made, the list comes back with no images, or null if it too failed.
    if (!list || !strip || !bits) {
        if (strip) DeleteObject(strip);
        return list;
    }
    // Transparent pixels are magenta, which the image list masks out.
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < count; ++i) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::uint32_t argb =
                    glyphColour(glyphKey(glyphs[static_cast<std::size_t>(i)], x, y));
                // A pixel with zero alpha becomes magenta; any other keeps its RGB and drops its
                // alpha.
                pixels[y * w * count + i * w + x] = (argb >> 24) ? (argb & 0xFFFFFF) : 0xFF00FF;
            }
        }
    }
    // The image list keeps its own copy, so the strip is deleted right after.
    ImageList_AddMasked(list, strip, RGB(255, 0, 255));
    DeleteObject(strip);
    return list;
}

// Draws a size×size icon from the glyph. Example: a 32-pixel glyph at size 16 samples column 5
// from glyph column 10. A 16-pixel row needs 2 mask bytes, and a 20-pixel row needs 4.
HICON buildWindowIcon(int size) {
    const Glyph& g = windowIconGlyph();
    if (g.width <= 0 || g.height <= 0 || size <= 0) return nullptr;
    void* bits = nullptr;
    HBITMAP colour = dibSection(size, size, 32, &bits);
    if (!colour || !bits) return nullptr;
    // One bit per pixel, rows padded to 16 bits: 1 is transparent.
    const int rowBytes = ((size + 15) / 16) * 2;
    std::vector<BYTE> mask(static_cast<std::size_t>(rowBytes * size), 0);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Nearest glyph pixel, so that the small icon is the picture scaled down.
            std::uint32_t argb = glyphColour(glyphKey(g, x * g.width / size, y * g.height / size));
            pixels[y * size + x] = argb;
            // The bits are packed most significant first: x = 9 sets 0x40 in byte 1 of its row.
            if ((argb >> 24) == 0)
                mask[static_cast<std::size_t>(y * rowBytes + x / 8)] |=
                    static_cast<BYTE>(0x80 >> (x % 8));
        }
    }
    HBITMAP maskBitmap = CreateBitmap(size, size, 1, 1, mask.data());
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = maskBitmap;
    info.hbmColor = colour;
    // CreateIconIndirect copies both bitmaps, so they are deleted once the icon exists.
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(maskBitmap);
    DeleteObject(colour);
    return icon;
}

} // namespace mkr::win32
