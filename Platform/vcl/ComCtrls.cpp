// What the tree and list views share (each lives in its own file:
// ComCtrlsTree.cpp, ComCtrlsList.cpp).
#include "vcl/ComCtrls.h"

#include "vcl/GbkText.h"

using namespace win;

namespace vcl {

// The platform's client edge: two pixels, shadow and dark shadow at the top
// and left, highlight and light at the bottom and right.
void DrawSunkenClientEdge(HWND Wnd)
{
    if (!Wnd || !(GetWindowLongA(Wnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
        return;
    RECT wr;
    GetWindowRect(Wnd, &wr);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    if (w < 4 || h < 4)
        return;
    HDC dc = GetWindowDC(Wnd);
    if (!dc)
        return;
    auto line = [&](int L, int T, int R, int B, TColor C) {
        RECT r{L, T, R, B};
        win::FillRect(dc, &r, ColorToRGB(C));
    };
    line(0, 0, w - 1, 1, clBtnShadow);
    line(0, 0, 1, h - 1, clBtnShadow);
    line(0, h - 1, w, h, clBtnHighlight);
    line(w - 1, 0, w, h, clBtnHighlight);
    line(1, 1, w - 2, 2, cl3DDkShadow);
    line(1, 1, 2, h - 2, cl3DDkShadow);
    line(1, h - 2, w - 1, h - 1, cl3DLight);
    line(w - 2, 1, w - 1, h - 1, cl3DLight);
    ReleaseDC(Wnd, dc);
}

bool TTypeAhead::Feed(char C, DWORD Now)
{
    if (Now - FLast > 1000) {
        FPrefix.clear();
        FLead = 0;
    }
    FLast = Now;
    if (FLead) {
        FPrefix += FLead;
        FPrefix += C;
        FLead = 0;
        return true;
    }
    if (IsGbkLeadByte(static_cast<unsigned char>(C))) {
        FLead = C;
        return false;
    }
    FPrefix += C;
    return true;
}

bool TTypeAhead::Matches(const std::string &Text) const
{
    return !FPrefix.empty() && Text.size() >= FPrefix.size() &&
           AnsiLowerCase(std::string_view(Text).substr(0, FPrefix.size())) == AnsiLowerCase(FPrefix);
}

bool TTypeAhead::Fresh() const
{
    return !FPrefix.empty() && GbkCharLength(FPrefix, 0) == FPrefix.size();
}

LRESULT SendNotify(HWND Wnd, UINT Code, NMHDR *Header)
{
    HWND parent = Wnd ? GetParent(Wnd) : nullptr;
    if (!parent || !Header)
        return 0;
    Header->hwndFrom = Wnd;
    Header->idFrom = static_cast<UINT_PTR>(GetWindowLongPtrA(Wnd, GWL_ID));
    Header->code = Code;
    return SendMessageA(parent, WM_NOTIFY, Header->idFrom, reinterpret_cast<LPARAM>(Header));
}

} // namespace vcl
