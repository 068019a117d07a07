// The library's resources as C++ data: the dialog templates of the marker
// window and of the filter dialog, the marker window's menu, tool bar and
// accelerator table, the string table, and every command and control id.
//
// Backends build their windows from these tables; the window logic uses the
// ids. Every text here is shown to the user exactly as written.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace mkr {

// ---------------------------------------------------------------------------
// Resource ids

inline constexpr int kDlgMarkers = 15708;     // the marker window's template
inline constexpr int kDlgFilter = 15710;      // the filter dialog's template
inline constexpr int kMenuMarkers = 15711;    // the marker window's menu
inline constexpr int kToolBarMarkers = 15712; // the marker window's tool bar
inline constexpr int kIconMarkers = 15713;    // the marker window's icon
inline constexpr int kAccelMarkers = 15714;   // the marker window's accelerators

// The review (visited and waived markers, kept in a ledger): used only while
// the host or the user has turned it on. The marker window with a Review menu
// (the same controls as kDlgMarkers), the filter dialog with "Hide waived"
// (the same controls as kDlgFilter and one more), the waive dialog.
inline constexpr int kDlgMarkersReview = 15720;
inline constexpr int kDlgFilterReview = 15721;
inline constexpr int kDlgWaive = 15722;
inline constexpr int kMenuMarkersReview = 15723;  // kMenuMarkers and the Review pop-up
inline constexpr int kAccelMarkersReview = 15724; // kAccelMarkers and the review keys

// Help contexts in the host's help file.
inline constexpr int kHelpMarkerWindow = 134572;
inline constexpr int kHelpFilterDialog = 134574;

// The caption of every message box.
inline constexpr std::string_view kMessageCaption = "Markers";

// ---------------------------------------------------------------------------
// Command ids. One id per user action, shared by its menu item, tool-bar
// button, accelerator and tool-tip string. A push button delivers its control
// id as a command, so the "Detail..." button (control 57434) and the View item
// "Details..." run the same command.

inline constexpr int kCmdClose = 8;
inline constexpr int kCmdDetails = 57434;
inline constexpr int kCmdFirstMarker = 57436;
inline constexpr int kCmdPreviousMarker = 57437;
inline constexpr int kCmdNextMarker = 57440;
inline constexpr int kCmdLastMarker = 57442;
inline constexpr int kCmdUndo = 57443;
inline constexpr int kCmdDelete = 57445;
inline constexpr int kCmdFilter = 57446;
inline constexpr int kCmdToolBar = 57447;
inline constexpr int kCmdSave = 57449;
inline constexpr int kCmdLoad = 57450;
inline constexpr int kCmdSaveAs = 57555;
inline constexpr int kCmdNextLocation = 57558;
inline constexpr int kCmdPreviousLocation = 57559;
// The review commands (the Review menu of kMenuMarkersReview).
inline constexpr int kCmdWaive = 57600; // "Waive Marker...": the waive dialog
inline constexpr int kCmdUnwaive = 57601;
inline constexpr int kCmdNextUnreviewed = 57602;
inline constexpr int kCmdPreviousUnreviewed = 57603;

// The dialog buttons every platform knows: OK (also the answer of a message
// box) and Cancel. Id -1 marks controls that are never addressed (labels,
// group boxes).
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdStatic = -1;

// ---------------------------------------------------------------------------
// Control ids of the marker window (template kDlgMarkers)

inline constexpr int kCtlMessagesLabel = 48724;   // "Messages"
inline constexpr int kCtlMarkerCounter = 48484;   // "%d/%d" of the marker list
inline constexpr int kCtlMarkerList = 48504;      // list box of short messages
inline constexpr int kCtlLocationCombo = 48505;   // drop-down list of locations
inline constexpr int kCtlLocationLabel = 48725;   // "Location List" / "Highlight List"
inline constexpr int kCtlDetailEdit = 48728;      // the detail pane
inline constexpr int kCtlDetailButton = 57434;    // "Detail..." (= kCmdDetails)
inline constexpr int kCtlDetailLabel = 48723;     // "Detail Message"
inline constexpr int kCtlLocationCounter = 48486; // "%d/%d" of the location list
inline constexpr int kCtlHelpButton = 48726;      // "Help"

