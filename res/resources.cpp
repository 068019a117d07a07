// The library's resources as data. See resources.h.
#include "resources.h"

#include <array>
#include <cstddef>

namespace mkr {
namespace {

using K = ControlKind;

// One table after another, for the review's templates that extend the
// original ones (which stay as they are).
template <class T, std::size_t N, std::size_t M>
constexpr std::array<T, N + M> joined(const T (&a)[N], const T (&b)[M]) {
    // Builds a value-initialised array of N + M entries, then copies a into the front and b behind
    // it, so the joined table begins with every entry of the first in its order. For example, 18
    // filter controls and 1 extra give 19, and the extra one comes last.
    std::array<T, N + M> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = a[i];
    for (std::size_t i = 0; i < M; ++i)
        out[N + i] = b[i];
    return out;
}

// The marker window: a modeless, resizable window that accepts dropped files.
// The "Detail Message" label's top edge is the compact window's bottom.
constexpr ControlTemplate kMarkerControls[] = {
    {kCtlMessagesLabel, K::Static, "Messages", {5, 0, 37, 9}, kStyleNone},
    // The marker counter reaches to the list's right edge, so that "%d/%d" of a
    // million markers fits (33 units held only about 10 characters).
    {kCtlMarkerCounter, K::Static, "0/0", {163, 1, 77, 8}, kStyleNone},
    {kCtlMarkerList,
     K::ListBox,
     "",
     {7, 10, 233, 43},
     kStyleBorder | kStyleVScroll | kStyleHScroll | kStyleTabStop | kStyleNoIntegralHeight |
         kStyleNotify},
    {kCtlLocationCombo,
     K::ComboBox,
     "",
     {7, 65, 103, 44},
     kStyleDropDownList | kStyleVScroll | kStyleTabStop},
    {kCtlLocationLabel, K::Static, "Location List", {7, 54, 41, 8}, kStyleNone},
    {kCtlDetailEdit,
     K::Edit,
     "",
     {7, 96, 233, 67},
     kStyleMultiLine | kStyleReadOnly | kStyleBorder | kStyleVScroll | kStyleHScroll |
         kStyleTabStop},
    {kCtlDetailButton, K::PushButton, "Detail...", {205, 65, 34, 12}, kStyleTabStop},
    {kCtlDetailLabel, K::Static, "Detail Message", {7, 86, 55, 8}, kStyleNone},
    {kCtlLocationCounter, K::Static, "0/0", {65, 55, 32, 8}, kStyleNone},
    {kCtlHelpButton, K::PushButton, "Help", {165, 65, 32, 12}, kStyleTabStop},
};

// The filter dialog: modal, fixed size. Neither list box sorts.
constexpr ControlTemplate kFilterControls[] = {
    {kIdOk, K::PushButton, "OK", {10, 215, 50, 14}, kStyleDefault | kStyleTabStop},
    {kIdCancel, K::PushButton, "Cancel", {95, 215, 50, 14}, kStyleTabStop},
    {kCtlSelectAll, K::PushButton, "Select All", {15, 190, 41, 12}, kStyleTabStop},
    {kCtlDeselectAll, K::PushButton, "Deselect All", {80, 190, 44, 12}, kStyleTabStop},
    {kCtlRuleList,
     K::ListBox,
     "",
     {10, 24, 225, 36},
     kStyleBorder | kStyleVScroll | kStyleTabStop | kStyleNotify | kStyleMultipleSel |
         kStyleNoIntegralHeight},
    {kCtlObjectTypeGroup, K::GroupBox, "Object Type", {5, 65, 225, 50}, kStyleNone},
    {kIdStatic, K::GroupBox, "Severity", {5, 120, 225, 29}, kStyleNone},
    {kCtlErrorCheck, K::CheckBox, "Error", {115, 131, 39, 10}, kStyleAutoCheck | kStyleTabStop},
    {kCtlWarningCheck, K::CheckBox, "Warning", {60, 131, 39, 10}, kStyleAutoCheck | kStyleTabStop},
    {kCtlOverSightCheck,
     K::CheckBox,
     "OverSight",
     {170, 130, 49, 12},
     kStyleAutoCheck | kStyleTabStop},
    {kCtlInfoCheck, K::CheckBox, "Info", {10, 130, 39, 12}, kStyleAutoCheck | kStyleTabStop},
    {kCtlMessageEdit,
     K::Edit,
     "",
     {10, 165, 168, 16},
     kStyleBorder | kStyleTabStop | kStyleAutoHScroll},
    {kCtlExcludeCheck, K::CheckBox, "Exclude", {190, 169, 40, 9}, kStyleAutoCheck | kStyleTabStop},
    {kIdStatic, K::Static, "Selection By", {7, 7, 41, 10}, kStyleGroup},
    {kIdStatic, K::Static, "Rule Name", {7, 15, 43, 8}, kStyleGroup},
    {kIdStatic, K::Static, "Message String", {7, 150, 49, 11}, kStyleGroup},
    {kCtlKindList,
     K::ListBox,
     "",
     {10, 75, 215, 35},
     kStyleBorder | kStyleVScroll | kStyleHScroll | kStyleTabStop | kStyleNotify |
         kStyleMultipleSel | kStyleNoIntegralHeight},
    {kCtlFilterHelp, K::PushButton, "Help", {182, 215, 50, 14}, kStyleTabStop},
};

// The filter dialog of the review: "Hide waived" right of the two selection
// buttons, last in the tab order; everything else where it was.
constexpr ControlTemplate kFilterReviewExtra[] = {
    {kCtlHideWaivedCheck,
     K::CheckBox,
     "Hide waived",
     {140, 191, 80, 10},
     kStyleAutoCheck | kStyleTabStop},
};
// A std::array of 19 controls that the filter template views as a span. Because template order is
// tab order, the joined control comes after all 18 of kFilterControls.
constexpr auto kFilterReviewControls = joined(kFilterControls, kFilterReviewExtra);

// The waive dialog: the marker, its reason and a comment.
constexpr ControlTemplate kWaiveControls[] = {
    {kCtlWaiveMarkerLabel, K::Static, "", {7, 5, 206, 9}, kStyleNone},
    {kIdStatic, K::Static, "Reason", {7, 18, 60, 8}, kStyleGroup},
    {kCtlWaiveReasonEdit,
     K::Edit,
     "",
     {7, 28, 206, 14},
     kStyleBorder | kStyleTabStop | kStyleAutoHScroll},
    {kIdStatic, K::Static, "Comment (optional)", {7, 46, 80, 8}, kStyleGroup},
    {kCtlWaiveCommentEdit,
     K::Edit,
     "",
     {7, 56, 206, 14},
     kStyleBorder | kStyleTabStop | kStyleAutoHScroll},
    {kIdOk, K::PushButton, "OK", {108, 76, 50, 14}, kStyleDefault | kStyleTabStop},
    {kIdCancel, K::PushButton, "Cancel", {163, 76, 50, 14}, kStyleTabStop},
};

// findDialog looks these up by id with a linear scan. The two marker-window templates share
// kMarkerControls and their size and style, and differ only in their menu id. The modal templates
// carry menu id 0, meaning no menu.
constexpr DialogTemplate kDialogs[] = {
    {kDlgMarkers, "Markers", 251, 185, "MS Sans Serif", 8,
     kWinPopup | kWinCaption | kWinSysMenu | kWinResizable | kWinAcceptFiles, kMenuMarkers,
     kMarkerControls},
    {kDlgFilter, "Markers : Filter", 239, 236, "MS Sans Serif", 8,
     kWinPopup | kWinCaption | kWinSysMenu | kWinModalFrame, 0, kFilterControls},
    {kDlgMarkersReview, "Markers", 251, 185, "MS Sans Serif", 8,
     kWinPopup | kWinCaption | kWinSysMenu | kWinResizable | kWinAcceptFiles, kMenuMarkersReview,
     kMarkerControls},
    {kDlgFilterReview, "Markers : Filter", 239, 236, "MS Sans Serif", 8,
     kWinPopup | kWinCaption | kWinSysMenu | kWinModalFrame, 0, kFilterReviewControls},
    {kDlgWaive, "Markers : Waive Marker", 220, 96, "MS Sans Serif", 8,
     kWinPopup | kWinCaption | kWinSysMenu | kWinModalFrame, 0, kWaiveControls},
};

// Command 0 with empty text is a separator. The text after the tab is only the shortcut shown
// beside the item; the keys themselves are bound by the accelerator tables further down.
constexpr MenuItemTemplate kFileItems[] = {
    {kCmdLoad, "&Load...\tCtrl+L", kMenuNormal},
    {kCmdSave, "Save", kMenuNormal},
    {kCmdSaveAs, "&Save As ...\tCtrl+S", kMenuNormal},
    {0, "", kMenuNormal},
    {kCmdClose, "Close", kMenuNormal},
};

// Undo starts grayed. These state bits take effect only when the menu is created, so any later
// enabling is done at run time.
constexpr MenuItemTemplate kEditItems[] = {
    {kCmdUndo, "Undo Delete\tCtrl+Z", kMenuGrayed},
    {kCmdDelete, "Delete Marker\tDel", kMenuNormal},
};

// The "Tool Bar" item starts checked, matching a tool bar that is shown from the start. The
// separators split marker, location and dialog commands.
constexpr MenuItemTemplate kViewItems[] = {
    {kCmdFirstMarker, "First Marker\tF9", kMenuNormal},
    {kCmdPreviousMarker, "Previous Marker\tF10", kMenuNormal},
    {kCmdNextMarker, "Next Marker\tF11", kMenuNormal},
    {kCmdLastMarker, "Last Marker\t F12", kMenuNormal},
    {0, "", kMenuNormal},
    {kCmdPreviousLocation, "Previous Location", kMenuNormal},
    {kCmdNextLocation, "Next Location", kMenuNormal},
    {0, "", kMenuNormal},
    {kCmdFilter, "Filter Options...", kMenuNormal},
    {kCmdDetails, "Details...", kMenuNormal},
    {0, "", kMenuNormal},
    {kCmdToolBar, "Tool Bar", kMenuChecked},
};

// File 0, Edit 1, View 2: the window finds its pop-ups by these positions.
constexpr PopupTemplate kMarkerPopups[] = {
    {"&File", kFileItems},
    {"&Edit", kEditItems},
    {"&View", kViewItems},
};

// The commands of the fourth pop-up. The shortcuts shown here are the ones kReviewAccelerators
// binds.
constexpr MenuItemTemplate kReviewItems[] = {
    {kCmdWaive, "&Waive Marker...\tCtrl+W", kMenuNormal},
    {kCmdUnwaive, "&Unwaive\tCtrl+Shift+W", kMenuNormal},
    {0, "", kMenuNormal},
    {kCmdNextUnreviewed, "&Next Unreviewed\tCtrl+Shift+F11", kMenuNormal},
    {kCmdPreviousUnreviewed, "&Previous Unreviewed\tCtrl+Shift+F10", kMenuNormal},
};

// The same pop-ups at the same positions, and Review after them.
constexpr PopupTemplate kMarkerReviewPopups[] = {
    {"&File", kFileItems},
    {"&Edit", kEditItems},
    {"&View", kViewItems},
    {"&Review", kReviewItems},
};

// Menus are found by the menuId field of a dialog template. The second menu repeats the first
// three pop-ups at the same positions, so kMenuPosFile, kMenuPosEdit and kMenuPosView hold for
// both menus.
constexpr MenuTemplate kMenus[] = {
    {kMenuMarkers, kMarkerPopups},
    {kMenuMarkersReview, kMarkerReviewPopups},
};

// Eleven entries: eight command buttons and three separators (kToolBarSeparator, that is 0). Each
// command here has a string in kStrings, so each button gets a tool tip.
constexpr int kMarkerButtons[] = {
    kCmdLoad,          kToolBarSeparator,    kCmdSave,         kToolBarSeparator,
    kCmdFirstMarker,   kCmdPreviousMarker,   kCmdNextMarker,   kCmdLastMarker,
    kToolBarSeparator, kCmdPreviousLocation, kCmdNextLocation,
};

// Each button is 16 by 15 pixels, the size of the pictures in toolBarGlyphs.
constexpr ToolBarTemplate kToolBars[] = {
    {kToolBarMarkers, 16, 15, kMarkerButtons},
};

// Ctrl+S runs Save, although the menu shows Ctrl+S beside Save As.
constexpr Accelerator kMarkerAccelerators[] = {
    {Key::F9, kModNone, kCmdFirstMarker},    {Key::F12, kModNone, kCmdLastMarker},
    {keyForLetter('L'), kModCtrl, kCmdLoad}, {keyForLetter('S'), kModCtrl, kCmdSave},
    {Key::F11, kModNone, kCmdNextMarker},    {Key::F10, kModNone, kCmdPreviousMarker},
    {Key::Delete, kModNone, kCmdDelete},     {keyForLetter('Z'), kModCtrl, kCmdUndo},
};

// Keys that the table above leaves free, and that the desktops keep for
// nothing else: Shift+F10 opens the context menu on Windows and in Qt.
constexpr Accelerator kReviewAccelerators[] = {
    {keyForLetter('W'), kModCtrl, kCmdWaive},
    {keyForLetter('W'), kModCtrl | kModShift, kCmdUnwaive},
    {Key::F11, kModCtrl | kModShift, kCmdNextUnreviewed},
    {Key::F10, kModCtrl | kModShift, kCmdPreviousUnreviewed},
};
// Twelve entries: the eight base keys first, then the four added ones. Modifiers must match
// exactly, so Ctrl+Shift+F11 does not trigger the plain F11 entry.
constexpr auto kMarkerReviewAccelerators = joined(kMarkerAccelerators, kReviewAccelerators);

// Looked up by findAccelerators. The second table holds every key of the first, so switching
// tables never loses a base shortcut.
constexpr AcceleratorTable kAcceleratorTables[] = {
    {kAccelMarkers, kMarkerAccelerators},
    {kAccelMarkersReview, kMarkerReviewAccelerators},
};

// Every text starts with a line break and has nothing before it, so toolTipText returns the whole
// remainder. For example, "\nFirst" gives "First".
constexpr StringEntry kStrings[] = {
    {kCmdClose, "\nClose"},
    {kCmdDetails, "\nDetails"},
    {kCmdFirstMarker, "\nFirst"},
    {kCmdPreviousMarker, "\nPrevious"},
    {kCmdNextMarker, "\nNext"},
    {kCmdLastMarker, "\nLast"},
    {kCmdUndo, "\nUndo"},
    {kCmdDelete, "\nDelete"},
    {kCmdFilter, "\nFilter"},
    {kCmdToolBar, "\nToolBar"},
    {kCmdSave, "\nSave"},
    {kCmdLoad, "\nLoad"},
    {kCmdSaveAs, "\nSave As..."},
    {kCmdNextLocation, "\nNext location"},
    {kCmdPreviousLocation, "\nPrevious location"},
};

// Description and pattern pairs for the file dialogs; the .mkr filter comes first.
constexpr FileFilter kMarkerFileFilters[] = {
    {"Marker Files(*.mkr)", "*.mkr"},
    {"All Files", "*.*"},
};

// Linear scan over a table whose entries have an int member `id`. With duplicate ids the first
// match wins; an unknown id gives null. The tables are static arrays, so a returned pointer stays
// valid for the life of the program.
template <class T, std::size_t N> const T* findById(const T (&table)[N], int id) {
    for (const T& entry : table)
        if (entry.id == id) return &entry;
    return nullptr;
}

} // namespace

// The span views the static array, so it never dangles.
std::span<const FileFilter> markerFileFilters() {
    return kMarkerFileFilters;
}

// Null for any id that is not in kDialogs.
const DialogTemplate* findDialog(int id) {
    return findById(kDialogs, id);
}
const MenuTemplate* findMenu(int id) {
    return findById(kMenus, id);
}
const ToolBarTemplate* findToolBar(int id) {
    return findById(kToolBars, id);
}
const AcceleratorTable* findAccelerators(int id) {
    return findById(kAcceleratorTables, id);
}

// The whole string table, in the order written above.
std::span<const StringEntry> stringTable() {
    return kStrings;
}

// An unknown id gives an empty view rather than null, so callers can chain calls without checking.
std::string_view loadString(int id) {
    const StringEntry* entry = findById(kStrings, id);
    return entry ? entry->text : std::string_view();
}

// The text after the first line break. For example, "\nSave As..." has its break at 0, which gives
// "Save As...". A string with no break, or an unknown id (loaded as empty), gives an empty text.
std::string_view toolTipText(int id) {
    std::string_view text = loadString(id);
    std::size_t lineBreak = text.find('\n');
    return lineBreak == std::string_view::npos ? std::string_view() : text.substr(lineBreak + 1);
}

} // namespace mkr
