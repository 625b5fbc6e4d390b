// The engine's own menus: popup menus described by a tree of menu objects,
// shown by popup menu bars whose entries are small windowless controls
// painted by a painter chosen from the skin, and driven by a tracking loop
// that is the thread's message loop while a menu is open.
//
// The module is spread over several sources by concern: the skin values,
// menu font and painters (OXMenuSkin.cpp), the menu controls and the drop
// shadow (OXMenuControls.cpp), the menu bar and its tracking loop
// (OXMenuBar.cpp), the popup menu bar (OXMenuPopup.cpp) and the menu model
// with the popup menu component (OXMenu.cpp).
//
// Everything here runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OXSkinMgr.h"
#include "vcl/ActnList.h"
#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/OwnedCollection.h"

namespace ox {

class TOXMenuItem;
class TOXMenuBar;
class TOXPopupMenuBar;
class TOXMenuControlObject;
class TOXMenuItemObject;
class TOXMenuItemObjects;
class TOXPopupMenu;

// Private messages of the menus; WParam is 0 and LParam the control.
enum : win::UINT {
    CM_OXMENUSELECT = 0xB601,   // sent to every control of a bar when one becomes selected
    CM_OXMENUACTIVATE = 0xB602, // posted to the bar by a left-button release over an item
    CM_OXMENUCLICK = 0xB603     // posted to the bar by a control's Click
};

// ---------------------------------------------------------------- skin values and painters

enum : uint8_t { msClassical = 0, msBlurGlass = 1 };

// The values under "System.Menu"; every missing key reads as 0 (black, no
// size, no shadow, the Classical style).
struct TOXMenuSkinValues
{
    uint8_t MenuStyle = msClassical;
    vcl::TColor MenuItemTextColor = 0;
    vcl::TColor MenuItemDisabledTextColor = 0;
    vcl::TColor MenuItemSelectedTextColor = 0;
    vcl::TColor MenuItemSelectedBackColor = 0;
    vcl::TColor MenuItemSelectedBorderColor = 0;
    int32_t MenuItemTextLeftMargin = 0;
    int32_t MenuItemTextRightMargin = 0;
    int32_t MenuItemHeight = 0;
    int32_t MenuItemSeparatorHeight = 0;
    vcl::TColor MenuPopupBackColor = 0;
    bool MenuPopupShowShadow = false;
    vcl::TColor MenuPopupBdrTopLeftOuterColor = 0;
    vcl::TColor MenuPopupBdrRigBottOuterColor = 0;
    vcl::TColor MenuPopupBdrTopLeftMiddleColor = 0;
    vcl::TColor MenuPopupBdrRigBottMiddleColor = 0;
    vcl::TColor MenuPopupBdrTopLeftInnerColor = 0;
    vcl::TColor MenuPopupBdrRigBottInnerColor = 0;
    vcl::TColor MenuItemSeparatorLine1Color = 0;
    vcl::TColor MenuItemSeparatorLine2Color = 0;
    vcl::TColor MenuPopupIconBarBackColor = 0;
    vcl::TColor MenuItemSelectedBackDotColor = 0;
    int32_t MenuPopupBackColorAdjustLow = 0;
    int32_t MenuPopupBackColorAdjustHigh = 0;
};

class TOXMenuSkinCacher : public TSkinCacher
{
public:
    TOXMenuSkinCacher() { Init(); }
    std::string ClassName() const { return "TOXMenuSkinCacher"; }
    // Refreshes from the skin when a new one was loaded, then answers.
    const TOXMenuSkinValues &Values();

protected:
    void Init() override {}
    void Reload() override;

private:
    TOXMenuSkinValues FValues;
};

// Draws the pieces of a popup menu and lays out its items.
class TOXMenuSkinner : public vcl::TObject
{
public:
    ~TOXMenuSkinner() override = default;
    VCL_CLASS(TOXMenuSkinner)
    virtual void DrawPopupItemBack(TOXMenuItem *) {}
    virtual void DrawPopupItemText(TOXMenuItem *Item);
    virtual void DrawPopupBorder(TOXPopupMenuBar *Bar);
    // Once per popup, after its final placement and before it shows.
    virtual void PreparePopupBack(TOXPopupMenuBar *) {}
    virtual void ArrangePopupItems(TOXPopupMenuBar *Bar);
    virtual int PopupBorderWidth() { return 3; }

