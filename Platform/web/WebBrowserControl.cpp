/*
 * Hosts a browser engine inside a windowed control, creating it lazily in Browser() and forwarding
 * size, mouse, keys and focus to it. Navigate goes through Browser() and so can create the engine;
 * painting, resizing and input only use one that already exists. When the engine raises
 * OnInvalidate the control is invalidated, and PaintWindow copies the engine's last frame to the
 * window. The engine's callbacks hold a plain pointer to the control, so the destructor clears
 * them before releasing the engine.
 */
#include "web/WebBrowserControl.h"

#include "win/WinGbkText.h"
#include "win/WinGdi.h"
#include "win/WinUser.h"

namespace web {

namespace {

TBrowserFactory &Factory()
{
    static TBrowserFactory factory;
    return factory;
}

web::TMouseButton EngineButton(vcl::TMouseButton Button)
{
    switch (Button) {
    case vcl::mbRight:
        return web::TMouseButton::Right;
    case vcl::mbMiddle:
        return web::TMouseButton::Middle;
    default:
        return web::TMouseButton::Left;
    }
}

unsigned EngineShift(vcl::TShiftState Shift)
{
    return ((Shift & vcl::ssShift) ? unsigned(win::MK_SHIFT) : 0u) | ((Shift & vcl::ssCtrl) ? unsigned(win::MK_CONTROL) : 0u);
}

} // namespace

void SetBrowserFactory(TBrowserFactory Factory_)
{
    Factory() = std::move(Factory_);
}

TWebBrowser::TWebBrowser(vcl::TComponent *AOwner) : vcl::TWinControl(AOwner), FFactory(Factory())
{
    TabStop = true;
    SetBounds(0, 0, 300, 150);
}

TBrowser *TWebBrowser::Browser() const
{
    if (FBrowser || !FFactory)
        return FBrowser.get();
    // Asked once: a factory that gives nothing is not asked again.
    TBrowserFactory factory = std::move(FFactory);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly. This comes
    // before the call, so a nested Browser() finds no factory and returns null.
    FFactory = nullptr;
    FBrowser = factory();
    if (!FBrowser)
        return nullptr;
    auto *self = const_cast<TWebBrowser *>(this);
    FBrowser->OnInvalidate = [self](TBrowser &) { self->Invalidate(); };
    FBrowser->OnDocumentComplete = [self](TBrowser &, const std::string &Url) {
        if (self->OnDocumentComplete)
            self->OnDocumentComplete(self, Url);
    };
    // Resize skips a missing engine, so the size the control has by now is passed on here.
    FBrowser->SetSize(Width(), Height());
    return FBrowser.get();
}

TWebBrowser::~TWebBrowser()
{
    if (FBrowser) {
        // the engine's last events must not reach a control that is going
        FBrowser->OnInvalidate = nullptr;
        FBrowser->OnDocumentComplete = nullptr;
    }
    FBrowser.reset();
}

bool TWebBrowser::Navigate(const std::string &Url)
{
    TBrowser *engine = Browser();
    return engine && engine->Navigate(Url);
}

std::string TWebBrowser::LocationURL() const
{
    return FBrowser ? FBrowser->LocationURL() : std::string();
}

void TWebBrowser::Resize()
{
    vcl::TWinControl::Resize();
    if (FBrowser)
        FBrowser->SetSize(Width(), Height());
}

void TWebBrowser::PaintWindow(win::HDC Dc)
{
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0)
        return;
    win::TSurface frame(w, h);
    // White shows wherever the engine has no frame or a smaller one, as Paint copies only the
    // overlap of both sizes.
    frame.Fill(win::ColorToPixel(0x00FFFFFF, 255));
    if (FBrowser)
        FBrowser->Paint(reinterpret_cast<uint8_t *>(frame.Bits()), w, h, w * 4);
    win::TDeviceContext source(&frame);
    win::BitBlt(Dc, 0, 0, w, h, &source, 0, 0, win::SRCCOPY);
}

void TWebBrowser::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y)
{
    vcl::TWinControl::MouseDown(Button, Shift, X, Y);
    if (CanFocus() && !Focused())
        SetFocus();
    if (FBrowser)
        FBrowser->MouseDown(EngineButton(Button), X, Y, EngineShift(Shift));
}

void TWebBrowser::MouseMove(vcl::TShiftState Shift, int X, int Y)
{
    vcl::TWinControl::MouseMove(Shift, X, Y);
    if (FBrowser)
        FBrowser->MouseMove(X, Y, EngineShift(Shift));
}

void TWebBrowser::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y)
{
    vcl::TWinControl::MouseUp(Button, Shift, X, Y);
    if (FBrowser)
        FBrowser->MouseUp(EngineButton(Button), X, Y, EngineShift(Shift));
}

// Once an engine exists, keys, characters and the wheel end here with return, while focus messages
// break out so the base class handles them too. Without an engine everything goes to the base
// class.
void TWebBrowser::WndProc(vcl::TMessage &Message)
{
    if (FBrowser) {
        const unsigned shift = EngineShift(vcl::KeyboardStateToShiftState());
        switch (Message.Msg) {
        case win::WM_GETDLGCODE:
            // the page takes arrows, tabs and Enter itself
            Message.Result = win::DLGC_WANTALLKEYS | win::DLGC_WANTARROWS | win::DLGC_WANTTAB | win::DLGC_WANTCHARS;
            return;
        case win::WM_KEYDOWN:
            FBrowser->KeyDown(static_cast<int>(Message.WParam), shift);
            return;
        case win::WM_KEYUP:
            FBrowser->KeyUp(static_cast<int>(Message.WParam), shift);
            return;
        case win::WM_CHAR: {
            // a GBK character arrives as two messages: lead byte, then trail
            const auto byte = static_cast<unsigned char>(Message.WParam);
            // Tested before the byte's own value, because a trail byte can look like ASCII or like
            // another lead byte: 0xC4 is kept, then 0xE3 completes the pair and both go out in one
            // TypeText.
            if (FLeadByte) {
                const char pair[2] = {static_cast<char>(FLeadByte), static_cast<char>(byte)};
                FLeadByte = 0;
                FBrowser->TypeText(std::string_view(pair, 2));
            } else if (win::IsGbkLeadByte(byte))
                FLeadByte = byte;
            else if (byte >= 0x20) {
                // Control characters are dropped here; Enter and Backspace reach the engine
                // through WM_KEYDOWN.
                const char c = static_cast<char>(byte);
                FBrowser->TypeText(std::string_view(&c, 1));
            }
            return;
        }
        case win::WM_MOUSEWHEEL: {
            // Wheel messages carry screen coordinates, unlike the other mouse messages, and the
            // engine expects view coordinates.
            const vcl::TPoint p = ScreenToClient(
                vcl::TPoint{win::GET_X_LPARAM(Message.LParam), win::GET_Y_LPARAM(Message.LParam)});
            // The high word is signed: 0xFF88 becomes -120 through the cast to short, where plain
            // widening would give 65416.
            FBrowser->MouseWheel(static_cast<short>(win::HIWORD(Message.WParam)), p.X, p.Y, shift);
            return;
        }
        case win::WM_SETFOCUS:
            FBrowser->SetFocus(true);
            break;
        case win::WM_KILLFOCUS:
            FBrowser->SetFocus(false);
            break;
        default:
            break;
        }
    }
    vcl::TWinControl::WndProc(Message);
}

} // namespace web
