/*
 * Wraps an inner edit box in a window that supplies the frame, the colours and the size. The outer
 * control reacts to messages: after the inherited handling, changes of colour or enabled state
 * lead to UpdateColors, changes of font or position lead to a new layout, and the non-client
 * messages reserve and paint the border. StateColor is the one place that picks the background,
 * used both for the inner box and for erasing the area around it. Text, selection and edit
 * properties live only in the inner box, and TOXEdit passes them through.
 */
#include "OXEdit.h"

#include <array>

#include "win/WinEdit.h"
#include "win/WinFont.h"
#include "win/WinGdi.h"

using vcl::TColor;
using vcl::TMessage;

namespace ox {

// ---------------------------------------------------------------- skin options

namespace OXEdit {

namespace {

// The order is the colour index that the accessors of TSkinOptions use, so entries must not be
// reordered.
constexpr std::array<TSkinColorKey, 3> EditColors = {{
    {"ControlBorderColor", 0},
    {"ControlDisableColor", vcl::clBtnFace},
    {"ControlReadOnlyColor", vcl::clBtnFace},
}};

} // namespace

TSkinOptions::TSkinOptions(TOXCustomEdit *Owner) : TSkinColorOptions(EditColors), FOwner(Owner) {}

void TSkinOptions::Changed()
{
    if (FOwner)
        FOwner->UpdateColors();
}

vcl::TPersistent *TSkinOptions::GetOwner() const
{
    return FOwner;
}

} // namespace OXEdit

// ---------------------------------------------------------------- TOXCustomEdit

TOXCustomEdit::TOXCustomEdit(vcl::TComponent *AOwner) : vcl::TWinControl(AOwner)
{
    // The options and the inner box come first because the setters below can send messages back
    // into WndProc. UpdateColors does nothing until both exist, and the call at the end of the
    // constructor applies the first colours.
    FSkinOptions = CreateSkinOptions();
    FEdit = new vcl::TEdit(this);
    FEdit->SetParent(this);
    FEdit->SetBorderStyle(vcl::bsNone);
    FEdit->SetParentColor(true);
    FEdit->SetParentFont(true);
    FEdit->SetText("");
    // Input in the inner box fires this control's events.
    FEdit->OnClick = [this](vcl::TObject *) { Click(); };
    FEdit->OnDblClick = [this](vcl::TObject *) { DblClick(); };
    FEdit->OnEnter = [this](vcl::TObject *) { DoEnter(); };
    FEdit->OnExit = [this](vcl::TObject *) { DoExit(); };
    FEdit->OnKeyDown = [this](vcl::TObject *, win::WORD &Key, vcl::TShiftState Shift) { KeyDown(Key, Shift); };
    FEdit->OnKeyUp = [this](vcl::TObject *, win::WORD &Key, vcl::TShiftState Shift) { KeyUp(Key, Shift); };
    FEdit->OnKeyPress = [this](vcl::TObject *, char &Key) { KeyPress(Key); };
    FEdit->OnMouseDown = [this](vcl::TObject *, vcl::TMouseButton B, vcl::TShiftState S, int X, int Y) {
        MouseDown(B, S, X, Y);
    };
    FEdit->OnMouseMove = [this](vcl::TObject *, vcl::TShiftState S, int X, int Y) { MouseMove(S, X, Y); };
    FEdit->OnMouseUp = [this](vcl::TObject *, vcl::TMouseButton B, vcl::TShiftState S, int X, int Y) {
        MouseUp(B, S, X, Y);
    };
    ControlStyle = vcl::csAcceptsControls | vcl::csOpaque;
    SetColor(vcl::clWhite);
    SetParentColor(false);
    SetParentFont(true);
    SetBounds(Left(), Top(), 120, 20);
    DoubleBuffered = true;
    UpdateColors();
}

TOXCustomEdit::~TOXCustomEdit()
{
    // The options call back into the control; they go first.
    FSkinOptions.reset();
}

std::unique_ptr<OXEdit::TSkinOptions> TOXCustomEdit::CreateSkinOptions()
{
    return std::make_unique<OXEdit::TSkinOptions>(this);
}

// A negative width counts as 0, which means no frame.
void TOXCustomEdit::SetBorderWidth(int Value)
{
    Value = std::max(0, Value);
    if (FBorderWidth == Value)
        return;
    FBorderWidth = Value;
    // The new width must already be stored here: SWP_FRAMECHANGED makes Windows send
    // WM_NCCALCSIZE, whose handler reads it. Without a window there is no frame to recompute yet.
    if (HandleAllocated())
        win::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                          win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE |
                              win::SWP_FRAMECHANGED);
    PlaceInnerEdit();
}

