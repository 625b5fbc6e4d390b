/*
 * Runs the "Static" child windows: StaticProc takes their messages, Paint redraws the whole client
 * area from the style bits, and Notify passes clicks and enable changes to the parent. The state
 * kept here is one font per window, in a map that all static windows share under a lock;
 * WM_SETFONT fills it, Paint and WM_GETFONT read it, and WM_NCDESTROY drops the entry.
 * RegisterStaticClass ties the procedure to the class name, so it has to run before such a window
 * is created.
 */
#include "win/WinStatic.h"

#include <map>
#include <mutex>

#include "win/WinButton.h"

namespace win {

namespace {

// Fonts set on static windows, swept like the buttons' states (see WinButton.cpp).
std::mutex FontsLock;
std::map<HWND, LOGFONTA> Fonts;

// The pointer leads into the map and is used after the lock is released: std::map nodes stay put
// when other entries come and go, so it holds until this window's own entry is erased.
const LOGFONTA *FontOf(HWND Wnd)
{
    std::lock_guard<std::mutex> g(FontsLock);
    auto it = Fonts.find(Wnd);
    return it == Fonts.end() ? nullptr : &it->second;
}

void SetFont(HWND Wnd, const LOGFONTA *Font)
{
    std::lock_guard<std::mutex> g(FontsLock);
    std::erase_if(Fonts, [](const auto &E) { return !IsWindow(E.first); });
    if (Font)
        Fonts[Wnd] = *Font;
    else
        Fonts.erase(Wnd);
}

void Paint(HWND Wnd, HDC Dc)
{
    RECT r;
    GetClientRect(Wnd, &r);
    auto style = static_cast<DWORD>(GetWindowLongPtrA(Wnd, GWL_STYLE));
    DWORD kind = style & SS_TYPEMASK;
    // The parent may change the DC while answering for colours, and WM_PAINT may hand in a
    // caller's DC, so everything set below is undone by RestoreDC.
    int saved = SaveDC(Dc);
    const LOGFONTA *font = FontOf(Wnd);
    Dc->SelectFont(font ? *font : LOGFONTA{});
    // These defaults go in before the parent is asked, so that what it changes in the DC stands.
    Dc->State().TextColor = GetSysColor(COLOR_WINDOWTEXT);
    Dc->State().BkColor = GetSysColor(COLOR_BTNFACE);
    Dc->State().BkMode = OPAQUE;
    LRESULT answer = 0;
    if (HWND parent = GetParent(Wnd))
        answer = SendMessageA(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(Dc), reinterpret_cast<LPARAM>(Wnd));
    // With bit 24 set, the low 24 bits of the answer are the background colour (0x01C0C0C0 gives
    // 0xC0C0C0). Any other non-zero answer means the DC's background colour, which the parent may
    // have set, and zero means the button face.
    COLORREF back = (answer & 0x01000000) ? static_cast<COLORREF>(answer & 0xFFFFFF)
                    : answer              ? Dc->State().BkColor
                                          : GetSysColor(COLOR_BTNFACE);
    Dc->FillRectColor(r, back);
    switch (kind) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME: {
        static const int colours[] = {COLOR_3DDKSHADOW, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT};
        // Rectangles and frames list their three shades in the same order, so the remainder serves
        // both: SS_GRAYFRAME gives 8 - 4 = 4, and 4 % 3 = 1 picks COLOR_BTNSHADOW.
        COLORREF c = GetSysColor(colours[(kind - SS_BLACKRECT) % 3]);
        if (kind <= SS_WHITERECT)
            Dc->FillRectColor(r, c);
        else
            Dc->FrameRectColor(r, c);
        break;
    }
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT:
    case SS_ETCHEDFRAME: {
        COLORREF dark = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
        if (kind == SS_ETCHEDHORZ) {
            Dc->FillRectColor(RECT{r.left, r.top, r.right, r.top + 1}, dark);
            Dc->FillRectColor(RECT{r.left, r.top + 1, r.right, r.top + 2}, light);
        } else if (kind == SS_ETCHEDVERT) {
            Dc->FillRectColor(RECT{r.left, r.top, r.left + 1, r.bottom}, dark);
            Dc->FillRectColor(RECT{r.left + 1, r.top, r.left + 2, r.bottom}, light);
        } else {
            Dc->FrameRectColor(RECT{r.left, r.top, r.right - 1, r.bottom - 1}, dark);
            Dc->FrameRectColor(RECT{r.left + 1, r.top + 1, r.right, r.bottom}, light);
        }
        break;
    }
    case SS_LEFT:
    case SS_CENTER:
    case SS_RIGHT:
    case SS_SIMPLE:
    case SS_LEFTNOWORDWRAP: {
        UINT fmt = DT_EXPANDTABS;
        if (kind == SS_CENTER)
            fmt |= DT_CENTER | DT_WORDBREAK;
        else if (kind == SS_RIGHT)
            fmt |= DT_RIGHT | DT_WORDBREAK;
        else if (kind == SS_LEFT)
            fmt |= DT_WORDBREAK;
        else
            fmt |= DT_SINGLELINE;
        if (style & SS_NOPREFIX)
            fmt |= DT_NOPREFIX;
        if (style & SS_ENDELLIPSIS)
            fmt |= DT_END_ELLIPSIS;
        if ((style & SS_CENTERIMAGE) && (fmt & DT_SINGLELINE))
            fmt |= DT_VCENTER;
        else if (style & SS_CENTERIMAGE) {
            // DT_VCENTER works only together with DT_SINGLELINE, so centring vertically gives up
            // word wrapping.
            fmt = (fmt & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
        }
        Dc->State().BkMode = TRANSPARENT;
        std::string text = GetWindowText(Wnd);
        if (IsWindowEnabled(Wnd))
            Dc->DrawText(text, &r, fmt);
        else {
            Dc->State().TextColor = GetSysColor(COLOR_GRAYTEXT);
            Dc->DrawText(text, &r, fmt);
        }
        break;
    }
    default:
        break;
    }
    // Drawn last, over the content. The dark lines stop a pixel short, which leaves the top-right
    // and bottom-left corners to the light ones.
    if (style & SS_SUNKEN) {
        RECT f = r;
        COLORREF dark = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
        Dc->FillRectColor(RECT{f.left, f.top, f.right - 1, f.top + 1}, dark);
        Dc->FillRectColor(RECT{f.left, f.top, f.left + 1, f.bottom - 1}, dark);
        Dc->FillRectColor(RECT{f.left, f.bottom - 1, f.right, f.bottom}, light);
        Dc->FillRectColor(RECT{f.right - 1, f.top, f.right, f.bottom}, light);
    }
    RestoreDC(Dc, saved);
}

void Notify(HWND Wnd, WORD Code)
{
    if (!(GetWindowLongPtrA(Wnd, GWL_STYLE) & SS_NOTIFY))
        return;
    if (HWND parent = GetParent(Wnd))
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(GetWindowLongPtrA(Wnd, GWL_ID)), Code),
                     reinterpret_cast<LPARAM>(Wnd));
}

