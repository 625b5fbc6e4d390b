/*
 * Holds a menu as a tree of items under a hidden root and turns it into Win32 popup menus on
 * demand. A change to an item climbs to the root and reaches its menu, which a main menu answers
 * by refreshing its bar. Opening a popup builds fresh handles from the tree, tracks them through a
 * helper window and gets back a command number, which is looked up in the tree and ends in the
 * item's Click. The bar works out its layout from the visible top items whenever asked and runs
 * its own loops for mouse and keyboard use. Shortcuts search the same tree, skipping hidden and
 * disabled branches.
 */
#include "vcl/Menus.h"
#include "win/WinMessageLoop.h"

#include <algorithm>
#include <cctype>

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/ImgList.h"
#include "vcl/SysUtils.h"
#include "win/WinUser.h"

namespace vcl {

namespace {

// An empty result means the key has no name here; ShortCutToText and TextToShortCut both rely on
// that to reject such keys.
std::string KeyName(win::WORD Key)
{
    using namespace win;
    // The virtual key codes of letters and digits equal their upper-case ASCII codes, so the code
    // serves as the character.
    if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9'))
        return std::string(1, static_cast<char>(Key));
    // Covers F1 to F24: VK_F1 + 4 gives "F5".
    if (Key >= VK_F1 && Key <= VK_F1 + 23)
        return "F" + std::to_string(Key - VK_F1 + 1);
    if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD9)
        return "Num " + std::to_string(Key - VK_NUMPAD0);
    switch (Key) {
    case VK_BACK:
        return "BkSp";
    case VK_TAB:
        return "Tab";
    case VK_RETURN:
        return "Enter";
    case VK_ESCAPE:
        return "Esc";
    case VK_SPACE:
        return "Space";
    case VK_PRIOR:
        return "PgUp";
    case VK_NEXT:
        return "PgDn";
    case VK_END:
        return "End";
    case VK_HOME:
        return "Home";
    case VK_LEFT:
        return "Left";
    case VK_UP:
        return "Up";
    case VK_RIGHT:
        return "Right";
    case VK_DOWN:
        return "Down";
    case VK_INSERT:
        return "Ins";
    case VK_DELETE:
        return "Del";
    }
    return std::string();
}

} // namespace

// Packs a key into the low byte and the modifiers above it. Shift is a bit set: 1 for Shift, 2 for
// Alt, 4 for Ctrl; ShortCutToKey takes it apart with the same bits.
TShortCut ShortCut(win::WORD Key, unsigned Shift)
{
    // A key code over 255 would run into the modifier bits, so it yields 0, which stands for no
    // shortcut.
    if (Key & 0xFF00)
        return 0;
    TShortCut r = Key;
    if (Shift & 1)
        r |= scShift;
    if (Shift & 4)
        r |= scCtrl;
    if (Shift & 2)
        r |= scAlt;
    return r;
}

void ShortCutToKey(TShortCut S, win::WORD &Key, unsigned &Shift)
{
    Key = S & 0xFF;
    Shift = 0;
    if (S & scShift)
        Shift |= 1;
    if (S & scCtrl)
        Shift |= 4;
    if (S & scAlt)
        Shift |= 2;
}

// Writes the modifiers in the fixed order Shift, Ctrl, Alt, whatever order a parsed text had. A
// key without a name gives an empty text even when modifiers are set.
std::string ShortCutToText(TShortCut S)
{
    std::string name = KeyName(S & 0xFF);
    if (name.empty())
        return std::string();
    std::string r;
    if (S & scShift)
        r += "Shift+";
    if (S & scCtrl)
        r += "Ctrl+";
    if (S & scAlt)
        r += "Alt+";
    return r + name;
}

