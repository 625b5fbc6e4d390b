// The menu model (menu objects in collections) and the popup menu.
#include "OXMenu.h"

#include "OXUtils.h"

namespace ox {

namespace {

// Captions are one line: NUL, line feed and carriage return show as blanks.
std::string ReplaceLineBreaks(std::string Text)
{
    // Replacement is one for one, so a carriage return and line feed pair becomes two blanks.
    for (char &c : Text)
        if (c == '\0' || c == '\n' || c == '\r')
            c = ' ';
    return Text;
}

} // namespace

// ---------------------------------------------------------------- TOXMenuControlObject

TOXMenuControlObject::TOXMenuControlObject(vcl::TCollection *Collection)
    : vcl::TCollectionItem(Collection), FItems(std::make_unique<TOXMenuItemObjects>(this))
{
}

TOXMenuControlObject::~TOXMenuControlObject()
{
    FItems.reset();
}

// Compares the new name with the other objects of the same collection and raises before FName
// changes, so a refused name leaves the old one in place. Empty names may repeat, and so may names
// in different sub-menus.
void TOXMenuControlObject::SetName(const std::string &Value)
{
    if (!Value.empty() && Collection())
        for (int i = 0; i < Collection()->Count(); ++i) {
            auto *other = dynamic_cast<TOXMenuControlObject *>(Collection()->Items(i));
            if (other && other != this && vcl::SameText(other->FName, Value))
                RaiseSkinError("Duplicate menu object name");
        }
    FName = Value;
}

bool TOXMenuControlObject::HasSubItems() const
{
    return FItems->Count() > 0;
}

TOXMenuItemObject *TOXMenuControlObject::GetSubItem(int Index) const
{
    return FItems->GetItem(Index);
}

// ---------------------------------------------------------------- TOXMenuItemObject

TOXMenuItemObject::TOXMenuItemObject(vcl::TCollection *Collection)
    : TOXMenuControlObject(Collection), FActionLink(std::make_unique<vcl::TActionLink>(this))
{
}

TOXMenuItemObject::~TOXMenuItemObject() = default;

vcl::TCustomAction *TOXMenuItemObject::Action() const
{
    return dynamic_cast<vcl::TCustomAction *>(FActionLink->Action());
}

void TOXMenuItemObject::SetAction(vcl::TCustomAction *Value)
{
    // The link registers with the action, which clears it when it is freed.
    FActionLink->SetAction(Value);
    // The action's caption is copied only into an empty one, so a caption set earlier survives.
    if (Value && FCaption.empty())
        SetCaption(Value->Caption());
}

void TOXMenuItemObject::SetCaption(const std::string &Value)
{
    FCaption = Value;
    // An empty value means the action's caption when there is an action. It is a copy, so a later
    // change of the action's caption reaches GetDisplayName but not FCaption.
    if (FCaption.empty())
        if (vcl::TCustomAction *a = Action())
            FCaption = a->Caption();
    FCaption = ReplaceLineBreaks(FCaption);
}

std::string TOXMenuItemObject::GetDisplayName() const
{
    if (vcl::TCustomAction *a = Action())
        return a->Caption();
    return FCaption;
}

void TOXMenuItemObject::AssignTo(vcl::TPersistent *Dest)
{
    auto *d = dynamic_cast<TOXMenuItemObject *>(Dest);
    if (!d) {
        TOXMenuControlObject::AssignTo(Dest);
        return;
    }
    d->Items()->Assign(Items());
    // Sets the link directly, since SetAction would fill an empty caption from the action; the
    // source's caption is then copied as it is.
    d->FActionLink->SetAction(Action());
    d->FCaption = FCaption;
}

bool TOXMenuItemObject::IsLine() const
{
    // An entry with an action is not a separator, even when its caption is a single dash.
    return !Action() && FCaption == "-";
}

bool TOXMenuItemObject::GetChecked() const
{
    vcl::TCustomAction *a = Action();
    return a && a->Checked();
}

bool TOXMenuItemObject::InDesignMode() const
{
    TOXPopupMenu *menu = GetParentMenu();
    return menu && menu->HasState(vcl::csDesigning);
}

bool TOXMenuItemObject::ActionExecutable() const
{
    vcl::TCustomAction *a = Action();
    return a && a->Enabled() && a->OnExecute;
}

// At design time this is the plain flag. At run time the flag must be set and there must be
// something to do: an action that can run, sub-items or an OnClick handler. An action that is
// disabled or has no OnExecute does not settle the matter; the other two are still tried.
bool TOXMenuItemObject::GetEnabled() const
{
    if (InDesignMode())
        return Enabled();
    if (!Enabled())
        return false;
    if (ActionExecutable())
        return true;
    // an entry with nothing to do shows disabled
    return HasSubItems() || static_cast<bool>(OnClick);
}

bool TOXMenuItemObject::GetVisible() const
{
    if (InDesignMode())
        return Visible();
    if (!Visible())
        return false;
    vcl::TCustomAction *a = Action();
    return !a || a->Visible();
}

// Climbs from collection to owner until the owner is no longer a menu item. For an entry in the
// sub-menu of a top entry, the first owner is that top entry, and the owner of its collection is
// the popup menu, which is returned. Any other kind of owner gives nullptr.
TOXPopupMenu *TOXMenuItemObject::GetParentMenu() const
{
    const vcl::TCollection *c = Collection();
    while (c) {
        auto *owned = dynamic_cast<const vcl::TOwnedCollection *>(c);
        vcl::TPersistent *owner = owned ? owned->Owner() : nullptr;
        if (auto *parent = dynamic_cast<TOXMenuItemObject *>(owner)) {
            c = parent->Collection();
            continue;
        }
        return dynamic_cast<TOXPopupMenu *>(owner);
    }
    return nullptr;
}

TOXMenuItem *TOXMenuItemObject::GetMenuControl() const
{
    auto *items = dynamic_cast<TOXMenuItemObjects *>(Collection());
    TOXPopupMenuBar *bar = items ? items->ShowingBar : nullptr;
    // ShowingBar may outlive the bar it points to, so it is looked up among the existing bars
    // before it is used.
    if (!bar || !IsMenuBarListed(bar))
        return nullptr;
    for (int i = 0; i < bar->GetMenuItemCount(); ++i)
        if (bar->GetMenuItem(i)->MenuObject() == this)
            return bar->GetMenuItem(i);
    return nullptr;
}

// Runs the action or the handler, not both: an action that can run takes precedence over OnClick.
// Nothing of the object is touched after either call.
void TOXMenuItemObject::Click()
{
    if (!GetEnabled())
        return;
    if (ActionExecutable()) {
        Action()->Execute();
        return;
    }
    if (OnClick) {
        // a copy: the handler may free this object
        auto handler = OnClick;
        handler(this);
    }
}

// ---------------------------------------------------------------- TOXMenuItemObjects

TOXMenuItemObjects::TOXMenuItemObjects(vcl::TPersistent *AOwner)
    : vcl::TOwnedCollection(AOwner, [](vcl::TCollection *C) { return new TOXMenuItemObject(C); })
{
    // GetParentMenu finds its way up through this owner, which is why its type is checked at
    // creation.
    if (!dynamic_cast<TOXMenuControlObject *>(AOwner) && !dynamic_cast<TOXPopupMenu *>(AOwner))
        vcl::AssertFailed("Owner is TOXMenuControlObject or TOXPopupMenu", "OXMenu", 4300);
}

TOXMenuItemObjects::~TOXMenuItemObjects()
{
    // The bar must hear of this before Clear frees the items, because its controls refer to them.
    if (ShowingBar && IsMenuBarListed(ShowingBar))
        ShowingBar->ItemsGone(this);
    Clear();
}

TOXMenuItemObject *TOXMenuItemObjects::GetItem(int Index) const
{
    // The cast holds because the factory given to the base constructor creates only
    // TOXMenuItemObject.
    return static_cast<TOXMenuItemObject *>(Items(Index));
}

// ---------------------------------------------------------------- TOXPopupMenu

TOXPopupMenu::TOXPopupMenu(vcl::TComponent *AOwner)
    : vcl::TComponent(AOwner), FItems(std::make_unique<TOXMenuItemObjects>(this))
{
}

TOXPopupMenu::~TOXPopupMenu()
{
    FItems.reset();
}

void TOXPopupMenu::Popup(int X, int Y, uint8_t Alignment)
{
    bool any = false;
    // This test comes before OnPopup, so a menu that fills itself in that handler needs at least
    // one visible entry other than a separator beforehand; otherwise nothing opens and the handler
    // does not run.
    for (int i = 0; i < FItems->Count() && !any; ++i)
        any = FItems->GetItem(i)->GetVisible() && !FItems->GetItem(i)->IsLine();
    if (!any)
        return;
    // Watches whether this menu is freed by code that runs during the call; after each such call
    // it is asked before a member is touched.
    const vcl::TTracker self(this);
    if (OnPopup) {
        // A copy, because the handler may free the menu and OnPopup with it.
        auto handler = OnPopup;
        handler(this);
        if (self.Deleted())
            return;
    }
    FBar = new TOXPopupMenuBar(this);
    // This bar starts the tracking, so it is its own root.
    FBar->RootBar = FBar;
    FBar->OwnerForm = GetOwnerForm(this);
    FBar->ParentWindow = GetOwnerWindowHandle(this);
    // Menus still open elsewhere are closed before this one is shown.
    CloseAllMenuBars();
    try {
        FBar->OpenAt(FItems.get(), true, Alignment, vcl::TPoint{X, Y});
        FBar->Execute();
    } catch (...) {
        // The bar is owned by the menu, so it is deleted here only while the menu still exists;
        // otherwise it has gone already.
        if (self.Exists()) {
            delete FBar;
            FBar = nullptr;
        }
        throw;
    }
    // The chosen item's click may have freed this menu (and its bar with it).
    if (self.Deleted())
        return;
    delete FBar;
    FBar = nullptr;
}

} // namespace ox