LRESULT StaticProc(HWND Wnd, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    switch (Msg) {
    case WM_NCDESTROY:
        SetFont(Wnd, nullptr);
        break;
    case WM_NCHITTEST:
        // HTTRANSPARENT passes the mouse on to the window beneath, so without SS_NOTIFY no click
        // message arrives here.
        if (!(GetWindowLongPtrA(Wnd, GWL_STYLE) & SS_NOTIFY))
            return HTTRANSPARENT;
        break;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_ERASEBKGND:
        // Claims the erase as done: Paint fills the whole client area itself, and erasing first
        // would flicker.
        return 1;
    case WM_PAINT: {
        if (Wp) {
            Paint(Wnd, reinterpret_cast<HDC>(Wp));
            return 0;
        }
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Wnd, &ps);
        Paint(Wnd, dc);
        EndPaint(Wnd, &ps);
        return 0;
    }
    case WM_SETTEXT: {
        // The default procedure has to store the text first; the repaint then reads it back
        // through GetWindowText.
        LRESULT r = DefWindowProcA(Wnd, Msg, Wp, Lp);
        InvalidateRect(Wnd, nullptr, FALSE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(Wnd, nullptr, FALSE);
        Notify(Wnd, Wp ? STN_ENABLE : STN_DISABLE);
        return 0;
    case WM_SETFONT: {
        SetFont(Wnd, reinterpret_cast<const LOGFONTA *>(Wp));
        if (Lp)
            InvalidateRect(Wnd, nullptr, FALSE);
        return 0;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(FontOf(Wnd));
    case WM_LBUTTONDOWN:
        Notify(Wnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        Notify(Wnd, STN_DBLCLK);
        return 0;
    }
    return DefWindowProcA(Wnd, Msg, Wp, Lp);
}

} // namespace

void RegisterStaticClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc;
        // CS_DBLCLKS makes WM_LBUTTONDBLCLK arrive; without it STN_DBLCLK would not be sent.
        wc.style = CS_DBLCLKS | CS_PARENTDC;
        wc.lpfnWndProc = MakeProcInstance(&StaticProc);
        wc.hCursor = IDC_ARROW;
        wc.lpszClassName = "Static";
        RegisterClassA(&wc);
    });
}

} // namespace win
