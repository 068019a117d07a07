// CMkrDialog: the marker window. Its behaviour (layout, display, navigation,
// delete and undo, file commands, the filter command) is written here once,
// against the platform interface; backends only draw it. What it shows comes
// from the view model (Controller); the window keeps only its layout.
#pragma once

#include "platform/platform.h"
#include "window/window_host.h"

#include <optional>
#include <string>

namespace mkr {

class CMkrDialog final : public WindowHandler, private RowSource {
  public:
    explicit CMkrDialog(WindowHost& host);
    ~CMkrDialog() override;
    CMkrDialog(const CMkrDialog&) = delete;
    CMkrDialog& operator=(const CMkrDialog&) = delete;

    // Creates the window from its template, hidden, and initialises it;
    // review: the window of a review (its Review menu and keys, the caption
    // with the review's counts, the filter dialog with "Hide waived").
    void Create(bool review = false);
    bool ReviewWindow() const { return review_; }
    void Hide();
    Window& window() { return *window_; }
    // 1 once the window's initialisation is complete: resizes before that
    // change nothing.
    int WindowReady() const { return windowReady_; }

    void onEvent(Window& window, const Event& event) override;

    // --- Operations that the exports and the filter dialog run.
    // Counters "0/0", both lists and the detail pane emptied, the marker
    // list's horizontal extent 200 pixels.
    void ClearDisplay();
    void SetLocationLabel(const char* text);
    void EnableUndo(bool enabled);
    // Rebuilds the marker list from the view list; no marker is current.
    void FillMarkerList();
    // FillMarkerList; when memory runs out, the view is dropped, the window
    // emptied and message shown. Answers whether the list was filled.
    bool FillOrDrop(const char* message);
    // Shows the marker at currentMarker: selection, locations, detail pane,
    // counters; reports its first shown location to the host.
    void ShowMarker();
    // Runs a command as the menu, tool bar or an accelerator would.
    void OnCommand(int command);
    // Next (+1) or previous (-1) shown location, wrapping around.
    void StepLocation(int direction);
    // The help file that the window's creation chose (empty: the host's own).
    const std::string& HelpFile() const { return helpFile_; }
    // Previous Marker is offered exactly while a marker is current; the
    // review commands while they can act.
    void UpdateCommandUI();

  private:
    WindowHost& host_;
    Controller& model_;
    std::unique_ptr<Window> window_;
    ListBox* markerList_ = nullptr;
    ComboBox* locationCombo_ = nullptr;
    Edit* detailEdit_ = nullptr;
    ToolBar* toolBar_ = nullptr;
    // Client sizes with the detail pane shown and hidden.
    int fullWidth_ = 0, fullHeight_ = 0;
    int compactWidth_ = 0, compactHeight_ = 0;
    bool detailShown_ = false;
    bool review_ = false;
    int windowReady_ = 0;
    std::optional<FontSpec> font_;
    std::string helpFile_; // empty: the host's own help file

    // RowSource: the marker list's rows, straight from the view model.
    int rowCount() const override { return model_.rowCount(); }
    std::string_view rowText(int row) const override { return model_.rowText(row); }
    RowState rowState(int row) const override;

    void OnInitDialog();
    void SetText(int controlId, const std::string& text);
    void SetCounter(int controlId, int position, int count);
    void ClearLocations();
    void EnableLocationCommands(bool enabled);
    void UpdateMinTrackSize();
    bool MenuChecked(int command);

    void Navigate(int command);
    void OnMarkerSelected();
    void OnLocationSelected();
    void ToggleDetail();
    void ToggleToolBar();
    void OnSize(const Event& event);
    void OnDelete();
    void OnUndo();
    void OnContextMenu(const Event& event);
    void OnClose();
    void OnHelp();
    void OnSave();
    void OnSaveAs();
    void OnLoad();
    void OnDropFiles(const Event& event);
    void LoadChosenFile(const std::string& path);
    void OnFilter();
    void ShowDetail(const Marker& marker);
    void UpdateCaption();
    void OnWaive();
    void OnUnwaive();
    void NavigateUnreviewed(int direction);
    // A row's state changed: the list draws it again, the caption counts.
    void ReviewChanged(int position);
    bool Alive();
};

} // namespace mkr
