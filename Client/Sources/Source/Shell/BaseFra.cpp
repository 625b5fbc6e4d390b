#include "BaseFra.h"

#include "BaseFrm.h"
#include "win/WinUser.h"

TBaseFrame::TBaseFrame(vcl::TComponent *AOwner) : vcl::TFrame(AOwner)
{
    // the form resource: 320 x 240 in "宋体" 9 points, then the parent's font
    SetBounds(0, 0, 320, 240);
    SetDesignFont(Font());
    SetParentFont(true);
    FCanvas = std::make_unique<vcl::TControlCanvas>(this);
}

TBaseFrame::~TBaseFrame()
{
    FCanvas.reset();
}

void TBaseFrame::AfterConstruction()
{
    vcl::TFrame::AfterConstruction();
    InitFrame();
    ApplySkin();
}

void TBaseFrame::BeforeDestruction()
{
    DoneFrame();
    vcl::TFrame::BeforeDestruction();
}

void TBaseFrame::RefreshSkin()
{
    ApplySkin();
    Repaint();
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto *c = dynamic_cast<vcl::TControl *>(Components(i)))
            c->Repaint();
}

void TBaseFrame::StopInput()
{
    if (!Enabled())
        return;
    const auto inPage = [this](win::HWND Wnd) {
        return HandleAllocated() && Wnd && (Wnd == Handle() || win::IsChild(Handle(), Wnd));
    };
    if (inPage(win::GetCapture()))
        win::ReleaseCapture();
    if (vcl::TCustomForm *form = vcl::GetParentForm(this)) {
        // the window's choice of control leaves the page too, so that its
        // activation does not look for a control of the page
        form->DefocusControl(this, false);
        if (inPage(win::GetFocus()) && form->HandleAllocated())
            win::SetFocus(form->Handle());
    }
    SetEnabled(false);
}

void TBaseFrame::WndProc(vcl::TMessage &Message)
{
    switch (Message.Msg) {
    case vcl::CM_DIALOGKEY:
    case vcl::CM_DIALOGCHAR:
        // a page that takes no input offers its controls no keys of its form
        if (!Enabled())
            return;
        vcl::TFrame::WndProc(Message);
        return;
    case win::WM_PAINT:
        // the paint-window step runs for the frame while it paints
        ControlState |= vcl::csCustomPaint;
        try {
            vcl::TFrame::WndProc(Message);
        } catch (...) {
            ControlState &= ~vcl::csCustomPaint;
            throw;
        }
        ControlState &= ~vcl::csCustomPaint;
        return;
    case win::WM_WINDOWPOSCHANGED:
        vcl::TFrame::WndProc(Message);
        Invalidate();
        return;
    default:
        vcl::TFrame::WndProc(Message);
    }
}

void TBaseFrame::PaintWindow(win::HDC Dc)
{
    FCanvas->Lock();
    FCanvas->SetHandle(Dc);
    FCanvas->Refresh();
    try {
        PaintFrame();
    } catch (...) {
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
        throw;
    }
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
}
