// Actions: a command with a caption, enabled, checked and visible state and
// a shortcut, shared by the controls linked to it (action links copy the
// action's state onto their control and run the action on a click), kept
// in action lists. The application updates actions at idle (OnUpdate).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vcl/Component.h"
#include "vcl/Menus.h"

namespace vcl {

class TActionLink;
class TCustomActionList;
class TControl;

class TBasicAction : public TComponent
{
public:
    explicit TBasicAction(TComponent *AOwner) : TComponent(AOwner) {}
    ~TBasicAction() override;
    VCL_CLASS(TBasicAction)
    // Runs the action: its list's OnExecute first (when it handles it, done),
    // else OnExecute. False when nothing ran.
    virtual bool Execute();
    // Asks for the action's state: its list's OnUpdate, else OnUpdate.
    virtual bool Update();
    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;

    void RegisterChanges(TActionLink *Link);
    void UnRegisterChanges(TActionLink *Link);

protected:
    void Change();
    std::vector<TActionLink *> FClients;
};

class TContainedAction : public TBasicAction
{
public:
    explicit TContainedAction(TComponent *AOwner) : TBasicAction(AOwner) {}
    ~TContainedAction() override;
    VCL_CLASS(TContainedAction)
    TCustomActionList *ActionList() const { return FActionList; }
    void SetActionList(TCustomActionList *Value);
    std::string Category;
    bool Execute() override;
    bool Update() override;

private:
    TCustomActionList *FActionList = nullptr;
};

class TCustomAction : public TContainedAction
{
public:
    explicit TCustomAction(TComponent *AOwner) : TContainedAction(AOwner) {}
    VCL_CLASS(TCustomAction)
    const std::string &Caption() const { return FCaption; }
    void SetCaption(const std::string &Value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    const std::string &Hint() const { return FHint; }
    void SetHint(const std::string &Value);
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut Value);
    int ImageIndex = -1;
    // Actions of one list with the same group index above 0 form a radio
    // group: checking one unchecks the others.
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    // The action checks itself when it runs: it toggles, except that a
    // checked member of a group stays checked.
    bool AutoCheck = false;
    // A disabled action never runs.
    bool Execute() override;

private:
    void UncheckGroup();
    int FGroupIndex = 0;
    std::string FCaption;
    std::string FHint;
    bool FEnabled = true;
    bool FChecked = false;
    bool FVisible = true;
    TShortCut FShortCut = 0;
};

class TAction : public TCustomAction
{
public:
    explicit TAction(TComponent *AOwner) : TCustomAction(AOwner) {}
    VCL_CLASS(TAction)
};

using TActionEvent = std::function<void(TBasicAction *Action, bool &Handled)>;

class TCustomActionList : public TComponent
{
public:
    explicit TCustomActionList(TComponent *AOwner) : TComponent(AOwner) {}
    ~TCustomActionList() override;
    VCL_CLASS(TCustomActionList)
    int ActionCount() const { return static_cast<int>(FActions.size()); }
    TContainedAction *Actions(int Index) const { return FActions.at(static_cast<size_t>(Index)); }
    virtual bool ExecuteAction(TBasicAction *Action);
    virtual bool UpdateAction(TBasicAction *Action);
    // Runs the action whose shortcut this is; true when one ran.
    bool IsShortCut(TShortCut ShortCut);
    TActionEvent OnExecute;
    TActionEvent OnUpdate;

private:
    friend class TContainedAction;
    std::vector<TContainedAction *> FActions;
};

class TActionList : public TCustomActionList
{
public:
    explicit TActionList(TComponent *AOwner) : TCustomActionList(AOwner) {}
    VCL_CLASS(TActionList)
};

// Ties a client to an action: the client hears every change of the action.
class TActionLink : public TObject
{
public:
    explicit TActionLink(TObject *Client) : FClient(Client) {}
    ~TActionLink() override;
    TBasicAction *Action() const { return FAction; }
    void SetAction(TBasicAction *Value);
    virtual bool Execute(TComponent *Target);
    virtual bool Update();
    virtual void Changed(TBasicAction *) {}

protected:
    TObject *FClient;
    TBasicAction *FAction = nullptr;
};

// A control's link: caption, enabled, visible and hint follow the action.
class TControlActionLink : public TActionLink
{
public:
    explicit TControlActionLink(TControl *Client);
    void Changed(TBasicAction *Action) override;
    TControl *Control() const;
};

} // namespace vcl
