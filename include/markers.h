/*
 * markers.h: the interface between a host application and the markers
 * library, which reads marker files (the diagnostics of rule checkers and
 * linters), shows them in a modeless window and reports each current
 * location back to the host.
 *
 * Every function is called on the host's user-interface thread, the thread
 * that owns the window. Callbacks are called on that thread too, from inside
 * an export or a window event; a callback may call any export.
 *
 * The window and the host's event loop. The window is modeless: the library
 * runs no event loop of its own for it (only its modal dialogs and message
 * boxes run one while they are open), so the host's loop must deliver the
 * window's events.
 *   - Windows: the host's message loop does; the library hooks the window's
 *     keys into it.
 *   - Linux (Qt 6): a Qt host gets the window inside its own QApplication
 *     (a QApplication with widgets, on its GUI thread) and its own loop runs
 *     it. For any other host the library makes the QApplication itself on the
 *     first window. Qt then runs its events on GLib's default main context:
 *     a GTK or other GLib host's loop (g_main_loop_run, gtk_main, ...) runs
 *     the window with no further work. A host with a loop of its own calls
 *     g_main_context_iteration(NULL, FALSE) from it often enough (say every
 *     20 ms, or when the descriptors of g_main_context_query are ready), or
 *     blocks in g_main_context_iteration(NULL, TRUE) while it waits. (With
 *     QT_NO_GLIB set, Qt uses a loop of its own that only a Qt host runs.)
 *   - Without a display (no DISPLAY or WAYLAND_DISPLAY answers), or with
 *     MARKERS_UI=headless, the window is kept in memory and nothing needs to
 *     run; message boxes go to standard error as "Markers: TEXT". The
 *     library says once on standard error why it shows no window.
 * libmarkers.so links no toolkit: it loads libmarkers_qt.so (from its own
 * folder) when it first needs a window (the first MkrSetMkrFile or
 * MkrShowWindow). Where Qt or that module is missing, the library works as
 * without a display, so a batch host needs no Qt installed.
 *
 * Positions are 1-based; 0 means "none" and -1 means that the library has
 * no window or holds no marker file.
 *
 * Windows: markers.dll exports these functions by name, undecorated, with
 * the caller cleaning the stack (__cdecl); it needs no DLL beside the
 * system's. The window is modeless and runs no message loop of its own: the
 * host's loop (GetMessage or PeekMessage, TranslateMessage, DispatchMessage)
 * pumps it, and the host need do nothing more for its keys. When the library
 * makes its first window it installs a WH_GETMESSAGE hook on the calling
 * thread; for a key message addressed to one of the library's windows (the
 * marker window, the filter dialog, a control in them) that the host's loop
 * takes from the queue, the hook runs the window's accelerators (F9 to F12,
 * Ctrl+L, Ctrl+S, Del, Ctrl+Z), then F1 (help) and the dialog keys (Tab,
 * Shift+Tab, Enter, Esc) through IsDialogMessage, and turns a key it used
 * into WM_NULL before the host's loop sees it. Key messages for the host's
 * own windows pass untouched, so its own accelerators keep working, and a
 * host that calls IsDialogMessage or TranslateAccelerator for our windows
 * does no harm. Call MkrExitMarkers before FreeLibrary: a window must not
 * outlive the code that draws it (the hook is removed on unload). With the
 * environment variable MARKERS_UI=headless no window is drawn and message
 * boxes are written to standard error, as on other systems.
 *
 * Strings the library returns belong to the library and stay valid until the
 * next load (MkrSetMkrFile, the window's Load command or a dropped file),
 * except the "rule_name" answer of MkrGetSymbolValue, which the host owns and
 * releases with MkrFreeSymbolValue. Nothing thrown inside the library ever
 * reaches the host.
 *
 * What the queries answer after each call (N markers shown, K the current
 * marker, L its shown locations):
 *
 *   after                      MkrGetMkrFile  Total  Current  Locations  CurrentLocation
 *   InitMarkersDll             null           -1     -1       -1         -1
 *   MkrSetMkrFile answered 1   the path       N      0        0          0
 *   MkrSetMkrFile answered 0   null           -1     -1       -1         -1
 *   MkrShowWindow (new window) null           -1     -1       -1         -1
 *   a marker became current    the path       N      K        L          1 (0 if L = 0)
 *   MkrExitMarkers, Close      the path       -1     -1       -1         -1
 *
 * The window opens hidden (MkrSetMkrFile) or shown (MkrShowWindow). After
 * MkrExitMarkers or the window's Close command the markers and the path are
 * kept until the next load, but every count answers -1 until a new window
 * holds a file again.
 *
 * The order of the callbacks:
 *   MkrSetMkrFile             message (one per diagnostic, while the file is
 *                             read), then reset, then update; no location.
 *   MkrFirstMarker, MkrLastMarker, MkrNextMarker, MkrPreviousMarker
 *                             location (when the new marker has a shown
 *                             location), then update.
 *   MkrNextLoc, MkrPrevLoc    location only.
 *   MkrExitMarkers, Close     update, then the window closes.
 *   the window's marker commands and clicks
 *                             location only.
 *   Delete                    location of the marker now current, or update
 *                             when none is left.
 *   Undo                      update, then location.
 *   Load, a dropped file      reset and update (when a file was shown),
 *                             message (diagnostics), update, location of the
 *                             first marker, update.
 *   Filter (OK or Cancel)     location of the first marker, then update.
 * A callback may call any export; a load asked for while a file is being read
 * (from the message callback) is refused.
 */
