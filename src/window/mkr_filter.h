// CMkrFilter: the modal filter dialog. It edits the rule and kind selections
// at once, and the severity switches and message pattern on OK, which then
// rebuilds the view list and refills the marker window.
#pragma once

#include "platform/platform.h"

#include <vector>

namespace mkr {

class LibraryState;
class CMkrDialog;
struct RuleEntry;

class CMkrFilter final : public WindowHandler {
  public:
    CMkrFilter(LibraryState& library, CMkrDialog& markerWindow);
    ~CMkrFilter() override;

    // Opens the dialog and runs it until OK or Cancel; answers kIdOk or kIdCancel.
    int DoModal();

    void onEvent(Window& window, const Event& event) override;

  private:
    LibraryState& lib_;
    CMkrDialog& markerWindow_;
    std::unique_ptr<Window> window_;
    ListBox* ruleList_ = nullptr;
    ListBox* kindList_ = nullptr;
    std::vector<RuleEntry*> ruleRows_; // the entry listed at each row
    std::vector<int> kindRows_;        // the kind code listed at each row

    void OnInitDialog();
    void OnRuleSelChange();
    void OnKindSelChange();
    void OnSelectAll();
    void OnDeselectAll();
    void OnOK();
    void OnHelp();
    bool Checked(int id);
};

} // namespace mkr