    void DrawPopupItem(TOXMenuItem *Item);
    void PaintPopupBorder(TOXPopupMenuBar *Bar) { DrawPopupBorder(Bar); }
};

// Flat colours with an icon bar on the left.
class TOXClassicalMenuSkinner : public TOXMenuSkinner
{
public:
    VCL_CLASS(TOXClassicalMenuSkinner)
    void DrawPopupItemBack(TOXMenuItem *Item) override;
    int PopupBorderWidth() override { return 2; }
};

// A frosted copy of the screen under the popup, dotted selections.
class TOXBlurGlassMenuSkinner : public TOXMenuSkinner
{
public:
    VCL_CLASS(TOXBlurGlassMenuSkinner)
    void DrawPopupItemBack(TOXMenuItem *Item) override;
    void DrawPopupBorder(TOXPopupMenuBar *Bar) override;
    void PreparePopupBack(TOXPopupMenuBar *Bar) override;
    void ArrangePopupItems(TOXPopupMenuBar *Bar) override;
    int PopupBorderWidth() override { return 3; }
};

// The module's start and end; counted, so only the first initialization and
// the last finalization do the work. The module initializes itself on first
// use and finalizes at program end.
void InitializeOXMenu();
void FinalizeOXMenu();
TOXMenuSkinCacher *GetMenuSkinCacher();
// The menu font every menu control and bar copies when it is created.
vcl::TFont *GetMenuFont();
void SetupMenuFont();
// The painter the skin's MenuStyle selects (replaced when the style
// changes); never keep it beyond one call.
TOXMenuSkinner *GetMenuSkinner();

// ---------------------------------------------------------------- menu controls

class TOXMenuControl : public vcl::TGraphicControl
{
public:
    explicit TOXMenuControl(vcl::TComponent *AOwner);
    ~TOXMenuControl() override;
    VCL_CLASS(TOXMenuControl)
    using vcl::TGraphicControl::Canvas;

    TOXMenuControlObject *MenuObject() const { return FMenuObject; }
    void SetMenuObject(TOXMenuControlObject *Value) { FMenuObject = Value; }
    bool Selected() const { return FSelected; }
    virtual void SetSelected(bool Value);
    bool MouseInControl() const { return FMouseInControl; }
    bool Pressed() const { return FPressed; }
    TOXPopupMenuBar *SubMenu() const { return FSubMenu; }
    void SetSubMenu(TOXPopupMenuBar *Value) { FSubMenu = Value; }
    // The bar the control lies on, or nullptr.
    TOXMenuBar *Bar() const;
    // Whether the control's menu object exists and is enabled.
    bool ObjectEnabled() const;

    virtual void UpdateBounds() {}
    // The keyboard's and the loop's click: posts CM_OXMENUCLICK to the bar.
    // (The platform's own click notification is ClickNotify.)
    void Click() override;
    void WndProc(vcl::TMessage &Message) override;

protected:
    void Paint() override {}
    void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    virtual void MouseEnter();
    virtual void MouseLeave();
    // The platform's click notification (a press and release inside).
    virtual void ClickNotify();
    void MouseCheck();

private:
    TOXMenuControlObject *FMenuObject = nullptr;
    bool FSelected = false;
    bool FMouseInControl = false;
    bool FPressed = false;
    TOXPopupMenuBar *FSubMenu = nullptr;
};

class TOXMenuItem : public TOXMenuControl
{
public:
    explicit TOXMenuItem(vcl::TComponent *AOwner);
    VCL_CLASS(TOXMenuItem)
    void SetSelected(bool Value) override;
    void UpdateBounds() override;
    void Click() override;
    // The popup bar the item lies on, or nullptr.
    TOXPopupMenuBar *PopupBar() const;

    vcl::TRect TextRect;
    vcl::TRect ShortCutRect;

protected:
    void Paint() override;
    void MouseEnter() override;
    void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
    void ClickNotify() override;

private:
    // A radio member that does not check itself is checked when chosen.
    void CheckGroupAction();
};

// The strip that darkens the screen along the right (Side 0) or the bottom
// (Side 1) edge of a popup.
class TOXShadowWindow : public vcl::TCustomControl
{
public:
    // AOwner must be a popup menu bar (else an assertion failure).
    explicit TOXShadowWindow(vcl::TComponent *AOwner);
    TOXShadowWindow(vcl::TComponent *AOwner, uint8_t ASide);
    ~TOXShadowWindow() override;
    VCL_CLASS(TOXShadowWindow)

