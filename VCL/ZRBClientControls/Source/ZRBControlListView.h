// A windowed container that lays equally sized child controls out in a grid
// of rows and scrolls them vertically with its own scroll bar (the card
// room's tables, the rush levels, the battle rooms). Scrolling re-lays the
// children out rather than moving the window's pixels; a tiled background
// moves with them. The page creates each child with the list view as owner;
// AddControl makes the list view its parent and places it.
//
// The scroll bar is the window's own vertical bar: range 0..Range, page the
// client height + 1, so the position runs from 0 to Range minus the client
// height. With Smooth a line move is cut into 4 steps and a page move into
// 12, one step now and each further one on a 10 ms timer (the control
// repaints after each); a new request first finishes the steps still due.
#pragma once

#include <memory>
#include <vector>

#include "vcl/Controls.h"

class TZRBCustomControlListView;

class TZRBControlScrollBar : public vcl::TPersistent
{
public:
    explicit TZRBControlScrollBar(TZRBCustomControlListView *View) : FView(View) {}
    VCL_CLASS(TZRBControlScrollBar)

    // Clamped to 0..ScrollLimit(); a change re-lays the children out. It
    // drops the steps of a smooth move still due.
    int Position() const { return FPosition; }
    void SetPosition(int Value);
    int Range() const { return FRange; }
    void SetRange(int Value);
    // Range minus the visible client height, never below 0.
    int ScrollLimit() const;
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool Smooth() const { return FSmooth; }
    void SetSmooth(bool Value);
    int PageIncrement() const { return FPageIncrement; }

    int Increment = 8;
    bool Tracking = true;
    // The flat bar's look; the window bar draws in its own.
    int ButtonSize = 0;
    vcl::TColor Color = vcl::clBtnHighlight;
    bool ParentColor = true;
    int Margin = 0;
    int Size = 0;
    int ThumbSize = 0;
    int Style = 0;

    // A scroll request (SB_LINEUP ... SB_BOTTOM) and the thumb position the
    // message carried.
    void ScrollMessage(int Code, int ThumbPos);
    // Pushes range, page and position to the window bar (when visible) and
    // brings the position back within the limit.
    void Update();
    // Steps of a smooth move still due.
    bool SmoothPending() const { return !FSteps.empty(); }
    // Runs the next smooth step (the list view's timer).
    void SmoothTick();
    // Runs every smooth step still due at once.
    void FinishSmooth();

private:
    void MoveBy(int Delta, int Steps);
    void PushPosition();

    TZRBCustomControlListView *FView;
    int FPosition = 0;
    int FRange = 0;
    int FPageIncrement = 80;
    bool FVisible = true;
    bool FSmooth = false;
    bool FUpdating = false;
    std::vector<int> FSteps; // deltas still due, next first
};

class TZRBCustomControlListView : public vcl::TCustomControl
{
public:
    explicit TZRBCustomControlListView(vcl::TComponent *AOwner);
    ~TZRBCustomControlListView() override;
    VCL_CLASS(TZRBCustomControlListView)

    TZRBControlScrollBar *ScrollBar() const { return FScrollBar.get(); }

    int ControlWidth() const { return FControlWidth; }
    void SetControlWidth(int Value) { SetSize(FControlWidth, Value); }
    int ControlHeight() const { return FControlHeight; }
    void SetControlHeight(int Value) { SetSize(FControlHeight, Value); }
    int ControlHorzSpace() const { return FControlHorzSpace; }
    void SetControlHorzSpace(int Value) { SetSize(FControlHorzSpace, Value); }
    int ControlVertSpace() const { return FControlVertSpace; }
    void SetControlVertSpace(int Value) { SetSize(FControlVertSpace, Value); }
    int BorderSpace() const { return FBorderSpace; }
    void SetBorderSpace(int Value) { SetSize(FBorderSpace, Value); }
    // Tiled under the children, moving with them; any change repaints.
    vcl::TPicture *Background() const { return FBackground.get(); }
    void SetBackground(vcl::TPicture *Value) { FBackground->Assign(Value); }
    // Drawn with the population text while UserCount >= 0.
    vcl::TPicture *OverlayPicture() const { return FOverlayPicture.get(); }
    int UserCount() const { return FUserCount; }
    void SetUserCount(int Value);
    // One listed control is centred instead of taking the first cell.
    bool CenterSingle = false;

    // Nil or an already listed control is ignored.
    void AddControl(vcl::TControl *Control);
    // Frees every child control (listed or not) and empties the list.
    void Clear();
    void ScrollToControl(vcl::TControl *Control);
    int ColumnCount();
    int RowCount();
    int Count() const { return static_cast<int>(FList.size()); }
    int IndexOfControl(vcl::TControl *Control) const;
    // Places every listed control in its cell (or parks it below the view)
    // and sets the scroll range.
    void ArrangeControls();

    void WndProc(vcl::TMessage &Message) override;

protected:
    void CreateParams(vcl::TCreateParams &Params) override;
    void CreateWnd() override;
    void Paint() override;
    void Notification(vcl::TComponent *AComponent, vcl::TOperation Operation) override;

private:
    friend class TZRBControlScrollBar;
    void SetSize(int &Field, int Value);
    void StartSmoothTimer();
    void StopSmoothTimer();

    std::unique_ptr<TZRBControlScrollBar> FScrollBar;
    int FControlWidth = 100;
    int FControlHeight = 100;
    int FControlHorzSpace = 10;
    int FControlVertSpace = 10;
    int FBorderSpace = 10;
    std::unique_ptr<vcl::TPicture> FBackground;
    std::vector<vcl::TControl *> FList;
    int FUserCount = -1;
    std::unique_ptr<vcl::TPicture> FOverlayPicture;
    bool FTimerOn = false;
};

class TZRBControlListView : public TZRBCustomControlListView
{
public:
    using TZRBCustomControlListView::TZRBCustomControlListView;
    VCL_CLASS(TZRBControlListView)
};
