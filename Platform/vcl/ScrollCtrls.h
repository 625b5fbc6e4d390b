// The class library's scroll bars: TScrollBar wraps a "ScrollBar" window;
// TScrollingWinControl (and TScrollBox, a bordered one) scrolls its child
// controls with its own window scroll bars, described by two
// TControlScrollBar objects (HorzScrollBar, VertScrollBar).
#pragma once

#include <memory>

#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "win/WinScroll.h"

namespace vcl {

enum TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
using TScrollEvent = std::function<void(TObject *Sender, TScrollCode ScrollCode, int &ScrollPos)>;

// ---------------------------------------------------------------- TScrollBar

// Position stays within Min..Max - max(PageSize - 1, 0). A request from the
// bar moves it: line requests by SmallChange, page requests by LargeChange,
// the thumb to where it is dragged, SB_TOP / SB_BOTTOM to Min / Max. OnScroll
// sees every request (and may change the new position); OnChange follows
// each change of Position.
class TScrollBar : public TWinControl
{
public:
    explicit TScrollBar(TComponent *AOwner);
    VCL_CLASS(TScrollBar)

    TScrollBarKind Kind() const { return FKind; }
    void SetKind(TScrollBarKind Value);
    int Position() const { return FPosition; }
    void SetPosition(int Value) { SetParams(Value, FMin, FMax); }
    int Min() const { return FMin; }
    void SetMin(int Value) { SetParams(FPosition, Value, FMax); }
    int Max() const { return FMax; }
    void SetMax(int Value) { SetParams(FPosition, FMin, Value); }
    int PageSize() const { return FPageSize; }
    void SetPageSize(int Value);
    int SmallChange = 1;
    int LargeChange = 1;
    // Raises EInvalidOperation when AMax < AMin or the page does not fit.
    void SetParams(int APosition, int AMin, int AMax);

    TNotifyEvent OnChange;
    TScrollEvent OnScroll;

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void WndProc(TMessage &Message) override;
    virtual void Change();
    virtual void Scroll(TScrollCode ScrollCode, int &ScrollPos);

private:
    void DoScroll(TMessage &Message);
    void PushInfo();
    TScrollBarKind FKind = sbHorizontal;
    int FPosition = 0, FMin = 0, FMax = 100, FPageSize = 0;
};

// ---------------------------------------------------------------- TControlScrollBar

class TScrollingWinControl;

// One window scroll bar of a scrolling control. Range is the extent of the
// scrolled content; the bar shows while Visible and Range exceeds the
// client extent (the page). Position is the offset of the content,
// 0..Range - page.
class TControlScrollBar : public TPersistent
{
public:
    TControlScrollBar(TScrollingWinControl *Control, TScrollBarKind Kind);
    VCL_CLASS(TControlScrollBar)

    TScrollBarKind Kind() const { return FKind; }
    int Position() const { return FPosition; }
    void SetPosition(int Value);
    int Range() const { return FRange; }
    void SetRange(int Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    int Increment = 8;     // a line request
    bool Tracking = false; // follow the thumb while it is dragged
    int Margin = 0;        // room after the last control (automatic range)
    bool IsScrollBarVisible();
    int ScrollPos() { return IsScrollBarVisible() ? FPosition : 0; }
    // The page: the client extent along the bar.
    int ControlSize();
    void ScrollMessage(int Code);

private:
    friend class TScrollingWinControl;
    void Update();
    TScrollingWinControl *FControl;
    TScrollBarKind FKind;
    int FPosition = 0;
    int FRange = 0;
    bool FVisible = true;
};

// ---------------------------------------------------------------- TScrollingWinControl, TScrollBox

class TScrollingWinControl : public TWinControl
{
public:
    explicit TScrollingWinControl(TComponent *AOwner);
    ~TScrollingWinControl() override;
    VCL_CLASS(TScrollingWinControl)

    TControlScrollBar *HorzScrollBar() const { return FHorz.get(); }
    TControlScrollBar *VertScrollBar() const { return FVert.get(); }
    // With AutoScroll the ranges follow the child controls' extent.
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool Value);
    // Scrolls so that the control is wholly inside the client area.
    void ScrollInView(TControl *AControl);
    // Moves every child control by (DeltaX, DeltaY).
    void ScrollBy(int DeltaX, int DeltaY);
    void UpdateScrollBars();

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void WndProc(TMessage &Message) override;
    void AlignControls(TControl *AControl, TRect &Rect) override;
    virtual void CalcAutoRange();

private:
    friend class TControlScrollBar;
    std::unique_ptr<TControlScrollBar> FHorz, FVert;
    bool FAutoScroll = true;
    bool FScrolling = false;
    bool FUpdating = false;
};

class TScrollBox : public TScrollingWinControl
{
public:
    explicit TScrollBox(TComponent *AOwner);
    VCL_CLASS(TScrollBox)
    // bsSingle (a one-pixel border, the default) or bsNone.
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);

protected:
    void CreateParams(TCreateParams &Params) override;

private:
    TFormBorderStyle FBorderStyle = bsSingle;
};

} // namespace vcl
