/*
 * Loads a marker file into a Session and sets the outcome that describes the result.
 * loadMarkerFile first writes and detaches the previous file's review, then clears the view, the
 * rules and the kind-set use counts. It reads the file through readInto with a FirstDiagnostic
 * sink, collects the rules, filters through ApplyFilter when a kind set is chosen, sets
 * session.outcome from outcomeOf, and attaches the review only after a complete read. Running out
 * of memory anywhere on that path empties the session through forgetLoad and noMemoryOutcome.
 * readMarkerText and readMarkerFile read without any of these steps.
 */
#include "session/load.h"

#include "io/reader.h"
#include "io/writer.h"

#include <new>
#include <string>

namespace mkr {

namespace {
constexpr const char* kNoMemory = "Not enough memory to read the marker file.";

// Passes every message on and keeps the first diagnostic, which tells why
// the markers of a file were dropped.
class FirstDiagnostic final : public MessageSink {
  public:
    explicit FirstDiagnostic(MessageSink& next) : next_(next) {}
    int showMessage(const char* text) override { return next_.showMessage(text); }
    void report(const char* callbackText, const char* boxText) override {
        // Only report's callbackText is kept, and only when it is non-null; showMessage texts are
        // passed on but never become first.
        if (first.empty() && callbackText) first = callbackText;
        next_.report(callbackText, boxText);
    }
    std::string first;