// The tool bar's control id, the first of the range of control-bar ids
// (0xE800 to 0xE8FF) that the bar layout arranges.
inline constexpr int kCtlToolBar = 59392;
inline constexpr int kCtlLastBar = 59647;

// ---------------------------------------------------------------------------
// Control ids of the filter dialog (template kDlgFilter)

inline constexpr int kCtlRuleList = 48487;        // rule names, multiple selection
inline constexpr int kCtlKindList = 48488;        // object types, multiple selection
inline constexpr int kCtlMessageEdit = 48489;     // the message pattern
inline constexpr int kCtlSelectAll = 48490;       // "Select All"
inline constexpr int kCtlDeselectAll = 48491;     // "Deselect All"
inline constexpr int kCtlObjectTypeGroup = 48492; // "Object Type" group box
inline constexpr int kCtlErrorCheck = 48499;      // "Error"
inline constexpr int kCtlWarningCheck = 48500;    // "Warning"
inline constexpr int kCtlOverSightCheck = 48501;  // "OverSight"
inline constexpr int kCtlInfoCheck = 48502;       // "Info"
inline constexpr int kCtlExcludeCheck = 48503;    // "Exclude"
inline constexpr int kCtlFilterHelp = 48727;      // "Help"
inline constexpr int kCtlHideWaivedCheck = 48740; // "Hide waived" (kDlgFilterReview only)

// ---------------------------------------------------------------------------
// Control ids of the waive dialog (template kDlgWaive; OK and Cancel as ever)

inline constexpr int kCtlWaiveMarkerLabel = 48741; // the marker's short message
inline constexpr int kCtlWaiveReasonEdit = 48742;  // the reason (required)
inline constexpr int kCtlWaiveCommentEdit = 48743; // a comment (optional)

// ---------------------------------------------------------------------------
// Dialog templates. Rectangles are in dialog units of the template's font.

struct DluRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum class ControlKind : std::uint8_t {
    Static,     // a text label
    PushButton, // delivers its id as a command when clicked
    CheckBox,   // a check box; delivers its id as a command when clicked
    GroupBox,   // a frame with a title
    ListBox,    // a list of rows
    ComboBox,   // a drop-down list of rows
    Edit,       // a text field
    ToolBar,    // the tool bar (created at run time, never in a template)
};

// Control style bits. Every template control is a visible child window.
enum ControlStyle : std::uint32_t {
    kStyleNone = 0,
    kStyleTabStop = 1u << 0,          // reached with Tab
    kStyleGroup = 1u << 1,            // starts a group of controls
    kStyleBorder = 1u << 2,           // a thin border
    kStyleVScroll = 1u << 3,          // vertical scroll bar
    kStyleHScroll = 1u << 4,          // horizontal scroll bar
    kStyleNotify = 1u << 5,           // list box: reports the user's selection changes
    kStyleNoIntegralHeight = 1u << 6, // list box: keeps its height exactly
    kStyleMultipleSel = 1u << 7,      // list box: each click toggles a row's selection
    kStyleSort = 1u << 8,             // list or combo box: rows kept in sorted order
    kStyleDropDownList = 1u << 9,     // combo box: a list without an edit field
    kStyleMultiLine = 1u << 10,       // edit: several lines
    kStyleReadOnly = 1u << 11,        // edit: the user cannot change the text
    kStyleAutoHScroll = 1u << 12,     // edit: scrolls sideways while the user types
    kStyleDefault = 1u << 13,         // push button: the default button (Enter)
    kStyleAutoCheck = 1u << 14,       // check box: toggles itself when clicked
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    std::string_view text;
    DluRect rect;
    std::uint32_t style; // ControlStyle bits
};