// Strips modifier prefixes in whatever order they come, then looks for the key whose name equals
// the rest. "Ctrl+Shift+F5" loses "Ctrl+" in the first pass and "Shift+" in the second; the third
// finds nothing and leaves "F5". Text that names no key gives 0.
TShortCut TextToShortCut(const std::string &Text)
{
    std::string rest = Text;
    TShortCut mods = 0;
    for (;;) {
        bool found = false;
        for (auto [prefix, bit] :
             {std::pair<const char *, TShortCut>{"Shift+", scShift}, {"Ctrl+", scCtrl}, {"Alt+", scAlt}}) {
            std::string p = prefix;
            // The strict > leaves at least one character for the key name, so a bare "Ctrl+" is
            // not consumed as a prefix.
            if (rest.size() > p.size() && SameText(rest.substr(0, p.size()), p)) {
                mods |= bit;
                rest = rest.substr(p.size());
                found = true;
            }
        }
        if (!found)
            break;
    }
    // Searching through KeyName keeps the two directions in step: a name added there can be parsed
    // here without further change.
    for (int k = 1; k < 256; ++k) {
        std::string n = KeyName(static_cast<win::WORD>(k));
        if (!n.empty() && SameText(n, rest))
            return static_cast<TShortCut>(k | mods);
    }
    return 0;
}

// ================================================================ menu items

namespace {

// Shared by the items of all menus; while it is empty, Picture asks the image list itself.
TMenuImageDrawer ImageDrawer;
win::UINT NextCommand = 1;

// Gives the caption as it reads on screen: "&File" becomes "File", "A&&B" becomes "A&B", and a
// lone '&' at the end is dropped.
std::string StripAmpersands(const std::string &S)
{
    std::string r;
    for (size_t i = 0; i < S.size(); ++i) {
        if (S[i] == '&' && i + 1 < S.size())
            ++i;
        else if (S[i] == '&')
            continue;
        r += S[i];
    }
    return r;
}

} // namespace

void SetMenuImageDrawer(TMenuImageDrawer Drawer)
{
    ImageDrawer = std::move(Drawer);
}

// Command numbers come from one counter shared by all menus, so a number returned by tracking can
// be looked up without knowing the sub-menu it came from.
TMenuItem::TMenuItem(TComponent *AOwner) : TComponent(AOwner), FCommand(NextCommand++)
{
    // When the counter wraps, 0 is skipped, because Track returns 0 for nothing chosen.
    if (NextCommand == 0)
        NextCommand = 1;
}

// Deleting an item is enough to take it out of its menu; Delete and Clear depend on this.
TMenuItem::~TMenuItem()
{
    FDestroying = true;
    if (FParent)
        FParent->Remove(this);
    // the sub-items go with their parent (each leaves its owner on the way)
    while (!FItems.empty()) {
        TMenuItem *c = FItems.back();
        FItems.pop_back();
        // With the link cleared first, the sub-item's destructor does not call back into Remove on
        // this half-destroyed parent.
        c->FParent = nullptr;
        delete c;
    }
}

// An item not yet in a menu has nobody to tell, so setters may be used freely while a tree is
// being put together.
void TMenuItem::Changed()
{
    if (TMenu *m = GetParentMenu())
        m->MenuChanged();
}

void TMenuItem::SetCaption(const std::string &Value)
{
    FCaption = Value;
    Changed();
}

void TMenuItem::SetShortCut(TShortCut Value)
{
    FShortCut = Value;
    Changed();
}

// Keeps at most one checked radio item per group index among the children of one parent. It writes
// FChecked directly, so the caller announces the whole switch with a single Changed.
void TMenuItem::TurnSiblingsOff()
{
    if (!FParent)
        return;
    for (TMenuItem *s : FParent->FItems)
        if (s != this && s->FRadioItem && s->FGroupIndex == FGroupIndex)
            s->FChecked = false;
}

// Unchecking a radio item leaves its siblings alone, so a group may end up with none checked.
void TMenuItem::SetChecked(bool Value)
{
    FChecked = Value;
    if (Value && FRadioItem)
        TurnSiblingsOff();
    Changed();
}

void TMenuItem::SetRadioItem(bool Value)
{
    FRadioItem = Value;
    if (FChecked && FRadioItem)
        TurnSiblingsOff();
    Changed();
}

// A checked radio item that moves into another group wins there: the one checked before is turned
// off.
void TMenuItem::SetGroupIndex(int Value)
{
    FGroupIndex = Value;
    if (FChecked && FRadioItem)
        TurnSiblingsOff();
    Changed();
}

void TMenuItem::SetEnabled(bool Value)
{
    FEnabled = Value;
    Changed();
}

