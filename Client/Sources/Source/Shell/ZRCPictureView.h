// The emotion picker's two controls. TZRCPopupBox is a floating box shown
// at a screen point above the other windows, kept inside the work area;
// it closes as soon as the control that has the keyboard focus on its form
// loses the focus (or a cancel-mode message arrives), which it learns by
// hooking that control's messages while it is shown. TZRCPictureView is a grid of an image list's
// images with a hover frame and an enlarged preview beside the hovered
// cell. While the box is shown, the arrow keys, Return and Escape typed
// into the hooked control work the picture view inside it: the arrows move
// the hover, Return chooses the hovered image (the view's OnClick) and
// closes the box, Escape closes it.
#pragma once

#include <string>

#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ImgList.h"
#include "vcl/StdCtrls.h"

class TZRCPictureView;

class TZRCPopupBox : public vcl::TCustomControl
{
public:
    explicit TZRCPopupBox(vcl::TComponent *AOwner);
    ~TZRCPopupBox() override;
    VCL_CLASS(TZRCPopupBox)

    // Shows the box at the screen point, sized to the control inside it,
    // without activating it; only when it has a parent whose form has a
    // focused control and no control is hooked yet.
    // The point moves so that a W x H box keeps inside the work area of
    // its monitor (a box never reaches off the screen or under a panel).
    void Popup(vcl::TPoint Point);
    static vcl::TPoint KeepInWorkArea(vcl::TPoint Point, int W, int H);
    // Puts the hooked control's message procedure back and hides the box.
    void CloseUp();

    vcl::TCustomForm *ParentForm = nullptr;
    vcl::TWinControl *HookedControl() const { return FHookedControl; }

protected:
    void CreateParams(vcl::TCreateParams &Params) override;
    void WndProc(vcl::TMessage &Message) override;
    void Notification(vcl::TComponent *AComponent, vcl::TOperation Operation) override;
    void Paint() override;

private:
    void HookProc(vcl::TMessage &Message);
    TZRCPictureView *View();

    vcl::TWinControl *FHookedControl = nullptr;
    vcl::TWndMethod FSavedWndProc;
};

class TZRCPictureView : public vcl::TCustomControl
{
public:
    explicit TZRCPictureView(vcl::TComponent *AOwner);
    ~TZRCPictureView() override;
    VCL_CLASS(TZRCPictureView)

    vcl::TCustomImageList *Images() const { return FImages; }
    void SetImages(vcl::TCustomImageList *Value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    int PreviewWidth() const { return FPreviewWidth; }
    void SetPreviewWidth(int Value);
    int PreviewHeight() const { return FPreviewHeight; }
    void SetPreviewHeight(int Value);
    int Columns() const { return FColumns; }
    int Rows() const { return FRows; }
    int FirstIndex() const { return FFirstIndex; }
    void SetFirstIndex(int Value);
    int HoverIndex() const { return FHoverIndex; }
    // Moves the hover (redraws, places and fills the preview).
    void SetHoverIndex(int Value);

    vcl::TImage *PreviewImage = nullptr;
    vcl::TPanel *PreviewPanel = nullptr;
    vcl::TShape *PreviewFrame = nullptr;
    vcl::TLabel *PreviewLabel = nullptr;
    std::string PreviewText;

    // Fired when the hover moves to a shown cell (the page fills the preview).
    vcl::TNotifyEvent OnChange;

    // Draws one cell (only a shown image of the list).
    virtual void DrawCell(int Index);
    // The keys of the box's hook: arrows, Return. False for other keys.
    bool HandleKey(win::WORD Key);
    // The cell of a shown image (client co-ordinates of its frame).
    vcl::TRect CellRect(int Index) const;

protected:
    void Paint() override;
    void Resize() override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void WndProc(vcl::TMessage &Message) override;
    void Notification(vcl::TComponent *AComponent, vcl::TOperation Operation) override;

private:
    void Recalc();
    bool Shown(int Index) const;

    int FPreviewHeight = 64;
    int FPreviewWidth = 64;
    vcl::TCustomImageList *FImages = nullptr;
    int FColumns = 0;
    int FRows = 0;
    int FFirstIndex = 0;
    int FHoverIndex = 0;
    int FSpacing = 2;
};
