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
 * releases with MkrFreeSymbolValue.
 */
#ifndef MARKERS_H
#define MARKERS_H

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

/* A named value of the current marker or location, letter case ignored:
 * "short_msg", "long_msg", "rule_name", "object_name", "drawing_name",
 * "fileName", "parent_canonical_name". Null when there is no such value or no
 * current marker. Every answer but "rule_name" belongs to the library; the
 * "rule_name" answer is a new text on each call, which the host releases
 * with MkrFreeSymbolValue. */
MKR_API const char* MKR_CALL MkrGetSymbolValue(const char* symbolName);

/* Releases a "rule_name" answer of MkrGetSymbolValue (null is ignored). */
MKR_API void MKR_CALL MkrFreeSymbolValue(const char* value);

#ifdef __cplusplus
}
#endif

#endif /* MARKERS_H */
