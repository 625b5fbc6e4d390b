/*
 * Shows modal message, file-open and font boxes, drawn and run by this code on top of the
 * platform's windows. Each entry point first offers the request to an installed hook; if that does
 * not answer, it fills a TDlg on its stack, creates a hidden window with MakeDialog, adds controls
 * with MakeControl and hands over to RunDialog. RunDialog blocks the thread's other windows, pumps
 * messages until TDlg::End sets Done, then restores what it changed and destroys the window.
 * Controls report by WM_COMMAND, which DialogProc passes to the box's OnCommand. Window-to-state
 * maps are per thread, while the hook and the last error code are shared by the process.
 */
#include "win/WinDialogs.h"
#include "win/WinMessageLoop.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <unistd.h>

#include "win/WinButton.h"
#include "win/WinEdit.h"
#include "win/WinFiles.h"
#include "win/WinMenu.h"

namespace win {

namespace {

// ================================================================ controls
//
// The dialogs' child controls: push buttons and check boxes of the
// platform's "Button" class, the name line of its "Edit" class, and a list
// of their own. All notify their dialog with WM_COMMAND (control id in the low word,
// the code in the high word).

constexpr const char *DialogClass = "#32770";
constexpr const char *ControlClass = "GhDialogControl";
// Equal to BN_CLICKED, so a click from the platform's "Button" class and one sent by Notify look
// the same to OnCommand.
constexpr WORD NotifyClicked = 0;   // button, check box
constexpr WORD NotifySelChange = 1; // list
constexpr WORD NotifyDblClk = 2;    // list

// ckList is the one kind that ControlClass paints and drives; the others are platform windows, and
// their kind is kept so that the keyboard code can tell buttons from the rest.
enum TCtlKind { ckButton, ckCheck, ckList, ckEdit };

// What the dialogs remember about one child window. Items, Sel and Top have a meaning for lists;
// for the other kinds they keep their defaults.
struct TCtl
{
    TCtlKind Kind = ckButton;
    std::vector<std::string> Items;
    // Index into Items, or -1 while nothing is selected.
    int Sel = -1;
    // Index of the item in the first visible row.
    int Top = 0;
};

// Owns the state of the controls made by MakeControl. A list drops its entry in WM_NCDESTROY;
// entries of platform controls stay until RunDialog sweeps out those whose window is gone.
thread_local std::map<HWND, std::unique_ptr<TCtl>> Ctls;

// Null for a window that MakeControl did not record, so callers test the result. The pointer
// survives the adding of other controls, as the map holds the state through unique_ptr, but not
// the erasing of its own entry.
TCtl *Ctl(HWND W)
{
    auto it = Ctls.find(W);
    return it == Ctls.end() ? nullptr : it->second.get();
}

LOGFONTA DialogFont()
{
    return MenuFont();
}

// Measured anew on each call with a temporary context, so it needs no window and no cached value
// that a font change would make stale.
int LineHeight()
{
    TDeviceContext dc;
    dc.SelectFont(DialogFont());
    return dc.TextMetrics().tmHeight;
}

// DT_CALCRECT measures without drawing. The default format has no DT_NOPREFIX, so the "&" of a
// button caption counts as a mnemonic mark and not as a letter.
int TextWidth(const std::string &S, UINT Format = DT_SINGLELINE)
{
    TDeviceContext dc;
    dc.SelectFont(DialogFont());
    RECT r{0, 0, 0, 0};
    dc.DrawText(S, &r, Format | DT_CALCRECT);
    return r.right - r.left;
}

// One-pixel frame. The top-right and bottom-left corner pixels go to BottomRight: for a 10 x 10
// rectangle at 0,0 the top strip covers x 0 to 8 and the right strip takes x 9 over the full
// height.
void Frame3D(HDC Dc, RECT R, COLORREF TopLeft, COLORREF BottomRight)
{
    Dc->FillRectColor(RECT{R.left, R.top, R.right - 1, R.top + 1}, TopLeft);
    Dc->FillRectColor(RECT{R.left, R.top, R.left + 1, R.bottom - 1}, TopLeft);
    Dc->FillRectColor(RECT{R.left, R.bottom - 1, R.right, R.bottom}, BottomRight);
    Dc->FillRectColor(RECT{R.right - 1, R.top, R.right, R.bottom}, BottomRight);
}

// Two nested one-pixel frames, 2 pixels in total on each side. The 2-pixel offsets in the list's
// painting and hit test, and the 4 taken off in ListRows, rest on this thickness.
void Sunken(HDC Dc, RECT R)
{
    Frame3D(Dc, R, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    InflateRect(&R, -1, -1);
    Frame3D(Dc, R, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
}

// Painting, hit testing, paging and the sizing of the file type list all take the row height from
// here; a second formula elsewhere would make clicks land on the wrong row.
int ListItemHeight()
{
    return LineHeight() + 2;
}

int ListRows(HWND W)
{
    RECT r;
    GetClientRect(W, &r);
    // Counts whole rows between the two 2-pixel borders: a client height of 180 with 16-pixel rows
    // gives 176 / 16 = 11. The minimum of 1 keeps the scroll arithmetic sound in a list lower than
    // one row.
    return std::max(1, static_cast<int>((r.bottom - r.top - 4) / ListItemHeight()));
}

// Sent, not posted: the dialog's handler has finished when this returns, and it may have refilled
// the list or ended the dialog. Callers therefore notify last and do not rely on old items
// afterwards.
void Notify(HWND W, WORD Code)
{
    HWND parent = GetParent(W);
    if (parent)
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(W), Code), reinterpret_cast<LPARAM>(W));
}

void EnsureVisible(HWND W, TCtl &C)
{
    int rows = ListRows(W);
    if (C.Sel < 0)
        return;
    // Scrolls by the least amount that shows the selection. With 5 rows and Top 0, selecting item
    // 7 gives Top 3, so rows 3 to 7 show and the selection is at the bottom.
    if (C.Sel < C.Top)
        C.Top = C.Sel;
    else if (C.Sel >= C.Top + rows)
        C.Top = C.Sel - rows + 1;
}

// The single path for selection changes made by mouse or keyboard. Index may lie outside the list
// and is pulled to the nearest end, so key handlers can add and subtract freely; an empty list is
// left alone.
void ListSelect(HWND W, TCtl &C, int Index, bool Tell)
{
    int n = static_cast<int>(C.Items.size());
    if (n == 0)
        return;
    Index = std::clamp(Index, 0, n - 1);
    // Compared before Sel is overwritten. A click on the item already selected sends no
    // NotifySelChange.
    bool changed = Index != C.Sel;
    C.Sel = Index;
    EnsureVisible(W, C);
    InvalidateRect(W, nullptr, FALSE);
    if (changed && Tell)
        Notify(W, NotifySelChange);
}

// Presses a control as the user would, for keys and for closing the box. A disabled control
// ignores it, so Enter on a disabled default button has no effect.
void ClickControl(HWND W)
{
    TCtl *c = Ctl(W);
    if (!c || !IsWindowEnabled(W))
        return;
    if (c->Kind == ckButton || c->Kind == ckCheck) {
        // the platform's button: it flips an automatic check box and tells the dialog
        SendMessageA(W, BM_CLICK, 0, 0);
        return;
    }
    Notify(W, NotifyClicked);
}

void PaintControl(HWND W, HDC Dc, TCtl &C)
{
    RECT r;
    GetClientRect(W, &r);
    bool focused = GetFocus() == W;
    bool enabled = IsWindowEnabled(W) != FALSE;
    std::string text = GetWindowText(W);
    Dc->SelectFont(DialogFont());
    Dc->State().BkMode = TRANSPARENT;
    Dc->State().TextColor = enabled ? GetSysColor(COLOR_BTNTEXT) : GetSysColor(COLOR_GRAYTEXT);
    switch (C.Kind) {
    case ckList: {
        Dc->FillRectColor(r, GetSysColor(COLOR_WINDOW));
        Sunken(Dc, r);
        int ih = ListItemHeight();
        int rows = ListRows(W);
        for (int i = 0; i < rows && C.Top + i < static_cast<int>(C.Items.size()); ++i) {
            int n = C.Top + i;
            // Row i starts at 2 + i * ih; the hit test in ControlProc inverts exactly this
            // formula, so the two must change together.
            RECT ir{2, 2 + i * ih, r.right - 2, 2 + (i + 1) * ih};
            bool sel = n == C.Sel;
            if (sel)
                Dc->FillRectColor(ir, GetSysColor(COLOR_HIGHLIGHT));
            Dc->State().TextColor =
                sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
            RECT tr = ir;
            tr.left += 2;
            Dc->DrawText(C.Items[static_cast<size_t>(n)], &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            // The highlight shows the selection even without the focus; the focus rectangle is
            // added on top just while the list has the keyboard.
            if (sel && focused)
                Dc->DrawFocusRect(ir);
        }
        break;
    }
    default: // buttons, check boxes and the name line paint themselves
        break;
    }
}

LRESULT ControlProc(HWND W, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    // Messages sent while CreateWindowExA is still running arrive before MakeControl has stored
    // the entry and get the default handling.
    TCtl *c = Ctl(W);
    if (!c)
        return DefWindowProcA(W, Msg, Wp, Lp);
    switch (Msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(W, &ps);
        PaintControl(W, dc, *c);
        EndPaint(W, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claims the background as erased. PaintControl fills the whole client area itself, and a
        // separate erase before it would show as flicker.
        return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_SETTEXT:
    case WM_ENABLE: {
        // The default handling goes first so that the new text or state is in place when the
        // repaint reads it.
        LRESULT r = DefWindowProcA(W, Msg, Wp, Lp);
        InvalidateRect(W, nullptr, FALSE);
        return r;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        if (GetFocus() != W)
            SetFocus(W);
        // The row comes from undoing the paint formula: with Top 3, 16-pixel rows and y 40, (40 -
        // 2) / 16 is 2, so item 5 is hit.
        int y = GET_Y_LPARAM(Lp);
        if (c->Kind == ckList) {
            int i = c->Top + (y - 2) / ListItemHeight();
            // The test on y is needed because integer division rounds toward zero: a press on the
            // upper border at y 0 would otherwise count as the first row. A press below the last
            // item changes nothing.
            if (y >= 2 && i < static_cast<int>(c->Items.size())) {
                ListSelect(W, *c, i, true);
                // Comes after the selection, as the handler reads Sel to learn which item was
                // meant. That handler may replace the whole list, so nothing here touches the
                // items afterwards.
                if (Msg == WM_LBUTTONDBLCLK)
                    Notify(W, NotifyDblClk);
            }
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
        if (c->Kind == ckList) {
            int rows = ListRows(W);
            // The last Top that still fills the view: 20 items in 5 rows give 15, and a list
            // shorter than its view gives 0.
            int maxTop = std::max(0, static_cast<int>(c->Items.size()) - rows);
            // 120 is one wheel notch and moves three rows; a positive delta scrolls up, so 240
            // lowers Top by 6. The selection stays where it is, even out of view.
            c->Top = std::clamp(c->Top - GET_WHEEL_DELTA_WPARAM(Wp) / 120 * 3, 0, maxTop);
            InvalidateRect(W, nullptr, FALSE);
            return 0;
        }
        break;
    case WM_KEYDOWN:
        if (c->Kind == ckList) {
            int rows = ListRows(W);
            int n = static_cast<int>(c->Items.size());
            switch (static_cast<int>(Wp)) {
            case VK_UP:
                // With no selection Up takes the first item. At item 0 it passes -1, which
                // ListSelect pulls back to 0.
                ListSelect(W, *c, c->Sel < 0 ? 0 : c->Sel - 1, true);
                return 0;
            case VK_DOWN:
                // Works from no selection as well, since -1 + 1 is the first item.
                ListSelect(W, *c, c->Sel + 1, true);
                return 0;
            case VK_HOME:
                ListSelect(W, *c, 0, true);
                return 0;
            case VK_END:
                ListSelect(W, *c, n - 1, true);
                return 0;
            case VK_PRIOR:
                // Moves one row less than a full page, so an item stays in view as an anchor: with
                // 11 rows, Page Up from item 20 goes to item 10.
                ListSelect(W, *c, c->Sel - rows + 1, true);
                return 0;
            case VK_NEXT:
                ListSelect(W, *c, c->Sel + rows - 1, true);
                return 0;
            }
        }
        return 0;
    case WM_CHAR:
        if (c->Kind == ckList) {
            // type-ahead: the next item starting with the letter
            int n = static_cast<int>(c->Items.size());
            // Folding the typed letter and the item's letter to upper case makes the search ignore
            // case for ASCII.
            int key = std::toupper(static_cast<unsigned char>(Wp));
            for (int k = 1; k <= n; ++k) {
                // Starts after the selection and wraps, reaching the selected item last, so
                // repeating a letter walks through its matches. With 5 items and Sel 3 the order
                // is 4, 0, 1, 2, 3. Adding n keeps the sum from going negative, and an empty list
                // never gets here, so there is no division by zero.
                int i = (c->Sel + k + n) % n;
                const std::string &s = c->Items[static_cast<size_t>(i)];
                // Folder entries are written "[name]"; the bracket is skipped so that they are
                // found by the first letter of the name.
                size_t at = !s.empty() && s[0] == '[' ? 1 : 0;
                if (at < s.size() && std::toupper(static_cast<unsigned char>(s[at])) == key) {
                    ListSelect(W, *c, i, true);
                    break;
                }
            }
        }
        return 0;
    case WM_NCDESTROY:
        // The last message a window gets. This frees the state that c points to, so c must not be
        // used after it.
        Ctls.erase(W);
        return DefWindowProcA(W, Msg, Wp, Lp);
    }
    return DefWindowProcA(W, Msg, Wp, Lp);
}

void RegisterClasses()
{
    WNDCLASSA c;
    // MakeControl calls this for each control; the lookup makes the repeated calls do nothing.
    if (!GetClassInfoA(nullptr, ControlClass, &c)) {
        WNDCLASSA wc;
        // Without CS_DBLCLKS the system sends a second plain press and WM_LBUTTONDBLCLK never
        // arrives, so a double click could not open a folder.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = MakeProcInstance(ControlProc);
        wc.lpszClassName = ControlClass;
        RegisterClassA(&wc);
    }
}

// Buttons and check boxes are the platform's "Button" class, the name line
// its "Edit" class; lists are the dialogs' own.
HWND MakeControl(HWND Dialog, TCtlKind Kind, int Id, const std::string &Text, int X, int Y, int W, int H,
                 bool Default = false)
{
    RegisterClasses();
    HWND h;
    if (Kind == ckButton || Kind == ckCheck) {
        RegisterButtonClass();
        // Default affects push buttons alone. BS_AUTOCHECKBOX lets the button flip its own state
        // on BM_CLICK, so the dialogs keep no copy of it.
        DWORD kind = Kind == ckCheck ? BS_AUTOCHECKBOX : Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        h = CreateWindowExA(0, "Button", Text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind, X, Y, W, H, Dialog,
                            static_cast<HMENU>(Id), nullptr, nullptr);
        // WM_SETFONT carries the address of a LOGFONTA on this platform, not a font handle.
        LOGFONTA font = DialogFont();
        SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(&font), FALSE);
    } else if (Kind == ckEdit) {
        RegisterEditClass();
        h = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", Text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                            X, Y, W, H, Dialog, static_cast<HMENU>(Id), nullptr, nullptr);
        LOGFONTA font = DialogFont();
        SendMessageA(h, WM_SETFONT, reinterpret_cast<WPARAM>(&font), FALSE);
    } else
        h = CreateWindowExA(0, ControlClass, Text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP, X, Y, W, H, Dialog,
                            static_cast<HMENU>(Id), nullptr, nullptr);
    // Platform controls get an entry too: MoveFocus, PressAccel and DialogKey look up Kind to
    // recognise a button or check box.
    auto c = std::make_unique<TCtl>();
    c->Kind = Kind;
    // Assignment replaces an entry left behind under the same handle value, so a reused handle
    // does not inherit old state.
    Ctls[h] = std::move(c);
    return h;
}

// Fills a list without notifying the dialog, so a refresh from inside a notification does not
// trigger another one. Sel may be -1 for no selection.
void SetListItems(HWND W, std::vector<std::string> Items, int Sel)
{
    TCtl *c = Ctl(W);
    if (!c)
        return;
    c->Items = std::move(Items);
    // Scrolling restarts from the top of the new items; EnsureVisible then moves down if the
    // selection lies further on.
    c->Top = 0;
    c->Sel = c->Items.empty() ? -1 : std::clamp(Sel, -1, static_cast<int>(c->Items.size()) - 1);
    EnsureVisible(W, *c);
    InvalidateRect(W, nullptr, FALSE);
}

// The "&" letter of a caption (upper case), 0 for none.
int AccelOf(const std::string &S)
{
    // Stops one short of the end because an "&" needs a character after it; a trailing one names
    // no key.
    for (size_t i = 0; i + 1 < S.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(S[i]);
        // A byte from 0x81 up starts a two-byte GBK character, so its second byte is stepped over
        // and the scan stays on character starts.
        if (ch >= 0x81) {
            ++i;
            continue;
        }
        if (ch == '&') {
            unsigned char n = static_cast<unsigned char>(S[i + 1]);
            // "&&" stands for a plain ampersand. In "A&&B(&C)" the pair is skipped and the result
            // is C.
            if (n == '&') {
                ++i;
                continue;
            }
            return n < 0x80 ? std::toupper(n) : 0;
        }
    }
    return 0;
}

// ================================================================ dialogs

struct TLabel
{
    RECT R;
    std::string Text;
    // The default leaves prefix handling on, so "&" marks a letter in captions. Labels with free
    // text, such as a path or a message, must add DT_NOPREFIX.
    UINT Format = DT_SINGLELINE | DT_LEFT;
};

// One running dialog. It lives on the stack of the function that shows it, and DialogOf points to
// it, so it must stay in place until RunDialog has returned.
struct TDlg
{
    HWND Wnd = nullptr;
    std::vector<TLabel> Labels;
    TMsgBoxIcon Icon = miNone;
    RECT IconRect{0, 0, 0, 0};
    // Called straight from WM_COMMAND. The callbacks capture the caller's locals by reference,
    // which holds because RunDialog returns before those locals go.
    std::function<void(int Id, int Code)> OnCommand;
    std::function<void(HDC)> OnPaint;
    int Result = 0;
    bool Done = false;
    // Control id that Enter presses when no push button has the focus.
    int DefaultId = 0;
    // What Escape and the close box answer, usually also the id of the button to press. 0 means
    // that neither may dismiss the dialog.
    int EscapeResult = 0;
    // Controls in Tab order, which need not be the order of creation.
    std::vector<HWND> Tabs;
    HWND FirstFocus = nullptr;
    // Just records the answer. The window stays alive until RunDialog's loop sees Done, so a
    // handler can call this and still read its controls.
    void End(int R)
    {
        Result = R;
        Done = true;
    }
};

// Dialogs running on this thread, innermost last: an error box opened from the file dialog lies
// above it here.
thread_local std::vector<TDlg *> Running;
thread_local std::map<HWND, TDlg *> DialogOf;
TDialogHook Hook;
// Reset at the start of the file and font dialogs and read by CommDlgExtendedError. Message boxes
// leave it alone, so one shown in between does not disturb it.
DWORD LastError = 0;

void DrawIcon(HDC Dc, TMsgBoxIcon Icon, RECT R)
{
    if (Icon == miNone)
        return;
    auto &st = Dc->State();
    int cx = (R.left + R.right) / 2;
    st.Pen.Color = 0;
    if (Icon == miWarning) {
        st.Brush.Color = RGB(255, 220, 0);
        POINT tri[3] = {{cx, R.top + 1}, {R.right - 1, R.bottom - 2}, {R.left + 1, R.bottom - 2}};
        Dc->Polygon(tri, 3);
    } else {
        // Error gets a red disc; information and question share the blue one and differ in the
        // mark drawn over it.
        st.Brush.Color = Icon == miError ? RGB(220, 0, 0) : RGB(0, 64, 200);
        Dc->Ellipse(R.left + 1, R.top + 1, R.right - 1, R.bottom - 1);
    }
    COLORREF mark = Icon == miWarning ? RGB(0, 0, 0) : RGB(255, 255, 255);
    int cy = (R.top + R.bottom) / 2;
    switch (Icon) {
    case miError:
        // Stamps 3 x 3 squares along both diagonals. With k from -7 to 7 the cross spans cx - 8 to
        // cx + 8, 17 pixels.
        for (int k = -7; k <= 7; ++k) {
            Dc->FillRectColor(RECT{cx + k - 1, cy + k - 1, cx + k + 2, cy + k + 2}, mark);
            Dc->FillRectColor(RECT{cx + k - 1, cy - k - 1, cx + k + 2, cy - k + 2}, mark);
        }
        break;
    case miWarning:
        Dc->FillRectColor(RECT{cx - 1, cy - 6, cx + 2, cy + 5}, mark);
        Dc->FillRectColor(RECT{cx - 1, cy + 7, cx + 2, cy + 10}, mark);
        break;
    case miInformation:
        Dc->FillRectColor(RECT{cx - 2, cy - 9, cx + 2, cy - 5}, mark);
        Dc->FillRectColor(RECT{cx - 2, cy - 2, cx + 2, cy + 10}, mark);
        break;
    case miQuestion:
        // The question mark is built from five bars: top, right side, middle, stem and dot.
        Dc->FillRectColor(RECT{cx - 6, cy - 10, cx + 6, cy - 7}, mark);
        Dc->FillRectColor(RECT{cx + 3, cy - 10, cx + 6, cy - 1}, mark);
        Dc->FillRectColor(RECT{cx - 2, cy - 3, cx + 6, cy}, mark);
        Dc->FillRectColor(RECT{cx - 2, cy - 3, cx + 1, cy + 4}, mark);
        Dc->FillRectColor(RECT{cx - 2, cy + 6, cx + 1, cy + 9}, mark);
        break;
    default:
        break;
    }
}

LRESULT DialogProc(HWND W, UINT Msg, WPARAM Wp, LPARAM Lp)
{
    // There is no entry while CreateWindowExA runs, nor after RunDialog has erased it before
    // destroying the window; both times the default handling applies.
    auto it = DialogOf.find(W);
    TDlg *d = it == DialogOf.end() ? nullptr : it->second;
    if (!d)
        return DefWindowProcA(W, Msg, Wp, Lp);
    switch (Msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(W, &ps);
        RECT r;
        GetClientRect(W, &r);
        dc->FillRectColor(r, GetSysColor(COLOR_BTNFACE));
        dc->SelectFont(DialogFont());
        dc->State().BkMode = TRANSPARENT;
        dc->State().TextColor = GetSysColor(COLOR_BTNTEXT);
        for (TLabel &l : d->Labels) {
            // A copy, because DrawText takes a pointer it may write through and the label's
            // rectangle has to serve the next paint.
            RECT lr = l.R;
            dc->DrawText(l.Text, &lr, l.Format);
        }
        DrawIcon(dc, d->Icon, d->IconRect);
        // Runs last, so a dialog's own drawing, such as the font sample, lies above the background
        // and labels.
        if (d->OnPaint)
            d->OnPaint(dc);
        EndPaint(W, &ps);
        return 0;
    }
    case WM_COMMAND:
        if (d->OnCommand)
            d->OnCommand(LOWORD(Wp), HIWORD(Wp));
        return 0;
    case WM_CLOSE:
        // Closing never destroys the window here. It presses the button with the escape id, so it
        // takes the same path as a click; without such a button the dialog ends directly, and with
        // EscapeResult 0 the request is ignored.
        if (d->EscapeResult) {
            if (HWND b = GetDlgItem(W, d->EscapeResult))
                ClickControl(b);
            else
                d->End(d->EscapeResult);
        }
        return 0;
    }
    return DefWindowProcA(W, Msg, Wp, Lp);
}

// A hidden dialog window whose client area is Width x Height.
HWND MakeDialog(TDlg &D, const std::string &Caption, int Width, int Height)
{
    WNDCLASSA c;
    if (!GetClassInfoA(nullptr, DialogClass, &c)) {
        WNDCLASSA wc;
        wc.lpfnWndProc = MakeProcInstance(DialogProc);
        wc.lpszClassName = DialogClass;
        RegisterClassA(&wc);
    }
    HWND h = CreateWindowExA(WS_EX_DLGMODALFRAME, DialogClass, Caption.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
                             0, Width, Height, nullptr, 0, nullptr, nullptr);
    D.Wnd = h;
    // Set before any resizing, so messages from here on reach D. It stores D's address, so the
    // TDlg must not be moved or copied while the dialog lives.
    DialogOf[h] = &D;
    RECT wr, cr;
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    // The frame's size is found by measuring the new window, then added. If the frame takes 6 by
    // 25 pixels, a client area of 420 x 300 needs a window of 426 x 325.
    int extraW = (wr.right - wr.left) - (cr.right - cr.left);
    int extraH = (wr.bottom - wr.top) - (cr.bottom - cr.top);
    SetWindowPos(h, nullptr, 0, 0, Width + extraW, Height + extraH, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return h;
}

// Centres the dialog on its owner (when shown and not minimised) or the screen.
void PlaceDialog(HWND Dlg, HWND Owner, int X, int Y)
{
    RECT wr;
    GetWindowRect(Dlg, &wr);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    // A negative coordinate in either direction asks for centring and discards the other one too.
    if (X < 0 || Y < 0) {
        RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        HWND top = Owner ? GetAncestor(Owner, GA_ROOT) : nullptr;
        if (top && IsWindowVisible(top) && !IsIconic(top))
            GetWindowRect(top, &around);
        // An owner reaching from x 100 to 900 and a box 300 wide give 500 - 150 = 350.
        X = (around.left + around.right) / 2 - w / 2;
        Y = (around.top + around.bottom) / 2 - h / 2;
    }
    SetWindowPos(Dlg, nullptr, X, Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moves the focus by Step among the visible, enabled controls and wraps at both ends. ButtonsOnly
// leaves out the lists and the name line, for arrow keys pressed on a button.
void MoveFocus(TDlg &D, int Step, bool ButtonsOnly)
{
    std::vector<HWND> order;
    for (HWND h : D.Tabs)
        if (IsWindowVisible(h) && IsWindowEnabled(h)) {
            TCtl *c = Ctl(h);
            if (!ButtonsOnly || (c && (c->Kind == ckButton || c->Kind == ckCheck)))
                order.push_back(h);
        }
    if (order.empty())
        return;
    auto it = std::find(order.begin(), order.end(), GetFocus());
    int n = static_cast<int>(order.size());
    // When the focus is on none of the candidates, forward starts before the first and lands on 0;
    // backward starts at 0 and lands on the last. With three controls, stepping on from index 2
    // gives (2 + 1 + 3) % 3 = 0.
    int i = it == order.end() ? (Step > 0 ? -1 : 0) : static_cast<int>(it - order.begin());
    SetFocus(order[static_cast<size_t>((i + Step + n) % n)]);
}

// Presses the first enabled button or check box in Tab order whose caption marks Key. The focus
// moves there before the click, as with the mouse.
bool PressAccel(TDlg &D, int Key)
{
    for (HWND h : D.Tabs) {
        TCtl *c = Ctl(h);
        if (c && (c->Kind == ckButton || c->Kind == ckCheck) && IsWindowEnabled(h) &&
            AccelOf(GetWindowText(h)) == std::toupper(Key)) {
            SetFocus(h);
            ClickControl(h);
            return true;
        }
    }
    return false;
}

// The dialog's own keys; false passes the message on to the focused control.
bool DialogKey(TDlg &D, const MSG &M)
{
    // Other windows of the thread share the queue; their keys are not the dialog's business.
    if (M.hwnd != D.Wnd && !IsChild(D.Wnd, M.hwnd))
        return false;
    HWND focus = GetFocus();
    TCtl *fc = Ctl(focus);
    bool onButton = fc && (fc->Kind == ckButton || fc->Kind == ckCheck);
    if (M.message == WM_KEYDOWN) {
        switch (static_cast<int>(M.wParam)) {
        case VK_TAB:
            MoveFocus(D, GetKeyState(VK_SHIFT) < 0 ? -1 : 1, false);
            return true;
        case VK_RETURN:
            // A focused push button takes Enter for itself. From a check box, a list or the name
            // line it presses the default button. The key is used up even when there is none.
            if (onButton && fc->Kind == ckButton)
                ClickControl(focus);
            else if (HWND def = GetDlgItem(D.Wnd, D.DefaultId))
                ClickControl(def);
            return true;
        case VK_ESCAPE:
            if (D.EscapeResult) {
                if (HWND b = GetDlgItem(D.Wnd, D.EscapeResult))
                    ClickControl(b);
                else
                    D.End(D.EscapeResult);
            }
            return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            // In a list or the name line the arrows belong to the control, so the message goes on
            // to be dispatched.
            if (!onButton)
                return false;
            MoveFocus(D, (M.wParam == VK_LEFT || M.wParam == VK_UP) ? -1 : 1, true);
            return true;
        case VK_SPACE:
            if (!onButton)
                return false;
            ClickControl(focus);
            return true;
        }
        return false;
    }
    // On a button a plain letter works as its mnemonic without Alt. It arrives here because the
    // key press was passed on and TranslateMessage made a character of it. It is used up even
    // without a match.
    if (M.message == WM_CHAR && onButton) {
        PressAccel(D, static_cast<unsigned char>(M.wParam));
        return true;
    }
    // Alt with a letter works wherever the focus is, including the name line, where a plain letter
    // has to be typed as text.
    if (M.message == WM_SYSCHAR) {
        PressAccel(D, static_cast<unsigned char>(M.wParam));
        return true;
    }
    return false;
}

// Runs a prepared dialog to its end and returns its Result; D.Wnd no longer exists afterwards. The
// set-up steps are undone before the return, whichever way the loop ends. A handler may start
// another dialog from inside the loop, so calls can nest.
int RunDialog(TDlg &D, HWND Owner, int X, int Y)
{
    // A drag under way in another window would keep receiving the mouse; it is told to cancel and
    // the capture is freed before the box appears.
    if (HWND cap = GetCapture()) {
        SendMessageA(cap, WM_CANCELMODE, 0, 0);
        ReleaseCapture();
    }
    PlaceDialog(D.Wnd, Owner, X, Y);
    // Read before anything is disabled or shown, as both can change the active window.
    HWND prevActive = GetActiveWindow();
    // owned by the window it blocks while it runs: it stays above that
    // window, here and on the desktop; lent for the run only, so that the
    // box outlives that window and still answers with the player's choice
    LendModalOwner(D.Wnd, ModalOwnerFor(D.Wnd, Owner));
    std::vector<HWND> disabled;
    // the windows put away with the hall too: they come back blocked
    for (HWND h : GetTopLevelWindows())
        if (h != D.Wnd && (IsWindowVisible(h) || IsWindowAway(h)) && IsWindowEnabled(h) &&
            GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId()) {
            EnableWindow(h, FALSE);
            // Holds just the windows this call disabled. A nested dialog skips those already
            // blocked by the outer one and so does not enable them too early when it ends.
            disabled.push_back(h);
        }
    // Windows that stay on top would otherwise cover the box that blocks them.
    const std::vector<HWND> lowered = LowerStayOnTop(disabled);
    ShowWindow(D.Wnd, SW_SHOW);
    SetActiveWindow(D.Wnd);
    SetFocus(D.FirstFocus ? D.FirstFocus : D.Wnd);
    UpdateWindow(D.Wnd);
    const TMessageLoopScope loop;
    // Makes this the dialog that GetActiveDialog reports until the matching pop.
    Running.push_back(&D);
    bool quit = false;
    int quitCode = 0;
    while (!D.Done) {
        // The window may be destroyed by someone else while it waits; without this test the loop
        // would wait for an answer that cannot come.
        if (!IsWindow(D.Wnd)) {
            D.End(D.EscapeResult);
            break;
        }
        MSG m;
        // Waiting is a step of its own, so Done and the window's existence are tested again after
        // each wake-up and each message.
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        // Taking WM_QUIT off the queue would hide it from the outer loops. It is remembered, the
        // dialog ends as cancelled, and the message is posted again after the clean-up.
        if (m.message == WM_QUIT) {
            quit = true;
            quitCode = static_cast<int>(m.wParam);
            D.End(D.EscapeResult ? D.EscapeResult : IDCANCEL);
            break;
        }
        // Order matters: the dialog's own keys come first, then the message filter, and what
        // neither claims is translated and dispatched.
        if (DialogKey(D, m))
            continue;
        // A window of the class library shown while the box waits (a box
        // about a connection that went) takes its keys as in its own loop:
        // Return and Escape answer it, Tab moves in it.
        if (CallMsgFilterA(&m, MSGF_DIALOGBOX))
            continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    Running.pop_back();
    // A window shown from inside the loop that took the activation (a
    // message box about what ended this one) keeps it: giving it back to
    // the window active before would leave the new box without the keyboard.
    if (HWND taken = GetActiveWindow();
        taken && taken != D.Wnd && taken != prevActive && IsWindow(taken) && IsWindowVisible(taken))
        prevActive = taken;
    // Done before the dialog is destroyed and the earlier window activated, since a disabled
    // window cannot properly take the activation. Windows destroyed in the meantime are skipped.
    for (HWND h : disabled)
        if (IsWindow(h))
            EnableWindow(h, TRUE);
    // Erased first, so messages sent during destruction no longer reach D or its callbacks.
    DialogOf.erase(D.Wnd);
    if (IsWindow(D.Wnd)) {
        EndModalOwnerLoan(D.Wnd, nullptr);
        DestroyWindow(D.Wnd);
    }
    RaiseStayOnTop(lowered);
    // the platform's buttons leave their entries behind
    for (auto it = Ctls.begin(); it != Ctls.end();)
        it = IsWindow(it->first) ? std::next(it) : Ctls.erase(it);
    // Checked again because the window active before may have been closed or hidden while the
    // dialog ran.
    if (prevActive && IsWindow(prevActive) && IsWindowVisible(prevActive))
        SetActiveWindow(prevActive);
    if (quit)
        PostQuitMessage(quitCode);
    return D.Result;
}

// True when the hook answered and S holds the answer; false, without a hook or when it declines,
// lets the real dialog appear.
bool CallHook(TDialogScript &S)
{
    if (!Hook)
        return false;
    // The copy keeps the callable alive if the hook calls SetDialogHook while it runs.
    TDialogHook h = Hook; // the hook may replace itself
    return h(S);
}

// ================================================================ message box

TMsgBoxButton Btn(const char *Caption, int Result)
{
    return TMsgBoxButton{Caption, Result};
}

} // namespace

int ShowMessageBox(const TMsgBoxParams &P)
{
    TDialogScript s;
    s.Kind = dkMessageBox;
    s.Caption = P.Caption;
    s.Text = P.Text;
    s.Buttons = P.Buttons;
    // The script starts with the default button's result, so a hook that accepts without choosing
    // answers as Enter would. DefaultIndex is pulled into range first.
    if (!P.Buttons.empty())
        s.Result = P.Buttons[static_cast<size_t>(std::clamp<int>(P.DefaultIndex, 0, P.Buttons.size() - 1))].Result;
    if (CallHook(s))
        return s.Result;

    TDlg d;
    d.Icon = P.Icon;
    d.EscapeResult = P.EscapeResult;
    const int margin = 12, gap = 6, bh = 23;
    int iconW = P.Icon == miNone ? 0 : 32;
    int maxText = GetSystemMetrics(SM_CXSCREEN) / 2;
    // Offers half the screen's width; measuring with DT_WORDBREAK then sets the height to what the
    // wrapped text needs.
    RECT tr{0, 0, maxText, 0};
    {
        TDeviceContext dc;
        dc.SelectFont(DialogFont());
        dc.DrawText(P.Text, &tr, DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_CALCRECT);
    }
    int textW = tr.right - tr.left, textH = tr.bottom - tr.top;
    // Buttons share one width, at least 75 and otherwise that of the longest caption plus 16.
    int bw = 75;
    for (const TMsgBoxButton &b : P.Buttons)
        bw = std::max(bw, TextWidth(b.Caption) + 16);
    int count = static_cast<int>(P.Buttons.size());
    // Three buttons of 75 take 3 * 75 + 2 * 6 = 237 pixels; no buttons take none.
    int rowW = count ? count * bw + (count - 1) * gap : 0;
    int textX = margin + (iconW ? iconW + margin : 0);
    int bodyH = std::max(textH, iconW ? 32 : 0);
    // Wide enough for icon and text, for the button row with its margins, and never below 120.
    int clientW = std::max({textX + textW + margin, rowW + 2 * margin, 120});
    int rowY = margin + bodyH + 14;
    int clientH = rowY + bh + margin;
    MakeDialog(d, P.Caption, clientW, clientH);
    d.IconRect = RECT{margin, margin, margin + 32, margin + 32};
    // Centres short text beside the icon: a 16-pixel line next to a 32-pixel icon starts at 12 + 8
    // = 20.
    int textY = margin + (bodyH - textH) / 2;
    d.Labels.push_back(
        TLabel{RECT{textX, textY, textX + textW, textY + textH}, P.Text, DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX});
    int x = (clientW - rowW) / 2;
    for (int i = 0; i < count; ++i) {
        const TMsgBoxButton &b = P.Buttons[static_cast<size_t>(i)];
        // a button without a result of its own gets an id past the results
        int id = b.Result ? b.Result : 0x100 + i;
        HWND h = MakeControl(d.Wnd, ckButton, id, b.Caption, x, rowY, bw, bh, i == P.DefaultIndex);
        d.Tabs.push_back(h);
        // Enter and the first focus both go to the default button; with an index outside the row
        // neither is set.
        if (i == P.DefaultIndex) {
            d.DefaultId = id;
            d.FirstFocus = h;
        }
        x += bw + gap;
    }
    d.OnCommand = [&](int Id, int Code) {
        if (Code != NotifyClicked)
            return;
        // A button whose Result is 0 never matches here, even though its id is not 0. It goes to
        // OnHelp, if there is one, with ids such as 0x103 for the fourth button, and the box stays
        // open.
        for (const TMsgBoxButton &b : P.Buttons)
            if (b.Result && b.Result == Id) {
                d.End(Id);
                return;
            }
        if (P.OnHelp)
            P.OnHelp(Id);
    };
    return RunDialog(d, P.Owner, P.X, P.Y);
}

// Translates the MB_ flags into TMsgBoxParams and lets ShowMessageBox do the work. A null text
// becomes empty and a null caption becomes "错误".
int MessageBoxA(HWND Owner, const char *Text, const char *Caption, UINT Type)
{
    TMsgBoxParams p;
    p.Owner = Owner;
    p.Text = Text ? Text : "";
    p.Caption = Caption ? Caption : "错误";
    switch (Type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        p.Buttons = {Btn("确定", IDOK), Btn("取消", IDCANCEL)};
        p.EscapeResult = IDCANCEL;
        break;
    // Like MB_YESNO below, this sets no EscapeResult and keeps the default of TMsgBoxParams, as
    // none of its buttons means cancel.
    case MB_ABORTRETRYIGNORE:
        p.Buttons = {Btn("中止(&A)", IDABORT), Btn("重试(&R)", IDRETRY), Btn("忽略(&I)", IDIGNORE)};
        break;
    case MB_YESNOCANCEL:
        p.Buttons = {Btn("是(&Y)", IDYES), Btn("否(&N)", IDNO), Btn("取消", IDCANCEL)};
        p.EscapeResult = IDCANCEL;
        break;
    case MB_YESNO:
        p.Buttons = {Btn("是(&Y)", IDYES), Btn("否(&N)", IDNO)};
        break;
    case MB_RETRYCANCEL:
        p.Buttons = {Btn("重试(&R)", IDRETRY), Btn("取消", IDCANCEL)};
        p.EscapeResult = IDCANCEL;
        break;
    case MB_CANCELTRYCONTINUE:
        p.Buttons = {Btn("取消", IDCANCEL), Btn("重试(&T)", IDTRYAGAIN), Btn("继续(&C)", IDCONTINUE)};
        p.EscapeResult = IDCANCEL;
        break;
    default:
        p.Buttons = {Btn("确定", IDOK)};
        // With OK as the one choice, Escape and the close box count as OK.
        p.EscapeResult = IDOK;
        break;
    }
    // Result 0 marks the button as help. It is added before the default index is worked out, so it
    // counts as one of the buttons there.
    if (Type & MB_HELP)
        p.Buttons.push_back(Btn("帮助", 0));
    // The field counts in steps of 0x100: MB_DEFBUTTON2 gives index 1. A number past the row falls
    // back to the last button, so MB_DEFBUTTON4 with OK and Cancel gives 1.
    p.DefaultIndex = std::min<int>(static_cast<int>((Type & MB_DEFMASK) >> 8), p.Buttons.size() - 1);
    switch (Type & MB_ICONMASK) {
    case MB_ICONHAND:
        p.Icon = miError;
        break;
    case MB_ICONQUESTION:
        p.Icon = miQuestion;
        break;
    case MB_ICONEXCLAMATION:
        p.Icon = miWarning;
        break;
    case MB_ICONASTERISK:
        p.Icon = miInformation;
        break;
    }
    return ShowMessageBox(p);
}

// ================================================================ file-open dialog

namespace {

bool IsSep(char C)
{
    return C == '\\' || C == '/';
}

// Positions of the path separators of GBK text (a trail byte 0x5C is none).
std::vector<size_t> Separators(const std::string &S)
{
    std::vector<size_t> r;
    for (size_t i = 0; i < S.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(S[i]);
        // The trail byte of a GBK character can be 0x5C, the code of a backslash. Skipping it
        // keeps such a character from splitting a path.
        if (c >= 0x81 && i + 1 < S.size()) {
            ++i;
            continue;
        }
        if (IsSep(S[i]))
            r.push_back(i);
    }
    return r;
}

// Picks the separator that Dir already uses. One backslash anywhere is enough for a backslash; a
// path without any gets a slash.
char SepOf(const std::string &Dir)
{
    auto seps = Separators(Dir);
    for (size_t p : seps)
        if (Dir[p] == '\\')
            return '\\';
    return '/';
}

// A leading separator or a drive letter with a colon counts as absolute.
bool IsAbsolute(const std::string &S)
{
    return (!S.empty() && IsSep(S[0])) ||
           (S.size() >= 2 && std::isalpha(static_cast<unsigned char>(S[0])) && S[1] == ':');
}

// Adds a separator just when Dir does not end in one: "/a" and "b" give "/a/b", and "/" and "b"
// give "/b".
std::string Join(const std::string &Dir, const std::string &Name)
{
    if (Dir.empty())
        return Name;
    auto seps = Separators(Dir);
    if (!seps.empty() && seps.back() == Dir.size() - 1)
        return Dir + Name;
    return Dir + SepOf(Dir) + Name;
}

// Trailing separators are dropped first: "/home/a/" gives "/home", "/home" gives "/", and "/"
// gives itself. A name without separators has no parent and gives an empty string, which callers
// test for.
std::string ParentOf(const std::string &Path)
{
    std::string p = Path;
    auto seps = Separators(p);
    while (!seps.empty() && seps.back() == p.size() - 1 && p.size() > 1) {
        p.pop_back();
        seps.pop_back();
    }
    if (seps.empty())
        return std::string();
    size_t at = seps.back();
    return at == 0 ? p.substr(0, 1) : p.substr(0, at);
}

// The part after the last separator; empty when the path ends in one.
std::string NameOf(const std::string &Path)
{
    auto seps = Separators(Path);
    return seps.empty() ? Path : Path.substr(seps.back() + 1);
}

// A dot at the start or the end does not count: "a.sav" has an extension, ".sav" and "a." have
// none.
bool HasExtension(const std::string &Name)
{
    size_t dot = Name.rfind('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < Name.size();
}

char Lower(char C)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
}

// "*" and "?" wildcards, ASCII letters without regard to case.
bool WildMatch(const char *P, const char *S)
{
    if (*P == 0)
        return *S == 0;
    // A star either matches nothing more or takes one character and stays in force; trying both
    // makes "*.SAV" match "a.b.sav".
    if (*P == '*')
        return WildMatch(P + 1, S) || (*S && WildMatch(P, S + 1));
    if (*S == 0)
        return false;
    if (*P == '?' || Lower(*P) == Lower(*S))
        return WildMatch(P + 1, S + 1);
    return false;
}

// Tests Name against patterns separated by ";", ignoring blanks before each, as in "*.txt; *.sav".
// Empty pieces are skipped, so an empty text matches nothing.
bool MatchesAny(const std::string &Name, const std::string &Patterns)
{
    size_t start = 0;
    while (start <= Patterns.size()) {
        size_t end = Patterns.find(';', start);
        std::string p = Patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
        p.erase(0, p.find_first_not_of(' '));
        // "*.*" means every file by Windows custom, also one without a dot, which WildMatch alone
        // would refuse.
        if (!p.empty() && (p == "*.*" ? true : WildMatch(p.c_str(), Name.c_str())))
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

bool LessNoCase(const std::string &A, const std::string &B)
{
    return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

struct TFilter
{
    std::string Description;
    std::string Patterns;
};

std::string CurrentDirectory()
{
    char buf[4096];
    if (!getcwd(buf, sizeof buf))
        return "/";
    return FromNativePath(buf);
}

// What the file dialog is showing now. The callbacks in GetOpenFileNameA change it and then call
// ReadFolder to bring Entries in line.
struct TOpenState
{
    std::string Dir;
    std::vector<TFilter> Filters;
    int FilterIndex = 0;              // 0-based
    std::string CustomPattern;        // typed wildcards override the filter
    std::vector<std::string> Entries; // list entries: "[name]" for folders
    bool ShowHidden = false;
};

// A typed wildcard wins over the chosen file type; without either, every file shows.
std::string CurrentPatterns(const TOpenState &S)
{
    if (!S.CustomPattern.empty())
        return S.CustomPattern;
    if (S.FilterIndex >= 0 && S.FilterIndex < static_cast<int>(S.Filters.size()))
        return S.Filters[static_cast<size_t>(S.FilterIndex)].Patterns;
    return "*.*";
}

// Rebuilds Entries from Dir: the parent entry, then folders, then files, each group sorted by
// itself.
void ReadFolder(TOpenState &S)
{
    std::vector<std::string> dirs = ListDirectory(S.Dir, false, true);
    std::vector<std::string> files = ListDirectory(S.Dir, true, false);
    std::string patterns = CurrentPatterns(S);
    // Names starting with a dot are hidden, after the Unix custom, unless OFN_FORCESHOWHIDDEN was
    // given.
    auto hidden = [&](const std::string &N) { return !S.ShowHidden && !N.empty() && N[0] == '.'; };
    dirs.erase(std::remove_if(dirs.begin(), dirs.end(), hidden), dirs.end());
    // The patterns apply to files alone. Folders stay visible whatever the type, or the user could
    // not move through them.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const std::string &N) { return hidden(N) || !MatchesAny(N, patterns); }),
                files.end());
    std::sort(dirs.begin(), dirs.end(), LessNoCase);
    std::sort(files.begin(), files.end(), LessNoCase);
    S.Entries.clear();
    if (!ParentOf(S.Dir).empty())
        S.Entries.push_back("[..]");
    for (const std::string &d : dirs)
        S.Entries.push_back("[" + d + "]");
    for (const std::string &f : files)
        S.Entries.push_back(f);
}

// The text is a run of null-ended pairs closed by an empty string, as in "Saves\0*.sav\0\0". A
// description with no pattern after it ends the parse and is dropped; null gives no filters.
std::vector<TFilter> ParseFilter(const char *F)
{
    std::vector<TFilter> r;
    if (!F)
        return r;
    while (*F) {
        TFilter f;
        f.Description = F;
        F += std::strlen(F) + 1;
        if (!*F)
            break;
        f.Patterns = F;
        F += std::strlen(F) + 1;
        r.push_back(f);
    }
    return r;
}

// Checks a typed name against the options: the full path, or an error text.
bool Resolve(const OPENFILENAMEA &O, const TOpenState &S, const std::string &Typed, std::string &Full,
             std::string &Error)
{
    std::string name = Typed;
    name.erase(0, name.find_first_not_of(' '));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.empty()) {
        Error = "请输入文件名。";
        return false;
    }
    Full = IsAbsolute(name) ? name : Join(S.Dir, name);
    // The default extension is added just when the name has none and no file of that exact name
    // exists: with "sav", "game" becomes "game.sav" unless a file "game" is there.
    if (!HasExtension(NameOf(Full)) && O.lpstrDefExt && *O.lpstrDefExt && !FileExists(Full))
        Full += std::string(".") + O.lpstrDefExt;
    std::string dir = ParentOf(Full);
    // The folder is tested before the file, so the message names the part that is really wrong.
    if ((O.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !dir.empty() && !DirectoryExists(dir)) {
        Error = Full + "\n路径不存在。\n请检查路径是否正确。";
        return false;
    }
    if ((O.Flags & OFN_FILEMUSTEXIST) && !FileExists(Full)) {
        Error = NameOf(Full) + "\n找不到文件。\n请检查文件名是否正确，然后重试。";
        return false;
    }
    return true;
}

// Writes the result into the caller's structure, or fails with FNERR_BUFFERTOOSMALL. nMaxFile has
// to cover the terminating null as well.
BOOL Deliver(OPENFILENAMEA *O, const std::string &Full, int FilterIndex)
{
    if (Full.size() + 1 > O->nMaxFile) {
        LastError = FNERR_BUFFERTOOSMALL;
        if (O->lpstrFile && O->nMaxFile >= 2) {
            // the size needed, in the first two bytes as the platform reports it
            WORD need = static_cast<WORD>(std::min<size_t>(Full.size() + 1, 0xFFFF));
            std::memcpy(O->lpstrFile, &need, sizeof need);
        }
        return FALSE;
    }
    std::memcpy(O->lpstrFile, Full.c_str(), Full.size() + 1);
    auto seps = Separators(Full);
    // Offsets count bytes in the full path. For "/a/save.sav" the name starts at 3; the dot is at
    // 4 within the name, so the extension starts at 3 + 4 + 1 = 8.
    O->nFileOffset = static_cast<WORD>(seps.empty() ? 0 : seps.back() + 1);
    std::string name = NameOf(Full);
    size_t dot = name.rfind('.');
    O->nFileExtension = static_cast<WORD>(HasExtension(name) ? O->nFileOffset + dot + 1 : 0);
    // Back from the 0-based index used here to the 1-based one of the structure.
    O->nFilterIndex = static_cast<DWORD>(FilterIndex + 1);
    return TRUE;
}

} // namespace

// 0 after a cancelled dialog and an error code after a failed call, which is how a caller tells
// the two FALSE results apart.
DWORD CommDlgExtendedError()
{
    return LastError;
}

BOOL GetOpenFileNameA(OPENFILENAMEA *O)
{
    LastError = 0;
    if (!O || !O->lpstrFile || O->nMaxFile == 0) {
        LastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    TOpenState st;
    st.Filters = ParseFilter(O->lpstrFilter);
    // nFilterIndex counts from 1. Both 0 and 1 select the first filter, too large a number selects
    // the last, and with no filters the index stays 0.
    st.FilterIndex = std::clamp<int>(O->nFilterIndex ? static_cast<int>(O->nFilterIndex) - 1 : 0, 0,
                                     std::max<int>(0, static_cast<int>(st.Filters.size()) - 1));
    st.ShowHidden = (O->Flags & OFN_FORCESHOWHIDDEN) != 0;
    // The buffer is read no further than nMaxFile, in case it holds no terminating null.
    std::string initial(O->lpstrFile, strnlen(O->lpstrFile, O->nMaxFile));
    // Start folder in order of preference: the caller's, if it exists, then that of the preset
    // file name, then the current directory.
    if (O->lpstrInitialDir && *O->lpstrInitialDir && DirectoryExists(O->lpstrInitialDir))
        st.Dir = O->lpstrInitialDir;
    else if (!ParentOf(initial).empty() && DirectoryExists(ParentOf(initial)))
        st.Dir = ParentOf(initial);
    else
        st.Dir = CurrentDirectory();
    std::string typed = NameOf(initial);
    std::string title = O->lpstrTitle ? O->lpstrTitle : "打开";

    if (Hook) {
        TDialogScript s;
        s.Kind = dkOpenFile;
        s.Caption = title;
        s.Directory = st.Dir;
        for (const TFilter &f : st.Filters)
            s.Filters.push_back(f.Description + "|" + f.Patterns);
        s.FilterIndex = st.FilterIndex + 1;
        s.FileName = typed;
        // an answer the options refuse is put back with the reason, as the
        // dialog would show it, a bounded number of times; a hook that does
        // not answer lets the dialog run
        for (int round = 0;; ++round) {
            if (round == 16)
                return FALSE;
            // Set again in each round, as the hook may have changed it while answering the last
            // one.
            s.Result = IDOK;
            if (!CallHook(s))
                break;
            if (s.Result != IDOK)
                return FALSE;
            // The hook's FilterIndex is 1-based and may be out of range. It is applied before
            // Resolve and handed back by Deliver.
            st.FilterIndex =
                std::clamp(s.FilterIndex - 1, 0, std::max<int>(0, static_cast<int>(st.Filters.size()) - 1));
            std::string full, error;
            if (Resolve(*O, st, s.FileName, full, error))
                return Deliver(O, full, st.FilterIndex);
            s.Error = error;
        }
    }

    TDlg d;
    const int W = 420, H = 300;
    MakeDialog(d, title, W, H);
    int ih = ListItemHeight();
    d.Labels.push_back(TLabel{RECT{8, 8, 88, 24}, "查找范围(&I):"});
    d.Labels.push_back(TLabel{RECT{90, 8, W - 8, 24}, st.Dir, DT_SINGLELINE | DT_LEFT | DT_NOPREFIX});
    d.Labels.push_back(TLabel{RECT{8, 222, 88, 238}, "文件名(&N):"});
    d.Labels.push_back(TLabel{RECT{8, 250, 88, 266}, "文件类型(&T):"});
    HWND list = MakeControl(d.Wnd, ckList, IDC_FILE_LIST, "", 8, 30, W - 16, 180);
    HWND edit = MakeControl(d.Wnd, ckEdit, IDC_FILE_NAME, typed, 90, 218, 220, 21);
    // One to three types are shown at once; a longer list scrolls. Adding 4 for the border makes
    // whole rows fit.
    int typesRows = std::clamp(static_cast<int>(st.Filters.size()), 1, 3);
    HWND types = MakeControl(d.Wnd, ckList, IDC_FILE_TYPES, "", 90, 246, 220, typesRows * ih + 4);
    HWND ok = MakeControl(d.Wnd, ckButton, IDOK, "打开(&O)", W - 98, 218, 90, 23, true);
    HWND cancel = MakeControl(d.Wnd, ckButton, IDCANCEL, "取消", W - 98, 246, 90, 23);
    // Tab runs from the name to the types and buttons and reaches the big file list last.
    d.Tabs = {edit, types, ok, cancel, list};
    d.FirstFocus = edit;
    d.DefaultId = IDOK;
    d.EscapeResult = IDCANCEL;
    std::vector<std::string> typeNames;
    for (const TFilter &f : st.Filters)
        typeNames.push_back(f.Description);
    SetListItems(types, typeNames, st.FilterIndex);

    // Called after each change of folder or pattern. Labels[1] is the path line, so the order in
    // which the labels were added above matters.
    auto refresh = [&] {
        ReadFolder(st);
        SetListItems(list, st.Entries, -1);
        d.Labels[1].Text = st.Dir;
        InvalidateRect(d.Wnd, nullptr, FALSE);
    };
    auto enter = [&](const std::string &Entry) {
        // Strips the brackets into a copy. Entry may refer to a string inside the list, which
        // refresh replaces, so it must not be read after that.
        std::string name = Entry.substr(1, Entry.size() - 2);
        if (name == "..")
            st.Dir = ParentOf(st.Dir);
        else
            st.Dir = Join(st.Dir, name);
        refresh();
    };
    std::string chosen;
    // What Open, Enter and a double click on a file lead to. It tries the meanings in turn: a
    // folder selected in the focused list, the selection when the name is empty, a wildcard, a
    // folder, and last a file to check and return.
    auto accept = [&] {
        std::string text = GetWindowText(edit);
        TCtl *lc = Ctl(list);
        // Enter in the list opens a folder there as a double click would
        if (lc && lc->Sel >= 0 && GetFocus() == list) {
            const std::string &e = lc->Items[static_cast<size_t>(lc->Sel)];
            if (e.size() > 2 && e.front() == '[') {
                enter(e);
                return;
            }
        }
        if (text.empty() && lc && lc->Sel >= 0) {
            const std::string &e = lc->Items[static_cast<size_t>(lc->Sel)];
            if (e.size() > 2 && e.front() == '[') {
                enter(e);
                return;
            }
            text = e;
        }
        if (text.empty())
            return; // nothing typed, nothing chosen: the dialog stays as it is
        // A wildcard is no file name: it becomes the filter and stays in force until a file type
        // is chosen.
        if (text.find_first_of("*?") != std::string::npos) {
            st.CustomPattern = text;
            refresh();
            return;
        }
        // A typed folder is opened rather than returned, and the name line is cleared for the next
        // entry.
        std::string asDir = IsAbsolute(text) ? text : Join(st.Dir, text);
        if (!text.empty() && DirectoryExists(asDir)) {
            st.Dir = asDir;
            SetWindowTextA(edit, "");
            refresh();
            return;
        }
        std::string full, error;
        if (!Resolve(*O, st, text, full, error)) {
            // Runs a nested dialog over this one. Afterwards the focus returns to the name so that
            // it can be corrected.
            MessageBoxA(d.Wnd, error.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
            SetFocus(edit);
            return;
        }
        chosen = full;
        d.End(IDOK);
    };
    d.OnCommand = [&](int Id, int Code) {
        TCtl *lc = Ctl(list);
        if (Id == IDOK && Code == NotifyClicked)
            accept();
        else if (Id == IDCANCEL && Code == NotifyClicked)
            d.End(IDCANCEL);
        else if (Id == IDC_FILE_LIST && lc && lc->Sel >= 0) {
            const std::string &e = lc->Items[static_cast<size_t>(lc->Sel)];
            bool folder = e.size() > 2 && e.front() == '[';
            // Selecting a file copies its name to the name line, where accept reads it; selecting
            // a folder leaves the typed name alone.
            if (Code == NotifySelChange && !folder)
                SetWindowTextA(edit, e.c_str());
            else if (Code == NotifyDblClk) {
                if (folder)
                    enter(e);
                else
                    accept();
            }
        } else if (Id == IDC_FILE_TYPES && Code == NotifySelChange) {
            if (TCtl *tc = Ctl(types)) {
                st.FilterIndex = tc->Sel;
                st.CustomPattern.clear();
                refresh();
            }
        }
    };
    refresh();
    int r = RunDialog(d, O->hwndOwner, -1, -1);
    if (r != IDOK)
        return FALSE;
    // chosen is a plain string filled in accept, so it outlasts the controls that RunDialog has
    // destroyed.
    return Deliver(O, chosen, st.FilterIndex);
}

// ================================================================ font dialog

namespace {

const int StandardSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The index is a pair of bits: 2 for bold, 1 for italic, so 3 is both. ChooseFontA builds and
// reads it that way, and the order here has to match.
const char *const StyleNames[] = {"常规", "倾斜", "粗体", "粗偏斜"};

// Pixels at 96 per inch to points at 72 per inch; the added 48 rounds to nearest. A height of -12
// gives (864 + 48) / 96 = 9.
int PointsOf(LONG Height)
{
    int h = Height < 0 ? -Height : Height;
    return (h * 72 + 48) / 96;
}

// The inverse, rounded by adding 36: 9 points give (864 + 36) / 72 = 12, returned as -12. In a
// LOGFONT a negative height means character height without the internal leading.
LONG HeightOf(int Points)
{
    return -static_cast<LONG>((Points * 96 + 36) / 72);
}

} // namespace

std::vector<std::string> DialogFontFaces()
{
    return {"宋体", "黑体", "楷体", "仿宋", "微软雅黑", "Arial", "Courier New", "Tahoma", "Times New Roman", "Verdana"};
}

BOOL ChooseFontA(CHOOSEFONTA *Cf)
{
    LastError = 0;
    if (!Cf || !Cf->lpLogFont) {
        LastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    // A working copy. deliver overwrites the caller's structure and still needs the earlier
    // underline and strikeout from here.
    LOGFONTA lf;
    if (Cf->Flags & CF_INITTOLOGFONTSTRUCT)
        lf = *Cf->lpLogFont;
    else
        lf = DialogFont();
    // Height 0 names no size, so 9 points stand in for it.
    int points = lf.lfHeight ? PointsOf(lf.lfHeight) : 9;
    int minSize = (Cf->Flags & CF_LIMITSIZE) ? Cf->nSizeMin : 1;
    int maxSize = (Cf->Flags & CF_LIMITSIZE) ? Cf->nSizeMax : 1638;
    if (minSize > maxSize)
        std::swap(minSize, maxSize);
    COLORREF color = Cf->rgbColors;
    auto deliver = [&](const LOGFONTA &F, int Points, COLORREF Color) {
        *Cf->lpLogFont = F;
        Cf->lpLogFont->lfHeight = HeightOf(Points);
        // iPointSize is in tenths of a point: 9 points are stored as 90.
        Cf->iPointSize = Points * 10;
        if (Cf->Flags & CF_EFFECTS)
            Cf->rgbColors = Color;
        else {
            // Without CF_EFFECTS the user was offered no such choice, so the values the font
            // started with are put back.
            Cf->lpLogFont->lfUnderline = lf.lfUnderline;
            Cf->lpLogFont->lfStrikeOut = lf.lfStrikeOut;
        }
        return TRUE;
    };
    if (Hook) {
        TDialogScript s;
        s.Kind = dkFont;
        s.Caption = "字体";
        s.Font = lf;
        s.PointSize = points;
        s.Color = color;
        for (int round = 0;; ++round) {
            if (round == 16)
                return FALSE;
            s.Result = IDOK;
            if (!CallHook(s))
                break;
            if (s.Result != IDOK)
                return FALSE;
            // A refused answer goes back to the hook with the reason in Error, as in the file
            // dialog, for at most 16 rounds.
            if (s.Font.lfFaceName[0] == 0)
                s.Error = "没有该名称的字体。\n请从字体列表中选择字体。";
            else if (s.PointSize < minSize || s.PointSize > maxSize)
                s.Error = "大小必须介于 " + std::to_string(minSize) + " 和 " + std::to_string(maxSize) + " 之间。";
            else
                return deliver(s.Font, s.PointSize, s.Color);
        }
    }

    std::vector<std::string> faces = DialogFontFaces();
    std::string face = lf.lfFaceName;
    if (face.empty())
        face = faces.front();
    // A font the list does not know is put first, so it can be shown as selected and is not lost
    // when the user confirms without touching it.
    if (std::find(faces.begin(), faces.end(), face) == faces.end())
        faces.insert(faces.begin(), face);
    std::vector<std::string> sizes;
    std::vector<int> sizeValues;
    for (int v : StandardSizes)
        if (v >= minSize && v <= maxSize)
            sizeValues.push_back(v);
    // A size that is not standard but within the limits joins the list in order: 13 goes between
    // 12 and 14. One outside the limits is left out, and the first size is selected instead.
    if (points >= minSize && points <= maxSize &&
        std::find(sizeValues.begin(), sizeValues.end(), points) == sizeValues.end()) {
        sizeValues.push_back(points);
        std::sort(sizeValues.begin(), sizeValues.end());
    }
    for (int v : sizeValues)
        sizes.push_back(std::to_string(v));
    int style = (lf.lfWeight >= FW_BOLD ? 2 : 0) + (lf.lfItalic ? 1 : 0);

    TDlg d;
    const int W = 440, H = 280;
    MakeDialog(d, "字体", W, H);
    d.Labels.push_back(TLabel{RECT{8, 8, 168, 24}, "字体(&F):"});
    d.Labels.push_back(TLabel{RECT{176, 8, 286, 24}, "字形(&Y):"});
    d.Labels.push_back(TLabel{RECT{294, 8, 354, 24}, "大小(&S):"});
    d.Labels.push_back(TLabel{RECT{176, 186, 432, 202}, "示例"});
    HWND faceList = MakeControl(d.Wnd, ckList, IDC_FONT_FACES, "", 8, 26, 160, 150);
    HWND styleList = MakeControl(d.Wnd, ckList, IDC_FONT_STYLES, "", 176, 26, 110, 150);
    HWND sizeList = MakeControl(d.Wnd, ckList, IDC_FONT_SIZES, "", 294, 26, 60, 150);
    HWND ok = MakeControl(d.Wnd, ckButton, IDOK, "确定", 362, 26, 70, 23, true);
    HWND cancel = MakeControl(d.Wnd, ckButton, IDCANCEL, "取消", 362, 54, 70, 23);
    d.Tabs = {faceList, styleList, sizeList};
    HWND strike = nullptr, under = nullptr;
    if (Cf->Flags & CF_EFFECTS) {
        strike = MakeControl(d.Wnd, ckCheck, IDC_FONT_STRIKEOUT, "删除线(&K)", 8, 190, 120, 18);
        under = MakeControl(d.Wnd, ckCheck, IDC_FONT_UNDERLINE, "下划线(&U)", 8, 212, 120, 18);
        SendMessageA(strike, BM_SETCHECK, lf.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED, 0);
        SendMessageA(under, BM_SETCHECK, lf.lfUnderline ? BST_CHECKED : BST_UNCHECKED, 0);
        d.Tabs.push_back(strike);
        d.Tabs.push_back(under);
    }
    d.Tabs.push_back(ok);
    d.Tabs.push_back(cancel);
    d.FirstFocus = faceList;
    d.DefaultId = IDOK;
    d.EscapeResult = IDCANCEL;
    SetListItems(faceList, faces, static_cast<int>(std::find(faces.begin(), faces.end(), face) - faces.begin()));
    SetListItems(styleList, std::vector<std::string>(std::begin(StyleNames), std::end(StyleNames)), style);
    // sizes and sizeValues run in parallel, so a position in one is the row in the other. If
    // points is missing, the position equals the length and the next line falls back to row 0.
    int sizeSel = static_cast<int>(std::find(sizeValues.begin(), sizeValues.end(), points) - sizeValues.begin());
    SetListItems(sizeList, sizes, sizeSel < static_cast<int>(sizeValues.size()) ? sizeSel : 0);

    // Builds the font from what the controls show now. The sample and the OK button both use it,
    // so the preview and the result agree.
    auto current = [&] {
        LOGFONTA f = lf;
        TCtl *fc = Ctl(faceList), *sc = Ctl(styleList), *zc = Ctl(sizeList);
        std::string name = fc && fc->Sel >= 0 ? fc->Items[static_cast<size_t>(fc->Sel)] : face;
        // The name is cleared and copied with one byte to spare, so it always ends in a null, even
        // when cut short.
        std::memset(f.lfFaceName, 0, LF_FACESIZE);
        std::strncpy(f.lfFaceName, name.c_str(), LF_FACESIZE - 1);
        int st = sc && sc->Sel >= 0 ? sc->Sel : 0;
        // The style list knows two weights, so other weights come back as normal or bold.
        f.lfWeight = st >= 2 ? FW_BOLD : FW_NORMAL;
        f.lfItalic = (st & 1) ? 1 : 0;
        if (strike)
            f.lfStrikeOut = DlgIsChecked(strike) ? 1 : 0;
        if (under)
            f.lfUnderline = DlgIsChecked(under) ? 1 : 0;
        int pts = zc && zc->Sel >= 0 ? sizeValues[static_cast<size_t>(zc->Sel)] : points;
        f.lfHeight = HeightOf(pts);
        return std::make_pair(f, pts);
    };
    RECT sample{176, 204, W - 8, H - 12};
    d.OnPaint = [&](HDC Dc) {
        Sunken(Dc, sample);
        RECT in = sample;
        InflateRect(&in, -2, -2);
        // Saved and restored around the clipping, so that a large sample cannot draw outside its
        // box and later painting is not clipped.
        int saved = Dc->Save();
        IntersectClipRect(Dc, in.left, in.top, in.right, in.bottom);
        Dc->SelectFont(current().first);
        Dc->State().TextColor = color;
        Dc->DrawText("AaBbYyZz", &in, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
        Dc->Restore(saved);
    };
    // the choice is read while the controls live
    std::pair<LOGFONTA, int> chosen;
    d.OnCommand = [&](int Id, int Code) {
        if (Id == IDOK && Code == NotifyClicked) {
            // The font is read here because the lists are gone once RunDialog returns.
            chosen = current();
            d.End(IDOK);
        } else if (Id == IDCANCEL && Code == NotifyClicked)
            d.End(IDCANCEL);
        else
            InvalidateRect(d.Wnd, &sample, FALSE);
    };
    int r = RunDialog(d, Cf->hwndOwner, -1, -1);
    if (r != IDOK)
        return FALSE;
    // This dialog has no control for the colour; it goes back as it came in.
    return deliver(chosen.first, chosen.second, color);
}

// ================================================================ helpers

HWND GetDlgItem(HWND Dialog, int Id)
{
    if (!IsWindow(Dialog))
        return nullptr;
    for (HWND h : GetChildWindows(Dialog))
        if (GetDlgCtrlID(h) == Id)
            return h;
    return nullptr;
}

// MakeControl passes the id in the menu argument of CreateWindowExA, which for a child window is
// its id.
int GetDlgCtrlID(HWND Wnd)
{
    return static_cast<int>(GetWindowLongPtrA(Wnd, GWL_ID));
}

// The innermost dialog of the calling thread, or null when none is running.
HWND GetActiveDialog()
{
    return Running.empty() ? nullptr : Running.back()->Wnd;
}

// Returns a copy, so the result stays valid after the list changes or the dialog closes. A window
// without an entry gives an empty list.
std::vector<std::string> DlgListItems(HWND List)
{
    TCtl *c = Ctl(List);
    return c ? c->Items : std::vector<std::string>{};
}

int DlgListSelection(HWND List)
{
    TCtl *c = Ctl(List);
    return c ? c->Sel : -1;
}

// Gives an item's rectangle in screen coordinates, scrolling it into view first if needed, so
// asking can change what the list shows. Index must name an existing item.
BOOL DlgListItemRect(HWND List, int Index, RECT *Screen)
{
    TCtl *c = Ctl(List);
    if (!c || !Screen || Index < 0 || Index >= static_cast<int>(c->Items.size()))
        return FALSE;
    int rows = ListRows(List);
    if (Index < c->Top || Index >= c->Top + rows) {
        // Puts the item in the top row unless that would leave empty rows at the end: of 20 items
        // in 5 rows, item 18 gives Top 15 and lies in the fourth row.
        c->Top = std::max(0, std::min(Index, static_cast<int>(c->Items.size()) - rows));
        InvalidateRect(List, nullptr, FALSE);
    }
    RECT r;
    GetClientRect(List, &r);
    int ih = ListItemHeight();
    int y = 2 + (Index - c->Top) * ih;
    POINT a{2, y}, b{r.right - 2, y + ih};
    ClientToScreen(List, &a);
    ClientToScreen(List, &b);
    *Screen = RECT{a.x, a.y, b.x, b.y};
    return TRUE;
}

BOOL DlgIsChecked(HWND Check)
{
    return SendMessageA(Check, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Applies to the dialogs of the whole process. An empty function removes the hook.
void SetDialogHook(TDialogHook H)
{
    Hook = std::move(H);
}

// Finds the window a modal box should belong to: first Preferred's top-level window, then the
// active one, then another suitable window of this thread. Null when none fits.
HWND ModalOwnerFor(HWND Modal, HWND Preferred)
{
    const DWORD thread = GetCurrentThreadId();
    // Modal's own windows cannot own it (an owner chain never loops)
    const auto fits = [&](HWND Top) {
        if (!Top || Top == Modal || !IsWindow(Top) || !IsWindowVisible(Top) ||
            GetWindowThreadProcessId(Top, nullptr) != thread)
            return false;
        // Follows the owners upward and refuses a window that already belongs to Modal, directly
        // or through others.
        for (HWND o = GetWindow(Top, GW_OWNER); o; o = GetWindow(o, GW_OWNER))
            if (o == Modal)
                return false;
        return true;
    };
    const auto top = [](HWND Wnd) { return Wnd ? GetAncestor(Wnd, GA_ROOT) : nullptr; };
    if (HWND p = top(Preferred); fits(p))
        return p;
    if (HWND a = top(GetActiveWindow()); fits(a))
        return a;
    // neither a notice nor a menu or hint above everything
    for (HWND t : GetTopLevelWindows())
        if (fits(t) && !(GetWindowLongPtrA(t, GWL_EXSTYLE) & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW)))
            return t;
    return nullptr;
}

// Takes blocked windows out of the topmost group and returns those it changed, which
// RaiseStayOnTop needs later. Topmost tool windows are left as they are.
std::vector<HWND> LowerStayOnTop(const std::vector<HWND> &Blocked)
{
    std::vector<HWND> lowered;
    for (HWND h : Blocked)
        if ((GetWindowLongPtrA(h, GWL_EXSTYLE) & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW)) == WS_EX_TOPMOST) {
            SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            lowered.push_back(h);
        }
    return lowered;
}

// Puts back the windows LowerStayOnTop returned. Some may have been destroyed while the dialog
// ran, so each is checked first.
void RaiseStayOnTop(const std::vector<HWND> &Lowered)
{
    for (HWND h : Lowered)
        if (IsWindow(h))
            SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

} // namespace win
