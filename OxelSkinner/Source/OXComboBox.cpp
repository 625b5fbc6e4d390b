/*
 * Replaces the native combo box's look and its type-ahead. Painting lets the native control draw
 * first and then covers its frame and button with skin colours. KeyPress joins the text in the
 * field with the typed character and SelectItem looks for an item beginning with it, fills in the
 * rest and selects that added part, so the next key replaces it. The edit field counts in GBK
 * bytes while the completion works in UTF-16 characters, so positions are converted on each
 * crossing.
 */
#include "OXComboBox.h"

#include <algorithm>
#include <array>

#include "vcl/GbkText.h"
#include "vcl/GraphUtil.h"
#include "win/WinComboBox.h"
#include "win/WinEdit.h"

using vcl::TColor;
using vcl::TMessage;
using vcl::TRect;
using vcl::WideString;

namespace ox {

namespace OXComboBox {

namespace {

constexpr std::array<TSkinColorKey, 4> ComboColors = {{
    {"ControlBorderColor", 0},
    {"ComboBoxArrowColor", 0},
    {"ComboBoxButtonColor", vcl::clBtnFace},
    {"ControlDisableColor", vcl::clBtnFace},
}};

} // namespace

TSkinOptions::TSkinOptions(TOXCustomComboBox *Owner) : TControlSkinOptions(ComboColors, Owner) {}

TOXCustomComboBox *TSkinOptions::Owner() const
{
    return static_cast<TOXCustomComboBox *>(FControl);
}

} // namespace OXComboBox

// ---------------------------------------------------------------- positions

int GbkCharsBefore(std::string_view Text, size_t Position)
{
    int chars = 0;
    // Steps by whole characters, so a two-byte one counts once. For a one-byte, a two-byte and a
    // one-byte character, position 3 gives 2; a position inside the two-byte character counts it
    // in full.
    for (size_t i = 0; i < Position && i < Text.size(); i += vcl::GbkCharLength(Text, i))
        ++chars;
    return chars;
}

size_t GbkBytesOf(std::u16string_view Text, size_t Chars)
{
    // The reverse of GbkCharsBefore: the first 2 characters of that same text give 3 bytes. Counts
    // beyond the end are cut to the text's length.
    return vcl::WideToGbk(Text.substr(0, std::min(Chars, Text.size()))).size();
}

// ---------------------------------------------------------------- TOXCustomComboBox

TOXCustomComboBox::TOXCustomComboBox(vcl::TComponent *AOwner)
    : vcl::TCustomComboBox(AOwner), FSkinOptions(std::make_unique<OXComboBox::TSkinOptions>(this))
{
    ControlStyle = (ControlStyle & ~vcl::TControlStyle(vcl::csFixedHeight)) | vcl::csOpaque;
    SetItemHeight(13);
    SetColor(vcl::clWhite);
}

TOXCustomComboBox::~TOXCustomComboBox()
{
    FSkinOptions.reset();
}

int TOXCustomComboBox::ButtonWidth()
{
    win::COMBOBOXINFO info;
    int w = 0;
    if (HandleAllocated() && win::GetComboBoxInfo(Handle(), &info))
        w = info.rcButton.right - info.rcButton.left;
    // The minimum of 16 also serves before the window exists or when the query fails, so layout
    // and painting have a usable width.
    return std::max(w, 16);
}

bool TOXCustomComboBox::EditSelection(const std::string &Text, int &Start, int &End)
{
    win::DWORD s = 0, e = 0;
    win::SendMessageA(EditHandle(), win::EM_GETSEL, win::WPARAM(&s), win::LPARAM(&e));
    // EM_GETSEL reports byte offsets here; as character counts they can index the wide text that
    // KeyPress cuts up.
    Start = GbkCharsBefore(Text, s);
    End = GbkCharsBefore(Text, e);
    return End > Start;
}

void TOXCustomComboBox::SetEditSelection(const WideString &Text, size_t Start, size_t End)
{
    win::SendMessageA(EditHandle(), win::EM_SETSEL, win::WPARAM(GbkBytesOf(Text, Start)),
                      win::LPARAM(GbkBytesOf(Text, End)));
}

void TOXCustomComboBox::SetFieldText(const WideString &Text)
{
    SetText(vcl::WideToGbk(Text));
}

bool TOXCustomComboBox::SelectItem(const WideString &S)
{
    if (!EditHandle())
        return false;
    // An empty search text would match as a prefix of anything, so it clears the choice. False
    // leaves the key to the caller.
    if (S.empty()) {
        SetItemIndex(-1);
        Change();
        return false;
    }
    const std::string gbk = vcl::WideToGbk(S);
    // Finds the first item that begins with the text, ignoring case; the -1 starts the search at
    // the top of the list.
    const win::LRESULT idx = win::SendMessageA(Handle(), win::CB_FINDSTRING, win::WPARAM(-1),
                                               reinterpret_cast<win::LPARAM>(gbk.c_str()));
    if (idx == win::CB_ERR)
        return false;
    // Must be read before the list closes and the selection moves, as it decides below whether
    // Click and Select run.
    const int before = ItemIndex();
    if (AutoCloseUp && Items()->IndexOf(gbk) != -1)
        win::SendMessageA(Handle(), win::CB_SHOWDROPDOWN, win::FALSE, 0);
    win::SendMessageA(Handle(), win::CB_SETCURSEL, win::WPARAM(idx), 0);
    const WideString item = vcl::GbkToWide(Items()->Get(int(idx)));
    // Keeps what was typed and borrows just the tail: "ap" against the item "Apple" gives "apple"
    // with "ple" selected.
    const WideString text = S + (item.size() > S.size() ? item.substr(S.size()) : WideString());
    SetFieldText(text);
    SetEditSelection(text, S.size(), text.size());
    // CB_SETCURSEL sends no change notification to the owner, so the events are raised by hand,
    // and not when the same item is matched again.
    if (idx != before) {
        Click();
        Select();
    }
    return true;
}

void TOXCustomComboBox::KeyPress(char &Key)
{
    // The class library's own completion (in bytes) is replaced, not run.
    vcl::TWinControl::KeyPress(Key);
    // The inherited call may have run a key handler that set Key to 0, meaning the key is used up.
    if (Key == 0 || !AutoComplete || !EditHandle())
        return;
    if (FLeadPending) {
        // The second byte of a character whose first byte went to the field
        // on its own: it is no key of its own to complete with.
        FLeadPending = false;
        return;
    }
    const std::string text = Text();
    FFilter = vcl::GbkToWide(text);
    int start = 0, end = 0;
    const bool selected = EditSelection(text, start, end);
    const auto key = static_cast<unsigned char>(Key);
    switch (key) {
    case win::VK_BACK: {
        const WideString wide = FFilter;
        if (selected) {
            const WideString rest = wide.substr(0, size_t(start)) + wide.substr(size_t(end));
            // Selecting -1 also empties the edit field, so the remaining text has to be written
            // after it, not before.
            win::SendMessageA(Handle(), win::CB_SETCURSEL, win::WPARAM(-1), 0);
            SetFieldText(rest);
            SetEditSelection(rest, size_t(start), size_t(start));
        } else if (!wide.empty()) {
            // The character before the caret goes; at the start there is none.
            if (start > 0) {
                // With no selection start equals end. In "abc" with the caret at 2 this keeps "a"
                // and "c", and the caret goes to 1.
                const WideString rest = wide.substr(0, size_t(start - 1)) + wide.substr(size_t(end));
                win::SendMessageA(Handle(), win::CB_SETCURSEL, win::WPARAM(-1), 0);
                SetFieldText(rest);
                SetEditSelection(rest, size_t(start - 1), size_t(start - 1));
                FFilter = rest;
            }
        } else if (!FFilter.empty()) {
            FFilter.pop_back();
        }
        // The field has already been edited, so the key is dropped to stop the native control from
        // deleting once more. Change then reports the edit.
        Key = 0;
        Change();
        return;
    }
    case win::VK_TAB:
        if (AutoDropDown && DroppedDown())
            SetDroppedDown(false);
        return;
    case win::VK_ESCAPE:
        return;
    default:
        break;
    }
    if (AutoDropDown && !DroppedDown())
        SetDroppedDown(true);
    // The selected tail from an earlier completion does not count as typed: "apple" with "ple"
    // selected and "r" pressed searches for "apr".
    const WideString search = selected ? FFilter.substr(0, size_t(start)) : FFilter;
    if (vcl::IsGbkLeadByte(key)) {
        // A lead byte completes only with its second byte, the next WM_CHAR.
        win::MSG m;
        // The second byte is looked at but left in the queue, because it is not yet known whether
        // the pair completes to an item.
        if (win::PeekMessageA(&m, EditHandle(), 0, 0, win::PM_NOREMOVE) && m.message == win::WM_CHAR) {
            const char pair[2] = {Key, static_cast<char>(m.wParam & 0xFF)};
            if (SelectItem(search + vcl::GbkToWide(std::string_view(pair, 2)))) {
                // On a match the field already holds the whole character, so its second byte is
                // taken out of the queue and the first is dropped through Key.
                win::PeekMessageA(&m, EditHandle(), win::WM_CHAR, win::WM_CHAR, win::PM_REMOVE);
                Key = 0;
                return;
            }
        }
        // Without a match both bytes go to the field in the normal way, and the flag makes the
        // next KeyPress skip completion for the second one.
        FLeadPending = true;
        return;
    }
    // A key that finds no item stays as it is, and the edit field inserts it.
    if (SelectItem(search + char16_t(key)))
        Key = 0;
}

void TOXCustomComboBox::CloseUp()
{
    vcl::TCustomComboBox::CloseUp();
    Invalidate(); // the arrow turns down again
}

void TOXCustomComboBox::PaintSkin()
{
    if (!HandleAllocated())
        return;
    // The window's own device context covers the non-client area too, so the native edge can be
    // painted over.
    win::HDC dc = win::GetWindowDC(Handle());
    if (!dc)
        return;
    vcl::TCanvas c;
    c.SetHandle(dc);
    const bool enabled = Enabled();
    const TColor inside = enabled ? Color() : FSkinOptions->DisableColor();
    TRect r = ClientRect();
    c.Brush()->SetStyle(vcl::bsSolid);
    c.Brush()->SetColor(FSkinOptions->BorderColor());
    c.FrameRect(r);
    // Moving in one pixel draws a second ring in the inner colour, inside the border line.
    r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    c.Brush()->SetColor(inside);
    c.FrameRect(r);
    if (Style() != vcl::csSimple) {
        win::RECT wr;
        win::GetWindowRect(Handle(), &wr);
        // In a window 100 wide and 21 high with no border, a button width of 17 gives a left edge
        // of 81 and a width of 19. The arrow below then starts at x 81 + 9 - 4 = 86 and y 10 - 2 =
        // 8.
        const TRect b(ClientWidth() - ButtonWidth() - 2, 0, wr.right - wr.left, wr.bottom - wr.top);
        c.Brush()->SetColor(FSkinOptions->ButtonColor());
        c.FillRect(b);
        c.Brush()->SetColor(FSkinOptions->BorderColor());
        c.FrameRect(b);
        const int x = (b.Right - b.Left) / 2 + b.Left - 4, y = (b.Bottom - b.Top) / 2 - 2;
        const vcl::TScrollDirection dir = DroppedDown() ? vcl::sdUp : vcl::sdDown;
        if (enabled) {
            c.Pen()->SetColor(FSkinOptions->ArrowColor());
            vcl::DrawArrow(&c, dir, vcl::Point(x, y), 3);
        } else {
            // The white arrow, one pixel right and down, has to come first so that the grey one
            // covers it and leaves an engraved edge.
            c.Pen()->SetColor(vcl::clWhite);
            vcl::DrawArrow(&c, dir, vcl::Point(x + 1, y + 1), 3);
            c.Pen()->SetColor(0x808080);
            vcl::DrawArrow(&c, dir, vcl::Point(x, y), 3);
        }
    }
    // The canvas must let go of the borrowed context before it is released, or it would still hold
    // a dead handle when destroyed.
    c.SetHandle(nullptr);
    win::ReleaseDC(Handle(), dc);
}

void TOXCustomComboBox::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case win::WM_PAINT:
        // The native drawing has to finish first, since PaintSkin covers parts of it.
        vcl::TCustomComboBox::WndProc(Message);
        PaintSkin();
        return;
    case win::WM_CTLCOLOREDIT:
    case win::WM_CTLCOLORLISTBOX:
    case win::WM_CTLCOLORSTATIC:
    case vcl::CN_CTLCOLOREDIT:
    case vcl::CN_CTLCOLORLISTBOX:
    case vcl::CN_CTLCOLORSTATIC:
        // The inherited handling sets the normal colours, so the disabled background is applied
        // after it.
        vcl::TCustomComboBox::WndProc(Message);
        if (!Enabled())
            win::SetBkColor(reinterpret_cast<win::HDC>(Message.WParam),
                            vcl::ColorToRGB(FSkinOptions->DisableColor()));
        return;
    case win::WM_WINDOWPOSCHANGING:
        vcl::TCustomComboBox::WndProc(Message);
        // These two styles have an edit field, which is set inside the painted frame. At a client
        // width of 100 and a button width of 17 it runs from 4 to 79, short of the button's edge
        // at 81.
        if ((Style() == vcl::csDropDown || Style() == vcl::csSimple) && EditHandle())
            win::SetWindowPos(EditHandle(), nullptr, 4, 4, ClientWidth() - ButtonWidth() - 8, Height() - 6,
                              win::SWP_NOZORDER | win::SWP_NOREDRAW | win::SWP_NOACTIVATE);
        return;
    case vcl::CM_ENABLEDCHANGED:
    case vcl::CM_SYSCOLORCHANGE:
    case vcl::CM_PARENTCOLORCHANGED:
        vcl::TCustomComboBox::WndProc(Message);
        Invalidate();
        return;
    case vcl::CM_FONTCHANGED:
        vcl::TCustomComboBox::WndProc(Message);
        // Without a window there is nothing to rebuild; a later one is created with the new font
        // anyway.
        if (HandleAllocated())
            RecreateWnd();
        return;
    default:
        vcl::TCustomComboBox::WndProc(Message);
    }
}

} // namespace ox
