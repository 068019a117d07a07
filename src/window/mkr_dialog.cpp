#include "window/mkr_dialog.h"

#include "api/library_state.h"
#include "io/writer.h"
#include "window/mkr_filter.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

namespace mkr {

namespace {
constexpr int kExtentEmpty = 200; // pixels of horizontal extent of an empty list
constexpr int kPixelsPerChar = 7; // horizontal extent per character of the longest row
constexpr int kMinTrackWidth = 375;
constexpr int kMinHeightDetail = 350;
constexpr int kMinHeightToolBar = 214;
constexpr int kMinHeightBare = 180;
} // namespace

CMkrDialog::CMkrDialog(LibraryState& library) : lib_(library), font_(requestedDisplayFont()) {}

CMkrDialog::~CMkrDialog() = default;

bool CMkrDialog::Alive() const {
    return lib_.window.get() == this;
}

void CMkrDialog::Create() {
    CreateWindowArgs args;
    args.templateId = kDlgMarkers;
    args.visible = false;
    window_ = lib_.platform().createWindow(args, *this);
    OnInitDialog();
}

void CMkrDialog::Hide() {
    if (window_) window_->show(ShowCommand::Hide);
}

// Lays the window out compact, with the tool bar shown and the pane hidden.
void CMkrDialog::OnInitDialog() {
    Window& w = *window_;
    markerList_ = w.listBox(kCtlMarkerList);
    locationCombo_ = w.comboBox(kCtlLocationCombo);
    detailEdit_ = w.edit(kCtlDetailEdit);
    UpdateMinTrackSize();
    if (font_) {
        w.setFont(*font_);
        if (markerList_) markerList_->setFont(*font_);
        if (detailEdit_) detailEdit_->setFont(*font_);
    }
    fullWidth_ = fullHeight_ = compactWidth_ = compactHeight_ = 0;
    SetText(kCtlDetailButton, "Detail >>");
    if (detailEdit_) detailEdit_->setTabStops(16);
    toolBar_ = w.createToolBar(kToolBarMarkers);
    w.setIcon(kIconMarkers);

    // Make room for the tool bar above the controls.
    Rect start = w.clientRect();
    Rect now = w.clientRectFreeOfBars();
    w.offsetChildren(now.left - start.left, now.top - start.top);
    Rect r = w.windowRect();
    r.right += start.width() - now.width();
    r.bottom += start.height() - now.height();
    w.setWindowRect(r);
    r = w.windowRect();
    fullWidth_ = r.width();
    fullHeight_ = r.height();

    // Open compact: the bottom edge at the top of the "Detail Message" label.
    if (Control* label = w.control(kCtlDetailLabel)) {
        compactWidth_ = r.width();
        compactHeight_ = label->screenRect().top - r.top;
        w.resize(compactWidth_, compactHeight_);
    }
    detailShown_ = false;
    w.setAccelerators(kAccelMarkers);
    w.layoutBars();
    w.acceptFiles(true);
    lib_.windowReady = 1;
    helpFile_ = std::strcmp(lib_.helpPath, "DEFAULT") != 0 ? lib_.helpPath : "";
    UpdateCommandUI();
}

void CMkrDialog::onEvent(Window&, const Event& event) {
    LibraryState::Call call(lib_);
    if (!call.ok()) return;
    try {
        switch (event.kind) {
        case EventKind::Command:
            OnCommand(event.id);
            break;
        case EventKind::SelectionChange:
            if (event.id == kCtlMarkerList)
                OnMarkerSelected();
            else if (event.id == kCtlLocationCombo)
                OnLocationSelected();
            break;
        case EventKind::DoubleClick:
            break;
        case EventKind::Resize:
            OnSize(event);
            break;
        case EventKind::Close:
            // The close box hides the window; the host's MkrShowWindow brings
            // it back, and the Close command ends it.
            Hide();
            break;
        case EventKind::ContextMenu:
            OnContextMenu(event);
            break;
        case EventKind::DropFiles:
            OnDropFiles(event);
            break;
        case EventKind::Help:
            OnHelp();
            break;
        }
    } catch (...) {
        // Nothing thrown inside the window reaches the host.
    }
}

void CMkrDialog::OnCommand(int command) {
    switch (command) {
    case kCmdFirstMarker:
    case kCmdLastMarker:
    case kCmdNextMarker:
    case kCmdPreviousMarker:
        Navigate(command);
        break;
    case kCmdNextLocation:
        StepLocation(+1);
        break;
    case kCmdPreviousLocation:
        StepLocation(-1);
        break;
    case kCmdDetails:
        ToggleDetail();
        break;
    case kCmdToolBar:
        ToggleToolBar();
        break;
    case kCmdLoad:
        OnLoad();
        break;
    case kCmdSave:
        OnSave();
        break;
    case kCmdSaveAs:
        OnSaveAs();
        break;
    case kCmdFilter:
        OnFilter();
        break;
    case kCmdUndo:
        OnUndo();
        break;
    case kCmdDelete:
        OnDelete();
        break;
    case kCmdClose:
        OnClose();
        break;
    case kCtlHelpButton:
        OnHelp();
        break;
    default:
        break;
    }
}

// --- Small helpers

void CMkrDialog::SetText(int controlId, const std::string& text) {
    if (Control* c = window_->control(controlId)) c->setText(text);
}

void CMkrDialog::SetCounter(int controlId, int position, int count) {
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d", position, count);
    SetText(controlId, text);
}

Marker* CMkrDialog::CurrentMarker() const {
    return lib_.session.view.markerAt(lib_.session.view.currentMarker);
}

bool CMkrDialog::KindShown(int kindCode) const {
    const ObjectKindSet* kinds = lib_.session.kindSets.find(lib_.session.store.kindSetIndex);
    return kinds && kindCode >= 0 && static_cast<std::size_t>(kindCode) < kinds->size() &&
           (*kinds)[static_cast<std::size_t>(kindCode)].used == 1;
}

// What the host is told about a location: a design object's canonical name,
// or a source line's file name and line number.
std::string CMkrDialog::LocationText(const MarkerLocation& loc) {
    if (loc.isDesignObject == 1) return loc.canonicalName ? loc.canonicalName : "";
    if (loc.isDesignObject == 0 && loc.sourceFile && loc.sourceLine)
        return std::string(loc.sourceFile->name) + " " + std::to_string(loc.sourceLine->lineNumber);
    return {};
}

bool CMkrDialog::MenuChecked(int command) {
    Menu* bar = window_->menuBar();
    Menu* view = bar ? bar->popup(kMenuPosView) : nullptr;
    return view && view->isItemChecked(command);
}

void CMkrDialog::EnableUndo(bool enabled) {
    Menu* bar = window_->menuBar();
    if (Menu* edit = bar ? bar->popup(kMenuPosEdit) : nullptr)
        edit->setItemEnabled(kCmdUndo, enabled);
}

void CMkrDialog::EnableLocationCommands(bool enabled) {
    Menu* bar = window_->menuBar();
    if (Menu* view = bar ? bar->popup(kMenuPosView) : nullptr) {
        view->setItemEnabled(kCmdNextLocation, enabled);
        view->setItemEnabled(kCmdPreviousLocation, enabled);
    }
    if (toolBar_) {
        toolBar_->setButtonEnabled(kCmdNextLocation, enabled);
        toolBar_->setButtonEnabled(kCmdPreviousLocation, enabled);
    }
}

// Previous Marker is offered exactly while a marker is current.
void CMkrDialog::UpdateCommandUI() {
    bool enabled = lib_.session.view.currentMarker >= 0;
    Menu* bar = window_->menuBar();
    if (Menu* view = bar ? bar->popup(kMenuPosView) : nullptr)
        view->setItemEnabled(kCmdPreviousMarker, enabled);
    if (toolBar_) toolBar_->setButtonEnabled(kCmdPreviousMarker, enabled);
}

// The smallest size the user can give the window: 375 pixels wide; 350
// pixels high with the detail pane, else 214 with the tool bar and 180
// without it.
void CMkrDialog::UpdateMinTrackSize() {
    int height = MenuChecked(kCmdDetails)   ? kMinHeightDetail
                 : MenuChecked(kCmdToolBar) ? kMinHeightToolBar
                                            : kMinHeightBare;
    window_->setMinTrackSize({kMinTrackWidth, height});
}

// --- Display

void CMkrDialog::ClearDisplay() {
    SetText(kCtlMarkerCounter, "0/0");
    SetText(kCtlLocationCounter, "0/0");
    if (markerList_) {
        markerList_->clear();
        markerList_->setHorizontalExtent(kExtentEmpty);
    }
    if (locationCombo_) locationCombo_->clear();
    if (detailEdit_) detailEdit_->setText("");
}

void CMkrDialog::SetLocationLabel(const char* text) {
    SetText(kCtlLocationLabel, text);
}

void CMkrDialog::FillMarkerList() {
    ViewList& view = lib_.session.view;
    SetText(kCtlMarkerCounter, "0/0");
    SetText(kCtlLocationCounter, "0/0");
    if (markerList_) markerList_->clear();
    if (locationCombo_) locationCombo_->clear();
    if (detailEdit_) detailEdit_->setText("");
    // No marker is current afterwards, also when the list stays empty (a
    // filter that keeps nothing), so that no position outlives its marker.
    view.currentMarker = -1;
    view.shownLocationCount = 0;
    if (view.lastViewIndex < 0) {
        if (markerList_) markerList_->setHorizontalExtent(kExtentEmpty);
        return;
    }
    std::size_t longest = 0;
    for (std::int32_t p = 0; p <= view.lastViewIndex; ++p) {
        const Marker* m = view.markerAt(p);
        const char* text = m && m->shortMessage ? m->shortMessage : "";
        // Only the text before a carriage return is listed.
        std::size_t length = std::strcspn(text, "\r");
        if (markerList_) markerList_->add(std::string_view(text, length));
        longest = std::max(longest, length);
    }
    SetCounter(kCtlMarkerCounter, 0, view.lastViewIndex + 1);
    if (markerList_)
        markerList_->setHorizontalExtent(longest ? static_cast<int>(longest) * kPixelsPerChar
                                                 : kExtentEmpty);
}

void CMkrDialog::ShowMarker() {
    ViewList& view = lib_.session.view;
    if (locationCombo_) locationCombo_->clear();
    if (markerList_) markerList_->setCurrentSelection(view.currentMarker);
    view.shownLocationCount = 0;
    Marker* m = CurrentMarker();
    if (!m) return;

    const char* counter = "0/0";
    char counterText[32];
    std::optional<std::string> report;
    if (m->locationCount <= 0) {
        EnableLocationCommands(false);
    } else {
        for (std::int32_t i = 0; i < m->locationCount; ++i) {
            const MarkerLocation& loc = m->locations[i];
            if (!KindShown(loc.kindCode)) continue;
            std::string entry;
            if (loc.isDesignObject == 1)
                entry = std::string(loc.kindText ? loc.kindText : "") + " " +
                        (loc.drawingName ? loc.drawingName : "");
            else if (loc.isDesignObject == 0)
                entry = LocationText(loc);
            if (locationCombo_) locationCombo_->add(entry);
            if (view.shownLocationCount++ == 0) report = LocationText(loc);
        }
        if (view.shownLocationCount > 0) {
            EnableLocationCommands(true);
            if (locationCombo_) locationCombo_->setCurrentSelection(0);
            std::snprintf(counterText, sizeof counterText, "%d/%d", 1, view.shownLocationCount);
            counter = counterText;
            view.currentLocation = 0;
        } else {
            EnableLocationCommands(false);
        }
    }
    SetText(kCtlLocationCounter, counter);

    // The long message, with a carriage return before every line feed that
    // has none, so that the pane breaks its lines there.
    std::string detail;
    if (m->longMessage) {
        const char* text = m->longMessage;
        detail.reserve(std::strlen(text) + 16);
        for (const char* p = text; *p; ++p) {
            if (*p == '\n' && (p == text || p[-1] != '\r')) detail.push_back('\r');
            detail.push_back(*p);
        }
    }
    if (detailEdit_) {
        detailEdit_->setText(detail);
        int lines = 0, columns = 0;
        for (std::size_t i = 0; i + 1 < detail.size(); ++i) {
            if (detail[i] == '\n') {
                ++lines;
                columns = 0;
            } else {
                ++columns;
            }
        }
        if (!detail.empty()) ++columns; // the last character, not examined above
        detailEdit_->lineScroll(-columns, -lines);
    }
    SetCounter(kCtlMarkerCounter, view.currentMarker + 1, view.lastViewIndex + 1);

    // The host is told last, so that whatever it does from its callback
    // finds the window complete.
    if (report) lib_.notifyLocation(*report);
}

void CMkrDialog::Navigate(int command) {
    ViewList& view = lib_.session.view;
    if (locationCombo_) locationCombo_->clear();
    if (detailEdit_) detailEdit_->setText("");
    if (view.lastViewIndex < 0) return;
    switch (command) {
    case kCmdFirstMarker:
        view.currentMarker = 0;
        break;
    case kCmdLastMarker:
        view.currentMarker = view.lastViewIndex;
        break;
    case kCmdNextMarker:
        view.currentMarker =
            view.currentMarker + 1 > view.lastViewIndex ? 0 : view.currentMarker + 1;
        if (view.currentMarker < 0) view.currentMarker = 0;
        break;
    case kCmdPreviousMarker:
        view.currentMarker = view.currentMarker <= 0 ? view.lastViewIndex : view.currentMarker - 1;
        break;
    default:
        return;
    }
    SetCounter(kCtlMarkerCounter, view.currentMarker + 1, view.lastViewIndex + 1);
    ShowMarker();
}

void CMkrDialog::OnMarkerSelected() {
    ViewList& view = lib_.session.view;
    int row = markerList_ ? markerList_->currentSelection() : -1;
    view.currentMarker = row <= view.lastViewIndex ? row : -1;
    if (detailEdit_) detailEdit_->setText("");
    SetCounter(kCtlMarkerCounter, view.currentMarker + 1, view.lastViewIndex + 1);
    ShowMarker();
}

// --- Location list

int CMkrDialog::LocationSelection() {
    return locationCombo_ ? locationCombo_->currentSelection() : -1;
}

int CMkrDialog::LocationToEntry(int row) const {
    const Marker* m = CurrentMarker();
    if (!m || row < 0) return -1;
    int count = -1;
    for (std::int32_t i = 0; i < m->locationCount; ++i) {
        if (KindShown(m->locations[i].kindCode) && ++count == row) return i;
    }
    return -1;
}

void CMkrDialog::OnLocationSelected() {
    ViewList& view = lib_.session.view;
    view.currentLocation = LocationSelection();
    const Marker* m = CurrentMarker();
    if (!m) return;
    SetCounter(kCtlLocationCounter, view.currentLocation + 1, view.shownLocationCount);
    int index = LocationToEntry(view.currentLocation);
    if (index < 0) return;
    const MarkerLocation& loc = m->locations[index];
    if (loc.isDesignObject != 0 && loc.isDesignObject != 1) return;
    lib_.notifyLocation(LocationText(loc));
}

void CMkrDialog::StepLocation(int direction) {
    ViewList& view = lib_.session.view;
    if (view.lastViewIndex < 0 || view.shownLocationCount <= 0 || !locationCombo_) return;
    int s = LocationSelection();
    int n;
    if (direction > 0)
        n = s + 1 >= view.shownLocationCount || s < 0 ? 0 : s + 1;
    else
        n = s <= 0 || s >= view.shownLocationCount ? view.shownLocationCount - 1 : s - 1;
    locationCombo_->setCurrentSelection(n);
    OnLocationSelected();
}

// --- Layout

void CMkrDialog::ToggleDetail() {
    Window& w = *window_;
    Rect r = w.windowRect();
    Menu* bar = w.menuBar();
    Menu* view = bar ? bar->popup(kMenuPosView) : nullptr;
    Control* label = w.control(kCtlDetailLabel);
    if (!detailShown_) {
        SetText(kCtlDetailButton, "<< Detail");
        if (view) view->setItemChecked(kCmdDetails, true);
        if (label) label->setVisible(true);
        if (detailEdit_) detailEdit_->setVisible(true);
        UpdateMinTrackSize();
        w.setWindowRect({r.left, r.top, r.left + fullWidth_, r.top + fullHeight_});
        detailShown_ = true;
    } else {
        SetText(kCtlDetailButton, "Detail >>");
        if (view) view->setItemChecked(kCmdDetails, false);
        if (label) label->setVisible(false);
        if (detailEdit_) detailEdit_->setVisible(false);
        UpdateMinTrackSize();
        w.setWindowRect({r.left, r.top, r.left + compactWidth_, r.top + compactHeight_});
        detailShown_ = false;
    }
}

void CMkrDialog::ToggleToolBar() {
    Window& w = *window_;
    if (!toolBar_) return;
    bool wasVisible = w.isVisible();
    w.show(ShowCommand::Hide);
    int h = toolBar_->screenRect().height();
    Menu* bar = w.menuBar();
    Menu* view = bar ? bar->popup(kMenuPosView) : nullptr;
    int dy;
    if (!MenuChecked(kCmdToolBar)) {
        toolBar_->setVisible(true);
        if (view) view->setItemChecked(kCmdToolBar, true);
        dy = h;
    } else {
        if (view) view->setItemChecked(kCmdToolBar, false);
        toolBar_->setVisible(false);
        dy = -h;
    }
    w.offsetChildren(0, dy);
    fullHeight_ += dy;
    compactHeight_ += dy;
    UpdateMinTrackSize();
    Rect r = w.windowRect();
    w.setWindowRect({r.left, r.top, r.right, r.bottom + dy});
    // The window shows again; one that was hidden (its host hid it) stays so.
    if (wasVisible) w.show(ShowCommand::Show);
}

void CMkrDialog::OnSize(const Event& event) {
    if (event.sizeKind == SizeKind::Minimized || lib_.windowReady != 1) return;
    Window& w = *window_;
    Rect r = w.windowRect();
    int width = std::abs(r.width());
    int height = std::abs(r.height());
    int dx = width - fullWidth_;
    fullWidth_ += dx;
    compactWidth_ += dx;
    int dy;
    if (MenuChecked(kCmdDetails)) {
        int d = height - fullHeight_;
        fullHeight_ = height;
        dy = d / 2;
        compactHeight_ += dy;
    } else {
        dy = height - compactHeight_;
        compactHeight_ = height;
        fullHeight_ += 2 * dy;
    }
    w.layoutBars();
    auto adjust = [&](int id, int moveX, int moveY, int growX, int growY) {
        if (Control* c = w.control(id)) {
            Rect cr = c->rect();
            c->move({cr.left + moveX, cr.top + moveY, cr.right + moveX + growX,
                     cr.bottom + moveY + growY});
        }
    };
    adjust(kCtlMarkerList, 0, 0, dx, dy);
    adjust(kCtlDetailEdit, 0, dy, dx, dy);
    adjust(kCtlMarkerCounter, dx, 0, 0, 0);
    adjust(kCtlDetailButton, dx, dy, 0, 0);
    adjust(kCtlHelpButton, dx, dy, 0, 0);
    adjust(kCtlLocationLabel, 0, dy, 0, 0);
    adjust(kCtlLocationCounter, 0, dy, 0, 0);
    adjust(kCtlLocationCombo, 0, dy, 0, 0);
    adjust(kCtlDetailLabel, 0, dy, 0, 0);
}

// --- Delete and undo

void CMkrDialog::OnDelete() {
    LibraryState& lib = lib_;
    ViewList& view = lib.session.view;
    if (locationCombo_) locationCombo_->clear();
    if (detailEdit_) detailEdit_->setText("");
    if (view.currentMarker < 0) {
        lib.showMessage("No marker selected for deletion.");
        return;
    }
    if (view.lastViewIndex < 0 || !view.viewArray) return;
    EnableUndo(true);
    std::vector<Marker*>& slots = *view.viewArray;
    // The previous deletion becomes final.
    if (view.pendingDeletedSlot != -1) {
        auto slot = static_cast<std::size_t>(view.pendingDeletedSlot);
        if (slot < slots.size()) {
            slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(slot));
            slots.push_back(nullptr);
        }
        view.pendingDeletedSlot = -1;
    }
    int row = markerList_ ? markerList_->currentSelection() : -1;
    if (row < 0 || row > view.lastViewIndex) row = view.currentMarker;
    Marker* m = slots[static_cast<std::size_t>(row)];
    if (!m) return;
    view.pendingDeletedSlot = row;
    m->deleted = 1;
    lib.pendingDeletedMarker = m;
    lib.pendingRuleName = m->ruleEntry;
    if (RuleEntry* rule = lib.pendingRuleName) {
        if (--rule->markerCount == 0) lib.session.rules.takeOut(rule);
    }
    if (ObjectKindSet* kinds = lib.session.kindSets.find(lib.session.store.kindSetIndex)) {
        if (m->locationCount <= 0) {
            --kinds->back().useCount;
        } else {
            for (std::int32_t i = 0; i < m->locationCount; ++i) {
                auto code = static_cast<std::size_t>(m->locations[i].kindCode);
                if (code < kinds->size()) --(*kinds)[code].useCount;
            }
        }
    }
    --view.lastViewIndex;
    if (view.lastViewIndex < 0) lib.showMessage("All markers were deleted.");
    if (markerList_) markerList_->remove(view.pendingDeletedSlot);
    if (view.currentMarker > view.lastViewIndex) view.currentMarker = view.lastViewIndex;
    if (markerList_) markerList_->setCurrentSelection(view.currentMarker);
    if (view.currentMarker >= 0) {
        ShowMarker();
    } else {
        SetText(kCtlMarkerCounter, "0/0");
        std::uint64_t generation = lib.generation();
        lib.notifyUpdate();
        // A host that undid the deletion from the callback has shown the
        // marker again.
        if (lib.generation() != generation || !Alive() || view.lastViewIndex >= 0) return;
        SetText(kCtlLocationCounter, "0/0");
        if (locationCombo_) locationCombo_->clear();
    }
}

