// The main window as the host of the forms around it (HallShellHost.h): each
// question goes to MainForm while it exists; each offer fills the window's
// companions (kept for windows made later) or, for the hooks the window holds
// itself, the window that exists now.
#include "CardGameListFra.h"
#include "HallShellHost.h"
#include "MainFrm.h"

namespace {

// Holds no state of its own: the methods look up MainForm or the companions at each call, so the
// one static object serves whatever window exists at that moment, or none.
class TMainWindowShellHost : public IHallShellHost
{
public:
    // A minimised hall is out of sight too: the boss key then brings it back
    // at the first press.
    bool HallVisible() override
    {
        // HandleAllocated is asked first because reading Handle in the VCL creates the window
        // handle when there is none, and a mere question should not do that.
        return MainForm && MainForm->Visible() && !(MainForm->HandleAllocated() && win::IsIconic(MainForm->Handle()));
    }
    void SetHallVisible(bool Visible) override
    {
        if (MainForm)
            MainForm->SetHallVisible(Visible);
    }
    void HideHallWithItsWindows() override
    {
        if (MainForm)
            MainForm->SetHallVisible(false, true);
    }
    void UpdateSelfInfo() override
    {
        if (MainForm)
            MainForm->UpdateSelfInfo();
    }
    TBaseFrame *PageOf(int Kind) override
    {
        // The range is checked on the int before the cast; 256 would otherwise wrap to 0 and
        // select the wrong page.
        return MainForm && Kind >= 0 && Kind < PageKindCount ? MainForm->PageOf(static_cast<uint8_t>(Kind)) : nullptr;
    }

    bool EnterOpenRushArea(int32_t AreaId) override { return MainForm && MainForm->EnterOpenRushArea(AreaId); }
    bool SelectCardArea(uint32_t AreaId) override
    {
        if (!MainForm || !MainForm->CardGameListFrame)
            return false;
        // The tab is switched before the area is looked for, so it stays switched even when
        // SelectArea returns false.
        MainForm->GameListPageControl->SetActivePageIndex(1);
        return MainForm->CardGameListFrame->SelectArea(AreaId);
    }

    // These hooks are stored in the window itself, so an offer made while there is no window is
    // dropped and must be repeated once one exists.
    void OfferBossKey(std::function<void()> ShowDialog, std::function<void()> Unregister) override
    {
        if (!MainForm)
            return;
        MainForm->ShowBossKeyDialog = std::move(ShowDialog);
        MainForm->UnregisterBossKey = std::move(Unregister);
    }
    void OfferQuitPage(std::function<void(const std::string &Url)> Show, std::function<bool()> Visible) override
    {
        if (!MainForm)
            return;
        MainForm->ShowQuitPage = std::move(Show);
        MainForm->IsQuitPageVisible = std::move(Visible);
    }
    void OfferMsgCount(std::function<int()> Count,
                       std::function<void(uint32_t UserId, std::function<void(int Count)> OnCount)> Start) override
    {
        TMainFormCompanions &companions = MainFormCompanions();
        companions.MsgCount = std::move(Count);
        // An empty Start has to clear the companion. Wrapped in the lambda below it would look set
        // and throw std::bad_function_call when called.
        if (!Start) {
            companions.StartMsgCount = nullptr;
            return;
        }
        companions.StartMsgCount = [Start](uint32_t UserId, std::function<void(int Count)> OnCount) {
            // the main window hears the counts while it exists
            Start(UserId, [OnCount](int Count) {
                if (MainForm && OnCount)
                    OnCount(Count);
            });
        };
    }
    void OfferSelfInfoPanel(TSelfInfoPanelHooks Hooks) override
    {
        TMainFormCompanions &companions = MainFormCompanions();
        // Uses the form passed as owner and not MainForm, so it does not depend on MainForm being
        // set. Any other kind of owner creates nothing.
        companions.CreateSelfInfoPopup = [Create = std::move(Hooks.Create)](vcl::TComponent *Owner) {
            if (auto *form = dynamic_cast<TMainForm *>(Owner); form && Create)
                Create(form->OXWindow);
        };
        companions.LayoutSelfInfoPopup = [Layout = std::move(Hooks.Layout)](int Width, bool Visible) {
            if (!MainForm || !Layout)
                return;
            const vcl::TControl *panel = MainForm->SelfInfoImage;
            // Top plus height is the bottom edge: an image at top 40 and 80 high passes 120, and
            // PlaceUnder then puts the panel at 127.
            Layout(panel->Left(), panel->Top() + panel->Height(), Width, Visible);
        };
        companions.ShowSelfInfoPopup = std::move(Hooks.Show);
    }
    void OfferAuxForms(std::function<void(vcl::TComponent *Owner)> Create, std::function<void()> Free) override
    {
        TMainFormCompanions &companions = MainFormCompanions();
        // Offers add up instead of replacing each other. The earlier pair is moved out and
        // captured by the new one, so after offers A and B creation runs A then B, and freeing
        // runs in that same order, not in reverse.
        auto created = std::move(companions.CreateAuxForms);
        auto freed = std::move(companions.FreeAuxForms);
        companions.CreateAuxForms = [created, Create](vcl::TComponent *Owner) {
            if (created)
                created(Owner);
            if (Create)
                Create(Owner);
        };
        companions.FreeAuxForms = [freed, Free] {
            if (freed)
                freed();
            if (Free)
                Free();
        };
    }
    void OfferCardShortcutAni(
        std::function<std::unique_ptr<ICardShortcutAni>(vcl::TComponent *Owner, vcl::TWinControl *Parent)> Create)
        override
    {
        MainFormCompanions().CreateCardShortcutAni = std::move(Create);
    }
};

TMainWindowShellHost GMainWindowShellHost;

} // namespace

IHallShellHost &HallShellHost()
{
    return GMainWindowShellHost;
}
