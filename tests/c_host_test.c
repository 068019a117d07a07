/* A host written in C: it loads libmarkers.so through markers.h alone and
 * runs the host flow (initialise, callbacks, load, show, walk markers and
 * locations, query symbols, exit), checking what the library answers and
 * which callbacks it calls, in which order.
 *
 *   c_host_test EXAMPLE.mkr     (with MARKERS_UI=headless) */
#include "markers.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char calls[16384];
static int passed, failed;

/* Entries separated by ";". */
static void record(const char* entry) {
    if (strlen(calls) + strlen(entry) + 2 < sizeof calls) {
        if (calls[0]) strcat(calls, ";");
        strcat(calls, entry);
    }
}

static void MKR_CALL onLocation(char* location) {
    char entry[1024];
    snprintf(entry, sizeof entry, "L:%s", location);
    record(entry);
    location[0] = '\0'; /* the buffer is the host's to write */
}
static void MKR_CALL onUpdate(void) { record("U"); }
static void MKR_CALL onReset(void) { record("R"); }
static void MKR_CALL onMessage(const char* message, int code, int hostContext) {
    char entry[1024];
    snprintf(entry, sizeof entry, "M:%s/%d/%d", message, code, hostContext);
    record(entry);
}

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (cond) {                                                                                \
            ++passed;                                                                              \
        } else {                                                                                   \
            ++failed;                                                                              \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);              \
        }                                                                                          \
    } while (0)

#define CHECK_CALLS(expected)                                                                      \
    do {                                                                                           \
        if (strcmp(calls, expected) == 0) {                                                        \
            ++passed;                                                                              \
        } else {                                                                                   \
            ++failed;                                                                              \
            fprintf(stderr, "%s:%d: callbacks were \"%s\", expected \"%s\"\n", __FILE__, __LINE__, \
                    calls, expected);                                                              \
        }                                                                                          \
        calls[0] = '\0';                                                                           \
    } while (0)