int TOXCustomEdit::FontHeight() const
{
    return Font()->Face()->Metrics().tmHeight;
}

void TOXCustomEdit::AdjustHeight()
{
    SetHeight(FontHeight() + 8);
}

void TOXCustomEdit::PlaceInnerEdit()
{
    if (!FEdit)
        return;
    const int h = FontHeight();
    // With a font height of 16, AdjustHeight gives a height of 24 and the box sits at (24 - 2 -
    // 16) / 2 = 3 from the top. At a width of 120 it is 113 wide.
    FEdit->SetBounds(3, (Height() - 2 - h) / 2, Width() - 7, h);
}

// Disabled takes precedence over read-only.
TColor TOXCustomEdit::StateColor() const
{
    if (!Enabled())
        return FSkinOptions->DisableColor();
    if (FEdit && FEdit->ReadOnly())
        return FSkinOptions->ReadOnlyColor();
    return Color();
}

void TOXCustomEdit::UpdateColors()
{
    if (!FEdit || !FSkinOptions)
        return;
    FEdit->SetColor(StateColor());
    Invalidate();
}

void TOXCustomEdit::Loaded()
{
    vcl::TWinControl::Loaded();
    PlaceInnerEdit();
    AdjustHeight();
}

void TOXCustomEdit::CreateParams(vcl::TCreateParams &Params)
{
    vcl::TWinControl::CreateParams(Params);
    // Without these styles a resize does not invalidate the whole window by itself; the
    // WM_WINDOWPOSCHANGED handler repaints instead. The inherited call must come first, as it
    // fills in Params.
    Params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TOXCustomEdit::PaintBorder()
{
    if (!HandleAllocated() || FBorderWidth <= 0)
        return;
    win::HDC dc = win::GetWindowDC(Handle());
    if (!dc)
        return;
    win::RECT r;
    win::GetWindowRect(Handle(), &r);
    // A window DC has its origin at the window's top left corner, so the screen rectangle is moved
    // to 0, 0.
    win::OffsetRect(&r, -r.left, -r.top);
    // ColorToRGB is needed because a skin colour may be a system colour such as clBtnFace, which
    // is not an RGB value.
    win::FrameRect(dc, &r, win::COLORREF(vcl::ColorToRGB(FSkinOptions->BorderColor())));
    // The first ring is already drawn, so a width of 3 adds two more, each one pixel further in.
    for (int i = 1; i < FBorderWidth; ++i) {
        win::InflateRect(&r, -1, -1);
        win::FrameRect(dc, &r, win::COLORREF(vcl::ColorToRGB(Color())));
    }
    win::ReleaseDC(Handle(), dc);
}

void TOXCustomEdit::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case vcl::CM_ENABLEDCHANGED:
    case vcl::CM_COLORCHANGED:
    case vcl::CM_SYSCOLORCHANGE:
    case vcl::CM_PARENTCOLORCHANGED:
        vcl::TWinControl::WndProc(Message);
        UpdateColors();
        return;
    case vcl::CM_FONTCHANGED:
        vcl::TWinControl::WndProc(Message);
        if (FEdit)
            FEdit->SetFont(Font());
        // The height follows the font, except while the control is being loaded in the designer;
        // Loaded adjusts it afterwards.
        if (!(HasState(vcl::csLoading) && HasState(vcl::csDesigning)))
            AdjustHeight();
        return;
    case vcl::CM_ENTER:
        vcl::TWinControl::WndProc(Message);
        // The outer window has no text input of its own, so focus is passed on to the inner box.
        if (FEdit && FEdit->CanFocus())
            FEdit->SetFocus();
        return;
    case win::WM_WINDOWPOSCHANGED:
        vcl::TWinControl::WndProc(Message);
        PlaceInnerEdit();
        Repaint();
        return;
    case win::WM_NCCALCSIZE:
        vcl::TWinControl::WndProc(Message);
        // LParam points either to a rectangle or to a NCCALCSIZE_PARAMS, which begins with one, so
        // the same cast fits both forms. Shrinking it by the border width makes the client area:
        // 120 by 20 becomes 118 by 18 at width 1.
        if (win::RECT *r = reinterpret_cast<win::RECT *>(Message.LParam))
            win::InflateRect(r, -FBorderWidth, -FBorderWidth);
        return;
    case win::WM_NCPAINT:
        vcl::TWinControl::WndProc(Message);
        // The frame goes on after the inherited painting so that it stays on top.
        PaintBorder();
        return;
    case win::WM_ERASEBKGND: {
        // The background in the state colour (Paint has nothing else to draw).
        win::HDC dc = reinterpret_cast<win::HDC>(Message.WParam);
        const win::RECT r = ClientRect();
        win::FillRect(dc, &r, win::COLORREF(vcl::ColorToRGB(StateColor())));
        // A nonzero result tells Windows that the background has been erased.
        Message.Result = 1;
        return;
    }
    default:
        vcl::TWinControl::WndProc(Message);
    }
}