void TMenuItem::SetVisible(bool Value)
{
    FVisible = Value;
    Changed();
}

// Making an item the default takes that mark from its siblings; clearing it passes the mark to
// nobody.
void TMenuItem::SetDefault(bool Value)
{
    FDefault = Value;
    if (Value && FParent)
        for (TMenuItem *s : FParent->FItems)
            if (s != this)
                s->FDefault = false;
    Changed();
}

void TMenuItem::SetImageIndex(int Value)
{
    FImageIndex = Value;
    Changed();
}

// Created on first use and kept by the item. Asking for it does not give the item a picture, since
// Picture ignores an empty bitmap.
TBitmap *TMenuItem::Bitmap()
{
    if (!FBitmap)
        FBitmap = std::make_unique<TBitmap>();
    return FBitmap.get();
}

TMenuItem *TMenuItem::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    return FItems[static_cast<size_t>(Index)];
}

int TMenuItem::MenuIndex() const
{
    return FParent ? FParent->IndexOf(this) : -1;
}

void TMenuItem::Add(TMenuItem *Item)
{
    Insert(Count(), Item);
}

// Links the item in before position Index, where Count() means at the end. A null item or the item
// itself is ignored; the other refusals throw before the list is touched, so a failed call changes
// nothing.
void TMenuItem::Insert(int Index, TMenuItem *Item)
{
    if (!Item || Item == this)
        return;
    if (Item->FParent)
        throw EMenuError("Menu inserted twice");
    if (Index < 0 || Index > Count())
        throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    // an item cannot hold one of its own parents
    for (TMenuItem *p = this; p; p = p->FParent)
        if (p == Item)
            throw EMenuError("Menu inserted twice");
    FItems.insert(FItems.begin() + Index, Item);
    Item->FParent = this;
    // A checked radio item brought in takes over from the one already checked in its group.
    if (Item->FChecked && Item->FRadioItem)
        Item->TurnSiblingsOff();
    Changed();
}

// Only unlinks the item; deleting it is left to the caller. An item that is not a direct child is
// ignored.
void TMenuItem::Remove(TMenuItem *Item)
{
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    if (it == FItems.end())
        return;
    FItems.erase(it);
    Item->FParent = nullptr;
    if (!FDestroying)
        Changed();
}

// No explicit removal is needed: the item's destructor calls Remove on this parent. A bad index
// throws in Items before anything is deleted.
void TMenuItem::Delete(int Index)
{
    TMenuItem *c = Items(Index);
    delete c;
}

// The loop ends because each deleted item takes itself out of FItems through Remove.
void TMenuItem::Clear()
{
    while (!FItems.empty())
        delete FItems.back();
}

