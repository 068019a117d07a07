// Keys in a host's own message loop: the library's hook translates the keys
// of its windows and passes every key of the host's windows untouched.
#include "api/library_state.h"
#include "markers.h"
#include "platform/driver.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace mkr {
namespace {

std::vector<WPARAM> hostKeys;

LRESULT CALLBACK hostProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) hostKeys.push_back(wParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// What a host's loop does, and nothing more: no IsDialogMessage, no
// TranslateAccelerator.
void hostLoop() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

TEST(HostKeys, TheHookTranslatesOurKeysAndPassesTheHosts) {
    library().setPlatform(createDrivenPlatform("win32").platform);
    test::TempFile file(test::markerFile(test::marker("   (severity 40)\n   (short_msg \"a\")\n") +
                                         test::marker("   (severity 40)\n   (short_msg \"b\")\n")));
    ASSERT_EQ(MkrSetMkrFile(file.path(), "Ombrel", 0), 1);
    MkrShowWindow();
    HWND markers = FindWindowA("#32770", "Markers");
    ASSERT_NE(markers, nullptr);

    WNDCLASSA hostClass{};
    hostClass.lpfnWndProc = hostProcedure;
    hostClass.hInstance = GetModuleHandleA(nullptr);
    hostClass.lpszClassName = "MarkersTestHost";
    RegisterClassA(&hostClass);
    HWND host = CreateWindowA("MarkersTestHost", "Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                              200, 100, nullptr, nullptr, hostClass.hInstance, nullptr);
    ASSERT_NE(host, nullptr);

    // The host's keys, ours among them (F9, Del), reach the host alone.
    for (WPARAM key : {WPARAM(VK_F9), WPARAM(VK_DELETE), WPARAM(VK_TAB), WPARAM(VK_RETURN)})
        PostMessageA(host, WM_KEYDOWN, key, 1);
    hostLoop();
    EXPECT_EQ(hostKeys, (std::vector<WPARAM>{VK_F9, VK_DELETE, VK_TAB, VK_RETURN}));
    EXPECT_EQ(MkrGetCurrentMarker(), 0);

    // F9 and F11 addressed to the marker window run its commands, and never
    // reach the host.
    HWND list = GetDlgItem(markers, kCtlMarkerList);
    PostMessageA(list, WM_KEYDOWN, VK_F9, 1);
    PostMessageA(list, WM_KEYDOWN, VK_F11, 1);
    hostLoop();
    EXPECT_EQ(MkrGetCurrentMarker(), 2);
    EXPECT_EQ(hostKeys.size(), 4u);

    DestroyWindow(host);
    MkrExitMarkers();
    library().setPlatform(createDrivenPlatform("headless").platform);
}

} // namespace
} // namespace mkr
