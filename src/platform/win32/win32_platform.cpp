// The Win32 platform: windows, message boxes, the common file dialogs,
// context help, fonts, and the message hook through which the host's own
// message loop delivers our windows' keys.
#include "platform/win32/win32_backend.h"

#include "platform/backends.h"

#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mkr::win32 {
namespace {

// One hook per thread for every platform on it.
HHOOK keyHook = nullptr;
int keyHookUsers = 0;

// The host's loop calls GetMessage or PeekMessage, never IsDialogMessage or
// TranslateAccelerator for our windows: this hook does both, for key
// messages addressed to one of our windows only, before the host sees them.
// A message that it used up becomes WM_NULL, which the host's loop then
// dispatches to no effect. The host's own windows' keys pass untouched.
LRESULT CALLBACK getMessageHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        auto* msg = reinterpret_cast<MSG*>(lParam);
        if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && msg->hwnd) {
            if (Win32Window* window = Win32Window::fromHandle(GetAncestor(msg->hwnd, GA_ROOT))) {
                MSG copy = *msg;
                if (window->preTranslate(copy)) {
                    msg->message = WM_NULL;
                    msg->wParam = 0;
                    msg->lParam = 0;
                }
            }
        }
    }
    return CallNextHookEx(keyHook, code, wParam, lParam);
}

bool endsWithNoCase(const std::string& text, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    return text.size() >= n && _stricmp(text.c_str() + text.size() - n, suffix) == 0;
}

bool fileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

Win32Platform::Win32Platform(bool driven) : driven_(driven) {
    INITCOMMONCONTROLSEX classes{};
    classes.dwSize = sizeof classes;
    classes.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES;
    InitCommonControlsEx(&classes);
    if (keyHookUsers++ == 0)
        keyHook = SetWindowsHookExA(WH_GETMESSAGE, getMessageHook, nullptr, GetCurrentThreadId());
}

Win32Platform::~Win32Platform() {
    for (Win32Window* w : windows_)
        w->platform_ = nullptr;
    for (auto& entry : fonts_)
        DeleteObject(entry.second);
    if (keyHookUsers > 0 && --keyHookUsers == 0 && keyHook) {
        UnhookWindowsHookEx(keyHook);
        keyHook = nullptr;
    }
}

std::unique_ptr<Window> Win32Platform::createWindow(const CreateWindowArgs& args,
                                                    WindowHandler& handler) {
    const DialogTemplate* dialog = findDialog(args.templateId);
    if (!dialog) return nullptr;
    auto window = std::make_unique<Win32Window>(*this, *dialog, args, handler);
    if (!window->handle()) return nullptr;
    windows_.push_back(window.get());
    return window;
}

int Win32Platform::messageBox(std::string_view text) {
    if (driven_) return scriptedMessageBox(text);
    MessageBoxA(GetActiveWindow(), std::string(text).c_str(), std::string(kMessageCaption).c_str(),
                MB_OK);
    return kIdOk;
}

std::optional<std::string> Win32Platform::fileDialog(bool save, const FileDialogArgs& args) {
    if (driven_) return scriptedFileDialog(save, args);
    std::string filter;
    for (const FileFilter& f : args.filters) {
        filter += std::string(f.description) + '\0';
        filter += std::string(f.pattern) + '\0';
    }
    filter += '\0';
    std::string title(args.title), directory(args.initialDirectory),
        extension(args.defaultExtension);
    char path[1024] = {}; // the chosen path: at most 1023 characters
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    // Owned by the active window, so that the marker window takes no input
    // while the dialog is open.
    dialog.hwndOwner = GetActiveWindow();
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path;
    dialog.nMaxFile = sizeof path;
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.lpstrInitialDir = directory.empty() ? nullptr : directory.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    // Neither dialog changes the current directory; Save replaces a file
    // without asking.
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                   (save ? 0 : OFN_PATHMUSTEXIST);
    BOOL chosen = save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
    if (!chosen) return std::nullopt;
    return std::string(path);
}