int TMenuItem::IndexOf(const TMenuItem *Item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Compares captions without their ampersands and looks at direct children only, not at deeper
// levels.
TMenuItem *TMenuItem::Find(const std::string &ACaption) const
{
    std::string want = StripAmpersands(ACaption);
    for (TMenuItem *c : FItems)
        if (SameText(StripAmpersands(c->FCaption), want))
            return c;
    return nullptr;
}

// Only the root item has FMenu set, by the TMenu constructor, so a detached tree gives null.
TMenu *TMenuItem::GetParentMenu() const
{
    const TMenuItem *p = this;
    while (p->FParent)
        p = p->FParent;
    return p->FMenu;
}

// Searches depth first and includes the item itself. The root has a command number too, which is
// why DispatchCommand turns the root away.
TMenuItem *TMenuItem::FindCommand(win::UINT Command)
{
    if (FCommand == Command)
        return this;
    for (TMenuItem *c : FItems)
        if (TMenuItem *r = c->FindCommand(Command))
            return r;
    return nullptr;
}

// A hidden or disabled item cuts off its whole branch, so a shortcut inside a disabled sub-menu
// does nothing. The root has no parent and so cannot match, and neither can the value 0.
TMenuItem *TMenuItem::FindShortCut(TShortCut Value)
{
    if (!FVisible || !FEnabled)
        return nullptr;
    if (FParent && FShortCut == Value && Value != 0)
        return this;
    for (TMenuItem *c : FItems)
        if (TMenuItem *r = c->FindShortCut(Value))
            return r;
    return nullptr;
}

// Returns the upper-case character after the first single '&', or 0 for none: "&File" gives 'F',
// and "R&&D &x" passes over the pair and gives 'X'.
int TMenuItem::Mnemonic() const
{
    for (size_t i = 0; i < FCaption.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(FCaption[i]);
        // Bytes from 0x81 up are taken as the first half of a double-byte character and skipped
        // with their second half. Otherwise a second byte in that range would pass for a first one
        // and swallow an '&' after it.
        if (c >= 0x81 && i + 1 < FCaption.size()) {
            ++i;
            continue;
        }
        if (c == '&' && i + 1 < FCaption.size()) {
            unsigned char n = static_cast<unsigned char>(FCaption[i + 1]);
            if (n == '&') {
                ++i;
                continue;
            }
            return n < 0x80 ? std::toupper(n) : 0;
        }
    }
    return 0;
}

void TMenuItem::Click()
{
    if (!FEnabled)
        return;
    // The check mark changes before OnClick, so the handler sees the new state. A radio item that
    // is already checked stays checked, as clicking it must not empty its group.
    if (AutoCheck && !(FRadioItem && FChecked))
        SetChecked(!FChecked);
    if (OnClick)
        OnClick(this);
}

// Prefers the menu's image list and falls back to the item's own bitmap when there is no list, no
// index or nothing drawn. The returned handle points into a bitmap the item keeps, so the caller
// must not free it.
win::HBITMAP TMenuItem::Picture()
{
    TMenu *m = GetParentMenu();
    if (m && m->Images() && FImageIndex >= 0) {
        if (!FImage)
            FImage = std::make_unique<TBitmap>();
        const bool Drawn = ImageDrawer ? ImageDrawer(m->Images(), FImageIndex, FImage.get())
                                       : m->Images()->GetBitmap(FImageIndex, FImage.get());
        if (Drawn && !FImage->Empty())
            return &FImage->Surface();
    }
    if (FBitmap && !FBitmap->Empty())
        return &FBitmap->Surface();
    return nullptr;
}

// Adds this item to a native menu, building the sub-menus below it on the way. A hidden item adds
// nothing, so native positions can differ from the indexes in FItems.
void TMenuItem::AppendTo(win::HMENU Menu)
{
    using namespace win;
    if (!FVisible)
        return;
    if (IsLine()) {
        AppendMenuA(Menu, MF_SEPARATOR, 0, nullptr);
        return;
    }
    MENUITEMINFOA mi;
    mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_BITMAP | MIIM_DATA;
    mi.fType = FRadioItem ? MFT_RADIOCHECK : MFT_STRING;
    mi.fState = (FEnabled ? 0u : static_cast<UINT>(MFS_GRAYED)) | (FChecked ? static_cast<UINT>(MFS_CHECKED) : 0u) |
                (FDefault ? static_cast<UINT>(MFS_DEFAULT) : 0u);
    // The command number is what tracking returns for a choice, and FindCommand maps it back to
    // the item.
    mi.wID = FCommand;
    mi.dwItemData = FCommand;
    std::string text = FCaption;
    if (FShortCut && FParent && FParent->FParent) // no shortcut text on a bar
        text += "\t" + ShortCutToText(FShortCut);
    // Points into the local string, which therefore has to live until InsertMenuItemA has run.
    mi.dwTypeData = text.data();
    mi.hbmpItem = Picture();
    // A parent whose children are all hidden goes in as a plain command instead of opening an
    // empty sub-menu. TrackItem applies the same test on the bar.
    bool hasSub = std::any_of(FItems.begin(), FItems.end(), [](TMenuItem *c) { return c->FVisible; });
    if (hasSub) {
        mi.fMask |= MIIM_SUBMENU;
        mi.hSubMenu = BuildHandle();
    }
    // Inserting at the position equal to the current count appends the item.
    InsertMenuItemA(Menu, static_cast<UINT>(GetMenuItemCount(Menu)), TRUE, &mi);
}

// Recurses through AppendTo, so inner menus are remembered before the one that holds them. Only
// the outermost handle is for the caller to destroy; by the Win32 rule the attached sub-menus go
// with it.
win::HMENU TMenuItem::BuildHandle()
{
    win::HMENU h = win::CreatePopupMenu();
    for (TMenuItem *c : FItems)
        c->AppendTo(h);
    if (TMenu *m = GetParentMenu())
        m->RememberPopup(h, this);
    return h;
}

// ================================================================ TMenu

TMenu::TMenu(TComponent *AOwner) : TComponent(AOwner), FItems(std::make_unique<TMenuItem>(nullptr))
{
    FItems->FMenu = this;
}

TMenu::~TMenu()
{
    // The window's handler captures this menu and reads its items, so the window goes before they
    // do.
    if (FWindow)
        DeallocateHWnd(FWindow);
    FItems.reset();
}

void TMenu::SetImages(TCustomImageList *Value)
{
    if (FImages == Value)
        return;
    if (FImages)
        RemoveFreeNotification(static_cast<TComponent *>(FImages));
    FImages = Value;
    // Asks to be told when the image list is freed; Notification then drops the pointer, which
    // would otherwise dangle.
    if (Value)
        FreeNotification(static_cast<TComponent *>(Value));
    MenuChanged();
}

void TMenu::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == static_cast<TComponent *>(FImages)) {
        FImages = nullptr;
        MenuChanged();
    }
}

