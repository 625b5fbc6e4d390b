// The base of every page and list frame the main window hosts: a frame with
// a paint canvas of its own and seven hooks for the frame's life, which run
// in this order: InitFrame, ApplySkin (construction, through CreateFrame);
// OpenFrame (the main window); any number of RefreshSkin and PaintFrame;
// CloseFrame (the main window); DoneFrame (destruction).
#pragma once

#include <memory>
#include <string>

#include "vcl/Forms.h"

class TBaseFrame : public vcl::TFrame
{
public:
    explicit TBaseFrame(vcl::TComponent *AOwner);
    ~TBaseFrame() override;
    VCL_CLASS(TBaseFrame)

    // The creation hook (vcl::CreateForm runs it): the loading steps, then
    // InitFrame and ApplySkin.
    void AfterConstruction() override;
    // DoneFrame while the frame is still whole, then the inherited steps.
    void BeforeDestruction() override;

    // Pages create their helper objects, dispatcher and lists here.
    virtual void InitFrame() {}
    // Pages free what InitFrame made.
    virtual void DoneFrame() {}
    // Painting, with Canvas bound to the paint device context.
    virtual void PaintFrame() {}
    // Pages read their skin values here.
    virtual void ApplySkin() {}
    // ApplySkin, then the frame and every control it owns repaint at once.
    virtual void RefreshSkin();
    // The main window has created the frame, hidden it and set its parent.
    virtual void OpenFrame() {}
    // Right before the main window frees the frame: pages close their server
    // connection and stop their timers.
    virtual void CloseFrame() {}
    // The page starts to close (the main window calls it right before
    // CloseFrame): from here on it takes no input, while its close may still
    // serve messages. Its window is disabled, so the window system gives no
    // click, key or menu to it or to any control in it; a press begun
    // before lets go, the controls' access keys are not offered, and the
    // keyboard, when it was in the page, goes to the window the page stands
    // in. The page keeps its look.
    void StopInput();

    vcl::TControlCanvas *Canvas() const { return FCanvas.get(); }

    void WndProc(vcl::TMessage &Message) override;

protected:
    void PaintWindow(win::HDC Dc) override;

private:
    std::unique_ptr<vcl::TControlCanvas> FCanvas;
};
