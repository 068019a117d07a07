#include "window/mkr_dialog.h"

#include "os/os.h"
#include "session/load.h"
#include "window/display_font.h"
#include "window/mkr_filter.h"
#include "window/mkr_waive.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace mkr {

namespace {
constexpr int kExtentEmpty = 200; // pixels of horizontal extent of an empty list
constexpr int kPixelsPerChar = 7; // horizontal extent per character of the longest row

// The smallest window: 375 pixels wide; 350 pixels high with the detail pane,
// else 214 with the tool bar and 180 without it. These are sizes with the
// window's frame; the window logic works in client sizes, so they are taken
// less a reference frame (4-pixel borders, a 20-pixel caption and a 20-pixel
// menu bar), and each backend adds its own frame again.
constexpr Size kReferenceFrame{8, 48};
constexpr int kMinTrackWidth = 375 - kReferenceFrame.width;
constexpr int kMinHeightDetail = 350 - kReferenceFrame.height;
constexpr int kMinHeightToolBar = 214 - kReferenceFrame.height;
constexpr int kMinHeightBare = 180 - kReferenceFrame.height;
} // namespace

CMkrDialog::CMkrDialog(WindowHost& host)
    : host_(host), model_(host.controller()), font_(requestedDisplayFont()) {}

CMkrDialog::~CMkrDialog() {
    if (markerList_) markerList_->setSource(nullptr);
}

bool CMkrDialog::Alive() {
    return host_.liveWindow() == this;
}

void CMkrDialog::Create(bool review) {
    review_ = review;
    CreateWindowArgs args;
    args.templateId = review ? kDlgMarkersReview : kDlgMarkers;
    args.visible = false;
    window_ = host_.platform().createWindow(args, *this);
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
    w.setClientSize({start.width() + (start.width() - now.width()),
                     start.height() + (start.height() - now.height())});
    Size full = w.clientSize();
    fullWidth_ = full.width;
    fullHeight_ = full.height;

    // Open compact: the bottom edge at the top of the "Detail Message" label.
    if (Control* label = w.control(kCtlDetailLabel)) {
        compactWidth_ = full.width;
        compactHeight_ = label->rect().top;
        w.resize(compactWidth_, compactHeight_);
    }
    detailShown_ = false;
    w.setAccelerators(review_ ? kAccelMarkersReview : kAccelMarkers);
    w.layoutBars();
    w.acceptFiles(true);
    windowReady_ = 1;
    const char* help = host_.helpFilePath();
    helpFile_ = help && std::strcmp(help, "DEFAULT") != 0 ? help : "";
    UpdateCommandUI();
}