std::optional<std::string> Win32Platform::openFileName(const FileDialogArgs& args) {
    return fileDialog(false, args);
}

std::optional<std::string> Win32Platform::saveFileName(const FileDialogArgs& args) {
    return fileDialog(true, args);
}

bool Win32Platform::showHelp(std::string_view helpFile, int contextId) {
    if (driven_) {
        return scriptedHelp(helpFile, contextId);
    }
    std::string file(helpFile);
    if (file.empty()) {
        // The host's own help: the help file beside its program, named as
        // the program (.chm, else .hlp).
        char module[MAX_PATH] = {};
        DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
        if (n == 0 || n >= sizeof module) return false;
        std::string base(module, n);
        std::size_t dot = base.find_last_of('.');
        std::size_t slash = base.find_last_of("\\/");
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            base.resize(dot);
        file = fileExists(base + ".chm") ? base + ".chm" : base + ".hlp";
    }
    // No viewer is started for a file that is not there: it would only say
    // so, in a window of its own that the user must close.
    if (!fileExists(file)) return false;
    HWND owner = GetActiveWindow();
    if (endsWithNoCase(file, ".chm")) {
        // HTML Help, when the system has it.
        using HtmlHelpA = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
        constexpr UINT kHelpContext = 0x000F; // HH_HELP_CONTEXT
        HMODULE help = LoadLibraryA("hhctrl.ocx");
        if (!help) return false;
        auto htmlHelp =
            reinterpret_cast<HtmlHelpA>(reinterpret_cast<void*>(GetProcAddress(help, "HtmlHelpA")));
        return htmlHelp && htmlHelp(owner, file.c_str(), kHelpContext,
                                    static_cast<DWORD_PTR>(contextId)) != nullptr;
    }
    return WinHelpA(owner ? owner : GetDesktopWindow(), file.c_str(), HELP_CONTEXT,
                    static_cast<ULONG_PTR>(contextId)) != 0;
}

WindowDriver* Win32Platform::window(int templateId) {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if ((*it)->templateId() == templateId) return *it;
    return nullptr;
}

HFONT Win32Platform::font(const FontSpec& spec) {
    for (auto& entry : fonts_)
        if (entry.first == spec) return entry.second;
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    LOGFONTA description{};
    description.lfHeight = -MulDiv(spec.pointTenths, dpi, 720);
    description.lfWeight = FW_NORMAL;
    description.lfCharSet = DEFAULT_CHARSET;
    description.lfQuality = DEFAULT_QUALITY;
    std::strncpy(description.lfFaceName, spec.face.c_str(), LF_FACESIZE - 1);
    HFONT handle = CreateFontIndirectA(&description);
    if (handle) fonts_.emplace_back(spec, handle);
    return handle;
}

std::optional<FontSpec> Win32Platform::specOf(HFONT handle) const {
    for (const auto& entry : fonts_)
        if (handle && entry.second == handle) return entry.first;
    return std::nullopt;
}

// Unloaded with FreeLibrary while the hook is in place (a host that did not
// call MkrExitMarkers first): the hook must not outlive its code.
void releaseKeyHook() {
    if (keyHook) UnhookWindowsHookEx(keyHook);
    keyHook = nullptr;
    keyHookUsers = 0;
}

} // namespace mkr::win32

// The DLL's entry: nothing to do on attach; on an unload by FreeLibrary
// (reserved is null then), the key hook goes.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) mkr::win32::releaseKeyHook();
    return TRUE;
}

namespace mkr {

std::unique_ptr<Platform> createNativePlatform() {
    return std::make_unique<win32::Win32Platform>(false);
}

DrivenPlatform createNativeDriven(std::string_view backend) {
    if (backend != "win32") return {};
    auto platform = std::make_unique<win32::Win32Platform>(true);
    PlatformDriver* driver = platform.get();
    return {std::move(platform), driver};
}

} // namespace mkr
