// Loads a marker file through the installed library and prints what it
// answers: the version, the markers shown, the first marker's short message.
#include <markers.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    if (std::strcmp(MkrGetVersion(), MARKERS_VERSION_STRING) != 0) return 3;
    InitMarkersDll();
    int shown = MkrSetMkrFile(argv[1], "Ombrel", 0);
    MkrFirstMarker();
    const char* first = MkrGetSymbolValue("short_msg");
    std::printf("version %s shown %d total %d first %s\n", MkrGetVersion(), shown,
                MkrGetTotalMarkers(), first ? first : "(none)");
    MkrExitMarkers();
    return shown == 1 ? 0 : 1;
}