    TOXPopupMenuBar *Control() const { return FControl; }
    // Places the strip along the bar's edge and captures the screen under it.
    void SetControl(TOXPopupMenuBar *Value);
    vcl::TBitmap *Bitmap() const { return FBitmap.get(); }
    uint8_t Side() const { return FSide; }
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void WndProc(vcl::TMessage &Message) override;

protected:
    void CreateParams(vcl::TCreateParams &Params) override;
    void Notification(vcl::TComponent *AComponent, vcl::TOperation Operation) override;
    void Paint() override;

private:
    void CaptureAndDarken();
    void DarkenPixel(int X, int Y, int Delta);

    // a one-entry cache of the last colour converted
    vcl::TColor FCachedColor = 0;
    win::WORD FCachedHue = 0, FCachedSat = 0, FCachedLum = 0;
    bool FCacheValid = false;
    TOXPopupMenuBar *FControl = nullptr;
    std::unique_ptr<vcl::TBitmap> FBitmap;
    uint8_t FSide = 0;
};

// ---------------------------------------------------------------- menu bar and tracking

// The open bars of a tracking, the root at the bottom.
class TOXMenuStack
{
public:
    explicit TOXMenuStack(TOXMenuBar *Root) : FRoot(Root) {}
    TOXMenuStack(const TOXMenuStack &) = delete;
    TOXMenuStack &operator=(const TOXMenuStack &) = delete;

    TOXMenuBar *Root() const { return FRoot; }
    int Count() const { return static_cast<int>(FBars.size()); }
    void Push(TOXMenuBar *Bar) { FBars.push_back(Bar); }
    TOXMenuBar *Peek() const { return FBars.empty() ? nullptr : FBars.back(); }
    TOXMenuBar *GetItem(int Index) const { return FBars.at(static_cast<size_t>(Index)); }
    bool Contains(const TOXMenuBar *Bar) const;
    // Takes the top bar off, unlinks it from its parent bar and opener,
    // hides it and frees it once the message being handled is done (a
    // handler of that very bar may still be running): the application's
    // ReleaseLater.
    void Pop();

private:
    TOXMenuBar *FRoot;
    std::vector<TOXMenuBar *> FBars;
};

class TOXMenuBar : public vcl::TCustomControl
{
public:
    explicit TOXMenuBar(vcl::TComponent *AOwner);
    ~TOXMenuBar() override;
    VCL_CLASS(TOXMenuBar)
    using vcl::TCustomControl::Canvas;

    void SetParent(vcl::TWinControl *AParent) override;
    int GetMenuControlCount() const { return static_cast<int>(FMenuControls.size()); }
    TOXMenuControl *GetMenuControl(int Index) const { return FMenuControls.at(static_cast<size_t>(Index)); }
    bool HasMenuControl(const vcl::TControl *Control) const;
    // Starts a tracking on an idle bar, then clicks the chosen item.
    void Execute();
    // ArrangeItems unless the bar is being destroyed or already arranging.
    void ArrangeItemsGuarded();

    virtual void ArrangeItems() {}
    virtual void BeginTrack();
    virtual void EndTrack();
    // Runs the tracking; false when something it dispatched freed the bar
    // (nothing of it may be touched then).
    virtual bool TrackLoop();
    virtual void TrackMouseMessage(win::MSG &Msg);
    virtual TOXPopupMenuBar *OpenSubMenu(TOXMenuBar *From, TOXMenuControl *Control);
    virtual void CloseSubMenus();

    void WndProc(vcl::TMessage &Message) override;

    // State of a tracking (see the loop in OXMenuBar.cpp).
    int MenuBorderWidth = 0;
    bool Tracking = false;
    TOXMenuBar *RootBar = nullptr;
    vcl::TCustomForm *OwnerForm = nullptr;
    TOXMenuBar *ParentBar = nullptr;
    TOXPopupMenuBar *SubMenuBar = nullptr;
    TOXMenuControl *Opener = nullptr;
    TOXMenuControlObject *ChosenObject = nullptr;
    uint8_t AnimationStyle = 3;
    bool AnimateNextOpen = true;
    int AnimationTime = 150;
    bool AltPressed = false;
    bool InClick = false;

