/* The exports of markers.dll for a C host compiled against markers.h
 * unchanged: markers.h declares them dllimport, so the compiler calls each
 * through a pointer named __imp_<name>. This file defines those pointers and
 * fills them before main from LoadLibrary("markers.dll") and GetProcAddress,
 * by each undecorated name; a name that is missing ends the program. No
 * import library is linked. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

/* The export list is an X-macro: each entry is passed to whatever macro is given. The pointer
   definitions below and the lookups in loadMarkers both come from this one list, so they cannot
   drift apart. An export added to markers.h needs one entry here. */
#define MARKERS_EXPORTS(X)                                                                         \
    X(InitMarkersDll)                                                                              \
    X(MkrSetCallBacks)                                                                             \
    X(MkrSetHelpPath)                                                                              \
    X(MkrSetMkrDir)                                                                                \
    X(MkrIsWindowVisible)                                                                          \
    X(MkrGetMkrFile)                                                                               \
    X(MkrExitMarkers)                                                                              \
    X(MkrSetMkrFile)                                                                               \
    X(MkrShowWindow)                                                                               \
    X(MkrGetTotalMarkers)                                                                          \
    X(MkrGetCurrentMarker)                                                                         \
    X(MkrGetCurrentMarkerLocation)                                                                 \
    X(MkrGetLocationsInMarker)                                                                     \
    X(MkrPrevLoc)                                                                                  \
    X(MkrNextLoc)                                                                                  \
    X(MkrFirstMarker)                                                                              \
    X(MkrLastMarker)                                                                               \
    X(MkrPreviousMarker)                                                                           \
    X(MkrNextMarker)                                                                               \
    X(MkrGetSymbolValue)                                                                           \
    X(MkrFreeSymbolValue)                                                                          \
    X(MkrGetVersion)                                                                               \
    X(MkrGetLoadOutcome)                                                                           \
    X(MkrGetLoadReason)

/* Each expansion defines a global FARPROC with external linkage, because the linker binds the
   host's dllimport calls to symbols with exactly these __imp_ names. A static pointer would leave
   those references unresolved. */
#define DEFINE_POINTER(name) FARPROC __imp_##name;
MARKERS_EXPORTS(DEFINE_POINTER)

HMODULE markersModule;

/* The constructor attribute runs this before main, so the first call any host code makes through
   an __imp_ pointer finds it already filled. */
static void __attribute__((constructor)) loadMarkers(void) {
    markersModule = LoadLibraryA("markers.dll");
    if (!markersModule) {
        fprintf(stderr, "markers.dll: LoadLibrary failed (%lu)\n", GetLastError());
        /* Exit status 3 keeps a failed load apart from the 1 and 2 that the native dialog test's
           main returns. */
        exit(3);
    }
/* #name turns the entry into the string that GetProcAddress looks up and that the message prints.
   The assignment inside the condition stores the address and tests it in one step. */
#define RESOLVE(name)                                                                              \
    if (!(__imp_##name = GetProcAddress(markersModule, #name))) {                                  \
        fprintf(stderr, "markers.dll: no export named %s\n", #name);                               \
        exit(3);                                                                                   \
    }
    /* Lookups run in list order and stop at the first missing export. The handle stays in
       markersModule and is not freed here, so the resolved pointers stay valid for the rest of the
       process. */
    MARKERS_EXPORTS(RESOLVE)
}
