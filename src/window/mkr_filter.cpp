#include "window/mkr_filter.h"

#include "api/library_state.h"
#include "window/mkr_dialog.h"

#include <cstring>
#include <new>

namespace mkr {

namespace {
constexpr int kPatternLimit = 99; // characters of the kept message pattern
}

CMkrFilter::CMkrFilter(LibraryState& library, CMkrDialog& markerWindow)
    : lib_(library), markerWindow_(markerWindow) {}

CMkrFilter::~CMkrFilter() = default;

int CMkrFilter::DoModal() {
    CreateWindowArgs args;
    args.templateId = kDlgFilter;
    args.owner = &markerWindow_.window();
    window_ = lib_.platform().createWindow(args, *this);
    if (!window_) return kIdCancel;
    OnInitDialog();
    int result = window_->runModal();
    window_.reset();
    return result;
}

void CMkrFilter::OnInitDialog() {
    Window& w = *window_;
    ruleList_ = w.listBox(kCtlRuleList);
    kindList_ = w.listBox(kCtlKindList);
    Session& session = lib_.session;

    ruleRows_.clear();
    for (RuleEntry* e = session.rules.head; e; e = e->next) {
        if (e->markerCount == 0) continue;
        e->listIndex = static_cast<std::int32_t>(ruleRows_.size());
        ruleRows_.push_back(e);
        if (ruleList_) ruleList_->add(e->ruleName);
    }
    kindRows_.clear();
    if (ObjectKindSet* kinds = session.kindSets.find(session.store.kindSetIndex)) {
        for (ObjectKind& kind : *kinds) {
            if (kind.useCount > 0) {
                kind.listIndex = static_cast<std::int32_t>(kindRows_.size());
                kindRows_.push_back(kind.code);
                if (kindList_) kindList_->add(kind.name.empty() ? "misc" : kind.name);
            } else {
                kind.listIndex = -1;
            }
        }
        for (std::size_t row = 0; row < kindRows_.size(); ++row)
            if ((*kinds)[static_cast<std::size_t>(kindRows_[row])].used == 1 && kindList_)
                kindList_->setSelected(static_cast<int>(row), true);
    }
    for (std::size_t row = 0; row < ruleRows_.size(); ++row)
        if (ruleRows_[row]->selected == 1 && ruleList_)
            ruleList_->setSelected(static_cast<int>(row), true);

    const FilterSettings& settings = session.filterSettings;
    if (Button* b = w.button(kCtlInfoCheck)) b->setChecked(settings.showInfo != 0);
    if (Button* b = w.button(kCtlOverSightCheck)) b->setChecked(settings.showOverSight != 0);
    if (Button* b = w.button(kCtlErrorCheck)) b->setChecked(settings.showError != 0);
    if (Button* b = w.button(kCtlWarningCheck)) b->setChecked(settings.showWarning != 0);
    if (Button* b = w.button(kCtlExcludeCheck)) b->setChecked(false);
    if (Edit* e = w.edit(kCtlMessageEdit)) {
        e->setTextLimit(kPatternLimit);
        e->setText(settings.messagePattern);
    }
}

void CMkrFilter::onEvent(Window&, const Event& event) {
    LibraryState::Call call(lib_);
    if (!call.ok()) return;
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
void CMkrFilter::OnRuleSelChange() {
    int row = ruleList_ ? ruleList_->caret() : -1;
    if (row < 0 || static_cast<std::size_t>(row) >= ruleRows_.size()) return;
    RuleEntry* e = ruleRows_[static_cast<std::size_t>(row)];
    e->selected = e->selected == 1 ? 0 : 1;
}

void CMkrFilter::OnKindSelChange() {
    int row = kindList_ ? kindList_->caret() : -1;
    ObjectKindSet* kinds = lib_.session.kindSets.find(lib_.session.store.kindSetIndex);
    if (!kinds || row < 0 || static_cast<std::size_t>(row) >= kindRows_.size()) return;
    ObjectKind& kind = (*kinds)[static_cast<std::size_t>(kindRows_[static_cast<std::size_t>(row)])];
    kind.used = kind.used == 1 ? 0 : 1;
}

void CMkrFilter::OnSelectAll() {
    if (ruleList_ && ruleList_->count() > 0)
        ruleList_->setRangeSelected(0, ruleList_->count() - 1, true);
    for (RuleEntry* e = lib_.session.rules.head; e; e = e->next)
        e->selected = 1;
    if (kindList_ && kindList_->count() > 0)
        kindList_->setRangeSelected(0, kindList_->count() - 1, true);
    if (ObjectKindSet* kinds = lib_.session.kindSets.find(lib_.session.store.kindSetIndex))
        for (ObjectKind& kind : *kinds)
            kind.used = 1;
}

void CMkrFilter::OnDeselectAll() {
    if (ruleList_ && ruleList_->count() > 0)
        ruleList_->setRangeSelected(ruleList_->count() - 1, 0, false);
    if (kindList_ && kindList_->count() > 0)
        kindList_->setRangeSelected(kindList_->count() - 1, 0, false);
    for (RuleEntry* e = lib_.session.rules.head; e; e = e->next)
        e->selected = 0;
    if (ObjectKindSet* kinds = lib_.session.kindSets.find(lib_.session.store.kindSetIndex))
        for (ObjectKind& kind : *kinds)
            kind.used = 0;
}

bool CMkrFilter::Checked(int id) {
    Button* b = window_->button(id);
    return b && b->isChecked();
}

void CMkrFilter::OnOK() {
    Session& session = lib_.session;
    FilterCriteria criteria;
    criteria.exclude = Checked(kCtlExcludeCheck);
    criteria.showInfo = Checked(kCtlInfoCheck);
    criteria.showOverSight = Checked(kCtlOverSightCheck);
    criteria.showError = Checked(kCtlErrorCheck);
    criteria.showWarning = Checked(kCtlWarningCheck);

    FilterSettings& settings = session.filterSettings;
    std::string pattern;
    if (Edit* e = window_->edit(kCtlMessageEdit)) pattern = e->text();
    if (pattern.size() > kPatternLimit) pattern.resize(kPatternLimit);
    if (pattern.empty()) pattern.assign(1, '.');
    std::memcpy(settings.messagePattern, pattern.c_str(), pattern.size() + 1);
    criteria.useMessage = session.pattern.compile(settings.messagePattern) == nullptr;
    settings.showInfo = criteria.showInfo;
    settings.showError = criteria.showError;
    settings.showWarning = criteria.showWarning;
    settings.showOverSight = criteria.showOverSight;

    // Only the markers of a file that the window holds are filtered: a window
    // opened empty keeps the records of an earlier file, whose kinds belong to
    // another kind set than the one now selected.
    bool filtered = session.store.kindSetIndex >= 0 && session.markerFileName;
    try {
        if (filtered) ApplyFilter(session, &criteria);
    } catch (const std::bad_alloc&) {
        // The records stay; the view is empty until the next OK succeeds.
        session.view.viewArray.reset();
        session.view.lastViewIndex = -1;
        lib_.showMessage("Not enough memory to filter the markers.");
    }
    if (session.view.pendingDeletedSlot >= 0) {
        // Unfiltered, the view still holds the deleted marker: make its
        // deletion final by closing its slot.
        auto& slots = session.view.viewArray;
        auto slot = static_cast<std::size_t>(session.view.pendingDeletedSlot);
        if (!filtered && slots && slot < slots->size()) {
            slots->erase(slots->begin() + static_cast<std::ptrdiff_t>(slot));
            slots->push_back(nullptr);
        }
        session.view.pendingDeletedSlot = -1;
        lib_.pendingDeletedMarker = nullptr;
        markerWindow_.EnableUndo(false);
    }
    try {
        markerWindow_.FillMarkerList();
    } catch (const std::bad_alloc&) {
        session.view.viewArray.reset();
        session.view.lastViewIndex = session.view.currentMarker = -1;
        markerWindow_.ClearDisplay();
        lib_.showMessage("Not enough memory to filter the markers.");
    }
    window_->endModal(kIdOk);
}

// The help file is the marker window's: a path set after the window was made
// takes effect with the next window, for both Help buttons alike.
void CMkrFilter::OnHelp() {
    lib_.platform().showHelp(markerWindow_.HelpFile(), kHelpFilterDialog);
}

} // namespace mkr
