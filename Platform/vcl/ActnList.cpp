/*
 * Keeps the state of actions, passes it to the controls linked to them, and runs their handlers
 * when a link or shortcut fires. The caption, checked and similar setters call Change when the
 * value differs; it calls Changed on the registered links, and TControlActionLink hands that to
 * its control. Execution runs the other way, from link to action, where the action list's handler
 * is asked first and the action's own OnExecute runs only if the list did not handle it. Actions,
 * links and lists hold plain pointers to each other, so their destructors detach both sides.
 */
#include "vcl/ActnList.h"

#include <algorithm>

#include "vcl/Controls.h"

namespace vcl {

// ---------------------------------------------------------------- TBasicAction

TBasicAction::~TBasicAction()
{
    // SetAction(nullptr) erases the link from FClients through UnRegisterChanges, so the loop
    // needs a copy.
    std::vector<TActionLink *> clients = FClients;
    for (TActionLink *l : clients)
        l->SetAction(nullptr);
}

bool TBasicAction::Execute()
{
    if (OnExecute) {
        OnExecute(this);
        return true;
    }
    return false;
}

bool TBasicAction::Update()
{
    if (OnUpdate) {
        OnUpdate(this);
        return true;
    }
    return false;
}

void TBasicAction::RegisterChanges(TActionLink *Link)
{
    FClients.push_back(Link);
}

void TBasicAction::UnRegisterChanges(TActionLink *Link)
{
    FClients.erase(std::remove(FClients.begin(), FClients.end(), Link), FClients.end());
}

void TBasicAction::Change()
{
    std::vector<TActionLink *> clients = FClients;
    for (TActionLink *l : clients)
        l->Changed(this);
}

// ---------------------------------------------------------------- TContainedAction

TContainedAction::~TContainedAction()
{
    SetActionList(nullptr);
}

void TContainedAction::SetActionList(TCustomActionList *Value)
{
    // Also keeps an action from being listed twice or moved to the end when its list is set again.
    if (FActionList == Value)
        return;
    if (FActionList) {
        auto &v = FActionList->FActions;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    FActionList = Value;
    if (Value)
        Value->FActions.push_back(this);
}

bool TContainedAction::Execute()
{
    if (FActionList && FActionList->ExecuteAction(this))
        return true;
    return TBasicAction::Execute();
}

bool TContainedAction::Update()
{
    if (FActionList && FActionList->UpdateAction(this))
        return true;
    return TBasicAction::Update();
}

// ---------------------------------------------------------------- TCustomAction

void TCustomAction::SetCaption(const std::string &Value)
{
    if (FCaption != Value) {
        FCaption = Value;
        Change();
    }
}

void TCustomAction::SetEnabled(bool Value)
{
    if (FEnabled != Value) {
        FEnabled = Value;
        Change();
    }
}

void TCustomAction::SetChecked(bool Value)
{
    if (FChecked != Value) {
        FChecked = Value;
        // FChecked is set first and peers are cleared before Change, so they announce off before
        // this one announces on. With A and B in group 3 and A checked, checking B turns A off,
        // then reports B.
        if (Value)
            UncheckGroup();
        Change();
    }
}

void TCustomAction::SetGroupIndex(int Value)
{
    if (FGroupIndex != Value) {
        FGroupIndex = Value;
        // Joining a group while checked clears the others there; links are not told of the index
        // itself.
        if (FChecked)
            UncheckGroup();
    }
}

void TCustomAction::UncheckGroup()
{
    if (FGroupIndex <= 0 || !ActionList())
        return;
    // a copy: a handler told of the change may add or remove actions
    TCustomActionList *list = ActionList();
    std::vector<TCustomAction *> peers;
    for (int i = 0; i < list->ActionCount(); ++i)
        if (auto *a = dynamic_cast<TCustomAction *>(list->Actions(i)); a && a != this && a->FGroupIndex == FGroupIndex)
            peers.push_back(a);
    for (TCustomAction *a : peers)
        a->SetChecked(false);
}

void TCustomAction::SetVisible(bool Value)
{
    if (FVisible != Value) {
        FVisible = Value;
        Change();
    }
}

void TCustomAction::SetHint(const std::string &Value)
{
    if (FHint != Value) {
        FHint = Value;
        Change();
    }
}

void TCustomAction::SetShortCut(TShortCut Value)
{
    if (FShortCut != Value) {
        FShortCut = Value;
        Change();
    }
}

bool TCustomAction::Execute()
{
    Update(); // the state is brought up to date first
    if (!FEnabled)
        return false;
    // In group 0 each run toggles; in another group a checked action stays checked. The handler
    // runs after this and sees the new state.
    if (AutoCheck && (!FChecked || FGroupIndex == 0))
        SetChecked(!FChecked);
    return TContainedAction::Execute();
}

// ---------------------------------------------------------------- TCustomActionList

TCustomActionList::~TCustomActionList()
{
    // The actions are detached, not deleted; SetActionList(nullptr) erases from FActions, hence
    // the copy.
    std::vector<TContainedAction *> actions = FActions;
    for (TContainedAction *a : actions)
        a->SetActionList(nullptr);
}

bool TCustomActionList::ExecuteAction(TBasicAction *Action)
{
    // A handler that leaves this false lets the action's own OnExecute run.
    bool handled = false;
    if (OnExecute)
        OnExecute(Action, handled);
    return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction *Action)
{
    bool handled = false;
    if (OnUpdate)
        OnUpdate(Action, handled);
    return handled;
}

bool TCustomActionList::IsShortCut(TShortCut Value)
{
    for (TContainedAction *a : FActions)
        if (auto *ca = dynamic_cast<TCustomAction *>(a))
            if (ca->ShortCut() == Value) {
                // The first match decides: if it is disabled after Update, the result is false and
                // later actions with the same shortcut are not tried.
                ca->Update();
                return ca->Enabled() && ca->Execute();
            }
    return false;
}

// ---------------------------------------------------------------- links

TActionLink::~TActionLink()
{
    if (FAction)
        FAction->UnRegisterChanges(this);
}

void TActionLink::SetAction(TBasicAction *Value)
{
    if (FAction == Value)
        return;
    if (FAction)
        FAction->UnRegisterChanges(this);
    FAction = Value;
    if (Value)
        Value->RegisterChanges(this);
}

bool TActionLink::Execute(TComponent *)
{
    return FAction && FAction->Execute();
}

bool TActionLink::Update()
{
    return FAction && FAction->Update();
}

TControlActionLink::TControlActionLink(TControl *Client) : TActionLink(Client) {}

TControl *TControlActionLink::Control() const
{
    // The cast rests on the constructor, which takes only a TControl.
    return static_cast<TControl *>(FClient);
}

void TControlActionLink::Changed(TBasicAction *Action)
{
    Control()->ActionChange(Action, false);
}

} // namespace vcl