    TOXMenuStack *Stack() const { return FStack.get(); }
    vcl::TTimer *DelayTimer() const { return FDelayTimer.get(); }
    vcl::TControl *MouseControl() const { return FMouseControl; }
    TOXMenuItem *PendingItem() const { return FPendingItem; }
    // Notes the item whose sub-menu opens after the show delay (nullptr
    // for none) and restarts the delay.
    void SetPendingItem(TOXMenuItem *Item);
    void ClearPendingItem() { FPendingItem = nullptr; }

protected:
    void AddMenuControl(TOXMenuControl *Control) { FMenuControls.push_back(Control); }
    void Notification(vcl::TComponent *AComponent, vcl::TOperation Operation) override;
    // The key handling of a tracking bar (arrows, Enter, Escape, accelerators).
    void MenuKeyDown(win::WORD Key);
    void MoveSelection(bool Forward);
    TOXMenuControl *SelectedControl() const;
    bool Arranging = false;

private:
    bool IdleStep();
    void HandleLoopMessage(win::MSG &Msg);
    void ActivateControl(TOXMenuControl *Control);
    void ClickControl(TOXMenuControl *Control);
    // The control a posted menu message names, when it still lies on a bar
    // of the stack; nullptr for a stale one.
    TOXMenuControl *LiveControl(win::LPARAM Param) const;
    void DelayTimerFired(vcl::TObject *Sender);
    void SetMouseControl(vcl::TControl *Control);
    void PopUntil(TOXMenuBar *Bar);
    // Closes every open bar above the root, innermost first.
    void CloseBarsAboveRoot();

    std::vector<TOXMenuControl *> FMenuControls;
    std::unique_ptr<TOXMenuStack> FStack;
    std::unique_ptr<vcl::TTimer> FDelayTimer;
    vcl::TControl *FMouseControl = nullptr;
    vcl::TPoint FLastCursorPos;
    TOXMenuItem *FPendingItem = nullptr;
};

// Every existing menu bar.
void RegisterMenuBar(TOXMenuBar *Bar);
void UnregisterMenuBar(TOXMenuBar *Bar);
bool IsMenuBarListed(const TOXMenuBar *Bar);
// Closes the open menus of every bar, last listed first.
void CloseAllMenuBars();
// The bar whose tracking loop runs, nullptr when none.
TOXMenuBar *GetTrackingBar();
vcl::TCustomForm *GetOwnerForm(vcl::TComponent *Component);
// The owner form's window, else the owning windowed control's, else none
// (this application has no window of its own).
win::HWND GetOwnerWindowHandle(vcl::TComponent *Component);
bool IsDesigning(const vcl::TComponent *Component);

// ---------------------------------------------------------------- popup menu bar

class TOXPopupMenuBar : public TOXMenuBar
{
public:
    explicit TOXPopupMenuBar(vcl::TComponent *AOwner);
    ~TOXPopupMenuBar() override;
    VCL_CLASS(TOXPopupMenuBar)

    int GetMenuItemCount() const { return GetMenuControlCount(); }
    TOXMenuItem *GetMenuItem(int Index) const;
    // Fills the bar from Items, places it (at Point with the alignment 0
    // top-left, 1 top-right, 2 bottom-left, 3 bottom-right when AtPoint,
    // else beside Opener on ParentBar) and shows it.
    void OpenAt(TOXMenuItemObjects *Items, bool AtPoint, uint8_t Alignment, vcl::TPoint Point);
    bool Opened() const { return FOpened; }
    vcl::TBitmap *BackBitmap() const { return FBackBitmap.get(); }
    TOXShadowWindow *RightShadow() const { return FRightShadow; }
    TOXShadowWindow *BottomShadow() const { return FBottomShadow; }
    // The collection this bar shows is going away.
    void ItemsGone(TOXMenuItemObjects *Items);

    void ArrangeItems() override;
    void CloseSubMenus() override;
    void WndProc(vcl::TMessage &Message) override;

protected:
    void CreateParams(vcl::TCreateParams &Params) override;
    void Paint() override;
    void UpdateShowing() override;
    void Notification(vcl::TComponent *AComponent, vcl::TOperation Operation) override;

private:
    void Fill(TOXMenuItemObjects *Items);
    void HideSuperfluousSeparators();
    vcl::TPoint PlaceAtPoint(vcl::TPoint P, int W, int H) const;
    vcl::TPoint PlaceBesideOpener(int W, int H) const;
    void AnimateShow();
    bool PopupKeyDown(vcl::TMessage &Message);

