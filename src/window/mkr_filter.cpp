/*
 * Runs the modal filter dialog. DoModal creates the window from the review or plain template, and
 * OnInitDialog lists only the rules that have markers and the kinds in use, preselecting the rows
 * already chosen. Each row click then toggles the matching session flag at once. OnOK stores the
 * severity switches and the message pattern, reruns the filter on a loaded file, ends a pending
 * deletion, hides waived markers in a review and refills the live marker window. Row clicks count
 * only while the host's generation still equals the one taken when the dialog opened.
 */
#include "window/mkr_filter.h"

#include "session/load.h"
#include "window/mkr_dialog.h"

#include <cstring>
#include <new>

namespace mkr {

namespace {
// Used both as the edit's text limit and as the length OnOK cuts a pattern to before copying it,
// with its terminator, into settings.messagePattern.
constexpr int kPatternLimit = 99; // characters of the kept message pattern
}

CMkrFilter::CMkrFilter(WindowHost& host, bool review) : host_(host), review_(review) {}

// The lists hold pointers to ruleRows_ and kindRows_, so they are detached before those members
// are destroyed with this object.
CMkrFilter::~CMkrFilter() {
    if (ruleList_) ruleList_->setSource(nullptr);
    if (kindList_) kindList_->setSource(nullptr);
}

int CMkrFilter::DoModal(Window& owner) {
    CreateWindowArgs args;
    args.templateId = review_ ? kDlgFilterReview : kDlgFilter;
    args.owner = &owner;
    // The help file is the marker window's: a path set after the window was
    // made takes effect with the next window, for both Help buttons alike.
    if (CMkrDialog* live = host_.liveWindow()) helpFile_ = live->HelpFile();
    window_ = host_.platform().createWindow(args, *this);
    // Without a window the dialog answers Cancel, so the caller applies nothing.
    if (!window_) return kIdCancel;
    OnInitDialog();
    int result = window_->runModal();
    // The sources and control pointers belong to this window. They are dropped before it is
    // destroyed, so neither the destructor nor a later DoModal touches its controls.
    if (ruleList_) ruleList_->setSource(nullptr);
    if (kindList_) kindList_->setSource(nullptr);
    ruleList_ = kindList_ = nullptr;
    window_.reset();
    return result;
}

void CMkrFilter::OnInitDialog() {
    Window& w = *window_;
    ruleList_ = w.listBox(kCtlRuleList);
    kindList_ = w.listBox(kCtlKindList);
    Session& session = host_.session();
    // Taken before the rows are built. Every row index below refers to the records of this
    // generation, and RowsCurrent compares against it.
    generation_ = host_.generation();

    ruleEntries_.clear();
    ruleRows_.texts.clear();
    // Only rules with at least one marker are listed. listIndex records each entry's row, and
    // ruleEntries_ maps a row back to its entry. For example, rules with counts 3, 0 and 5 get
    // rows 0 and 1, and the middle one gets no row.
    for (RuleEntry* e = session.rules.head; e; e = e->next) {
        if (e->markerCount == 0) continue;
        e->listIndex = static_cast<std::int32_t>(ruleEntries_.size());
        ruleEntries_.push_back(e);
        ruleRows_.texts.emplace_back(e->ruleName);
    }
    kindCodes_.clear();
    kindRows_.texts.clear();
    // When the loaded store's kind set is not found, the kind list stays empty.
    ObjectKindSet* kinds = session.kindSets.find(session.store.kindSetIndex);
    if (kinds) {
        for (ObjectKind& kind : *kinds) {
            // A kind in use gets the next row and is shown as "misc" when it has no name; an
            // unused kind gets listIndex -1.
            if (kind.useCount > 0) {
                kind.listIndex = static_cast<std::int32_t>(kindCodes_.size());
                kindCodes_.push_back(kind.code);
                kindRows_.texts.push_back(kind.name.empty() ? "misc" : kind.name);
            } else {
                kind.listIndex = -1;
            }
        }
    }
    // The sources are set only after both row vectors are complete.
    if (ruleList_) ruleList_->setSource(&ruleRows_);
    if (kindList_) kindList_->setSource(&kindRows_);
    // Preselects the rows whose kind has used set to 1. The code is checked against the set's size
    // before indexing.
    if (kinds && kindList_) {
        for (std::size_t row = 0; row < kindCodes_.size(); ++row) {
            auto code = static_cast<std::size_t>(kindCodes_[row]);
            if (code < kinds->size() && (*kinds)[code].used == 1)
                kindList_->setSelected(static_cast<int>(row), true);
        }
    }
    for (std::size_t row = 0; row < ruleEntries_.size(); ++row)
        if (ruleEntries_[row]->selected == 1 && ruleList_)
            ruleList_->setSelected(static_cast<int>(row), true);

    const FilterSettings& settings = session.filterSettings;
    // The checkboxes start from the stored settings. Exclude always starts unchecked, because OnOK
    // passes it to the filter but never stores it.
    if (Button* b = w.button(kCtlInfoCheck)) b->setChecked(settings.showInfo != 0);
    if (Button* b = w.button(kCtlOverSightCheck)) b->setChecked(settings.showOverSight != 0);
    if (Button* b = w.button(kCtlErrorCheck)) b->setChecked(settings.showError != 0);
    if (Button* b = w.button(kCtlWarningCheck)) b->setChecked(settings.showWarning != 0);
    if (Button* b = w.button(kCtlExcludeCheck)) b->setChecked(false);
    if (Button* b = w.button(kCtlHideWaivedCheck)) b->setChecked(session.review.hideWaived);
    if (Edit* e = w.edit(kCtlMessageEdit)) {
        e->setTextLimit(kPatternLimit);
        e->setText(settings.messagePattern);
    }
}

void CMkrFilter::onEvent(Window&, const Event& event) {
    // When events nest too deep the event is dropped; the scope's destructor still calls
    // leaveEvent.
    WindowHost::EventScope scope(host_);
    if (!scope.ok()) return;
    try {
        switch (event.kind) {
        case EventKind::SelectionChange:
            if (event.id == kCtlRuleList)
                OnRuleSelChange();
            else if (event.id == kCtlKindList)
                OnKindSelChange();
            break;
        case EventKind::Command:
            switch (event.id) {
            case kCtlSelectAll:
                OnSelectAll();
                break;
            case kCtlDeselectAll:
                OnDeselectAll();
                break;
            case kIdOk:
                OnOK();
                break;
            case kIdCancel:
                window_->endModal(kIdCancel);
                break;
            case kCtlFilterHelp:
                OnHelp();
                break;
            default:
                break;
            }
            break;
        case EventKind::Close:
            window_->endModal(kIdCancel);
            break;
        case EventKind::Help:
            OnHelp();
            break;
        default:
            break;
        }
    } catch (...) {
        // Nothing thrown inside the dialog reaches the host.
    }
}

// The list has already toggled the row at its caret; the entry follows it.
// Rows are looked up by index, and only while they still name the loaded
// rules: after the host loaded another file they name nothing.
void CMkrFilter::OnRuleSelChange() {
    // A caret outside the rows, or rows from an older generation, leaves every entry untouched.
    int row = ruleList_ ? ruleList_->caret() : -1;
    if (!RowsCurrent() || row < 0 || static_cast<std::size_t>(row) >= ruleEntries_.size()) return;
    RuleEntry* e = ruleEntries_[static_cast<std::size_t>(row)];
    // Toggles between 1 and 0; any other value becomes 1.
    e->selected = e->selected == 1 ? 0 : 1;
}

void CMkrFilter::OnKindSelChange() {
    int row = kindList_ ? kindList_->caret() : -1;
    Session& session = host_.session();
    ObjectKindSet* kinds = session.kindSets.find(session.store.kindSetIndex);
    // Uses the same checks as rules, plus a lookup in the kind set that is loaded now.
    if (!RowsCurrent() || !kinds || row < 0 || static_cast<std::size_t>(row) >= kindCodes_.size())
        return;
    auto code = static_cast<std::size_t>(kindCodes_[static_cast<std::size_t>(row)]);
    if (code >= kinds->size()) return;
    ObjectKind& kind = (*kinds)[code];
    kind.used = kind.used == 1 ? 0 : 1;
}

void CMkrFilter::OnSelectAll() {
    Session& session = host_.session();
    if (ruleList_ && ruleList_->count() > 0)
        ruleList_->setRangeSelected(0, ruleList_->count() - 1, true);
    // Marks every rule entry, including those with no markers and so no row.
    for (RuleEntry* e = session.rules.head; e; e = e->next)
        e->selected = 1;
    if (kindList_ && kindList_->count() > 0)
        kindList_->setRangeSelected(0, kindList_->count() - 1, true);
    // Marks every kind in the set, unused ones included.
    if (ObjectKindSet* kinds = session.kindSets.find(session.store.kindSetIndex))
        for (ObjectKind& kind : *kinds)
            kind.used = 1;
}

void CMkrFilter::OnDeselectAll() {
    Session& session = host_.session();
    if (ruleList_ && ruleList_->count() > 0)
        ruleList_->setRangeSelected(ruleList_->count() - 1, 0, false);
    if (kindList_ && kindList_->count() > 0)
        kindList_->setRangeSelected(kindList_->count() - 1, 0, false);
    for (RuleEntry* e = session.rules.head; e; e = e->next)
        e->selected = 0;
    if (ObjectKindSet* kinds = session.kindSets.find(session.store.kindSetIndex))
        for (ObjectKind& kind : *kinds)
            kind.used = 0;
}

// A missing control counts as unchecked.
bool CMkrFilter::Checked(int id) {
    Button* b = window_->button(id);
    return b && b->isChecked();
}

void CMkrFilter::OnOK() {
    Session& session = host_.session();
    Controller& model = host_.controller();
    FilterCriteria criteria;
    criteria.exclude = Checked(kCtlExcludeCheck);
    criteria.showInfo = Checked(kCtlInfoCheck);
    criteria.showOverSight = Checked(kCtlOverSightCheck);
    criteria.showError = Checked(kCtlErrorCheck);
    criteria.showWarning = Checked(kCtlWarningCheck);

    FilterSettings& settings = session.filterSettings;
    std::string pattern;
    if (Edit* e = window_->edit(kCtlMessageEdit)) pattern = e->text();
    // The pattern is cut to 99 characters, so the copy below writes at most 100 bytes. An empty
    // field is stored as the one-character pattern ".".
    if (pattern.size() > kPatternLimit) pattern.resize(kPatternLimit);
    if (pattern.empty()) pattern.assign(1, '.');
    std::memcpy(settings.messagePattern, pattern.c_str(), pattern.size() + 1);
    // The filter uses the pattern only when compile answers null; any other answer leaves
    // useMessage false.
    criteria.useMessage = session.pattern.compile(settings.messagePattern) == nullptr;
    settings.showInfo = criteria.showInfo;
    settings.showError = criteria.showError;
    settings.showWarning = criteria.showWarning;
    settings.showOverSight = criteria.showOverSight;

    // Only the markers of a file that the window holds are filtered: a window
    // opened empty keeps the records of an earlier file, whose kinds belong to
    // another kind set than the one now selected.
    bool filtered = session.store.kindSetIndex >= 0 && session.markerFileName;
    // Stored even when nothing is filtered, so the next review filter starts from it.
    if (review_) session.review.hideWaived = Checked(kCtlHideWaivedCheck);
    try {
        if (filtered) ApplyFilter(session, &criteria);
    } catch (const std::bad_alloc&) {
        // The records stay; the view is empty until the next OK succeeds.
        model.dropView();
        host_.showMessage("Not enough memory to filter the markers.");
    }
    // Fetched after filtering, and it may be null; each use below is guarded.
    CMkrDialog* live = host_.liveWindow();
    // A pending deletion ends here whether or not the filter ran, and Undo is turned off because
    // the marker can no longer come back.
    if (session.view.pendingDeletedSlot >= 0) {
        // Unfiltered, the view still holds the deleted marker: its slot
        // closes. Either way the deletion is final.
        model.finalisePendingDeletion(!filtered);
        if (live) live->EnableUndo(false);
    }
    ViewList& view = session.view;
    // Waived markers are hidden only after a real filter, in a review window with an active
    // review, and only while the view still holds markers. A view that this then empties gets its
    // own message.
    if (filtered && review_ && session.review.hideWaived && session.review.active() &&
        view.lastViewIndex >= 0) {
        hideWaivedMarkers(view, session.review);
        if (view.lastViewIndex < 0) host_.showMessage("All markers were filtered out.");
    }
    // On a memory failure, FillOrDrop empties the window and shows the same text.
    if (live) live->FillOrDrop("Not enough memory to filter the markers.");
    // Answers OK even when filtering ran out of memory: the settings were already stored.
    window_->endModal(kIdOk);
}

// The marker window's help file, as it was when the dialog opened.
void CMkrFilter::OnHelp() {
    host_.platform().showHelp(helpFile_, kHelpFilterDialog);
}

} // namespace mkr