// Window style bits of a dialog template.
enum WindowStyle : std::uint32_t {
    kWinPopup = 1u << 0,       // a top-level window
    kWinCaption = 1u << 1,     // a title bar
    kWinSysMenu = 1u << 2,     // a system menu and close box
    kWinResizable = 1u << 3,   // a sizing frame
    kWinModalFrame = 1u << 4,  // a dialog frame that does not size
    kWinAcceptFiles = 1u << 5, // accepts files dropped on it
};

struct DialogTemplate {
    int id;
    std::string_view caption;
    int width; // dialog units
    int height;
    std::string_view fontFace;
    int fontPoints;
    std::uint32_t style;                       // WindowStyle bits
    int menuId;                                // 0 for none
    std::span<const ControlTemplate> controls; // template order = tab order
};

// ---------------------------------------------------------------------------
// Menus. A menu bar holds pop-up menus found by position; each item is a
// command or a separator (command 0).

enum MenuItemState : std::uint32_t {
    kMenuNormal = 0,
    kMenuChecked = 1u << 0,
    kMenuGrayed = 1u << 1,
};

struct MenuItemTemplate {
    int command; // 0 for a separator
    std::string_view text;
    std::uint32_t state; // MenuItemState bits at creation
};

struct PopupTemplate {
    std::string_view text;
    std::span<const MenuItemTemplate> items;
};

struct MenuTemplate {
    int id;
    std::span<const PopupTemplate> popups;
};

// The positions of the marker window's pop-up menus.
inline constexpr int kMenuPosFile = 0;
inline constexpr int kMenuPosEdit = 1;
inline constexpr int kMenuPosView = 2;
inline constexpr int kMenuPosReview = 3; // kMenuMarkersReview only

// ---------------------------------------------------------------------------
// Tool bar: buttons in order, command 0 for a separator. The button images
// (16 x 15 pixels each) are the backend's own.

inline constexpr int kToolBarSeparator = 0;

struct ToolBarTemplate {
    int id;
    int buttonWidth; // pixels
    int buttonHeight;
    std::span<const int> buttons;
};

// ---------------------------------------------------------------------------
// Accelerators: a key with modifiers runs a command.

// Keys by our own codes. Letters are their upper-case character codes
// (keyForLetter); the named keys lie above the character range.
enum class Key : int {
    Enter = 0x100,
    Escape,
    Delete,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

constexpr Key keyForLetter(char upperCaseLetter) {
    return static_cast<Key>(upperCaseLetter);
}

enum Modifiers : std::uint32_t {
    kModNone = 0,
    kModCtrl = 1u << 0,
    kModShift = 1u << 1,
    kModAlt = 1u << 2,
};

struct Accelerator {
    Key key;
    std::uint32_t modifiers; // Modifiers bits; must match exactly
    int command;
};

struct AcceleratorTable {
    int id;
    std::span<const Accelerator> entries;
};

// ---------------------------------------------------------------------------
// Strings bearing command ids: a line break followed by the short name that
// the tool tip shows.

struct StringEntry {
    int id;
    std::string_view text;
};

// ---------------------------------------------------------------------------
// File dialogs: the marker-file filter as pairs of description and pattern.

struct FileFilter {
    std::string_view description;
    std::string_view pattern;
};

std::span<const FileFilter> markerFileFilters();

// ---------------------------------------------------------------------------
// Look-ups by resource id. Each answers null (or an empty text) for an id
// that the library does not carry.

const DialogTemplate* findDialog(int id);
const MenuTemplate* findMenu(int id);
const ToolBarTemplate* findToolBar(int id);
const AcceleratorTable* findAccelerators(int id);
std::span<const StringEntry> stringTable();
std::string_view loadString(int id);
// The tool-tip text of a command: its string after the line break, or empty.
std::string_view toolTipText(int id);

} // namespace mkr