    bool FOpened = false;
    std::unique_ptr<vcl::TBitmap> FBackBitmap;
    TOXShadowWindow *FRightShadow = nullptr;
    TOXShadowWindow *FBottomShadow = nullptr;
    TOXMenuItemObjects *FShownItems = nullptr;
};

// ---------------------------------------------------------------- menu model

class TOXMenuControlObject : public vcl::TCollectionItem
{
public:
    explicit TOXMenuControlObject(vcl::TCollection *Collection);
    ~TOXMenuControlObject() override;
    VCL_CLASS(TOXMenuControlObject)

    const std::string &Name() const { return FName; }
    // A non-empty name equal (in any letter case) to another object's of
    // the same collection raises "Duplicate menu object name".
    virtual void SetName(const std::string &Value);
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value) { FEnabled = Value; }
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value) { FVisible = Value; }
    TOXMenuItemObjects *Items() const { return FItems.get(); }
    intptr_t Tag = 0;

    virtual TOXPopupMenu *GetParentMenu() const { return nullptr; }
    virtual TOXMenuItem *GetMenuControl() const { return nullptr; }
    virtual std::string GetCaption() const { return std::string(); }
    virtual bool IsLine() const { return false; }
    virtual bool GetChecked() const { return false; }
    virtual bool GetEnabled() const { return FEnabled; }
    virtual bool GetVisible() const { return FVisible; }

    bool HasSubItems() const;
    TOXMenuItemObject *GetSubItem(int Index) const;

private:
    std::string FName;
    bool FEnabled = true;
    bool FVisible = true;
    std::unique_ptr<TOXMenuItemObjects> FItems;
};

class TOXMenuItemObject : public TOXMenuControlObject
{
public:
    explicit TOXMenuItemObject(vcl::TCollection *Collection);
    ~TOXMenuItemObject() override;
    VCL_CLASS(TOXMenuItemObject)

    // The linked action, nullptr when none or once the action was freed.
    vcl::TCustomAction *Action() const;
    void SetAction(vcl::TCustomAction *Value);
    const std::string &Caption() const { return FCaption; }
    virtual void SetCaption(const std::string &Value);
    vcl::TNotifyEvent OnClick;

    std::string GetDisplayName() const override;
    TOXPopupMenu *GetParentMenu() const override;
    TOXMenuItem *GetMenuControl() const override;
    std::string GetCaption() const override { return FCaption; }
    bool IsLine() const override;
    bool GetChecked() const override;
    bool GetEnabled() const override;
    bool GetVisible() const override;
    void Click();

protected:
    void AssignTo(vcl::TPersistent *Dest) override;

private:
    bool InDesignMode() const;
    bool ActionExecutable() const;

    // Frees of the action reach the link, which drops it.
    std::unique_ptr<vcl::TActionLink> FActionLink;
    std::string FCaption;
};

class TOXMenuItemObjects : public vcl::TOwnedCollection
{
public:
    // AOwner must be a menu object or a popup menu (else an assertion failure).
    explicit TOXMenuItemObjects(vcl::TPersistent *AOwner);
    ~TOXMenuItemObjects() override;
    VCL_CLASS(TOXMenuItemObjects)
    TOXMenuItemObject *GetItem(int Index) const;
    TOXMenuItemObject *AddItem() { return static_cast<TOXMenuItemObject *>(Add()); }

    // The popup bar that shows the items while a tracking runs.
    TOXPopupMenuBar *ShowingBar = nullptr;
};

class TOXPopupMenu : public vcl::TComponent
{
public:
    explicit TOXPopupMenu(vcl::TComponent *AOwner);
    ~TOXPopupMenu() override;
    VCL_CLASS(TOXPopupMenu)

    TOXMenuItemObjects *Items() const { return FItems.get(); }
    TOXPopupMenuBar *Bar() const { return FBar; }
    // Shows the menu at the screen point, runs the tracking loop and clicks
    // the chosen item. The menu may be freed by that click.
    void Popup(int X, int Y, uint8_t Alignment = 0);
    vcl::TNotifyEvent OnPopup;

private:
    std::unique_ptr<TOXMenuItemObjects> FItems;
    TOXPopupMenuBar *FBar = nullptr;
};

} // namespace ox