void CMkrDialog::OnUndo() {
    LibraryState& lib = lib_;
    ViewList& view = lib.session.view;
    if (view.pendingDeletedSlot == -1 || !lib.pendingDeletedMarker) return;
    int p = view.pendingDeletedSlot;
    Marker* m = lib.pendingDeletedMarker;
    std::uint64_t generation = lib.generation();
    lib.notifyUpdate();
    // A host that closed the window or loaded a file from the callback ends
    // the undo: the marker stays deleted.
    if (lib.generation() != generation || !Alive() || view.pendingDeletedSlot != p) return;
    m->deleted = 0;
    ++view.lastViewIndex;
    if (locationCombo_) locationCombo_->clear();
    if (detailEdit_) detailEdit_->setText("");
    if (markerList_) {
        // The row comes back as the list showed it: cut at a carriage return.
        const char* text = m->shortMessage ? m->shortMessage : "";
        markerList_->insert(p, std::string_view(text, std::strcspn(text, "\r")));
        markerList_->setCurrentSelection(p);
    }
    view.currentMarker = p;
    view.pendingDeletedSlot = -1;
    lib.pendingDeletedMarker = nullptr;
    EnableUndo(false);
    if (ObjectKindSet* kinds = lib.session.kindSets.find(lib.session.store.kindSetIndex)) {
        if (m->locationCount <= 0) {
            ++kinds->back().useCount;
        } else {
            for (std::int32_t i = 0; i < m->locationCount; ++i) {
                auto code = static_cast<std::size_t>(m->locations[i].kindCode);
                if (code < kinds->size()) ++(*kinds)[code].useCount;
            }
        }
    }
    if (RuleEntry* rule = lib.pendingRuleName) {
        if (++rule->markerCount == 1) lib.session.rules.putBack(rule);
    }
    ShowMarker();
}