// ---------------------------------------------------------------- TOXEdit

TOXEdit::TOXEdit(vcl::TComponent *AOwner) : TOXCustomEdit(AOwner) {}

std::string TOXEdit::GetText() const
{
    return Edit()->Text();
}

void TOXEdit::SetText(const std::string &Value)
{
    Edit()->SetText(Value);
}

bool TOXEdit::AutoSelect() const
{
    return Edit()->AutoSelect;
}

void TOXEdit::SetAutoSelect(bool Value)
{
    Edit()->AutoSelect = Value;
}

vcl::TEditCharCase TOXEdit::CharCase() const
{
    return Edit()->CharCase();
}

void TOXEdit::SetCharCase(vcl::TEditCharCase Value)
{
    Edit()->SetCharCase(Value);
}

bool TOXEdit::HideSelection() const
{
    return Edit()->HideSelection();
}

void TOXEdit::SetHideSelection(bool Value)
{
    Edit()->SetHideSelection(Value);
}

int TOXEdit::MaxLength() const
{
    return Edit()->MaxLength();
}

void TOXEdit::SetMaxLength(int Value)
{
    Edit()->SetMaxLength(Value);
}

char TOXEdit::PasswordChar() const
{
    return Edit()->PasswordChar();
}

void TOXEdit::SetPasswordChar(char Value)
{
    Edit()->SetPasswordChar(Value);
}

bool TOXEdit::ReadOnly() const
{
    return Edit()->ReadOnly();
}

void TOXEdit::SetReadOnly(bool Value)
{
    Edit()->SetReadOnly(Value);
    // StateColor reads the flag from the inner box, so the colours are refreshed only after it is
    // set.
    UpdateColors();
}

const vcl::TNotifyEvent &TOXEdit::OnChange() const
{
    return Edit()->OnChange;
}

// Replaces the inner box's single handler. The constructor leaves this event free, so no
// forwarding is lost.
void TOXEdit::SetOnChange(vcl::TNotifyEvent Value)
{
    Edit()->OnChange = std::move(Value);
}

int TOXEdit::GetSelStart() const
{
    win::DWORD start = 0;
    // The start is received through the pointer because the message's return value holds only 16
    // bits for each position. The end is not asked for.
    win::SendMessageA(Edit()->Handle(), win::EM_GETSEL, win::WPARAM(&start), 0);
    return int(start);
}

// Start and end are the same, so any selection collapses and the caret moves to Value.
void TOXEdit::SetSelStart(int Value)
{
    win::SendMessageA(Edit()->Handle(), win::EM_SETSEL, win::WPARAM(Value), win::LPARAM(Value));
}

void TOXEdit::SetSelText(const std::string &Value)
{
    Edit()->SetSelText(Value);
}

void TOXEdit::SelectAll()
{
    Edit()->SelectAll();
}

} // namespace ox
