/* markers.dll with its native Win32 window (MARKERS_UI unset), as a host
 * loads it: the real message box, open and save dialogs, context menu, help
 * and the filter dialog's modal loop each come up and go again when the user
 * dismisses them (a timer plays the user: it cancels every dialog, message
 * box and menu of the thread), so that none of them hangs the host. */
#include "markers.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

static int dismissed; /* distinct windows and menus dismissed */
static HWND seen[64];

static int seenBefore(HWND window) {
    for (int i = 0; i < dismissed && i < 64; ++i)
        if (seen[i] == window) return 1;
    if (dismissed < 64) seen[dismissed] = window;
    return 0;
}

static BOOL CALLBACK dismiss(HWND window, LPARAM unused) {
    char title[64] = {0}, cls[64] = {0};
    (void)unused;
    if (!IsWindowVisible(window)) return TRUE;
    GetWindowTextA(window, title, sizeof title);
    GetClassNameA(window, cls, sizeof cls);
    if (strcmp(cls, "#32770") != 0) return TRUE;
    if (strcmp(title, "Markers") == 0 && GetDlgItem(window, 48504)) return TRUE; /* ours */
    PostMessageA(window, WM_COMMAND, strcmp(title, "Markers") == 0 ? IDOK : IDCANCEL, 0);
    if (!seenBefore(window)) {
        ++dismissed;
        fprintf(stderr, "dismissed %d: \"%s\" %p\n", dismissed, title, (void*)window);
    }
    return TRUE;
}

static void CALLBACK user(HWND hwnd, UINT message, UINT_PTR id, DWORD time) {
    (void)hwnd, (void)message, (void)id, (void)time;
    EnumThreadWindows(GetCurrentThreadId(), dismiss, 0);
    /* A pop-up menu of this thread: another program's (a test running beside
     * this one) is none of ours. */
    HWND menu = NULL;
    while ((menu = FindWindowExA(NULL, menu, "#32768", NULL)) != NULL)
        if (IsWindowVisible(menu) && GetWindowThreadProcessId(menu, NULL) == GetCurrentThreadId())
            break;
    if (menu) {
        EndMenu();
        if (!seenBefore(menu)) {
            ++dismissed;
            fprintf(stderr, "dismissed %d: a menu\n", dismissed);
        }
    }
}

static int failed;
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            ++failed;                                                                              \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
        }                                                                                          \
    } while (0)

/* The marker window of this thread: other tests that run beside this one
 * under the same Wine server have marker windows of their own, which
 * FindWindow would find as well. */
static BOOL CALLBACK ownMarkerWindow(HWND window, LPARAM found) {
    char cls[64] = "", title[64] = "";
    GetClassNameA(window, cls, sizeof cls);
    GetWindowTextA(window, title, sizeof title);
    if (strcmp(cls, "#32770") != 0 || strcmp(title, "Markers") != 0 || !GetDlgItem(window, 48504))
        return TRUE;
    *(HWND*)found = window;
    return FALSE;
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    SetTimer(NULL, 0, 300, user);
    InitMarkersDll();
    CHECK(MkrSetMkrFile("/nonexistent/file.mkr", "Ombrel", 0) == 0); /* message boxes */
    int boxes = dismissed;
    CHECK(boxes >= 1);
    CHECK(MkrSetMkrFile(argv[1], "Ombrel", 0) == 1);
    MkrShowWindow();
    HWND window = NULL;
    EnumThreadWindows(GetCurrentThreadId(), ownMarkerWindow, (LPARAM)&window);
    CHECK(window != NULL);
    HWND list = GetDlgItem(window, 48504);
    MkrFirstMarker();
    SendMessageA(window, WM_COMMAND, 57450, 0); /* Load: the open dialog, cancelled */
    SendMessageA(window, WM_COMMAND, 57555, 0); /* Save As: the save dialog, cancelled */
    CHECK(dismissed == boxes + 2);
    RECT r;
    GetWindowRect(list, &r);
    SendMessageA(window, WM_CONTEXTMENU, (WPARAM)list, MAKELPARAM(r.left + 10, r.top + 10));
    CHECK(dismissed == boxes + 3);
    SendMessageA(window, WM_COMMAND, 48726, 0); /* Help: no help file, nothing waits */
    SendMessageA(window, WM_COMMAND, 57446, 0); /* Filter: its own loop, cancelled */
    CHECK(dismissed == boxes + 4);
    CHECK(MkrGetCurrentMarker() == 1);
    CHECK(MkrGetTotalMarkers() == 5);
    MkrExitMarkers();
    printf("native dialogs: %s\n", failed ? "FAILED" : "all dismissed");
    return failed ? 1 : 0;
}
