// The class library's page control: a row of tabs along the top and a
// framed body that shows one tab sheet at a time. A click on a tab, the
// arrow keys while the control has the focus, and Ctrl+Tab / Ctrl+Shift+Tab
// while the focus is on it or inside it change the page, asking OnChanging
// first and telling OnChange after; setting ActivePage from code tells
// neither. Sheets whose TabVisible is false have no tab.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vcl/Controls.h"

namespace vcl {

class TPageControl;

using TTabChangingEvent = std::function<void(TObject *Sender, bool &AllowChange)>;

class TTabSheet : public TWinControl
{
public:
    explicit TTabSheet(TComponent *AOwner);
    ~TTabSheet() override;
    VCL_CLASS(TTabSheet)
    TPageControl *PageControl() const { return FPageControl; }
    void SetPageControl(TPageControl *Value);
    // Position among all sheets of the page control (-1 without one).
    int PageIndex() const;
    void SetPageIndex(int Value);
    // Position among the visible tabs (-1 when the tab is hidden).
    int TabIndex() const;
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool Value);
    int ImageIndex = -1;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    void WndProc(TMessage &Message) override;

private:
    friend class TPageControl;
    TPageControl *FPageControl = nullptr;
    bool FTabVisible = true;
};

class TPageControl : public TCustomControl
{
public:
    explicit TPageControl(TComponent *AOwner);
    ~TPageControl() override;
    VCL_CLASS(TPageControl)

    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet *Pages(int Index) const { return FPages.at(static_cast<size_t>(Index)); }
    TTabSheet *ActivePage() const { return FActivePage; }
    // A sheet of another page control is ignored.
    void SetActivePage(TTabSheet *Page);
    int ActivePageIndex() const;
    void SetActivePageIndex(int Value);
    // The active page's position among the visible tabs (-1 for none).
    int TabIndex() const;
    int TabCount() const;
    TTabSheet *FindNextPage(TTabSheet *CurPage, bool GoForward, bool CheckTabVisible);
    // Moves to the next (or previous) page, asking OnChanging and telling OnChange.
    void SelectNextPage(bool GoForward, bool CheckTabVisible = true);

    // Tab geometry: 0 sizes the tabs by their captions.
    int TabHeight() const { return FTabHeight; }
    void SetTabHeight(int Value);
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int Value);
    // The rectangle of the visible tab Index, and the visible tab at a point (-1 for none).
    TRect TabRect(int Index);
    int IndexOfTabAt(int X, int Y);
    // The body's inside, where the sheets go.
    TRect DisplayRect();

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;

    void AdjustClientRect(TRect &Rect) override;
    void WndProc(TMessage &Message) override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void KeyDown(win::WORD &Key, TShiftState Shift) override;
    virtual bool CanChange();
    virtual void Change();

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet *Page);
    void RemovePage(TTabSheet *Page);
    void ChangeActivePage(TTabSheet *Page);
    // A sheet's tab was hidden or shown.
    void TabShowingChanged(TTabSheet *Page);
    // Select the page of a visible tab as the user does.
    void UserSelect(TTabSheet *Page);
    int RowHeight();
    std::vector<TTabSheet *> VisibleTabs() const;

    std::vector<TTabSheet *> FPages;
    TTabSheet *FActivePage = nullptr;
    int FTabHeight = 0;
    int FTabWidth = 0;
};

} // namespace vcl