#ifndef MARKERS_H
#define MARKERS_H

/* The version of this header; MkrGetVersion answers the library's. A library
 * of the same major version serves a host built with this header. */
#define MARKERS_VERSION_MAJOR 0
#define MARKERS_VERSION_MINOR 2
#define MARKERS_VERSION_PATCH 0
#define MARKERS_VERSION_STRING "0.2.0"

#if defined(_WIN32)
#if defined(MARKERS_BUILDING)
#define MKR_API __declspec(dllexport)
#elif defined(MARKERS_STATIC) /* linked in, not loaded from markers.dll */
#define MKR_API
#else
#define MKR_API __declspec(dllimport)
#endif
#define MKR_CALL __cdecl
#else
#define MKR_API __attribute__((visibility("default")))
#define MKR_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The location that became current: for a design object its canonical name,
 * for a source line "FILE LINE". The text lives in a writable buffer that the
 * library discards after the call: copy what you keep. */
typedef void(MKR_CALL* MkrLocationCallback)(char* location);
/* The library changed what it shows (a marker became current, a file was
 * loaded, the window is about to close, ...). */
typedef void(MKR_CALL* MkrUpdateCallback)(void);
/* The markers shown so far are gone (a new file is being loaded). */
typedef void(MKR_CALL* MkrResetCallback)(void);
/* A diagnostic about the contents of a marker file being read; code is 30,
 * hostContext the value given to MkrSetMkrFile. Without this callback the
 * library shows these texts in message boxes. */
typedef void(MKR_CALL* MkrMessageCallback)(const char* message, int code, int hostContext);

/* The library's version, "MAJOR.MINOR.PATCH" (MARKERS_VERSION_STRING of the
 * header it was built with). The text belongs to the library and never
 * changes. */
MKR_API const char* MKR_CALL MkrGetVersion(void);

/* Call once after loading the library, before any other export. */
MKR_API void MKR_CALL InitMarkersDll(void);

/* Installs the four callbacks (any may be null). Call it before the first
 * MkrSetMkrFile, so that the first load's diagnostics reach the host. */
MKR_API void MKR_CALL MkrSetCallBacks(MkrLocationCallback location, MkrUpdateCallback update,
                                      MkrResetCallback reset, MkrMessageCallback message);

/* The help file that the window's and the filter dialog's Help buttons open
 * (at most 299 characters; a longer path is ignored). Takes effect when the
 * window is next created. */
MKR_API void MKR_CALL MkrSetHelpPath(const char* helpPath);

/* Changes the process's current directory; relative marker file paths and
 * the file dialogs start there. Returns 0 on success, 1 on failure. */
MKR_API int MKR_CALL MkrSetMkrDir(const char* directory);

/* 1 when the window exists and is visible (also while minimised), else 0. */
MKR_API int MKR_CALL MkrIsWindowVisible(void);

/* The path of the marker file held, or null when none is held. */
MKR_API const char* MKR_CALL MkrGetMkrFile(void);

/* Calls the update callback, then closes the window. The loaded markers stay
 * until the next load; a later MkrSetMkrFile or MkrShowWindow opens a new
 * window. Safe to call at any time, also twice and from a callback. */
MKR_API void MKR_CALL MkrExitMarkers(void);

/* Loads a marker file into the window (creating the window, hidden, on the
 * first call) on behalf of the tool toolName. hostContext is passed back to
 * the message callback. Calls the reset and then the update callback.
 * Returns 1 when at least one marker is shown, else 0 (and then no marker
 * file is held). No marker is current afterwards. */
MKR_API int MKR_CALL MkrSetMkrFile(const char* mkrFile, const char* toolName, int hostContext);

/* Creates and shows the window when there is none; otherwise hides it when
 * it is visible and not minimised, and restores it when it is hidden or
 * minimised. Returns nonzero when the window was visible before the call. */
MKR_API int MKR_CALL MkrShowWindow(void);

/* Counts and positions (-1 without a window or without a marker file). */
MKR_API int MKR_CALL MkrGetTotalMarkers(void);          /* markers in the list */
MKR_API int MKR_CALL MkrGetCurrentMarker(void);         /* 0: none current */
MKR_API int MKR_CALL MkrGetLocationsInMarker(void);     /* shown locations */
MKR_API int MKR_CALL MkrGetCurrentMarkerLocation(void); /* 0: none */

/* Location navigation: the next or previous shown location of the current
 * marker, wrapping around; reports it through the location callback. */
MKR_API void MKR_CALL MkrPrevLoc(void);
MKR_API void MKR_CALL MkrNextLoc(void);