// Returns true when an item took the key, and has already run its Click by then.
bool TMenu::IsShortCut(TShortCut ShortCut)
{
    TMenuItem *item = FItems->FindShortCut(ShortCut);
    if (!item)
        return false;
    item->Click();
    return true;
}

bool TMenu::DispatchCommand(win::UINT Command)
{
    TMenuItem *item = FindItem(Command);
    if (!item || item == FItems.get())
        return false;
    item->Click();
    return true;
}

void TMenu::RememberPopup(win::HMENU Menu, TMenuItem *Item)
{
    FPopups.emplace_back(Menu, Item);
}

// Created when first needed, so a menu that has not been opened costs no window.
win::HWND TMenu::WindowHandle()
{
    if (!FWindow)
        FWindow = AllocateHWnd([this](TMessage &M) { MenuWndProc(M); });
    return FWindow;
}

void TMenu::MenuWndProc(TMessage &M)
{
    using namespace win;
    if (M.Msg == WM_INITMENUPOPUP) {
        // a sub-menu about to open: its parent item's OnClick runs (the
        // root's popup belongs to no item and runs nothing)
        for (auto &[menu, item] : FPopups)
            if (menu == static_cast<HMENU>(M.WParam) && item != FItems.get()) {
                // Calls OnClick and not Click, so that opening a sub-menu does not toggle an
                // AutoCheck item.
                if (item->OnClick)
                    item->OnClick(item);
                // Leaves the loop right after the handler: one that tracks this menu again clears
                // FPopups, and going on would walk an invalidated list.
                break;
            }
        return;
    }
    M.Result = DefWindowProcA(FWindow, M.Msg, M.WParam, M.LParam);
}

// Builds, shows and destroys the menu in one call and returns the chosen command, or 0 when it was
// dismissed, had no items to show or the menu was freed meanwhile. Dispatching the command is left
// to the caller.
win::UINT TMenu::Track(TMenuItem *Item, win::UINT Flags, int X, int Y, win::TMenuBarTrack *Bar)
{
    using namespace win;
    // The list is valid for one tracking only: its handles are destroyed at the end, and a later
    // menu might be given the same handle value.
    FPopups.clear();
    HMENU h = Item->BuildHandle();
    UINT cmd = 0;
    WindowHandle();
    // The tracking serves messages: the menu's owner (a page, a form) may
    // free the menu meanwhile. A menu gone chose nothing and is not touched.
    const TTracker alive(this);
    if (GetMenuItemCount(h) > 0) {
        if (Bar)
            cmd = TrackPopupMenuFromBar(h, Flags, X, Y, FWindow, Bar);
        else
            cmd = static_cast<UINT>(TrackPopupMenuEx(h, Flags | TPM_RETURNCMD, X, Y, FWindow, nullptr));
    }
    DestroyMenu(h);
    if (alive.Deleted())
        return 0;
    FPopups.clear();
    return cmd;
}

