// CMkrDialog: the marker window. Its behaviour (layout, display, navigation,
// delete and undo, file commands, the filter command) is written here once,
// against the platform interface; backends only draw it.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <string>

namespace mkr {

class LibraryState;
struct Marker;
struct MarkerLocation;

class CMkrDialog final : public WindowHandler {
  public:
    explicit CMkrDialog(LibraryState& library);
    ~CMkrDialog() override;
    CMkrDialog(const CMkrDialog&) = delete;
    CMkrDialog& operator=(const CMkrDialog&) = delete;

    // Creates the window from its template, hidden, and initialises it.
    void Create();
    void Hide();
    Window& window() { return *window_; }

    void onEvent(Window& window, const Event& event) override;

    // --- Operations that the exports and the filter dialog run.
    // Counters "0/0", both lists and the detail pane emptied, the marker
    // list's horizontal extent 200 pixels.
    void ClearDisplay();
    void SetLocationLabel(const char* text);
    void EnableUndo(bool enabled);
    // Rebuilds the marker list from the view list; no marker is current.
    void FillMarkerList();
    // Shows the marker at currentMarker: selection, locations, detail pane,
    // counters; reports its first shown location to the host.
    void ShowMarker();
    // Runs a command as the menu, tool bar or an accelerator would.
    void OnCommand(int command);
    void OnLocationSelected();
    // Next (+1) or previous (-1) shown location, wrapping around.
    void StepLocation(int direction);
    int LocationSelection();
    // The help file that the window's creation chose (empty: the host's own).
    const std::string& HelpFile() const { return helpFile_; }
    // Previous Marker is offered exactly while a marker is current.
    void UpdateCommandUI();

    // Index into the current marker's locations of location-list row `row`;
    // -1 when there is no such row.
    int LocationToEntry(int row) const;

  private:
    LibraryState& lib_;
    std::unique_ptr<Window> window_;
    ListBox* markerList_ = nullptr;
    ComboBox* locationCombo_ = nullptr;
    Edit* detailEdit_ = nullptr;
    ToolBar* toolBar_ = nullptr;
    int fullWidth_ = 0, fullHeight_ = 0;
    int compactWidth_ = 0, compactHeight_ = 0;
    bool detailShown_ = false;
    std::optional<FontSpec> font_;
    std::string helpFile_; // empty: the host's own help file

    void OnInitDialog();
    Marker* CurrentMarker() const;
    bool KindShown(int kindCode) const;
    static std::string LocationText(const MarkerLocation& location);
    void SetText(int controlId, const std::string& text);
    void SetCounter(int controlId, int position, int count);
    void EnableLocationCommands(bool enabled);
    void UpdateMinTrackSize();
    bool MenuChecked(int command);

    void Navigate(int command);
    void OnMarkerSelected();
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
    bool Alive() const;
};

} // namespace mkr
