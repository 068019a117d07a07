/*
 * Asks why a marker is waived. DoModal fills the dialog with the marker's first line and the
 * earlier reason and comment, runs it, and hands back the answer that OnOK stored. Cancel, Close
 * or a window that could not be made give nothing. OnOK keeps the dialog open until the reason
 * holds more than spaces and tabs.
 */
#include "window/mkr_waive.h"

namespace mkr {

namespace {
constexpr int kTextLimit = 500; // characters the user can type in either field
}

std::optional<CWaiveDialog::Answer> CWaiveDialog::DoModal(Window& owner, std::string_view marker,
                                                          std::string_view reason,
                                                          std::string_view comment) {
    CreateWindowArgs args;
    args.templateId = kDlgWaive;
    args.owner = &owner;
    // Cleared first so that an answer from a previous run is never returned.
    answer_.reset();
    window_ = host_.platform().createWindow(args, *this);
    if (!window_) return std::nullopt;
    if (Control* label = window_->control(kCtlWaiveMarkerLabel))
        label->setText(marker.substr(0, marker.find('\r')));
    if (Edit* e = window_->edit(kCtlWaiveReasonEdit)) {
        e->setTextLimit(kTextLimit);
        e->setText(reason);
    }
    if (Edit* e = window_->edit(kCtlWaiveCommentEdit)) {
        e->setTextLimit(kTextLimit);
        e->setText(comment);
    }
    window_->runModal();
    window_.reset();
    return std::move(answer_);
}

void CWaiveDialog::onEvent(Window&, const Event& event) {
    WindowHost::EventScope scope(host_);
    if (!scope.ok()) return;
    try {
        if (event.kind == EventKind::Command && event.id == kIdOk) {
            OnOK();
        } else if ((event.kind == EventKind::Command && event.id == kIdCancel) ||
                   event.kind == EventKind::Close) {
            answer_.reset();
            window_->endModal(kIdCancel);
        }
    } catch (...) {
        // Nothing thrown inside the dialog reaches the host.
    }
}

// A marker is waived for a reason: OK without one asks for it.
void CWaiveDialog::OnOK() {
    Answer answer;
    if (Edit* e = window_->edit(kCtlWaiveReasonEdit)) answer.reason = e->text();
    if (Edit* e = window_->edit(kCtlWaiveCommentEdit)) answer.comment = e->text();
    // An empty reason, or one of spaces and tabs only, is refused and the dialog stays open. For
    // example, " \t" is refused and " x" is accepted.
    if (answer.reason.find_first_not_of(" \t") == std::string::npos) {
        host_.showMessage("Give the reason why the marker is waived.");
        return;
    }
    answer_ = std::move(answer);
    window_->endModal(kIdOk);
}

} // namespace mkr