// ================================================================ TPopupMenu

TPopupMenu::TPopupMenu(TComponent *AOwner) : TMenu(AOwner) {}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::Notification(TComponent *AComponent, TOperation Operation)
{
    TMenu::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == PopupComponent)
        PopupComponent = nullptr;
}

void TPopupMenu::Popup(int X, int Y)
{
    using namespace win;
    // Runs before the handles are built, so a handler can still add, hide or check items for this
    // very showing.
    if (OnPopup)
        OnPopup(this);
    UINT flags = TPM_RETURNCMD;
    if (Alignment == paRight)
        flags |= TPM_RIGHTALIGN;
    else if (Alignment == paCenter)
        flags |= TPM_CENTERALIGN;
    if (TrackButton == tbRightButton)
        flags |= TPM_RIGHTBUTTON;
    UINT cmd = Track(FItems.get(), flags, X, Y, nullptr);
    // A 0 may also mean the menu was freed while open, so this object is not touched in that case.
    if (cmd)
        DispatchCommand(cmd);
}

// ================================================================ TMainMenu

TMainMenu::TMainMenu(TComponent *AOwner) : TMenu(AOwner) {}

TMainMenu::~TMainMenu()
{
    // The bar reads the items through its menu pointer, so it has to be detached here, before the
    // base destructor frees them. If the form has let go already, AttachTo returns at once.
    if (FForm && FForm->Menu() == this)
        FForm->SetMenu(nullptr);
    AttachTo(nullptr);
}

void TMainMenu::AttachTo(TCustomForm *Form)
{
    if (FForm == Form)
        return;
    if (FBar) {
        TMenuBar *b = FBar;
        // Cleared before the delete so that a MenuChanged arriving meanwhile finds no bar to
        // rearrange.
        FBar = nullptr;
        delete b;
    }
    if (FForm)
        FForm->RemoveFreeNotification(this);
    FForm = Form;
    if (Form) {
        Form->FreeNotification(this);
        FBar = new TMenuBar(this, this); // owned: the form never frees it
        FBar->SetTop(0);
        FBar->SetParent(Form);
        FBar->SetAlign(alTop);
        FBar->Rearrange();
    }
}

void TMainMenu::Notification(TComponent *AComponent, TOperation Operation)
{
    TMenu::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FForm) {
        // the form took the bar off when it went; the menu frees it
        FForm = nullptr;
    }
}

// Item shortcuts come first, so an item with F10 as its shortcut takes that key from the bar.
// After them, plain F10 enters the bar and Alt with a mnemonic opens the matching top item: Alt+F
// has key 70, which is what Mnemonic returns for "&File".
bool TMainMenu::IsShortCut(TShortCut ShortCut)
{
    if (TMenu::IsShortCut(ShortCut))
        return true;
    if (!FBar)
        return false;
    win::WORD key = ShortCut & 0xFF;
    TShortCut mods = ShortCut & (scShift | scCtrl | scAlt);
    if (key == win::VK_F10 && mods == 0) {
        FBar->EnterKeyboardMode();
        return true;
    }
    if (mods == scAlt && key < 0x80 && std::isalnum(key)) {
        for (int i = 0; i < FItems->Count(); ++i) {
            TMenuItem *top = FItems->Items(i);
            if (top->Visible() && top->Enabled() && top->Mnemonic() == std::toupper(key)) {
                // The loop counts all top items while the bar counts visible ones, hence the
                // conversion through VisibleIndex.
                FBar->TrackItem(FBar->VisibleIndex(top), true);
                return true;
            }
        }
    }
    return false;
}

void TMainMenu::MenuChanged()
{
    if (FBar)
        FBar->Rearrange();
}

// ================================================================ TMenuBar

namespace {

constexpr int BarItemPadding = 6;

int BarHeight()
{
    win::TDeviceContext dc;
    dc.SelectFont(win::MenuFont());
    return dc.TextMetrics().tmHeight + 6;
}

int BarTextWidth(const std::string &Caption)
{
    win::TDeviceContext dc;
    dc.SelectFont(win::MenuFont());
    win::RECT r{0, 0, 0, 0};
    // DT_CALCRECT only measures: it widens r to fit the text and draws nothing.
    dc.DrawText(Caption, &r, win::DT_SINGLELINE | win::DT_CALCRECT);
    return r.right - r.left;
}

} // namespace

