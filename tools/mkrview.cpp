// mkrview: a host that shows a marker file in the library's window. It uses
// libmarkers.so through markers.h alone, prints every location and message
// that its callbacks receive, and runs until the window is closed.
//
//   mkrview [--tool NAME] [--review | --ledger FILE]
//           [--screenshot FILE.png [--details] [--filter-dialog]] FILE.mkr
//
// The library makes the Qt application (mkrview has none of its own) and
// mkrview runs Qt's event loop for it, as any host's loop would run the
// window's events. Without a display the library keeps the window in memory:
// mkrview then prints what it read and says how to see the window.
#include "markers.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// While mkrview walks the markers itself, the locations that a step reports
// are printed after the marker's heading.
bool holding = false;
std::string held;

void MKR_CALL onLocation(char* location) {
    if (holding) {
        held += std::string("    location: ") + location + "\n";
        return;
    }
    std::printf("location: %s\n", location);
    std::fflush(stdout);
}
void MKR_CALL onUpdate(void) {}
void MKR_CALL onReset(void) {}
void MKR_CALL onMessage(const char* message, int code, int hostContext) {
    std::printf("message (%d, %d): %s\n", code, hostContext, message);
    std::fflush(stdout);
}

int usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: mkrview [--tool NAME] [--review | --ledger FILE] [--screenshot FILE.png "
                 "[--details] [--filter-dialog]] FILE.mkr\n"
                 "\n"
                 "Shows the marker file in the markers window and prints each location and\n"
                 "message that the library reports, until the window is closed.\n"
                 "\n"
                 "  --tool NAME         the tool that wrote the file (default Ombrel)\n"
                 "  --review            keep the review (visited and waived markers) in the\n"
                 "                      ledger beside the file, FILE.mkr.review\n"
                 "  --ledger FILE       keep the review in this ledger instead\n"
                 "  --screenshot FILE   draw the window after loading into FILE (PNG) and exit;\n"
                 "                      without a display it draws offscreen\n"
                 "  --details           with --screenshot: the detail pane shown\n"
                 "  --filter-dialog     with --screenshot: the filter dialog instead\n"
                 "  --help              this text\n");
    return to == stdout ? 0 : 2;
}

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The window the library made from a template, when it is shown.
QWidget* shownWindow(int templateId) {
    const QString name = QStringLiteral("markers_window_%1").arg(templateId);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

bool save(QWidget* window, const char* path) {
    settle();
    QPixmap picture = window->grab();
    if (!picture.save(QString::fromLocal8Bit(path), "PNG")) {
        std::fprintf(stderr, "mkrview: cannot write %s\n", path);
        return false;
    }
    std::printf("mkrview: wrote %s (%d x %d)\n", path, picture.width(), picture.height());
    return true;
}

// Everything the library read, for a machine without a display.
void printMarkers() {
    int total = MkrGetTotalMarkers();
    std::printf("%s: %d markers\n", MkrGetMkrFile(), total);
    holding = true;
    for (int i = 0; i < total; ++i) {
        MkrNextMarker();
        for (int j = 1; j < MkrGetLocationsInMarker(); ++j)
            MkrNextLoc();
        std::printf("marker %d/%d: %s\n%s", MkrGetCurrentMarker(), total,
                    MkrGetSymbolValue("short_msg"), held.c_str());
        held.clear();
    }
    holding = false;
}

} // namespace

int main(int argc, char** argv) {
    const char* tool = "Ombrel";
    const char* screenshot = nullptr;
    const char* file = nullptr;
    bool details = false;
    bool filterDialog = false;
    bool review = false;
    const char* ledger = "";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return usage(stdout);
        if (!std::strcmp(argv[i], "--tool") && i + 1 < argc)
            tool = argv[++i];
        else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc)
            screenshot = argv[++i];
        else if (!std::strcmp(argv[i], "--review"))
            review = true;
        else if (!std::strcmp(argv[i], "--ledger") && i + 1 < argc) {
            review = true;
            ledger = argv[++i];
        } else if (!std::strcmp(argv[i], "--details"))
            details = true;
        else if (!std::strcmp(argv[i], "--filter-dialog"))
            filterDialog = true;
        else if (argv[i][0] == '-' || file)
            return usage(stderr);
        else
            file = argv[i];
    }
    if (!file || ((details || filterDialog) && !screenshot)) return usage(stderr);
    // A picture needs no screen.
    if (screenshot && !hasDisplay()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const bool display = hasDisplay();

    InitMarkersDll();
    MkrSetCallBacks(onLocation, onUpdate, onReset, onMessage);
    // Without --review the environment's MARKERS_REVIEW_LEDGER decides.
    if (review) MkrSetReviewLedger(ledger);
    int shown = MkrSetMkrFile(file, tool, 0);
    MkrShowWindow();
    if (!QApplication::instance()) {
        // The library found no display it could use: the window exists in
        // memory only.
        if (shown) printMarkers();
        std::printf("\nmkrview: %s, so the window cannot be shown here. To see it, run mkrview "
                    "in a desktop session (or with ssh -X),\nor under a virtual display: "
                    "xvfb-run -a mkrview %s\nor draw it into a picture: mkrview --screenshot "
                    "window.png %s\n",
                    display ? "no display answers" : "there is no display", file, file);
        MkrExitMarkers();
        return shown ? 0 : 1;
    }

    if (screenshot) {
        MkrFirstMarker();
        QWidget* window = shownWindow(15708);     // the marker window
        if (!window) window = shownWindow(15720); // the marker window of a review
        if (!window) return 1;
        if (details)
            if (auto* button =
                    window->findChild<QPushButton*>(QStringLiteral("markers_control_57434")))
                button->click();
        bool ok = true;
        if (filterDialog) {
            QAction* filter = window->findChild<QAction*>(QStringLiteral("markers_command_57446"));
            if (!filter) return 1;
            // The dialog runs its own loop: it is drawn from inside it, then
            // closed as its close box would.
            QTimer::singleShot(0, [&] {
                QWidget* dialog = shownWindow(15710);
                if (!dialog) dialog = shownWindow(15721); // the filter dialog of a review
                ok = dialog && save(dialog, screenshot);
                if (dialog) dialog->close();
            });
            filter->trigger();
        } else {
            ok = save(window, screenshot);
        }
        MkrExitMarkers();
        return ok ? 0 : 1;
    }

    // The host's loop: Qt's, until the window is closed or hidden.
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!MkrIsWindowVisible()) loop.quit();
    });
    watch.start(200);
    loop.exec();
    MkrExitMarkers();
    return 0;
}
