/* mkrshot: a small Windows host that loads markers.dll (LoadLibrary and
 * GetProcAddress, dll_loader.c), opens a marker file and sets up one scene
 * of the window for a screenshot, then prints the screen rectangle to take
 * and keeps the window up for a few seconds (tools/win32/screenshots.sh).
 *
 *   mkrshot compact|details|filter|million FILE.mkr [SECONDS]
 *
 * compact: the second marker current; details: the same with the detail
 * pane; filter: the filter dialog over the window; million: the detail pane
 * and the marker list scrolled to the middle of the file, its middle row
 * clicked. */
#include "markers.h"

#include <windows.h>

#include <commctrl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kCmdDetails = 57434, kCmdFilter = 57446, kMarkerList = 48504 };

static RECT shot;
static int printed;
static UINT_PTR shotTimer; /* thread timers get their ids from the system */

static void include(HWND window) {
    RECT r;
    if (!window || !GetWindowRect(window, &r)) return;
    if (IsRectEmpty(&shot))
        shot = r;
    else
        UnionRect(&shot, &shot, &r);
}

static void printShot(void) {
    if (printed) return;
    printed = 1;
    printf("RECT %ld %ld %ld %ld\n", shot.left, shot.top, shot.right - shot.left,
           shot.bottom - shot.top);
    fflush(stdout);
}

static void settle(void) {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

/* Runs inside whatever loop is running: the filter dialog's own, too. */
static void CALLBACK onTimer(HWND hwnd, UINT message, UINT_PTR id, DWORD time) {
    (void)hwnd, (void)message, (void)time;
    if (id == shotTimer) {
        KillTimer(NULL, id);
        include(FindWindowA("#32770", "Markers : Filter"));
        printShot();
    } else {
        PostQuitMessage(0);
    }
}

static void click(HWND control, POINT at) {
    LPARAM where = MAKELPARAM(at.x, at.y);
    PostMessageA(control, WM_LBUTTONUP, 0, where);
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, where);
    settle();
}

/* The marker window: a dialog whose caption is "Markers", or begins with
 * "Markers - " when a review ledger adds its counts. */
static BOOL CALLBACK findMarkers(HWND hwnd, LPARAM found) {
    char title[256], cls[64];
    GetClassNameA(hwnd, cls, sizeof cls);
    GetWindowTextA(hwnd, title, sizeof title);
    if (strcmp(cls, "#32770") == 0 &&
        (strcmp(title, "Markers") == 0 || strncmp(title, "Markers - ", 10) == 0)) {
        *(HWND*)found = hwnd;
        return FALSE;
    }
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: mkrshot compact|details|filter|million FILE.mkr [SECONDS]\n");
        return 2;
    }
    const char* scene = argv[1];
    int seconds = argc > 3 ? atoi(argv[3]) : 4;
    InitMarkersDll();
    if (MkrSetMkrFile(argv[2], "Ombrel", 0) != 1) {
        fprintf(stderr, "mkrshot: %s shows no marker\n", argv[2]);
        return 1;
    }
    MkrShowWindow();
    HWND window = NULL;
    EnumWindows(findMarkers, (LPARAM)&window);
    if (!window) return 1;
    settle();
    if (strcmp(scene, "million") == 0) {
        HWND list = GetDlgItem(window, kMarkerList);
        int middle = MkrGetTotalMarkers() / 2;
        RECT row;
        SendMessageA(window, WM_COMMAND, kCmdDetails, 0);
        SendMessageA(list, LVM_ENSUREVISIBLE, (WPARAM)middle + 2, FALSE);
        SendMessageA(list, LVM_ENSUREVISIBLE, (WPARAM)middle, FALSE);
        row.left = LVIR_BOUNDS;
        SendMessageA(list, LVM_GETITEMRECT, (WPARAM)middle, (LPARAM)&row);
        POINT at = {row.left + 20, (row.top + row.bottom) / 2};
        click(list, at);
    } else {
        MkrFirstMarker();
        MkrNextMarker();
        if (strcmp(scene, "details") == 0) SendMessageA(window, WM_COMMAND, kCmdDetails, 0);
    }
    include(window);
    if (strcmp(scene, "filter") == 0) {
        shotTimer = SetTimer(NULL, 0, 1000, onTimer);
        PostMessageA(window, WM_COMMAND, kCmdFilter, 0);
    } else {
        settle();
        printShot();
    }
    SetTimer(NULL, 0, (UINT)seconds * 1000, onTimer);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    MkrExitMarkers();
    return 0;
}
