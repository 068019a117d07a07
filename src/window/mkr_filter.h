// CMkrFilter: the modal filter dialog. It edits the rule and kind selections
// at once, and the severity switches and message pattern on OK, which then
// rebuilds the view list and refills the marker window.
//
// The host may load another file, or close and reopen the marker window,
// while the dialog runs (from a timer or its own menu, inside the dialog's
// loop). The dialog notices it by the host's generation: its rows then no
// longer name the loaded rules and kinds, and clicks on them change nothing;
// OK still applies the severity switches and the pattern to whatever file is
// loaded, and refreshes the live window.
#pragma once

#include "platform/platform.h"
#include "window/window_host.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mkr {

class CMkrFilter final : public WindowHandler {
  public:
    // review: the dialog of a review window, with "Hide waived".
    explicit CMkrFilter(WindowHost& host, bool review = false);
    ~CMkrFilter() override;

    // Opens the dialog owned by the marker window and runs it until OK or
    // Cancel; answers kIdOk or kIdCancel.
    int DoModal(Window& owner);

    void onEvent(Window& window, const Event& event) override;

  private:
    // The rows of one of the dialog's lists, fixed when it opened.
    class Rows final : public RowSource {
      public:
        std::vector<std::string> texts;
        int rowCount() const override { return static_cast<int>(texts.size()); }
        std::string_view rowText(int row) const override {
            return row >= 0 && row < rowCount() ? texts[static_cast<std::size_t>(row)]
                                                : std::string_view();
        }
    };

    WindowHost& host_;
    bool review_;
    std::unique_ptr<Window> window_;
    ListBox* ruleList_ = nullptr;
    ListBox* kindList_ = nullptr;
    Rows ruleRows_;
    Rows kindRows_;
    std::vector<RuleEntry*> ruleEntries_; // the entry listed at each row
    std::vector<int> kindCodes_;          // the kind code listed at each row
    std::uint64_t generation_ = 0;        // the host's, when the dialog opened
    std::string helpFile_;

    bool RowsCurrent() const { return host_.generation() == generation_; }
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