void CMkrDialog::OnContextMenu(const Event& event) {
    if (event.id != kCtlMarkerList) return;
    const ViewList& view = lib_.session.view;
    PopupMenuItem items[] = {
        {kCmdDelete, "Delete Marker", markerList_ && markerList_->count() > 0},
        {kCmdUndo, "Undo Marker",
         view.pendingDeletedSlot != -1 && lib_.pendingDeletedMarker != nullptr},
    };
    int command = window_->trackPopupMenu(items, event.point);
    if (command != 0) OnCommand(command);
}

void CMkrDialog::OnClose() {
    LibraryState& lib = lib_;
    lib.notifyUpdate();
    if (!Alive()) return;
    lib.destroyWindow();
    lib.pendingRuleName = nullptr;
    lib.windowReady = 0;
}

void CMkrDialog::OnHelp() {
    lib_.platform().showHelp(helpFile_, kHelpMarkerWindow);
}

// --- File commands

void CMkrDialog::OnSave() {
    const auto& name = lib_.session.markerFileName;
    saveMarkerFile(lib_.session, name ? name->c_str() : nullptr);
}

void CMkrDialog::OnSaveAs() {
    FileDialogArgs args;
    args.title = "Save Marker File";
    args.defaultExtension = "mkr";
    std::optional<std::string> path = lib_.platform().saveFileName(args);
    if (path) saveMarkerFile(lib_.session, path->c_str());
}

