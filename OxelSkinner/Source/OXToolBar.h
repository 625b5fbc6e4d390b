// The skinned tool bar: a row of buttons drawn on one control. The buttons
// are the items of a collection, each with a name (also the name of its
// icon in the skin), a caption, an optional action and click handler, and
// enabled, visible, checked and separator flags. The bar lays the visible
// items out from left to right at every paint, draws the skin background,
// a highlighter under the hovered, pressed or checked item, each icon and
// caption, and clicks the item the left button was pressed and released on.
// Its hint is the hovered item's (shown while the bar's ShowHint is on).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "OXContainers.h"
#include "OXSkinMgr.h"
#include "vcl/ActnList.h"
#include "vcl/Controls.h"

namespace ox {

class TOXCustomToolBar;

enum TOXTBCaptionStyle { csHideCaption = 0, csAtRight = 1, csAtBottom = 2 };

class TOXToolBarSkinCacher : public TSkinCacher
{
public:
    explicit TOXToolBarSkinCacher(TOXCustomToolBar *ToolBar);
    ~TOXToolBarSkinCacher() override;

    vcl::TColor CaptionColor();
    vcl::TColor CaptionHoveredColor();
    vcl::TColor CaptionDisabledColor();
    int MarginLeft();
    int MarginTop();
    const TSkinImageElement &Background();
    const TSkinImageElement &Separator();
    const TSkinImageElement &HoveredHighlighter();
    const TSkinImageElement &DownHighlighter();
    // A copy of the icon stored under the name, or an all-zero element.
    TSkinImageElement GetIcon(const std::string &Name);

protected:
    void Init() override {}
    void Reload() override;

private:
    void ClearIcons();

    TOXCustomToolBar *FToolBar;
    vcl::TColor FCaptionColor = 0;
    vcl::TColor FCaptionHoveredColor = 0;
    vcl::TColor FCaptionDisabledColor = 0;
    int FMarginLeft = 0;
    int FMarginTop = 0;
    TSkinImageElement FBackground, FSeparator, FHovered, FDown;
    // Icon name -> index into FIcons (names compare without regard to case).
    TStrHashTable FIconTable{50, false};
    std::vector<std::unique_ptr<TSkinImageElement>> FIcons;
};

class TOXToolBarItem : public vcl::TCollectionItem
{
public:
    explicit TOXToolBarItem(vcl::TCollection *Collection);
    VCL_CLASS(TOXToolBarItem)
    // The caption, else the linked action's caption, else empty.
    std::string GetDisplayName() const override;
    // What the bar shows as its hint while the item is hovered: the linked
    // action's hint, else the display name; nothing for a separator.
    std::string GetHint() const;

    const std::string &Name() const { return FName; }
    // Raises "Duplicate toolbar item name" for a name another item of the
    // collection has (ignoring ASCII case; empty names never clash).
    void SetName(const std::string &Value);
    bool IsDuplicateName(const std::string &Value) const;
    vcl::TCustomAction *Action() const { return FAction; }
    void SetAction(vcl::TCustomAction *Value);
    const std::string &Caption() const { return FCaption; }
    void SetCaption(const std::string &Value);
    bool GetEnabled() const;
    void SetEnabled(bool Value);
    bool GetVisible() const;
    void SetVisible(bool Value);
    bool GetChecked() const;
    void SetChecked(bool Value);
    bool Separator() const { return FSeparator; }
    void SetSeparator(bool Value);
    int Tag = 0;

    vcl::TRect ItemRect;
    vcl::TPoint IconPos;
    vcl::TPoint CaptionPos;
    vcl::TNotifyEvent OnClick;

    TOXCustomToolBar *GetToolBar() const;
    void DoClick();

private:
    friend class TOXCustomToolBar;
    void Changed();

