// zephan-native-buttons [seconds]: the window's four string buttons as plain Win32 BUTTON
// controls, at the design's places and sizes in the design's button font (Arial, 11-pixel em,
// scaled with the desktop's dots per inch), for comparison with the Qt window under the same
// system or Wine prefix. The window closes itself after `seconds` (default 20), so that a
// script can take its picture meanwhile.
#include <windows.h>

#include <cwchar>

namespace {

struct DesignButton {
    const wchar_t* caption;
    int left;
    int top;
};

constexpr DesignButton kButtons[] = {
    {L"Vendor Name", 86, 11},
    {L"Product Name", 86, 42},
    {L"Serial Number", 86, 74},
    {L"Interface", 86, 106},
};
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kClientWidth = 330;
constexpr int kClientHeight = 227;
constexpr UINT_PTR kCloseTimer = 1;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// A font handle that is deleted with its owner.
class FontHandle {
public:
    explicit FontHandle(HFONT font) : font_(font) {}
    ~FontHandle() {
        if (font_ != nullptr) {
            DeleteObject(font_);
        }
    }
    FontHandle(const FontHandle&) = delete;
    FontHandle& operator=(const FontHandle&) = delete;
    HFONT get() const { return font_; }

private:
    HFONT font_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    const int seconds = commandLine != nullptr && *commandLine != L'\0'
                            ? static_cast<int>(std::wcstol(commandLine, nullptr, 10))
                            : 20;
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"ZephanNativeButtons";
    if (RegisterClassW(&windowClass) == 0) {
        return 1;
    }
    RECT frame{0, 0, scaled(kClientWidth), scaled(kClientHeight)};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    const HWND window =
        CreateWindowW(windowClass.lpszClassName, L"Native buttons", WS_OVERLAPPEDWINDOW,
                      CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    const FontHandle font(CreateFontW(scaled(-11), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                      ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                      DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Arial"));
    for (const DesignButton& design : kButtons) {
        const HWND button =
            CreateWindowW(L"BUTTON", design.caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                          scaled(design.left), scaled(design.top), scaled(kButtonWidth),
                          scaled(kButtonHeight), window, nullptr, instance, nullptr);
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    }
    ShowWindow(window, SW_SHOWNORMAL);
    SetTimer(window, kCloseTimer, static_cast<UINT>(seconds) * 1000, nullptr);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