static int same(const char* a, const char* b) { return a && b && strcmp(a, b) == 0; }

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: c_host_test EXAMPLE.mkr\n");
        return 2;
    }
    const char* example = argv[1];

    InitMarkersDll();
    /* Before any file: -1 and null everywhere, navigation does nothing. */
    CHECK(MkrGetTotalMarkers() == -1);
    CHECK(MkrGetCurrentMarker() == -1);
    CHECK(MkrGetLocationsInMarker() == -1);
    CHECK(MkrGetCurrentMarkerLocation() == -1);
    CHECK(MkrGetSymbolValue("short_msg") == NULL);
    CHECK(MkrIsWindowVisible() == 0);
    CHECK(MkrGetMkrFile() == NULL);
    MkrSetCallBacks(onLocation, onUpdate, onReset, onMessage);
    MkrNextMarker();
    MkrNextLoc();
    CHECK_CALLS("");
    MkrSetHelpPath("markers.hlp");
    CHECK(MkrSetMkrDir("/nonexistent/directory") == 1);
    CHECK(MkrSetMkrDir(".") == 0);

    /* Load: reset, then update; hidden window; no marker current. */
    CHECK(MkrSetMkrFile(example, "Ombrel", 42) == 1);
    CHECK_CALLS("R;U");
    CHECK(same(MkrGetMkrFile(), example));
    CHECK(MkrIsWindowVisible() == 0);
    CHECK(MkrGetTotalMarkers() == 5);
    CHECK(MkrGetCurrentMarker() == 0);
    CHECK(MkrGetLocationsInMarker() == 0);
    CHECK(MkrGetSymbolValue("short_msg") == NULL);
    CHECK(MkrShowWindow() == 0);
    CHECK(MkrIsWindowVisible() == 1);

    /* Walk: the first shown location, then the update. */
    MkrNextMarker();
    CHECK_CALLS("L:/adder4/carry_out;U");
    CHECK(MkrGetCurrentMarker() == 1);
    CHECK(MkrGetLocationsInMarker() == 2);
    CHECK(MkrGetCurrentMarkerLocation() == 1);
    MkrNextLoc();
    CHECK_CALLS("L:/adder4/u3/cin");
    CHECK(MkrGetCurrentMarkerLocation() == 2);
    MkrNextLoc(); /* wraps to the first */
    CHECK_CALLS("L:/adder4/carry_out");
    MkrPrevLoc(); /* wraps to the last */
    CHECK_CALLS("L:/adder4/u3/cin");

    /* Symbols, letter case ignored. */
    CHECK(same(MkrGetSymbolValue("short_msg"), "Net \"carry_out\" has no driver"));
    CHECK(same(MkrGetSymbolValue("SHORT_MSG"), "Net \"carry_out\" has no driver"));
    CHECK(MkrGetSymbolValue("canonical_name") == NULL);
    CHECK(same(MkrGetSymbolValue("object_name"), "instance_port"));
    CHECK(same(MkrGetSymbolValue("drawing_name"), "adder4.sch"));
    CHECK(same(MkrGetSymbolValue("parent_canonical_name"), "/adder4/u3"));
    CHECK(MkrGetSymbolValue("fileName") == NULL);
    {
        const char* a = MkrGetSymbolValue("rule_name");
        const char* b = MkrGetSymbolValue("rule_name");
        CHECK(same(a, "R101") && same(b, "R101") && a != b);
        MkrFreeSymbolValue(a);
        MkrFreeSymbolValue(b);
        MkrFreeSymbolValue(b); /* a second release is ignored */
    }

    /* Previous from the first wraps to the last, a source-line location;
     * the Info marker before it has no location to report. */
    MkrPreviousMarker();
    MkrPreviousMarker();
    CHECK_CALLS("L:models/adder4.v 42;U;U");
    CHECK(MkrGetCurrentMarker() == 4);
    CHECK(MkrGetLocationsInMarker() == 0);
    CHECK(MkrGetCurrentMarkerLocation() == 0);
    CHECK(MkrGetSymbolValue("object_name") == NULL);
    CHECK(same(MkrGetSymbolValue("short_msg"), "Design adder4 checked: 4 findings"));
    MkrPreviousMarker();
    CHECK_CALLS("L:/adder4/sum;U");
    MkrLastMarker();
    CHECK_CALLS("L:models/adder4.v 42;U");
    CHECK(same(MkrGetSymbolValue("fileName"), "models/adder4.v"));
    CHECK(MkrGetSymbolValue("drawing_name") == NULL);
    MkrFirstMarker();
    CHECK_CALLS("L:/adder4/carry_out;U");

    /* Show toggles; exit calls the update callback, also without a window. */
    CHECK(MkrShowWindow() != 0);
    CHECK(MkrIsWindowVisible() == 0);
    CHECK(MkrShowWindow() == 0);
    CHECK(MkrIsWindowVisible() == 1);
    MkrExitMarkers();
    CHECK_CALLS("U");
    CHECK(MkrIsWindowVisible() == 0);
    CHECK(MkrGetTotalMarkers() == -1);
    MkrExitMarkers();
    CHECK_CALLS("U");

    /* Diagnostics go to the message callback with the host's value. */
    {
        const char* path = "c_host_test_bad_tool.mkr";
        FILE* f = fopen(path, "w");
        fputs("(marker_file (version 1.0) (markers\n"
              " ((tool \"Nope\") (class \"LOGICAL\") (severity 10) (short_msg \"x\"))\n"
              " ((tool \"Ombrel\") (class \"LOGICAL\") (severity 10) (short_msg \"y\"))))\n",
              f);
        fclose(f);
        CHECK(MkrSetMkrFile(path, "Ombrel", 7) == 1);
        CHECK_CALLS("M:Unknown name in \"tool\" field./30/7;R;U");
        CHECK(MkrGetTotalMarkers() == 1);
        remove(path);
    }
    /* A file that cannot be opened: reset and update, no location, 0. */
    CHECK(MkrSetMkrFile("/nonexistent/file.mkr", "Ombrel", 8) == 0);
    CHECK_CALLS("R;U");
    CHECK(MkrGetMkrFile() == NULL);
    CHECK(MkrGetTotalMarkers() == -1);
    MkrExitMarkers();
    calls[0] = '\0';

    printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