void CMkrDialog::onEvent(Window&, const Event& event) {
    WindowHost::EventScope scope(host_);
    if (!scope.ok()) return;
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
    case kCmdWaive:
        if (review_) OnWaive();
        break;
    case kCmdUnwaive:
        if (review_) OnUnwaive();
        break;
    case kCmdNextUnreviewed:
        if (review_) NavigateUnreviewed(+1);
        break;
    case kCmdPreviousUnreviewed:
        if (review_) NavigateUnreviewed(-1);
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

// The location list emptied: no row selected.
void CMkrDialog::ClearLocations() {
    if (locationCombo_) locationCombo_->clear();
    model_.locationRow = -1;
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
    bool enabled = model_.view().currentMarker >= 0;
    Menu* bar = window_->menuBar();
    if (Menu* view = bar ? bar->popup(kMenuPosView) : nullptr)
        view->setItemEnabled(kCmdPreviousMarker, enabled);
    if (toolBar_) toolBar_->setButtonEnabled(kCmdPreviousMarker, enabled);
    if (!review_) return;
    Menu* review = bar ? bar->popup(kMenuPosReview) : nullptr;
    if (!review) return;
    const Review& r = host_.session().review;
    Marker* m = model_.currentMarker();
    bool writable = r.active() && !r.readOnly() && host_.session().markerFileName;
    review->setItemEnabled(kCmdWaive, writable && m);
    review->setItemEnabled(kCmdUnwaive, writable && m && r.mark(m) == ReviewMark::Waived);
    bool any = r.active() && model_.rowCount() > 0;
    review->setItemEnabled(kCmdNextUnreviewed, any);
    review->setItemEnabled(kCmdPreviousUnreviewed, any);
}

// The smallest size the user can give the window, by the Details and Tool
// Bar check marks.
void CMkrDialog::UpdateMinTrackSize() {
    int height = MenuChecked(kCmdDetails)   ? kMinHeightDetail
                 : MenuChecked(kCmdToolBar) ? kMinHeightToolBar
                                            : kMinHeightBare;
    window_->setMinClientSize({kMinTrackWidth, height});
}

// --- Display

void CMkrDialog::ClearDisplay() {
    if (review_) window_->setTitle("Markers");
    SetText(kCtlMarkerCounter, "0/0");
    SetText(kCtlLocationCounter, "0/0");
    if (markerList_) {
        markerList_->setSource(nullptr);
        markerList_->setHorizontalExtent(kExtentEmpty);
    }
    ClearLocations();
    if (detailEdit_) detailEdit_->setText("");
}

void CMkrDialog::SetLocationLabel(const char* text) {
    SetText(kCtlLocationLabel, text);
}

// The list reads its rows from the view model as it draws them: filling it
// costs the same however long the messages are.
void CMkrDialog::FillMarkerList() {
    ViewList& view = model_.view();
    SetText(kCtlMarkerCounter, "0/0");
    SetText(kCtlLocationCounter, "0/0");
    ClearLocations();
    if (detailEdit_) detailEdit_->setText("");
    // No marker is current afterwards, also when the list stays empty (a
    // filter that keeps nothing), so that no position outlives its marker.
    view.currentMarker = -1;
    view.shownLocationCount = 0;
    if (view.lastViewIndex < 0) {
        if (markerList_) {
            markerList_->setSource(nullptr);
            markerList_->setHorizontalExtent(kExtentEmpty);
        }
        return;
    }
    int longest = model_.longestRow();
    if (markerList_) {
        markerList_->setSource(this);
        markerList_->setHorizontalExtent(longest ? longest * kPixelsPerChar : kExtentEmpty);
    }
    SetCounter(kCtlMarkerCounter, 0, view.lastViewIndex + 1);
    UpdateCaption();
}

bool CMkrDialog::FillOrDrop(const char* message) {
    try {
        FillMarkerList();
        return true;
    } catch (const std::bad_alloc&) {
        // A view that cannot be listed whole is not shown at all.
        model_.dropView();
        ClearDisplay();
        host_.showMessage(message);
        return false;
    }
}

void CMkrDialog::ShowMarker() {
    ViewList& view = model_.view();
    ClearLocations();
    if (markerList_) markerList_->setCurrentSelection(view.currentMarker);
    view.shownLocationCount = 0;
    Marker* m = model_.currentMarker();
    if (!m) return;

    const char* counter = "0/0";
    char counterText[32];
    Controller::ShownLocations shown = model_.showLocations();
    if (locationCombo_)
        for (const std::string& row : shown.rows)
            locationCombo_->add(row);
    if (view.shownLocationCount > 0) {
        EnableLocationCommands(true);
        if (locationCombo_) locationCombo_->setCurrentSelection(0);
        std::snprintf(counterText, sizeof counterText, "%d/%d", 1, view.shownLocationCount);
        counter = counterText;
    } else {
        EnableLocationCommands(false);
    }
    SetText(kCtlLocationCounter, counter);
    ShowDetail(*m);
    SetCounter(kCtlMarkerCounter, view.currentMarker + 1, view.lastViewIndex + 1);
    // Shown is seen.
    if (review_ && host_.session().review.visit(m)) ReviewChanged(view.currentMarker);

    // The host is told last, so that whatever it does from its callback
    // finds the window complete.
    if (shown.report) host_.notifyLocation(*shown.report);
}

// The long message, with a carriage return before every line feed that has
// none, so that the pane breaks its lines there; a waived marker's reason and
// comment before it.
void CMkrDialog::ShowDetail(const Marker& marker) {
    const Marker* m = &marker;
    std::string detail;
    if (review_) {
        const Review& review = host_.session().review;
        const LedgerEntry* entry = review.entry(m);
        if (entry && entry->waived) {
            detail = "Waived: " + entry->reason + "\r\n";
            if (!entry->comment.empty()) detail += "Comment: " + entry->comment + "\r\n";
            detail += "\r\n";
        }
    }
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
}

// --- Review

RowState CMkrDialog::rowState(int row) const {
    switch (model_.rowMark(row)) {
    case ReviewMark::Visited:
        return RowState::Visited;
    case ReviewMark::Waived:
        return RowState::Waived;
    case ReviewMark::None:
        break;
    }
    return RowState::None;
}

void CMkrDialog::UpdateCaption() {
    if (!review_) return;
    window_->setTitle(host_.session().review.active() ? model_.reviewCaption() : "Markers");
}

void CMkrDialog::ReviewChanged(int position) {
    if (markerList_ && position >= 0 && position < markerList_->count())
        markerList_->rowsChanged(position, position);
    UpdateCaption();
}

void CMkrDialog::OnWaive() {
    Session& session = host_.session();
    Marker* m = model_.currentMarker();
    if (!m || !session.review.active() || session.review.readOnly()) return;
    const LedgerEntry* before = session.review.entry(m);
    std::string reason = before ? before->reason : std::string();
    std::string comment = before ? before->comment : std::string();
    std::uint64_t generation = host_.generation();
    CWaiveDialog dialog(host_);
    std::optional<CWaiveDialog::Answer> answer =
        dialog.DoModal(*window_, m->shortMessage ? m->shortMessage : "", reason, comment);
    // The host may have loaded a file or closed the window meanwhile, or the
    // marker may no longer be the current one: the answer then names nothing.
    if (!answer || host_.generation() != generation || !Alive() || model_.currentMarker() != m)
        return;
    if (!session.review.waive(m, answer->reason, answer->comment, *session.messages)) return;
    ReviewChanged(model_.view().currentMarker);
    ShowDetail(*m);
    UpdateCommandUI();
}

void CMkrDialog::OnUnwaive() {
    Session& session = host_.session();
    Marker* m = model_.currentMarker();
    if (!m || !session.review.unwaive(m, *session.messages)) return;
    ReviewChanged(model_.view().currentMarker);
    ShowDetail(*m);
    UpdateCommandUI();
}

void CMkrDialog::NavigateUnreviewed(int direction) {
    ViewList& view = model_.view();
    if (!host_.session().review.active() || view.lastViewIndex < 0) return;
    if (!model_.moveToUnreviewed(direction)) {
        host_.showMessage("Every shown marker has been visited or waived.");
        return;
    }
    ClearLocations();
    if (detailEdit_) detailEdit_->setText("");
    SetCounter(kCtlMarkerCounter, view.currentMarker + 1, view.lastViewIndex + 1);
    ShowMarker();
}

void CMkrDialog::Navigate(int command) {
    ViewList& view = model_.view();
    ClearLocations();
    if (detailEdit_) detailEdit_->setText("");
    MarkerMove move;
    switch (command) {
    case kCmdFirstMarker:
        move = MarkerMove::First;
        break;
    case kCmdLastMarker:
        move = MarkerMove::Last;
        break;
    case kCmdNextMarker:
        move = MarkerMove::Next;
        break;
    case kCmdPreviousMarker:
        move = MarkerMove::Previous;
        break;
    default:
        return;
    }
    if (!model_.moveMarker(move)) return;
    SetCounter(kCtlMarkerCounter, view.currentMarker + 1, view.lastViewIndex + 1);
    ShowMarker();
}

void CMkrDialog::OnMarkerSelected() {
    ViewList& view = model_.view();
    model_.selectRow(markerList_ ? markerList_->currentSelection() : -1);
    if (detailEdit_) detailEdit_->setText("");
    SetCounter(kCtlMarkerCounter, view.currentMarker + 1, view.lastViewIndex + 1);
    ShowMarker();
}

// --- Location list

void CMkrDialog::OnLocationSelected() {
    ViewList& view = model_.view();
    model_.locationRow = locationCombo_ ? locationCombo_->currentSelection() : -1;
    view.currentLocation = model_.locationRow;
    const Marker* m = model_.currentMarker();
    if (!m) return;
    SetCounter(kCtlLocationCounter, view.currentLocation + 1, view.shownLocationCount);
    int index = model_.locationToEntry(view.currentLocation);
    if (index < 0) return;
    const MarkerLocation& loc = m->locations[index];
    if (loc.isDesignObject != 0 && loc.isDesignObject != 1) return;
    host_.notifyLocation(Controller::locationText(loc));
}

void CMkrDialog::StepLocation(int direction) {
    if (!locationCombo_) return;
    int n = model_.stepLocation(direction);
    if (n < 0) return;
    locationCombo_->setCurrentSelection(n);
    OnLocationSelected();
}

// --- Layout

void CMkrDialog::ToggleDetail() {
    Window& w = *window_;
    Menu* bar = w.menuBar();
    Menu* view = bar ? bar->popup(kMenuPosView) : nullptr;
    Control* label = w.control(kCtlDetailLabel);
    if (!detailShown_) {
        SetText(kCtlDetailButton, "<< Detail");
        if (view) view->setItemChecked(kCmdDetails, true);
        if (label) label->setVisible(true);
        if (detailEdit_) detailEdit_->setVisible(true);
        UpdateMinTrackSize();
        w.resize(fullWidth_, fullHeight_);
        detailShown_ = true;
    } else {
        SetText(kCtlDetailButton, "Detail >>");
        if (view) view->setItemChecked(kCmdDetails, false);
        if (label) label->setVisible(false);
        if (detailEdit_) detailEdit_->setVisible(false);
        UpdateMinTrackSize();
        w.resize(compactWidth_, compactHeight_);
        detailShown_ = false;
    }
}

void CMkrDialog::ToggleToolBar() {
    Window& w = *window_;
    if (!toolBar_) return;
    bool wasVisible = w.isVisible();
    w.show(ShowCommand::Hide);
    int h = toolBar_->rect().height();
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
    Size size = w.clientSize();
    w.resize(size.width, size.height + dy);
    // The window shows again; one that was hidden (its host hid it) stays so.
    if (wasVisible) w.show(ShowCommand::Show);
}

void CMkrDialog::OnSize(const Event& event) {
    if (event.sizeKind == SizeKind::Minimized || windowReady_ != 1) return;
    Window& w = *window_;
    // From the window's size as it is now, not from the event's.
    Size size = w.clientSize();
    int width = std::abs(size.width);
    int height = std::abs(size.height);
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
    ViewList& view = model_.view();
    ClearLocations();
    if (detailEdit_) detailEdit_->setText("");
    if (view.currentMarker < 0) {
        host_.showMessage("No marker selected for deletion.");
        return;
    }
    if (view.lastViewIndex < 0 || !view.viewArray) return;
    EnableUndo(true);
    // A pending deletion becomes final: its row is gone from the list
    // already, only its slot closes.
    int slot = model_.deleteMarker(markerList_ ? markerList_->currentSelection() : -1);
    if (slot < 0) return;
    if (view.lastViewIndex < 0) host_.showMessage("All markers were deleted.");
    if (markerList_) {
        markerList_->rowsRemoved(slot, 1);
        markerList_->setCurrentSelection(view.currentMarker);
    }
    if (view.currentMarker >= 0) {
        ShowMarker();
    } else {
        SetText(kCtlMarkerCounter, "0/0");
        std::uint64_t generation = host_.generation();
        host_.notifyUpdate();
        // A host that undid the deletion from the callback has shown the
        // marker again.
        if (host_.generation() != generation || !Alive() || view.lastViewIndex >= 0) return;
        SetText(kCtlLocationCounter, "0/0");
        ClearLocations();
    }
}

void CMkrDialog::OnUndo() {
    ViewList& view = model_.view();
    if (!model_.canUndo()) return;
    int slot = view.pendingDeletedSlot;
    std::uint64_t generation = host_.generation();
    host_.notifyUpdate();
    // A host that closed the window or loaded a file from the callback ends
    // the undo: the marker stays deleted.
    if (host_.generation() != generation || !Alive() || view.pendingDeletedSlot != slot ||
        !model_.canUndo())
        return;
    model_.undo();
    ClearLocations();
    if (detailEdit_) detailEdit_->setText("");
    if (markerList_) {
        // The row comes back as the list showed it: cut at a carriage return.
        markerList_->rowsInserted(slot, 1);
        markerList_->setCurrentSelection(slot);
    }
    EnableUndo(false);
    ShowMarker();
}

void CMkrDialog::OnContextMenu(const Event& event) {
    if (event.id != kCtlMarkerList) return;
    PopupMenuItem items[] = {
        {kCmdDelete, "Delete Marker", markerList_ && markerList_->count() > 0},
        {kCmdUndo, "Undo Marker", model_.canUndo()},
    };
    int command = window_->trackPopupMenu(items, event.point);
    if (command != 0) OnCommand(command);
}

void CMkrDialog::OnClose() {
    host_.notifyUpdate();
    if (!Alive()) return;
    host_.closeWindow();
}

void CMkrDialog::OnHelp() {
    host_.platform().showHelp(helpFile_, kHelpMarkerWindow);
}

// --- File commands

void CMkrDialog::OnSave() {
    const auto& name = host_.session().markerFileName;
    saveMarkerFile(host_.session(), name ? name->c_str() : nullptr);
}

void CMkrDialog::OnSaveAs() {
    FileDialogArgs args;
    args.title = "Save Marker File";
    args.defaultExtension = "mkr";
    args.filters = markerFileFilters();
    std::optional<std::string> path = host_.platform().saveFileName(args);
    if (path) saveMarkerFile(host_.session(), path->c_str());
}

void CMkrDialog::OnLoad() {
    if (host_.loading()) return; // see LoadChosenFile
    std::string cwd = os::currentDirectory();
    FileDialogArgs args;
    args.title = "Load Marker File";
    args.initialDirectory = cwd;
    args.filters = markerFileFilters();
    std::optional<std::string> path = host_.platform().openFileName(args);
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
    // Not while a file is being read (a diagnostic of that file is on the
    // way to the host): the reader would go on in a state the new load
    // replaced.
    if (host_.loading()) return;
    ViewList& view = model_.view();
    SetText(kCtlLocationCounter, "0/0");
    ClearDisplay();
    view.lastViewIndex = -1;
    EnableUndo(false);
    view.currentMarker = -1;
    view.pendingDeletedSlot = -1;
    if (view.viewArray) {
        host_.notifyReset();
        host_.notifyUpdate();
        if (!Alive()) return;
    }
    host_.load(path.c_str());
    if (!Alive()) return;
    bool listed =
        view.lastViewIndex >= 0 && FillOrDrop("Not enough memory to read the marker file.");
    if (!listed && view.lastViewIndex < 0 && model_.view().viewArray == std::nullopt &&
        host_.session().outcome.status == LoadStatus::Shown)
        noMemoryOutcome(host_.session(), path);
    if (listed) {
        host_.notifyUpdate();
        if (!Alive()) return;
    } else {
        // A host that loaded a file from the callbacks above may have filled
        // the list again: nothing of that file is held now.
        ClearDisplay();
        host_.session().markerFileName.reset();
    }
    if (host_.session().markerFileName) {
        Navigate(kCmdFirstMarker);
        if (!Alive()) return;
        host_.notifyUpdate();
    }
}

void CMkrDialog::OnFilter() {
    {
        CMkrFilter filter(host_, review_);
        filter.DoModal(*window_);
    }
    // The filter refreshed the live window, which may be another one when
    // the host closed and reopened the window meanwhile.
    if (!Alive()) return;
    if (host_.session().markerFileName) {
        Navigate(kCmdFirstMarker);
        if (!Alive()) return;
        host_.notifyUpdate();
    }
}

} // namespace mkr
