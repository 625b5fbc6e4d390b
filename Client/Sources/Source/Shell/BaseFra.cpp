#include "BaseFra.h"

#include "BaseFrm.h"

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

void TBaseFrame::WndProc(vcl::TMessage &Message)
{
    switch (Message.Msg) {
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