/* Marker navigation, as the window's commands (Next and Previous wrap
 * around); each reports the new marker's first shown location through the
 * location callback, then calls the update callback. */
MKR_API void MKR_CALL MkrFirstMarker(void);
MKR_API void MKR_CALL MkrLastMarker(void);
MKR_API void MKR_CALL MkrPreviousMarker(void);
MKR_API void MKR_CALL MkrNextMarker(void);

/* A named value of the current marker or of its current location, the name
 * compared ignoring letter case. Null when there is no such value, no current
 * marker, or (for the location values) no shown location.
 *   "short_msg"              the marker's short message
 *   "long_msg"               its long message
 *   "rule_name"              the text between the first "(" of the long
 *                            message and the first ")" after it
 *   "object_name"            the location's object KIND as the file gives it
 *                            (its "object_kind" or "local_symbol" value), not
 *                            the object's name: the name is what the location
 *                            callback receives
 *   "drawing_name"           a design object's drawing name
 *   "parent_canonical_name"  a design object's parent canonical name
 *   "fileName"               a source line's file name
 * Every answer but "rule_name" belongs to the library (valid until the next
 * load); the "rule_name" answer is a new text on each call, which the host
 * releases with MkrFreeSymbolValue. */
MKR_API const char* MKR_CALL MkrGetSymbolValue(const char* symbolName);

/* How the last load ended (MkrSetMkrFile, the window's Load command or a
 * dropped file): one of the MKR_LOAD_ codes. When given, markersRead receives
 * the markers the reader accepted, markersDropped those it dropped (invalid,
 * another or an unknown tool, ...), and line the line where a syntax error or
 * a read error stopped the reader (else 0). The message texts that the load
 * shows stay as they are; this is for hosts and users who want to know why. */
#define MKR_LOAD_NONE 0  /* no load yet */
#define MKR_LOAD_SHOWN 1 /* markers are shown (some may be dropped) */
#define MKR_LOAD_NOTHING_TO_SHOW                                                                   \
    2                           /* read, but no marker passes: none in the                         \
                                   file, all dropped, or all filtered out */
#define MKR_LOAD_MISSING 3      /* no such file */
#define MKR_LOAD_NOT_READABLE 4 /* no permission, or a read error */
#define MKR_LOAD_DIRECTORY 5    /* the path names a directory */
#define MKR_LOAD_NOT_REGULAR 6  /* a device, a pipe, a socket: refused unread */
#define MKR_LOAD_EMPTY 7        /* a file of no bytes */
#define MKR_LOAD_SYNTAX_ERROR 8 /* not a marker file (see line) */
#define MKR_LOAD_NO_MEMORY 9    /* not enough memory to read or show it */
MKR_API int MKR_CALL MkrGetLoadOutcome(int* markersRead, int* markersDropped, int* line);

/* The last load's outcome as one sentence that names the file and the reason
 * (the system's own words for a file that cannot be opened; the counts of
 * markers; the first diagnostic when every marker was dropped), such as
 * "run.mkr: No such file or directory". Empty before the first load; never
 * null. The text belongs to the library and stays valid until the next load. */
MKR_API const char* MKR_CALL MkrGetLoadReason(void);

/* Releases a "rule_name" answer of MkrGetSymbolValue, once. Null, a pointer
 * the library did not hand out this way, and one already released are
 * ignored. */
MKR_API void MKR_CALL MkrFreeSymbolValue(const char* value);

/* The review ledger (docs/review.md): the user's visited and waived markers,
 * with reasons, kept in a text file and carried to the next run of the rule
 * checker. Off unless turned on:
 *   null        off (the default): nothing is read, written or shown of it;
 *   ""          the ledger beside each loaded marker file, NAME.mkr.review;
 *   a path      that ledger, for every file loaded (markers are told apart by
 *               their fingerprints, so the markers of several files may share
 *               one ledger).
 * The library copies the path. It takes effect with the next load
 * (MkrSetMkrFile, the window's Load command, a dropped file); a marker window
 * that exists gets or loses its Review menu at the next MkrSetMkrFile, and
 * stays visible if it was. Until a host calls this, the environment variable
 * MARKERS_REVIEW_LEDGER decides: "on" the ledger beside the marker file, a
 * path that ledger, unset, empty or "off" off.
 *
 * While it is on, a marker shown in the window is visited; the Review menu
 * waives (with a reason) and unwaives markers and moves to the next or
 * previous unreviewed one; the marker list draws visited and waived markers
 * apart; the caption counts shown, total, waived and visited markers; the
 * filter dialog can hide waived markers. A ledger that cannot be read or is
 * damaged is never written: the user is told once and nothing is recorded.
 * Decisions are written at once; visits with the next decision, the next
 * load, and when the window closes. The callbacks and the queries above
 * answer as they do without a ledger. */
MKR_API void MKR_CALL MkrSetReviewLedger(const char* ledgerPath);

#ifdef __cplusplus
}
#endif

#endif /* MARKERS_H */