void CMkrDialog::OnLoad() {
    std::string cwd(4096, '\0');
    if (!getcwd(cwd.data(), cwd.size())) cwd.clear();
    cwd.resize(std::strlen(cwd.c_str()));
    FileDialogArgs args;
    args.title = "Load Marker File";
    args.initialDirectory = cwd;
    std::optional<std::string> path = lib_.platform().openFileName(args);
    if (path) LoadChosenFile(*path);
}

// A drop loads the first dropped file that has a name, as Load does.
void CMkrDialog::OnDropFiles(const Event& event) {
    for (const std::string& path : event.paths) {
        if (!path.empty()) {
            LoadChosenFile(path);
            return;
        }
    }
}

void CMkrDialog::LoadChosenFile(const std::string& path) {
    LibraryState& lib = lib_;
    ViewList& view = lib.session.view;
    SetText(kCtlLocationCounter, "0/0");
    ClearDisplay();
    view.lastViewIndex = -1;
    EnableUndo(false);
    view.currentMarker = -1;
    view.pendingDeletedSlot = -1;
    if (view.viewArray) {
        lib.notifyReset();
        lib.notifyUpdate();
        if (!Alive()) return;
    }
    lib.load(path.c_str());
    if (!Alive()) return;
    bool listed = false;
    if (view.lastViewIndex >= 0) {
        try {
            FillMarkerList();
            listed = true;
        } catch (const std::bad_alloc&) {
            // A file that cannot be listed whole is not shown at all.
            view.viewArray.reset();
            view.lastViewIndex = view.currentMarker = -1;
            lib.showMessage("Not enough memory to read the marker file.");
        }
    }
    if (listed) {
        lib.notifyUpdate();
        if (!Alive()) return;
    } else {
        // A host that loaded a file from the callbacks above may have filled
        // the list again: nothing of that file is held now.
        ClearDisplay();
        lib.session.markerFileName.reset();
    }
    if (lib.session.markerFileName) {
        Navigate(kCmdFirstMarker);
        if (!Alive()) return;
        lib.notifyUpdate();
    }
}

void CMkrDialog::OnFilter() {
    LibraryState& lib = lib_;
    {
        CMkrFilter filter(lib, *this);
        filter.DoModal();
    }
    if (!Alive()) return;
    if (lib.session.markerFileName) {
        Navigate(kCmdFirstMarker);
        if (!Alive()) return;
        lib.notifyUpdate();
    }
}

} // namespace mkr
