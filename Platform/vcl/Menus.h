// Menus of the class library: menu items (caption with "&" mnemonic or "-"
// for a separator, shortcut, check mark and radio groups, auto-check,
// enabled, visible, default, picture from the menu's image list, OnClick,
// sub-items), the popup menu shown at a point with its own modal loop
// (win::TrackPopupMenuEx), and the main menu shown as a bar along the top
// of its form. Shortcuts: a key with its shift state packed into a word,
// and its text ("Ctrl+S", "Shift+Ctrl+F1", "Alt+Enter").
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Controls.h"
#include "win/WinMenu.h"
#include "win/WinTypes.h"

namespace vcl {

using TShortCut = win::WORD;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr TShortCut scNone = 0;

// Shift uses the control library's bits (ssShift 1, ssAlt 2, ssCtrl 4).
TShortCut ShortCut(win::WORD Key, unsigned Shift);
void ShortCutToKey(TShortCut ShortCut, win::WORD &Key, unsigned &Shift);
// Modifiers in the order Shift+, Ctrl+, Alt+, then the key's name; empty
// for a key without a name.
std::string ShortCutToText(TShortCut ShortCut);
// The inverse (modifier and key names without regard to letter case); 0
// for a text that is no shortcut.
TShortCut TextToShortCut(const std::string &Text);

VCL_DECLARE_EXCEPTION(EMenuError, Exception);

class TMenu;
class TCustomImageList; // vcl/ImgList.h
class TCustomForm;

// Draws image Index of an image list into Dest (sized by the drawer). Menus
// take the list's own GetBitmap when none is set; a test or a skin may draw
// the pictures its own way.
using TMenuImageDrawer = std::function<bool(TCustomImageList *List, int Index, TBitmap *Dest)>;
void SetMenuImageDrawer(TMenuImageDrawer Drawer);

class TMenuItem : public TComponent
{
public:
    explicit TMenuItem(TComponent *AOwner);
    ~TMenuItem() override;
    VCL_CLASS(TMenuItem)

    const std::string &Caption() const { return FCaption; }
    void SetCaption(const std::string &Value);
    bool IsLine() const { return FCaption == "-"; }
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut Value);
    bool Checked() const { return FChecked; }
    // Checking a radio item unchecks the radio items of its group among its siblings.
    void SetChecked(bool Value);
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool Value);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    bool AutoCheck = false;
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    // A picture of the item's own (used when no image list image applies).
    TBitmap *Bitmap();
    std::string Hint;

    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem *Items(int Index) const;
    TMenuItem *Parent() const { return FParent; }
    int MenuIndex() const;
    void Add(TMenuItem *Item);
    void Insert(int Index, TMenuItem *Item);
    void Remove(TMenuItem *Item);
    void Delete(int Index); // removes and frees
    void Clear();           // frees every sub-item
    int IndexOf(const TMenuItem *Item) const;
    TMenuItem *Find(const std::string &ACaption) const; // by caption without "&", any case
    TMenu *GetParentMenu() const;
    // The command number of the item (unique in the process).
    win::UINT Command() const { return FCommand; }
    TMenuItem *FindCommand(win::UINT Command);
    TMenuItem *FindShortCut(TShortCut Value);
    int Mnemonic() const; // the "&" letter, upper case; 0 for none

    // A click: flips an AutoCheck item, then OnClick. Disabled items ignore it.
    virtual void Click();
    TNotifyEvent OnClick;

    // A new popup menu handle holding the visible sub-items (the caller frees it).
    win::HMENU BuildHandle();
    // The picture the item shows: its image from the menu's image list, else
    // its own bitmap; null for none.
    win::HBITMAP Picture();

private:
    friend class TMenu;
    void Changed();
    void TurnSiblingsOff();
    void AppendTo(win::HMENU Menu);

    std::string FCaption;
    TShortCut FShortCut = 0;
    bool FChecked = false;
    bool FRadioItem = false;
    int FGroupIndex = 0;
    bool FEnabled = true;
    bool FVisible = true;
    bool FDefault = false;
    int FImageIndex = -1;
    std::unique_ptr<TBitmap> FBitmap;
    std::unique_ptr<TBitmap> FImage; // the image list's picture, drawn on demand
    std::vector<TMenuItem *> FItems;
    TMenuItem *FParent = nullptr;
    TMenu *FMenu = nullptr; // the menu whose root this is
    win::UINT FCommand;
    bool FDestroying = false;
};