TMenuBar::TMenuBar(TComponent *AOwner, TMainMenu *Menu) : TCustomControl(AOwner), FMenu(Menu)
{
    // Paint fills the whole bar, which is what csOpaque promises. Mouse capture is left off
    // because a press goes straight into menu tracking.
    ControlStyle = (ControlStyle | csOpaque) & ~csCaptureMouse;
    SetColor(clMenu);
    SetHeight(BarHeight());
}

// Defines the numbering used throughout the bar, FSelected included: positions among the visible
// top items. Hiding or showing an item shifts them, so the list is made afresh on each call.
std::vector<TMenuItem *> TMenuBar::VisibleItems() const
{
    std::vector<TMenuItem *> r;
    TMenuItem *root = FMenu->Items();
    for (int i = 0; i < root->Count(); ++i)
        if (root->Items(i)->Visible())
            r.push_back(root->Items(i));
    return r;
}

int TMenuBar::ItemCount() const
{
    return static_cast<int>(VisibleItems().size());
}

int TMenuBar::VisibleIndex(TMenuItem *Item) const
{
    auto v = VisibleItems();
    auto it = std::find(v.begin(), v.end(), Item);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// Adds up the widths from the left. With texts 30 and 40 wide and 6 of padding on both sides, the
// first item spans 0 to 42 and the second 42 to 94. An index out of range gives an empty
// rectangle.
TRect TMenuBar::ItemRect(int Index)
{
    auto items = VisibleItems();
    int x = 0;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        int w = BarTextWidth(items[static_cast<size_t>(i)]->Caption()) + 2 * BarItemPadding;
        if (i == Index)
            return TRect(x, 0, x + w, Height());
        x += w;
    }
    return TRect(0, 0, 0, 0);
}

int TMenuBar::ItemAt(int X, int Y)
{
    for (int i = 0; i < ItemCount(); ++i) {
        TRect r = ItemRect(i);
        // Right and bottom edges are exclusive, so a point on the border of two items belongs to
        // the right-hand one only.
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom)
            return i;
    }
    return -1;
}

void TMenuBar::Rearrange()
{
    int h = BarHeight();
    if (Height() != h)
        SetHeight(h);
    Invalidate();
}

void TMenuBar::SetSelected(int Index)
{
    if (FSelected == Index)
        return;
    FSelected = Index;
    Invalidate();
    // Paints at once, since the caller may go straight into menu tracking and the highlight should
    // show before that.
    if (HandleAllocated())
        Update();
}

void TMenuBar::Paint()
{
    using namespace win;
    HDC dc = Canvas()->Handle();
    RECT all{0, 0, Width(), Height()};
    dc->FillRectColor(all, GetSysColor(COLOR_MENU));
    dc->SelectFont(MenuFont());
    dc->State().BkMode = TRANSPARENT;
    auto items = VisibleItems();
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        TMenuItem *it = items[static_cast<size_t>(i)];
        TRect tr = ItemRect(i);
        RECT r{tr.Left, tr.Top, tr.Right, tr.Bottom};
        bool sel = i == FSelected;
        if (sel)
            dc->FillRectColor(r, GetSysColor(COLOR_HIGHLIGHT));
        COLORREF text = sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_MENUTEXT);
        // Tested last so that grey also wins over the highlight colour when a disabled item is
        // selected.
        if (!it->Enabled() || !Enabled())
            text = GetSysColor(COLOR_GRAYTEXT);
        dc->State().TextColor = text;
        dc->DrawText(it->Caption(), &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
}

void TMenuBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft)
        return;
    int i = ItemAt(X, Y);
    if (i >= 0)
        TrackItem(i, false);
}

void TMenuBar::WndProc(TMessage &Message)
{
    TCustomControl::WndProc(Message);
}

