// mkrdump: loads a marker file the way the library does and prints what it
// read: the tool and class, every marker shown with its locations, and every
// message the load produced.
//
//   mkrdump FILE.mkr
#include "io/tables.h"
#include "session/load.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Sends both kinds of library message to standard error, each as one line prefixed "Markers: ", so
// that a load without a window still shows what it reported; showMessage answers every message box
// with 1.
class PrintingSink : public mkr::MessageSink {
  public:
    int showMessage(const char* text) override {
        print(text);
        return 1;
    }
    // Only the callback text is printed; the second argument is ignored.
    void report(const char* callbackText, const char*) override { print(callbackText); }

  private:
    // Trailing newlines are stripped so that each message ends up on exactly one line, e.g. "bad
    // severity\n\n" prints as "Markers: bad severity".
    static void print(const char* text) {
        std::string line = text;
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        std::fprintf(stderr, "Markers: %s\n", line.c_str());
    }
};

// Maps the severity codes 10, 20, 30 and 40 to their names; any other value prints as "?".
const char* severityName(int severity) {
    switch (severity) {
    case 10:
        return "Info";
    case 20:
        return "OverSight";
    case 30:
        return "Warning";
    case 40:
        return "Error";
    default:
        return "?";
    }
}

} // namespace

const char kUsage[] = "usage: mkrdump FILE.mkr\n"
                      "Loads a marker file as the library does, without a window, and prints\n"
                      "what it read: the tool and class, every marker shown with its locations,\n"
                      "and every message of the load (on standard error). Exit status 0 when\n"
                      "markers are shown, 1 when none are, 2 on a usage error.\n";

int main(int argc, char** argv) {
    // Help is recognised only as the sole argument; "mkrdump --help x" falls to the usage error
    // below with status 2.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    PrintingSink sink;
    mkr::Session session(sink);
    mkr::loadMarkerFile(session, argv[1]);
    const mkr::MarkerStore& store = session.store;
    // The tool and class line appears only when the load set both indexes; a negative index means
    // that part was not read.
    if (store.toolIndex >= 0 && store.classIndex >= 0)
        std::printf("tool %s, class %s\n", mkr::kToolTable[store.toolIndex],
                    mkr::kClassTable[store.classIndex]);
    // lastIndex and lastViewIndex are the last used indexes, so adding 1 gives counts; an empty
    // store or view (-1) prints 0.
    std::printf("%d markers read, %d shown, %d rule names\n", store.lastIndex + 1,
                session.view.lastViewIndex + 1, session.rules.ruleCount);
    // The kind set is looked up once; when it is missing, kind names print as empty strings.
    const mkr::ObjectKindSet* kinds = session.kindSets.find(store.kindSetIndex);
    // Walks the view's positions rather than the store, so only shown markers are printed, in view
    // order, numbered from 1.
    for (int p = 0; p <= session.view.lastViewIndex; ++p) {
        const mkr::Marker* m = session.view.markerAt(p);
        std::printf("%d/%d %s %d: %s\n", p + 1, session.view.lastViewIndex + 1,
                    severityName(m->severity), m->errorNumber, m->shortMessage);
        if (m->ruleEntry) std::printf("    rule %s\n", m->ruleEntry->ruleName);
        for (int i = 0; i < m->locationCount; ++i) {
            const mkr::MarkerLocation& loc = m->locations[i];
            const char* kind = kinds ? (*kinds)[loc.kindCode].name.c_str() : "";
            if (loc.isDesignObject)
                std::printf("    %d. %s %s in %s (%s)\n", loc.position, kind, loc.canonicalName,
                            loc.parentCanonicalName, loc.drawingName);
            else
                std::printf("    %d. %s %s line %d\n", loc.position, kind, loc.sourceFile->name,
                            loc.sourceLine->lineNumber);
        }
    }
    // Status 1 when nothing is shown, after the counts have been printed, with the load outcome's
    // reason on standard error.
    if (session.view.lastViewIndex < 0) {
        std::fprintf(stderr, "mkrdump: %s\n", session.outcome.reason.c_str());
        return 1;
    }
    return 0;
}