class TMenu : public TComponent
{
public:
    explicit TMenu(TComponent *AOwner);
    ~TMenu() override;
    VCL_CLASS(TMenu)
    TMenuItem *Items() const { return FItems.get(); }
    TCustomImageList *Images() const { return FImages; }
    void SetImages(TCustomImageList *Value);
    // Finds the item with the shortcut (visible and enabled on its way)
    // and clicks it.
    virtual bool IsShortCut(TShortCut ShortCut);
    TMenuItem *FindItem(win::UINT Command) { return FItems->FindCommand(Command); }
    // Clicks the item of a command; false when there is none.
    bool DispatchCommand(win::UINT Command);
    // The hidden window that receives the menu's notifications.
    win::HWND WindowHandle();
    // Called when the items change (the bar repaints).
    virtual void MenuChanged() {}

protected:
    friend class TMenuItem;
    friend class TMenuBar;
    void Notification(TComponent *AComponent, TOperation Operation) override;
    void MenuWndProc(TMessage &Message);
    void RememberPopup(win::HMENU Menu, TMenuItem *Item);
    // Tracks Item's visible sub-items at (X, Y); the command chosen, 0 for none.
    win::UINT Track(TMenuItem *Item, win::UINT Flags, int X, int Y, win::TMenuBarTrack *Bar);
    std::vector<std::pair<win::HMENU, TMenuItem *>> FPopups;
    std::unique_ptr<TMenuItem> FItems;
    TCustomImageList *FImages = nullptr;
    win::HWND FWindow = nullptr;
};

enum TPopupAlignment { paLeft, paRight, paCenter };
enum TTrackButton { tbRightButton, tbLeftButton };

class TPopupMenu : public TMenu
{
public:
    explicit TPopupMenu(TComponent *AOwner);
    ~TPopupMenu() override;
    VCL_CLASS(TPopupMenu)
    // Runs OnPopup, shows the visible items with the top-left corner (or
    // the alignment's point) at the screen point, tracks them modally and
    // clicks the item chosen; returns when the menu has closed.
    virtual void Popup(int X, int Y);
    bool AutoPopup = true;
    TComponent *PopupComponent = nullptr;
    TPopupAlignment Alignment = paLeft;
    TTrackButton TrackButton = tbRightButton;
    TNotifyEvent OnPopup;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;
};

class TMenuBar;

// The form's menu bar: top-level items along a bar at the top of the form,
// their sub-items dropping down as popups. Keys: F10 highlights the bar,
// Alt+letter opens the item of that mnemonic; the shortcuts of all items
// are dispatched from the form's key handling.
class TMainMenu : public TMenu
{
public:
    explicit TMainMenu(TComponent *AOwner);
    ~TMainMenu() override;
    VCL_CLASS(TMainMenu)
    // Shows the bar on Form (null removes it); the form's SetMenu calls this.
    void AttachTo(TCustomForm *Form);
    TCustomForm *Form() const { return FForm; }
    TMenuBar *Bar() const { return FBar; }
    bool IsShortCut(TShortCut ShortCut) override;
    void MenuChanged() override;

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    TCustomForm *FForm = nullptr;
    TMenuBar *FBar = nullptr;
};

// The bar a main menu shows on its form.
class TMenuBar : public TCustomControl
{
public:
    TMenuBar(TComponent *AOwner, TMainMenu *Menu);
    VCL_CLASS(TMenuBar)
    int ItemCount() const;
    int VisibleIndex(TMenuItem *Item) const;
    TRect ItemRect(int Index); // client coordinates; empty for hidden items
    int Selected() const { return FSelected; }
    // Opens top-level item Index (a popup for items with sub-items, a click
    // for the others); Keyboard highlights the first sub-item.
    void TrackItem(int Index, bool Keyboard);
    // F10: highlights the first item and reads the keyboard until a choice or Escape.
    void EnterKeyboardMode();
    void Rearrange();

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void WndProc(TMessage &Message) override;

private:
    std::vector<TMenuItem *> VisibleItems() const;
    int ItemAt(int X, int Y);
    void SetSelected(int Index);
    TMainMenu *FMenu;
    int FSelected = -1;
};

} // namespace vcl
