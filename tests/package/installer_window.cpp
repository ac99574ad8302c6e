// Drives the installer's wizard window the way a user's clicks do, for the pages test: lists
// the controls of the wizard (or of a message box) with their state and text, clicks a button,
// types into a control, and saves the window as it is on the screen.
//   installer_window TITLE list | click ID | type ID TEXT | capture FILE.bmp | confirm
// TITLE is the start of the window's title. Exit code 0, or 1 with a line on error output
// when no such window or control exists (the caller polls until one does).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Search {
    const wchar_t* title;
    bool messageBox;  // a dialog with no wizard page inside: the confirmation of Cancel
    HWND found;
};

bool IsMessageBox(HWND window) {
    // The wizard holds its page as an inner dialog; a message box holds none.
    return FindWindowExW(window, nullptr, L"#32770", nullptr) == nullptr;
}

BOOL CALLBACK MatchTitle(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (IsWindowVisible(window) &&
        std::wcsncmp(title, search->title, std::wcslen(search->title)) == 0 &&
        IsMessageBox(window) == search->messageBox) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindTop(const wchar_t* title, bool messageBox) {
    Search search{title, messageBox, nullptr};
    EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK Collect(HWND window, LPARAM parameter) {
    reinterpret_cast<std::vector<HWND>*>(parameter)->push_back(window);
    return TRUE;
}

std::vector<HWND> Controls(HWND top) {
    std::vector<HWND> controls;
    EnumChildWindows(top, Collect, reinterpret_cast<LPARAM>(&controls));
    return controls;
}

// A control of the current page before one of the frame, as IDs repeat between the two.
HWND FindControl(HWND top, int id) {
    HWND frameOne = nullptr;
    for (HWND control : Controls(top)) {
        if (GetDlgCtrlID(control) != id || !IsWindowVisible(control))
            continue;
        if (GetParent(control) != top)
            return control;
        frameOne = control;
    }
    return frameOne;
}

std::string Utf8(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring TextOf(HWND control) {
    const LRESULT length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    for (wchar_t& c : text)
        if (c == L'\r' || c == L'\n')
            c = L' ';
    return text;
}

// One line a control: "ID enabled|disabled TEXT", the page's controls marked "page".
int List(HWND top) {
    for (HWND control : Controls(top)) {
        if (!IsWindowVisible(control))
            continue;
        std::printf("%s %d %s %s\n", GetParent(control) == top ? "frame" : "page",
                    GetDlgCtrlID(control), IsWindowEnabled(control) ? "enabled" : "disabled",
                    Utf8(TextOf(control)).c_str());
    }
    return 0;
}

// The window's pixels as the screen shows them, as a 24-bit BMP.
int Capture(HWND top, const wchar_t* file) {
    RECT rect{};
    GetWindowRect(top, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<BYTE> pixels(static_cast<std::size_t>(stride) * static_cast<DWORD>(height));
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;  // "BM"
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* out = _wfopen(file, L"wb");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot write %ls\n", file);
        return 1;
    }
    const bool written = std::fwrite(&header, sizeof header, 1, out) == 1 &&
                         std::fwrite(&info, sizeof info, 1, out) == 1 &&
                         std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}

// What a click on an enabled button tells its dialog; refused for a disabled one, as a
// user's click would do nothing.
int Click(HWND button) {
    if (!IsWindowEnabled(button)) {
        std::fprintf(stderr, "the button %d is disabled\n", GetDlgCtrlID(button));
        return 1;
    }
    PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: installer_window TITLE list|click ID|type ID TEXT|"
                     "capture FILE|confirm\n");
        return 2;
    }
    const std::wstring command = argv[2];
    HWND top = FindTop(argv[1], command == L"confirm");
    if (top == nullptr) {
        std::fprintf(stderr, "no window titled %ls...\n", argv[1]);
        return 1;
    }
    if (command == L"list")
        return List(top);
    if (command == L"capture" && argc == 4)
        return Capture(top, argv[3]);
    if (command == L"confirm") {
        // The message box's Yes.
        HWND yes = FindControl(top, IDYES);
        if (yes == nullptr) {
            std::fprintf(stderr, "the message box has no Yes\n");
            return 1;
        }
        return Click(yes);
    }
    if ((command == L"click" && argc == 4) || (command == L"type" && argc == 5)) {
        HWND control = FindControl(top, _wtoi(argv[3]));
        if (control == nullptr) {
            std::fprintf(stderr, "no control %ls\n", argv[3]);
            return 1;
        }
        if (command == L"click")
            return Click(control);
        // As typing ends: the edit control tells the page of the change (EN_CHANGE).
        SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]));
        return 0;
    }
    std::fprintf(stderr, "unknown command\n");
    return 2;
}