// Opens the menu of a top item and keeps going while the user moves along the bar, one pass per
// opened menu. It ends on a command, a dismissal or an item that cannot be opened, with the
// highlight cleared; the guard bounds the number of passes.
void TMenuBar::TrackItem(int Index, bool Keyboard)
{
    using namespace win;
    for (int guard = 0; guard < 1000; ++guard) {
        // Read again on each pass, because handlers run during tracking may have added or hidden
        // items.
        auto items = VisibleItems();
        int n = static_cast<int>(items.size());
        if (Index < 0 || Index >= n)
            break;
        TMenuItem *top = items[static_cast<size_t>(Index)];
        if (!top->Enabled())
            break;
        bool hasSub = false;
        for (int i = 0; i < top->Count(); ++i)
            hasSub = hasSub || top->Items(i)->Visible();
        if (!hasSub) {
            // An item with nothing to open acts as a button. The highlight goes first, and the bar
            // is not touched after the handler.
            SetSelected(-1);
            top->Click();
            return;
        }
        SetSelected(Index);
        TMenuBarTrack bt;
        // Screen rectangles of all visible items, in bar order, so that HotItem can be used
        // directly as the next Index.
        for (int i = 0; i < n; ++i) {
            TRect r = ItemRect(i);
            TPoint a = ClientToScreen(TPoint{r.Left, r.Top});
            bt.Items.push_back(RECT{a.X, a.Y, a.X + r.Width(), a.Y + r.Height()});
        }
        bt.Current = Index;
        bt.SelectFirst = Keyboard;
        RECT r = bt.Items[static_cast<size_t>(Index)];
        TMainMenu *menu = FMenu;
        UINT cmd = menu->Track(top, TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom, &bt);
        if (cmd) {
            SetSelected(-1);
            menu->DispatchCommand(cmd);
            return;
        }
        if (bt.Navigate) {
            // Adding n keeps the sum from going negative: from item 0 of 3, a step of -1 gives (0
            // - 1 + 3) % 3 = 2, the last item.
            Index = (Index + bt.Navigate + n) % n;
            Keyboard = true;
            continue;
        }
        if (bt.HotItem >= 0) {
            Index = bt.HotItem;
            Keyboard = false;
            continue;
        }
        break;
    }
    SetSelected(-1);
}

// Runs its own message loop with the first item highlighted until a menu is picked, Esc, F10 or
// Alt is pressed, or a mouse button goes down. Key messages are handled here and not dispatched,
// so the focused control does not see them.
void TMenuBar::EnterKeyboardMode()
{
    using namespace win;
    auto items = VisibleItems();
    if (items.empty())
        return;
    SetSelected(0);
    int open = -1;
    bool quit = false;
    int quitCode = 0;
    const win::TMessageLoopScope loop;
    for (;;) {
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // Sleeps until a message arrives instead of spinning on an empty queue.
            WaitMessage();
            continue;
        }
        if (m.message == WM_QUIT) {
            quit = true;
            quitCode = static_cast<int>(m.wParam);
            break;
        }
        int n = ItemCount();
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            int vk = static_cast<int>(m.wParam);
            if (vk == VK_LEFT)
                SetSelected((FSelected - 1 + n) % n);
            else if (vk == VK_RIGHT)
                SetSelected((FSelected + 1) % n);
            else if (vk == VK_DOWN || vk == VK_UP || vk == VK_RETURN) {
                open = FSelected;
                break;
            } else if (vk == VK_ESCAPE || vk == VK_F10 || vk == VK_MENU)
                break;
            else
                TranslateMessage(&m);
            continue;
        }
        if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
            auto v = VisibleItems();
            int key = std::toupper(static_cast<unsigned char>(m.wParam));
            for (int i = 0; i < static_cast<int>(v.size()); ++i)
                if (v[static_cast<size_t>(i)]->Mnemonic() == key)
                    open = i;
            if (open >= 0)
                break;
            continue;
        }
        if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP)
            continue;
        if (m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || m.message == WM_NCLBUTTONDOWN) {
            // a press ends the keyboard mode and then does what it does
            SetSelected(-1);
            TranslateMessage(&m);
            DispatchMessageA(&m);
            break;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    // The quit message was taken off the queue here, so it is posted again with its code for the
    // loop outside to end as well.
    if (quit)
        PostQuitMessage(quitCode);
    if (open >= 0)
        TrackItem(open, true);
    else
        SetSelected(-1);
}

} // namespace vcl
