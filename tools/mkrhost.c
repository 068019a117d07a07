/* mkrhost: an example host. It loads libmarkers.so, hands it a marker file,
 * shows the window and walks every marker and location through the exports,
 * printing each location and message that it receives through its callbacks.
 *
 *   mkrhost FILE.mkr [TOOL]
 *
 * With MARKERS_UI=headless (or no display) the window is drawn by nothing, and
 * the library's message boxes appear on standard error as "Markers: TEXT". */
#include "markers.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Locations reported while a marker becomes current are printed after its
 * heading. */
static char pending[4096];
static void flushPending(void) {
    fputs(pending, stdout);
    pending[0] = '\0';
}
static void MKR_CALL onLocation(char* location) {
    size_t used = strlen(pending);
    snprintf(pending + used, sizeof pending - used, "    location: %s\n", location);
}
static void MKR_CALL onUpdate(void) {}
static void MKR_CALL onReset(void) {
    printf("reset\n");
}
static void MKR_CALL onMessage(const char* message, int code, int hostContext) {
    printf("message (%d, %d): %s\n", code, hostContext, message);
}

static const char usage[] =
    "usage: mkrhost FILE.mkr [TOOL]\n"
    "An example host: loads libmarkers through markers.h, hands it FILE.mkr on\n"
    "behalf of TOOL (default Ombrel), shows the window and walks every marker and\n"
    "location through the exports, printing what the callbacks receive.\n"
    "MARKERS_UI=headless draws no window; message boxes go to standard error.\n";

int main(int argc, char** argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(usage, stdout);
        return 0;
    }
    if (argc < 2 || argc > 3) {
        fputs(usage, stderr);
        return 2;
    }
    InitMarkersDll();
    MkrSetCallBacks(onLocation, onUpdate, onReset, onMessage);
    int shown = MkrSetMkrFile(argv[1], argc > 2 ? argv[2] : "Ombrel", 1);
    if (!shown) {
        printf("no markers to show: %s\n", MkrGetLoadReason());
        MkrExitMarkers();
        return 1;
    }
    MkrShowWindow();
    int total = MkrGetTotalMarkers();
    printf("%s: %d markers\n", MkrGetMkrFile(), total);
    for (int i = 0; i < total; ++i) {
        MkrNextMarker();
        printf("marker %d/%d: %s\n", MkrGetCurrentMarker(), total, MkrGetSymbolValue("short_msg"));
        const char* rule = MkrGetSymbolValue("rule_name");
        if (rule) printf("    rule: %s\n", rule);
        MkrFreeSymbolValue(rule);
        flushPending();
        int locations = MkrGetLocationsInMarker();
        for (int j = 1; j < locations; ++j) {
            MkrNextLoc();
            flushPending();
        }
    }
    MkrExitMarkers();
    return 0;
}