    std::string FName;
    vcl::TCustomAction *FAction = nullptr;
    std::string FCaption;
    bool FEnabled = true;
    bool FVisible = true;
    bool FChecked = false;
    bool FSeparator = false;
};

class TOXToolBarItems : public vcl::TCollection
{
public:
    explicit TOXToolBarItems(TOXCustomToolBar *ToolBar);
    VCL_CLASS(TOXToolBarItems)
    TOXToolBarItem *GetItem(int Index) const { return static_cast<TOXToolBarItem *>(Items(Index)); }
    TOXToolBarItem *Add() { return static_cast<TOXToolBarItem *>(vcl::TCollection::Add()); }
    TOXCustomToolBar *ToolBar() const { return FToolBar; }

protected:
    void Update(vcl::TCollectionItem *Item) override;

private:
    TOXCustomToolBar *FToolBar;
};

class TOXCustomToolBar : public vcl::TCustomControl
{
public:
    explicit TOXCustomToolBar(vcl::TComponent *AOwner);
    ~TOXCustomToolBar() override;
    VCL_CLASS(TOXCustomToolBar)

    const std::string &NamePathStr() const { return FNamePathStr; }
    void SetNamePathStr(const std::string &Value);
    TOXToolBarItems *Items() const { return FItems.get(); }
    TOXToolBarSkinCacher *SkinCacher() const { return FSkinCacher.get(); }
    TOXTBCaptionStyle CaptionStyle() const { return FCaptionStyle; }
    void SetCaptionStyle(TOXTBCaptionStyle Value);
    // Negative values count as 0.
    int IconWidth() const { return FIconWidth; }
    void SetIconWidth(int Value) { SetSize(FIconWidth, Value); }
    int IconHeight() const { return FIconHeight; }
    void SetIconHeight(int Value) { SetSize(FIconHeight, Value); }
    int CaptionIconGap() const { return FCaptionIconGap; }
    void SetCaptionIconGap(int Value) { SetSize(FCaptionIconGap, Value); }
    int ButtonGap() const { return FButtonGap; }
    void SetButtonGap(int Value) { SetSize(FButtonGap, Value); }
    int BtnBorderWidthX() const { return FBtnBorderWidthX; }
    void SetBtnBorderWidthX(int Value) { SetSize(FBtnBorderWidthX, Value); }
    int BtnBorderWidthY() const { return FBtnBorderWidthY; }
    void SetBtnBorderWidthY(int Value) { SetSize(FBtnBorderWidthY, Value); }
    bool UpdateIconPosOnDown = false;
    bool AdjustBtnHeightToOdd = false;
    int DownIndex() const { return FDownIndex; }
    int HoverIndex() const { return FHoverIndex; }

    void ArrangeItems();
    int ItemAtPoint(vcl::TPoint P) const;
    void UpdateHoverItem();

    void WndProc(vcl::TMessage &Message) override;

protected:
    void Notification(vcl::TComponent *AComponent, vcl::TOperation Operation) override;
    void CreateParams(vcl::TCreateParams &Params) override;
    void Paint() override;
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;

private:
    friend class TOXToolBarItem;
    void SetSize(int &Field, int Value);
    void DrawBackground();
    void DrawItems();
    void DrawItem(int Index);
    // Asks to be told when an item's action is freed.
    void WatchAction(vcl::TCustomAction *Action);

    std::string FNamePathStr;
    std::unique_ptr<TOXToolBarItems> FItems;
    std::unique_ptr<TOXToolBarSkinCacher> FSkinCacher;
    TOXTBCaptionStyle FCaptionStyle = csHideCaption;
    int FIconWidth = 16;
    int FIconHeight = 16;
    int FCaptionIconGap = 8;
    int FButtonGap = 0;
    int FBtnBorderWidthX = 4;
    int FBtnBorderWidthY = 4;
    int FDownIndex = -1;
    int FHoverIndex = -1;
    bool FLeftHeld = false;
};

class TOXToolBar : public TOXCustomToolBar
{
public:
    explicit TOXToolBar(vcl::TComponent *AOwner) : TOXCustomToolBar(AOwner) {}
    VCL_CLASS(TOXToolBar)
};

} // namespace ox
