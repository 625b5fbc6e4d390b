/*
 * Runs edit windows under a parent that records what they report. ParentProc appends the code of
 * each WM_COMMAND to the static Notes, and TakeNotes hands the list over and leaves it empty.
 * MakeEdit has to come before Text, Sel and At are used without a window, since they then fall
 * back to the first edit made.
 */
#include "EditKit.h"

using namespace win;

namespace etest {

std::vector<WORD> EditFixture::Notes;

namespace {

LRESULT ParentProc(HWND Wnd, UINT Msg, WPARAM W, LPARAM L)
{
    if (Msg == WM_COMMAND) {
        EditFixture::Notes.push_back(HIWORD(W));
        return 0;
    }
    return DefWindowProcA(Wnd, Msg, W, L);
}

} // namespace

void EditFixture::SetUp()
{
    ResetThreadWindows();
    SetInputThread(GetCurrentThreadId());
    ResetScreenModel();
    SetCursorPos(0, 0);
    ResetClipboard();
    RegisterEditClass();
    // SetUp runs for every test, but the window class is registered just once per process.
    static bool registered = false;
    if (!registered) {
        registered = true;
        WNDCLASSA c;
        c.lpszClassName = "EditTestParent";
        c.lpfnWndProc = MakeProcInstance(&ParentProc);
        c.hbrBackground = COLOR_BTNFACE + 1;
        RegisterClassA(&c);
    }
    Notes.clear();
}

void EditFixture::TearDown()
{
    ResetThreadWindows();
    ResetClipboard();
    EXPECT_EQ(LiveGlobalCount(), 0u);
}

HWND EditFixture::MakeEdit(DWORD Style, const std::string &Txt, int W, int H, DWORD ExStyle)
{
    if (!Parent) {
        Parent = CreateWindowExA(0, "EditTestParent", "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, 0,
                                 nullptr, nullptr);
        SetActiveWindow(Parent);
    }
    static int id = 100;
    HWND e = CreateWindowExA(ExStyle, "Edit", Txt.c_str(), WS_CHILD | WS_VISIBLE | Style, 10, 10, W, H, Parent,
                             static_cast<HMENU>(++id), nullptr, nullptr);
    if (!Edit)
        Edit = e;
    SetFocus(e);
    Pump();
    // Creating and focusing the edit may already have sent notifications; they are dropped so a
    // test sees only what it causes itself.
    Notes.clear();
    return e;
}

void EditFixture::Pump()
{
    MSG m;
    // The limit ends the loop even if handling messages keeps posting new ones.
    for (int i = 0; i < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

std::string EditFixture::Text(HWND E)
{
    return GetWindowText(E ? E : Edit);
}

std::pair<int, int> EditFixture::Sel(HWND E)
{
    DWORD a = 0, b = 0;
    SendMessageA(E ? E : Edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {static_cast<int>(a), static_cast<int>(b)};
}

std::vector<WORD> EditFixture::TakeNotes()
{
    std::vector<WORD> r;
    r.swap(Notes);
    return r;
}

POINT EditFixture::At(int X, int Y, HWND E)
{
    POINT p{X, Y};
    ClientToScreen(E ? E : Edit, &p);
    return p;
}

} // namespace etest