  private:
    MessageSink& next_;
};

// readMarkerFile, passing std::bad_alloc on.
bool readInto(Session& session, const char* path, MessageSink& messages,
              ReadReport* report = nullptr) {
    ReadStatus status = readMarkers(session.store, session.kindSets, messages, path, report);
    // A file that could not be opened leaves the session without a marker file name, which
    // loadMarkerFile tests before attaching a review.
    if (status == ReadStatus::NotOpened) session.markerFileName.reset();
    return status == ReadStatus::Read;
}

// e.g. 8 read, 2 dropped and 5 shown gives "10 markers in the file, 2 dropped, 5 shown".
std::string counts(const LoadOutcome& o) {
    return std::to_string(o.markersRead + o.markersDropped) + " markers in the file, " +
           std::to_string(o.markersDropped) + " dropped, " + std::to_string(o.markersShown) +
           " shown";
}

// The outcome of a read that ended without markers or with them.
LoadOutcome outcomeOf(const std::string& path, const ReadReport& r, const Session& session,
                      const std::string& firstDiagnostic) {
    LoadOutcome o;
    const std::string name = path.empty() ? std::string("(no file name)") : path;
    switch (r.status) {
    case ReadStatus::NotOpened:
        // Denied, Other and None all count as NotReadable; only missing files, directories and
        // other non-regular files get a status of their own.
        switch (r.openFailure) {
        case os::OpenFailure::Missing:
            o.status = LoadStatus::Missing;
            break;
        case os::OpenFailure::Directory:
            o.status = LoadStatus::Directory;
            break;
        case os::OpenFailure::NotRegular:
            o.status = LoadStatus::NotRegular;
            break;
        case os::OpenFailure::Denied:
        case os::OpenFailure::Other:
        case os::OpenFailure::None:
            o.status = LoadStatus::NotReadable;
            break;
        }
        o.reason = name + ": " + (r.systemText.empty() ? "cannot be opened" : r.systemText);
        return o;
    case ReadStatus::Failed:
        o.line = r.errorLine;
        // A read error wins over an empty file, so only a file that gave no bytes at all and no
        // read error is Empty.
        if (r.readFailed) {
            o.status = LoadStatus::NotReadable;
            o.reason =
                name + ": could not be read to its end (line " + std::to_string(r.errorLine) + ")";
        } else if (r.bytes == 0) {
            o.status = LoadStatus::Empty;
            o.reason = name + ": the file is empty";
        } else {
            o.status = LoadStatus::SyntaxError;
            o.reason = name + ": not a marker file: " + r.errorWhat + " at line " +
                       std::to_string(r.errorLine);
        }
        return o;
    case ReadStatus::Read:
        break;
    }
    // lastIndex and lastViewIndex are -1 when nothing is held, so adding 1 turns them into counts
    // of 0.
    o.markersRead = session.store.lastIndex + 1;
    // Dropped is the markers seen less those kept, never below 0.
    o.markersDropped = r.markersSeen > o.markersRead ? r.markersSeen - o.markersRead : 0;
    o.markersShown = session.view.lastViewIndex + 1;
    if (o.markersShown > 0) {
        o.status = LoadStatus::Shown;
        o.reason = name + ": " + counts(o);
    } else {
        o.status = LoadStatus::NothingToShow;
        // The three reasons tell apart a file without markers, one whose markers were all dropped
        // while reading and one whose markers were all hidden by the filter.
        if (r.markersSeen == 0)
            o.reason = name + ": the file holds no markers";
        else if (o.markersRead == 0)
            o.reason = name + ": every marker was dropped (" + counts(o) + ")";
        else
            o.reason = name + ": every marker was filtered out (" + counts(o) + ")";
        // The first diagnostic is added only when nothing is shown, where it may say why.
        if (!firstDiagnostic.empty()) o.reason += "; first message: " + firstDiagnostic;
    }
    return o;
}

// What is left after memory ran out part-way through a load: no file, no
// records, no rule list and an empty view.
void forgetLoad(Session& session) noexcept {
    MarkerStore& store = session.store;
    // kindSetIndex is saved before release() and put back after it, so the chosen kind set is the
    // same after the reset.
    int kindSet = store.kindSetIndex;
    store.release();
    store.kindSetIndex = kindSet;
    store.lastIndex = -1;
    session.rules.clear();
    session.view.viewArray.reset();
    session.view.lastViewIndex = -1;
    session.markerFileName.reset();
}
} // namespace

void noMemoryOutcome(Session& session, const std::string& path) noexcept {
    try {
        // The outcome is reset first so that no counts from an earlier load remain; building the
        // reason can itself run out of memory, hence the catch.
        session.outcome = LoadOutcome{};
        session.outcome.status = LoadStatus::NoMemory;
        session.outcome.reason = path + ": not enough memory to read or show the file";
    } catch (...) {
        session.outcome.status = LoadStatus::NoMemory; // the reason stays as it was
    }
}

bool readMarkerText(Session& session, const char* data, std::size_t size) {
    try {
        // On bad_alloc the user is told and false is returned; unlike loadMarkerFile, the store is
        // not emptied here.
        return readMarkers(session.store, session.kindSets, *session.messages, data, size) ==
               ReadStatus::Read;
    } catch (const std::bad_alloc&) {
        session.messages->showMessage(kNoMemory);
        return false;
    }
}

bool readMarkerFile(Session& session, const char* path) {
    try {
        // No ReadReport is passed, so this path leaves session.outcome as it was.
        return readInto(session, path, *session.messages);
    } catch (const std::bad_alloc&) {
        session.messages->showMessage(kNoMemory);
        return false;
    }
}

void loadMarkerFile(Session& session, const char* path) {
    // The previous file's review is written before its records go.
    session.review.flush(*session.messages);
    // The review is detached after its flush, before the view, rules and store index are reset for
    // the new file.
    session.review.detach();
    session.view.viewArray.reset();
    session.view.lastViewIndex = -1;
    session.store.lastIndex = -1;
    session.rules.clear();
    // Every set, not only the one in use: a tool preset that names no set
    // would otherwise leave the previous file's counts to be added to.
    for (int set = 0; set < ObjectKindSets::kSetCount; ++set)
        session.kindSets.clearUseCounts(set);
    // Declared outside the try so the handler can name the path in the no-memory outcome; a null
    // path becomes the empty name.
    std::string copy;
    try {
        copy = path ? path : "";
        // Set before the read, because readInto resets it when the file cannot be opened.
        session.markerFileName = copy;
        session.outcome = LoadOutcome{};
        FirstDiagnostic messages(*session.messages);
        ReadReport report;
        readInto(session, copy.c_str(), messages, &report);
        session.rules.collect(session.store.firstMarker);
        // Filtering runs only when a kind set is chosen; otherwise the view stays empty from the
        // reset above.
        if (session.store.kindSetIndex != -1) ApplyFilter(session, nullptr);
        session.outcome = outcomeOf(copy, report, session, messages.first);
        // A failed or missing file thus never gets a review attached in this function.
        if (report.status == ReadStatus::Read && session.markerFileName)
            session.review.attach(session.store, copy, *session.messages);
    } catch (const std::bad_alloc&) {
        // A file is shown whole or not at all.
        session.review.detach();
        // After detaching the review, the store, rules, view and file name are emptied, and the
        // outcome and a message say that memory ran out.
        forgetLoad(session);
        noMemoryOutcome(session, copy);
        session.messages->showMessage(kNoMemory);
    }
}

int ApplyFilter(Session& session, const FilterCriteria* criteria) {
    // Without a chosen kind set, or with an empty one, nothing is filtered and the view is left as
    // it was.
    ObjectKindSet* kinds = session.kindSets.find(session.store.kindSetIndex);
    if (!kinds || kinds->empty()) return 0;
    ViewList& view = session.view;
    view.viewArray.reset();
    if (session.store.lastIndex < 0) {
        view.lastViewIndex = -1;
        session.messages->showMessage("No markers to view in marker file.");
        return 0;
    }
    std::vector<Marker*>& slots =
        view.viewArray.emplace(static_cast<std::size_t>(session.store.lastIndex) + 1, nullptr);
    std::vector<std::uint8_t> ruleOn;
    // ruleOn receives the selection state of the rules, which selectMarkers applies along with the
    // kinds, the criteria and the pattern.
    session.rules.selections(ruleOn);
    std::size_t passed = selectMarkers(session.store.firstMarker, *kinds, criteria, session.pattern,
                                       *session.messages, slots, ruleOn);
    if (passed > 0) {
        view.lastViewIndex = static_cast<std::int32_t>(passed) - 1;
        return 0;
    }
    view.lastViewIndex = -1;
    // Only this case returns the message sink's answer; every other path returns 0.
    return session.messages->showMessage("All markers were filtered out.");
}

bool saveMarkerFile(Session& session, const char* path) {
    return writeMarkerFile(session.store, *session.messages, path);
}

} // namespace mkr
