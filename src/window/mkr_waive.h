// CWaiveDialog: the small modal dialog that asks why a marker is waived (the
// reason, required) and for an optional comment. Like the filter dialog, it
// runs a modal loop in which the host may load a file or close the window:
// its caller checks the host's generation before using the answer.
#pragma once

#include "platform/platform.h"
#include "window/window_host.h"

#include <optional>
#include <string>

namespace mkr {

class CWaiveDialog final : public WindowHandler {
  public:
    explicit CWaiveDialog(WindowHost& host) : host_(host) {}

    struct Answer {
        std::string reason;
        std::string comment;
    };
    // Runs the dialog owned by owner, showing the marker's short message and
    // the reason and comment given before; the user's answer on OK, nothing
    // on Cancel.
    std::optional<Answer> DoModal(Window& owner, std::string_view marker, std::string_view reason,
                                  std::string_view comment);

    void onEvent(Window& window, const Event& event) override;

  private:
    WindowHost& host_;
    std::unique_ptr<Window> window_;
    std::optional<Answer> answer_;

    void OnOK();
};

} // namespace mkr
