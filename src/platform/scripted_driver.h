// The part of the test driver that every backend shares: the scripted
// answers for what would wait for the user, and the records of what was
// asked. A backend's platform derives from it and answers from it while it is
// driven (the headless backend always); only finding its windows is its own.
// Header only, so that a backend module links nothing more for it.
#pragma once

#include "platform/driver.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mkr {

class ScriptedDriver : public PlatformDriver {
  public:
    // --- PlatformDriver
    void scriptOpenFile(std::optional<std::string> path) override {
        openAnswers_.push_back(std::move(path));
    }
    void scriptSaveFile(std::optional<std::string> path) override {
        saveAnswers_.push_back(std::move(path));
    }
    void scriptPopupMenu(int command) override { popupAnswers_.push_back(command); }
    void scriptHelp(bool opened) override { helpAnswers_.push_back(opened); }
    void scriptModal(std::function<void(WindowDriver&)> user) override {
        modalScripts_.push_back(std::move(user));
    }
    const std::vector<std::string>& messages() const override { return messages_; }
    void clearMessages() override { messages_.clear(); }
    const std::vector<FileDialogRecord>& fileDialogs() const override { return fileDialogs_; }
    const std::vector<PopupMenuRecord>& popupMenus() const override { return popupMenus_; }
    const std::vector<HelpRecord>& helpRequests() const override { return helpRequests_; }
    void clearRecords() override {
        messages_.clear();
        fileDialogs_.clear();
        popupMenus_.clear();
        helpRequests_.clear();
    }

    // --- For the backend, in place of the user
    // A message box: recorded and written to standard error as one line
    // ("Markers: TEXT"); it never waits, and answers OK.
    int scriptedMessageBox(std::string_view text) {
        messages_.emplace_back(text);
        std::string line(text);
        if (line.ends_with('\n')) line.pop_back();
        if (line.ends_with('\r')) line.pop_back();
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::replace(line.begin(), line.end(), '\r', ' ');
        std::fprintf(stderr, "%s: %s\n", std::string(kMessageCaption).c_str(), line.c_str());
        std::fflush(stderr);
        return kIdOk;
    }
    // A file dialog: recorded; the next scripted path of its kind, or Cancel.
    std::optional<std::string> scriptedFileDialog(bool save, const FileDialogArgs& args) {
        FileDialogRecord record;
        record.save = save;
        record.title = std::string(args.title);
        record.initialDirectory = std::string(args.initialDirectory);
        record.defaultExtension = std::string(args.defaultExtension);
        for (const FileFilter& f : args.filters)
            record.filters.emplace_back(std::string(f.description), std::string(f.pattern));
        fileDialogs_.push_back(std::move(record));
        return popOr<std::optional<std::string>>(save ? saveAnswers_ : openAnswers_, std::nullopt);
    }
    // A context menu: recorded; the scripted command when the menu has it
    // enabled, else 0.
    int scriptedPopup(int templateId, std::span<const PopupMenuItem> items, Point point) {
        PopupMenuRecord record;
        record.windowTemplateId = templateId;
        record.point = point;
        for (const PopupMenuItem& item : items)
            record.items.push_back({item.command, std::string(item.text), item.enabled});
        int wanted = popOr(popupAnswers_, 0);
        for (const PopupMenuItem& item : items)
            if (wanted != 0 && item.command == wanted && item.enabled) record.answer = wanted;
        int answer = record.answer;
        popupMenus_.push_back(std::move(record));
        return answer;
    }
    // A help request: recorded; the scripted answer, else false.
    bool scriptedHelp(std::string_view helpFile, int contextId) {
        helpRequests_.push_back({std::string(helpFile), contextId});
        return popOr(helpAnswers_, false);
    }
    // What the user does in the next modal dialog; null when nothing was
    // scripted.
    std::function<void(WindowDriver&)> nextModalScript() {
        return popOr<std::function<void(WindowDriver&)>>(modalScripts_, nullptr);
    }

  protected:
    template <class T> static T popOr(std::deque<T>& queue, T fallback) {
        if (queue.empty()) return fallback;
        T front = std::move(queue.front());
        queue.pop_front();
        return front;
    }

    std::deque<std::optional<std::string>> openAnswers_;
    std::deque<std::optional<std::string>> saveAnswers_;
    std::deque<int> popupAnswers_;
    std::deque<bool> helpAnswers_;
    std::deque<std::function<void(WindowDriver&)>> modalScripts_;
    std::vector<std::string> messages_;
    std::vector<FileDialogRecord> fileDialogs_;
    std::vector<PopupMenuRecord> popupMenus_;
    std::vector<HelpRecord> helpRequests_;
};

} // namespace mkr
