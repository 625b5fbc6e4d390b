/*
 * Runs the hall's main window: it builds the controls, lays them out from the skin, keeps the
 * tabbed pages and leads the player into game areas. The constructor only makes controls and
 * connects handlers; FormCreate fills them, and the first FormShow restores the last area. A page
 * is a frame in FPages under its kind plus a tab whose Tag is that kind, and ShowPage and
 * ClosePage keep frames, tabs and captions in step. EnterRoomPage leaves the current area, shows
 * the progress page and starts the log-in. Hiding the hall can take its other windows along, and
 * their handles are kept until it returns.
 */
#include "MainFrm.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "BattleGameListFra.h"
#include "CardGameListFra.h"
#include "ClientUtils.h"
#include "GameListHost.h"
#include "HallStartup.h"
#include "HvConfigMgr.h"
#include "MsgBox.h"
#include "OXSkinMgr.h"
#include "OXUtils.h"
#include "PageFrames.h"
#include "ServiceListFra.h"
#include "SysDM.h"
#include "WebGameListFra.h"
#include "ZnNetManager.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "vcl/Gif.h"
#include "vcl/SysUtils.h"
#include "win/WinFiles.h"
#include "win/WinMenu.h"

using namespace vcl;

TMainForm *MainForm = nullptr;
// Parks a platform count that arrives before MainForm points at the window; FormCreate takes it
// over as the first ServerOnlineCount.
int32_t PendingServerOnlineCount = 0;

namespace {

// The smallest window size, also used as the first size in FormCreate and as the fallback in
// OXWindowResize. LeftListWidth scales from the same width.
constexpr int MinMainWidth = 1024;
constexpr int MinMainHeight = 720;

// "Custom.MainForm." + Dotted as a name path.
ox::TNamePath MainKey(const std::string &Dotted)
{
    // Splits at the dots: "AdBanner.Size.Width" gives the five parts Custom, MainForm, AdBanner,
    // Size and Width. The piece after the last dot ends the loop, so a text without a dot adds one
    // part.
    ox::TNamePath p{"Custom", "MainForm"};
    size_t start = 0;
    for (;;) {
        const size_t dot = Dotted.find('.', start);
        p.push_back(Dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            return p;
        start = dot + 1;
    }
}

int SkinInt(const std::string &Dotted)
{
    return ox::GetSkinMgr()->Parser()->GetInteger(MainKey(Dotted), 0);
}

TColor SkinColor(const std::string &Dotted)
{
    return ox::GetSkinMgr()->Parser()->GetColor(MainKey(Dotted), 0);
}

ox::TSkinImageElement SkinImage(const std::string &Dotted)
{
    return ox::GetSkinMgr()->Parser()->GetImageElement(MainKey(Dotted));
}

// Relies on the area kinds standing in one unbroken run of the enumeration, from pkCardTableRoom
// to pkWebRushMatch. The two broadcasts below walk the same run, so a new area kind must be placed
// inside it.
bool IsAreaKind(uint8_t Kind)
{
    return Kind >= pkCardTableRoom && Kind <= pkWebRushMatch;
}

// Null both for a missing frame and for one that is no area page, so callers need a single test.
IAreaPage *AreaPageOf(TBaseFrame *Frame)
{
    return dynamic_cast<IAreaPage *>(Frame);
}

// The picture at Index of List on a bitmap of the list's size filled with
// the transparent colour; nothing when Index is outside the list.
void DrawListImage(TImage *Image, TImageList *List, int64_t Index)
{
    // The old picture goes first, so a missing list or an index outside it leaves the image blank
    // instead of showing the former level.
    Image->Picture()->SetGraphic(nullptr);
    if (!List)
        return;
    Image->SetBounds(Image->Left(), Image->Top(), List->Width(), List->Height());
    if (Index < 0 || Index >= List->Count())
        return;
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(List->Width(), List->Height());
    bmp->Canvas()->Brush()->SetColor(TColor(0xFF00FF));
    bmp->Canvas()->FillRect(TRect(0, 0, List->Width(), List->Height()));
    List->Draw(bmp->Canvas(), 0, 0, static_cast<int>(Index));
    bmp->SetTransparent(true);
    Image->Picture()->TakeGraphic(std::move(bmp));
    Image->SetTransparent(true);
}

// "yyyy-mm-dd" of a date counted in days from 1899-12-30.
std::string DateText(zu::TDateTime Date)
{
    // days since 1970-01-01, then the civil date of the proleptic Gregorian
    // calendar
    const int64_t z = static_cast<int64_t>(std::floor(Date)) - 25569 + 719468;
    // An era is 400 years or 146097 days. Division truncates toward zero, so a negative day is
    // shifted first to round down: day -1 gives era -1, not 0. As an example, 45351 makes z
    // 739250, era 5 and day 8765 of that era.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. Years here start on 1 March, which puts the
    // leap day at the very end: day 8765 gives (8765 - 6) / 365 = 23, and the next line day 365 of
    // that year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and five of them in a row hold 153 days. Day 365 gives month
    // 11 and then day 365 - 337 + 1 = 29.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    // Back to January as 1: month 11 becomes 2. January and February belong to the next civil
    // year, hence the 1 added below: 23 + 2000 + 1 makes 2024-02-29.
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return Format("%.4d-%.2d-%.2d", int(y), int(m), int(d));
}

} // namespace

// ShowPage falls back on this when it is given an empty caption. A kind not named here gets an
// empty text, so its caller has to supply one.
std::string DefaultPageCaption(uint8_t Kind)
{
    switch (Kind) {
    case pkHomepage:
        return "  游戏大厅  ";
    case pkBattleHall:
        return "  大  厅  ";
    case pkBattleRoom:
        return "  房  间  ";
    case pkRushMatch:
    case pkQuickRushMatch:
    case pkWebRushMatch:
        return "  闯关赛  ";
    default:
        return {};
    }
}

// Made at the first call, so a module may register its functions here from its own static
// initialization, whatever the order of the modules.
TMainFormCompanions &MainFormCompanions()
{
    static TMainFormCompanions companions;
    return companions;
}

void LoadApplicationIcon()
{
    // An icon loaded earlier is kept, which makes repeated calls harmless. A missing file is
    // passed over and an unreadable one only logged: the window opens without an icon.
    if (!Application->Icon()->Empty())
        return;
    const std::string file = zu::GetAppDir() + "GameHall.ico";
    if (!win::FileExists(file))
        return;
    try {
        Application->Icon()->LoadFromFile(file);
    } catch (const std::exception &e) {
        zu::DebugLogText(std::string("main window: no application icon: ") + e.what());
    }
}

bool IsProgressPageOpen()
{
    if (!MainForm)
        return false;
    auto *progress = dynamic_cast<IProgressPage *>(MainForm->PageOf(pkProgress));
    return progress && progress->IsShown();
}

// ============================================================== creation

TMainForm::TMainForm(TComponent *AOwner) : TBaseForm(AOwner)
{
    SetName("MainForm");
    SetCaption(Application->Title);
    SetFrameKey("System.Window_Main");
    LoadApplicationIcon();
    if (!Application->Icon()->Empty())
        SetIcon(Application->Icon());
    SetDesignSize(MinMainWidth - 20, MinMainHeight - 50);
    // The window's questions and notices go through these two members, and the game list host
    // calls them too. Replacing them redirects the boxes without touching the callers.
    AskMessage = [](const std::string &Msg, TMsgDlgType Type, TMsgDlgButtons Buttons, int FocusIndex,
                    int Seconds) { return MsgDlg(Msg, Type, Buttons, FocusIndex, Seconds); };
    InfoMessage = [](const std::string &Msg, int Seconds) { ShowInfoMsg(Msg, Seconds); };

    // The form is the owner of each control passed in and frees it; the parent only decides where
    // it is shown. The control comes back with its own type, so the result can be assigned
    // directly.
    auto make = [this](auto *Control, const char *Name, TWinControl *Parent) {
        Control->SetName(Name);
        Control->SetParent(Parent);
        return Control;
    };

    AdBannerBeveler = make(new ox::TOXBeveler(this), "AdBannerBeveler", OXWindow);
    AdBannerLayerList = make(new ox::TOXLayerList(this), "AdBannerLayerList", AdBannerBeveler);
    AdBannerLayerList->SetAlign(alClient);
    // The banner has two layers, the picture and the web page. The picture's layer is the active
    // one until something switches it.
    AdDefLayer = AdBannerLayerList->AddLayer();
    AdDefLayer->SetName("AdDefLayer");
    AdBannerImage = make(new TImage(this), "AdBannerImage", AdDefLayer);
    AdBannerImage->SetAlign(alClient);
    AdBannerImage->SetCursor(crHandPoint);
    AdWebLayer = AdBannerLayerList->AddLayer();
    AdWebLayer->SetName("AdWebLayer");
    AdWebBrowser = make(new web::TWebBrowser(this), "AdWebBrowser", AdWebLayer);
    AdWebBrowser->SetAlign(alClient);
    AdBannerLayerList->SetActiveLayer(AdDefLayer);
    // Created stopped. StepAdBanner starts it once LoadAdBanner has found an animated picture, and
    // sets it anew for each frame.
    FAdAnimTimer = new TTimer(this);
    FAdAnimTimer->SetEnabled(false);
    FAdAnimTimer->SetOnTimer([this](TObject *) { StepAdBanner(); });

    ActionList = new TActionList(this);
    auto action = [this](const char *Name, const char *Caption) {
        auto *a = new TAction(this);
        a->SetName(Name);
        a->SetCaption(Caption);
        a->SetActionList(ActionList);
        return a;
    };
    WebsiteAction = action("WebsiteAction", "官网");
    ShopAction = action("ShopAction", "商城");
    ChargeAction = action("ChargeAction", "充值");
    RankAction = action("RankAction", "排行");
    ForumAction = action("ForumAction", "论坛");
    ExitAction = action("ExitAction", "退出");
    MainToolBar = make(new ox::TOXToolBar(this), "MainToolBar", OXWindow);
    MainToolBar->SetNamePathStr("Custom.MainForm.MainToolBar");
    MainToolBar->SetCaptionStyle(ox::csHideCaption);
    const std::pair<const char *, TAction *> tools[] = {{"Website", WebsiteAction}, {"Shop", ShopAction},
                                                        {"Charge", ChargeAction},   {"Rank", RankAction},
                                                        {"Forum", ForumAction},     {"Exit", ExitAction}};
    for (const auto &[name, act] : tools) {
        ox::TOXToolBarItem *item = MainToolBar->Items()->Add();
        item->SetName(name);
        item->SetAction(act);
    }
    // Index 3 is the rank button by the order of the table above; a tool inserted before it would
    // shift this caption onto another button.
    MainToolBar->Items()->GetItem(3)->SetCaption("排行");

    SelfInfoImage = make(new ox::TOXImage(this), "SelfInfoImage", OXWindow);
    SelfInfoImage->SetNamePathStr("Custom.MainForm.SelfInfoPanel.ImageList.Background");
    NicknameLabel = make(new TLabel(this), "NicknameLabel", SelfInfoImage);
    NicknameLabel->SetTransparent(true);
    NicknameLabel->SetAutoSize(true);
    SelfPhotoImage = make(new TImage(this), "SelfPhotoImage", SelfInfoImage);
    SelfPhotoImage->SetBounds(0, 0, 32, 32);
    SelfPhotoImage->SetStretch(true);
    VipLevelImage = make(new TImage(this), "VipLevelImage", SelfInfoImage);
    VipLevelImage->SetCursor(crHandPoint);
    UserLevelImage = make(new TImage(this), "UserLevelImage", SelfInfoImage);
    MsgCountLabel = make(new TLabel(this), "MsgCountLabel", SelfInfoImage);
    MsgCountLabel->SetTransparent(true);
    MsgCountLabel->SetAutoSize(true);
    MsgCountLabel->SetCaption("(0)");
    MsgCountLabel->SetCursor(crHandPoint);
    // The skin key is set before the bounds because the frame's size is read back right after it.
    // The position stays at 0, 0 until InitForm places the button.
    auto button = [&](const char *Name, const std::string &Key) {
        auto *b = make(new ox::TOXToolButton(this), Name, SelfInfoImage);
        b->SetNamePathStr(Key);
        b->SetShowCaption(false);
        b->SetBounds(0, 0, b->FrameWidth(), b->FrameHeight());
        return b;
    };
    SelfInfoDropDownButton =
        button("SelfInfoDropDownButton", "Custom.MainForm.SelfInfoPanel.ImageList.DropDownButton");
    SelfInfoButton = button("SelfInfoButton", "Custom.MainForm.SelfInfoPanel.SelfInfoButton");
    MsgCountButton = button("MsgCountButton", "Custom.MainForm.SelfInfoPanel.MsgCountButton");
    BossKeyButton = button("BossKeyButton", "Custom.MainForm.SelfInfoPanel.BossKeyButton");

    GameListPageControl = make(new ox::TOXPageControl(this), "GameListPageControl", OXWindow);
    GameListPageControl->SetNamePathStr("Custom.MainForm.GameListPageControl");
    GameListLayerList = make(new ox::TOXLayerList(this), "GameListLayerList", GameListPageControl);
    GameListLayerList->SetAlign(alClient);
    GameListPageControl->SetLayerList(GameListLayerList);
    // The order is the tab order: battle 0, card 1, web 2, service 3. FormCreate and
    // RestoreLastArea choose tabs by these numbers, so both must change with the table.
    const std::pair<ox::TOXLayer **, const char *> listLayers[] = {{&BattleGameListLayer, "BattleGameListLayer"},
                                                                   {&CardGameListLayer, "CardGameListLayer"},
                                                                   {&WebGameListLayer, "WebGameListLayer"},
                                                                   {&ServiceListLayer, "ServiceListLayer"}};
    for (const auto &[layer, name] : listLayers) {
        *layer = GameListLayerList->AddLayer();
        (*layer)->SetName(name);
    }
    // No list is active yet; FormCreate chooses one after the list frames exist.
    GameListLayerList->SetActiveLayer(nullptr);
    GameListTitleImage = make(new ox::TOXImage(this), "GameListTitleImage", OXWindow);
    GameListTitleImage->SetNamePathStr("Custom.MainForm.ImageList.GameListTitle");
    GameListTitleLabel = make(new TLabel(this), "GameListTitleLabel", GameListTitleImage);
    GameListTitleLabel->SetTransparent(true);
    GameListTitleLabel->SetCaption("在线人数：");
    GameListTitleLabel->SetBounds(8, 6, 60, 14);
    TotalUserCountLabel = make(new TLabel(this), "TotalUserCountLabel", GameListTitleImage);
    TotalUserCountLabel->SetTransparent(true);
    TotalUserCountLabel->SetAutoSize(true);
    TotalUserCountLabel->SetBounds(68, 6, 60, 14);

    MainPageControl = make(new ox::TOXPageControl(this), "MainPageControl", OXWindow);
    MainPageControl->SetNamePathStr("Custom.MainForm.MainPageControl");
    // Page captions name rooms ("休闲大厅-高低牌练习场"): each tab is as wide as
    // its caption, never a fixed skin width that a long caption overruns.
    MainPageControl->SetAutoHeaderSize(true);
    MainLayerList = make(new ox::TOXLayerList(this), "MainLayerList", MainPageControl);
    MainLayerList->SetAlign(alClient);
    MainPageControl->SetLayerList(MainLayerList);

    GameListSplitterButton = make(new ox::TOXToolButton(this), "GameListSplitterButton", OXWindow);
    GameListSplitterButton->SetNamePathStr("Custom.MainForm.ImageList.GameListSplitterL");
    GameListSplitterButton->SetShowCaption(false);

    // The frame follows the form's size; either one's change lays the window
    // out (a maximized first show sizes the form only).
    OXWindow->OnResize = [this](TObject *Sender) { OXWindowResize(Sender); };
    OnResize = [this](TObject *Sender) { OXWindowResize(Sender); };
    OXWindow->OnCustomDraw = [this](TObject *Sender, TCanvas *Canvas) { OXWindowCustomDraw(Sender, Canvas); };
    GameListSplitterButton->OnClick = [this](TObject *Sender) { GameListSplitterButtonClick(Sender); };
    MainPageControl->OnPageChanged = [this](TObject *Sender) { MainPageControlPageChanged(Sender); };
    GameListPageControl->OnPageChanged = [this](TObject *Sender) { GameListPageControlPageChanged(Sender); };
    OnCreate = [this](TObject *Sender) { FormCreate(Sender); };
    OnShow = [this](TObject *Sender) { FormShow(Sender); };
    OnDestroy = [this](TObject *Sender) { FormDestroy(Sender); };

    CreateEventControls();
}

TMainForm::~TMainForm()
{
    // The global may still point at this window's own host, which dies with the window. A host
    // that someone else has set since is left alone.
    if (GameListHost == FGameListHost.get())
        GameListHost = nullptr;
    if (MainForm == this)
        MainForm = nullptr;
}

// Fills the window the constructor built. The home page is opened before any other, which gives it
// tab 0, the tab MainPageControlPageChanged looks for. The list frames must exist before a list
// tab is chosen, since the tab's handler does nothing without them.
void TMainForm::FormCreate(TObject *)
{
    InitEventDispatcher();
    InstallSystemCommandFilter();

    GameListVisible = true;
    // A skin may hide the battle tab. The flag then keeps the tab handler from asking for battle
    // counts and RestoreLastArea from opening a battle game.
    BattleListHidden = SkinInt("GameListPageControl.ImageList.PageHeaders.Header1.Hide") == 1;
    ExitConfirmed = false;
    GameListTitleImage->SetVisible(false);

    // Centred on the work area: with 1920 by 1040 free, the window of 1024 by 720 starts at 448,
    // 160.
    const TRect work = Screen->WorkAreaRect();
    SetBounds((work.Width() - MinMainWidth) / 2, (work.Height() - MinMainHeight) / 2, MinMainWidth,
              MinMainHeight);
    Constraints()->SetMinWidth(MinMainWidth);
    Constraints()->SetMinHeight(MinMainHeight);
    OXWindow->SetWindowState(wsMaximized);
    OXWindow->SetBorderSizing(false);

    ShowPage(pkHomepage, "", true);
    UpdateSelfInfo();

    CreateListFrames();
    // the first change of the tab asks both lists for their counts at once
    // and starts their timers; the battle list's timer runs in any case
    GameListPageControl->SetActivePageIndex(1);
    if (BattleGameListFrame)
        BattleGameListFrame->GetUserNumTimer->SetEnabled(true);

    AdBannerLayerList->SetActiveLayer(AdDefLayer);
    // without a browser engine the navigation fails and the picture stays
    AdWebBrowser->Navigate(GetUrl("MainFormAd"));

    InitTrayIcon();

    // The counts start afresh except the platform's, which may have come in before this window was
    // ready. The label is written directly because the setters skip a count that has not changed.
    CardOnlineCount = 0;
    BattleOnlineCount = 0;
    ServerOnlineCount = PendingServerOnlineCount;
    RefreshOnlineCount();

    CreateAuxForms();
    StartSessionTimers();
    StartMsgCount();

    // The companions are optional, so each function is tested before it is called. These callbacks
    // hold this window and run its version check to the end.
    TMainFormCompanions::TUpdateModule &update = MainFormCompanions().UpdateModule;
    if (update.SetEvents)
        update.SetEvents([this](int Position, int Size, int Kind) { UpdateModuleQueryProgress(Position, Size, Kind); },
                         [this](const std::string &Message) { UpdateModuleQueryError(Message); },
                         [this] { UpdateModuleInstalled(); });

    if (MainFormCompanions().CreateCardShortcutAni)
        CardShortcutAni = MainFormCompanions().CreateCardShortcutAni(this, OXWindow);
    if (MainFormCompanions().CreateSelfInfoPopup)
        MainFormCompanions().CreateSelfInfoPopup(this);
    Application->ShowHint = true;
}

void TMainForm::FormShow(TObject *)
{
    // The tray menu follows each show; what comes after the test belongs to the first show alone.
    UpdateTrayMenuItems();
    if (FirstShowDone)
        return;
    if (CardShortcutAni) {
        CardShortcutAni->PlaceFor(Width(), Height());
        CardShortcutAni->Play();
    }
    // With LastAreaDeferred set, the first show leaves the last area unopened, and later shows do
    // not make up for it.
    if (!LastAreaDeferred)
        RestoreLastArea();
    FirstShowDone = true;
}

void TMainForm::FormDestroy(TObject *)
{
    // The show hold calls into this window, so it is removed first and the former one put back.
    // The timer, which also calls back here, stops before the rest is taken down.
    EndShowHold();
    FAdAnimTimer->SetEnabled(false);
    CardShortcutAni.reset();
    DoneEventDispatcher();
    FreeAuxForms();
}

void TMainForm::CreateAuxForms()
{
    if (MainFormCompanions().CreateAuxForms)
        MainFormCompanions().CreateAuxForms(this);
}

void TMainForm::FreeAuxForms()
{
    if (MainFormCompanions().FreeAuxForms)
        MainFormCompanions().FreeAuxForms();
}

// Shows or hides the hall together with its pages' notion of it. Hiding puts the other windows
// away before the hall itself, when WithItsWindows asks for it. Coming back, it records what is
// standing and active, shows the hall, and only then restacks the rest over it.
void TMainForm::SetHallVisible(bool Visible, bool WithItsWindows)
{
    // While the session ends the hall is not brought up again; hiding it still works.
    if (Visible && SessionEnding())
        return;
    const win::HWND self = HandleAllocated() ? Handle() : nullptr;
    if (!Visible && WithItsWindows)
        PutWindowsAway();
    // hidden, the hall still counts for a modal loop: a question asked
    // meanwhile blocks it, and it comes back blocked
    if (self)
        win::SetWindowAway(self, !Visible);
    // what stands while the hall is away (what the player opened from the
    // tray) and the window that has the keyboard: they stay over the hall
    const bool comingBack = Visible && !this->Visible();
    const win::HWND activeMeanwhile = win::GetActiveWindow();
    // Inserting at the front turns the order of the window list round, giving the bottom-first
    // order BringWindowsBack needs to raise them one after another.
    std::vector<win::HWND> standing;
    if (comingBack)
        for (const win::HWND h : OurTopLevelWindows())
            if (win::IsWindowVisible(h) && ComesBackWithHall(h))
                standing.insert(standing.begin(), h);
    SetVisible(Visible);
    if (Visible) {
        // A window minimized before it was hidden would come back as an icon, so its state is
        // reset first.
        if (WindowState() == wsMinimized)
            SetWindowState(wsNormal);
        Application->Restore();
        BringWindowsBack(standing, activeMeanwhile);
    }
    BroadcastHallVisible(Visible);
    UpdateTrayMenuItems();
}

std::vector<win::HWND> TMainForm::OurTopLevelWindows() const
{
    // Handle is asked for only when a window handle exists, so this query does not create one.
    // Windows of other threads are left out, the hall itself too.
    const win::HWND self = HandleAllocated() ? const_cast<TMainForm *>(this)->Handle() : nullptr;
    std::vector<win::HWND> ours;
    for (const win::HWND h : win::GetTopLevelWindows())
        if (h != self && win::GetWindowThreadProcessId(h, nullptr) == win::GetCurrentThreadId())
            ours.push_back(h);
    return ours;
}

bool TMainForm::ComesBackWithHall(win::HWND Wnd)
{
    // a tip is made again when needed, and a platform popup (a drop-down
    // list, a menu) ends with the hide: neither comes back
    if (const TWinControl *control = FindControl(Wnd))
        return !dynamic_cast<const THintWindow *>(control);
    // A window without a control of ours, such as a system box, is judged by its style: tool
    // windows stay away, others return.
    return !(win::GetWindowLongPtrA(Wnd, win::GWL_EXSTYLE) & win::WS_EX_TOOLWINDOW);
}

void TMainForm::PutWindowsAway()
{
    // A question left alone on the desktop would give away the hall it
    // belongs to; they go with it, hidden where they stand (a box keeps its
    // loop and its answer), and come back with the hall.
    // An open menu ends (it would go on tracking the keys unseen), and so
    // do a tip and whatever holds the mouse (a dropped list).
    win::EndMenu();
    Application->CancelHint();
    if (const win::HWND capture = win::GetCapture()) {
        win::SendMessageA(capture, win::WM_CANCELMODE, 0, 0);
        win::ReleaseCapture();
    }
    const win::HWND self = HandleAllocated() ? Handle() : nullptr;
    const win::HWND active = win::GetActiveWindow();
    // Collected completely before the first one is hidden, since hiding changes what is visible
    // and may end some of them.
    std::vector<win::HWND> shown;
    for (const win::HWND h : OurTopLevelWindows())
        if (win::IsWindowVisible(h))
            shown.push_back(h);
    for (const win::HWND h : shown)
        win::ShowWindow(h, win::SW_HIDE);
    // Stored in reverse, so the window found last is the first to be brought back and the one
    // found first ends on top. Some may have ended with the hide, hence the test of the handle.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (win::IsWindow(*it) && ComesBackWithHall(*it))
            KeepAway(*it);
    // The hall itself is not recorded here: BringWindowsBack then finds no remembered window and
    // lets ActivateAnswering choose.
    if (active && active != self)
        FActiveWithHall = active;
    // What the hall shows on its own meanwhile (a drop message, a question)
    // waits with the rest: the desktop shows nothing of the hall.
    if (!FHoldingShows) {
        // Installed once, however often the windows are put away. A second time would save our own
        // hold as the former one, and EndShowHold would put that back instead of removing it.
        FHoldingShows = true;
        FShowHoldBefore = win::SetShowHold([this](win::HWND Wnd, bool Activate) { return HoldBack(Wnd, Activate); });
    }
}

void TMainForm::KeepAway(win::HWND Wnd)
{
    // A window may be held more than once while the hall is away. It keeps its first place in the
    // list, which is its place in the stack on return.
    if (std::find(FHiddenWithHall.begin(), FHiddenWithHall.end(), Wnd) == FHiddenWithHall.end())
        FHiddenWithHall.push_back(Wnd);
    win::SetWindowAway(Wnd, win::TRUE);
}

// True when the window was put aside to wait for the hall, false when it may show now. The hall
// itself, tips and tool windows pass, and so does the one box the player opened.
bool TMainForm::HoldBack(win::HWND Wnd, bool Activate)
{
    if ((HandleAllocated() && Wnd == Handle()) || !ComesBackWithHall(Wnd))
        return false;
    // the box the player asked for from the tray (its show may ask more than
    // once); what comes while it stands is the hall's own again
    if (Wnd == FPlayerBox)
        return false;
    // The permission covers one window: the exchange uses it up, and the box is then known by its
    // handle. The window after it is held like the others.
    if (std::exchange(FPlayerOpens, false)) {
        FPlayerBox = Wnd;
        return false;
    }
    KeepAway(Wnd);
    if (Activate) {
        // Remembers the held window that wanted the keyboard and what was active at that moment.
        // BringWindowsBack compares the two to tell which came later.
        FActiveWithHall = Wnd;
        FActiveWhenHeld = win::GetActiveWindow();
    }
    return true;
}

// Reached from the hall's return and from FormDestroy; the flag makes the second call do nothing.
// The former hold is moved back, so it must not be used from here afterwards.
void TMainForm::EndShowHold()
{
    if (!FHoldingShows)
        return;
    FHoldingShows = false;
    FPlayerBox = nullptr;
    win::SetShowHold(std::move(FShowHoldBefore));
    FShowHoldBefore = nullptr;
}

void TMainForm::BringWindowsBack(const std::vector<win::HWND> &Standing, win::HWND ActiveMeanwhile)
{
    // The hold must end first, or the windows shown below would be put aside once more.
    EndShowHold();
    // The lists are emptied into locals before any window is shown, so a hide that happens
    // meanwhile starts with clean fields and cannot disturb this loop.
    const std::vector<win::HWND> away = std::exchange(FHiddenWithHall, {});
    win::HWND active = std::exchange(FActiveWithHall, nullptr);
    const win::HWND activeWhenHeld = std::exchange(FActiveWhenHeld, nullptr);
    // Each over the hall, bottom first, so that each comes back over the
    // ones it stood over; one that ended meanwhile (gone, or a form closed
    // since) stays away. What stood while the hall was away comes on top.
    auto raise = [](win::HWND h) {
        win::SetWindowPos(h, win::HWND_TOP, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
    };
    for (const win::HWND h : away) {
        if (!win::IsWindow(h))
            continue;
        win::SetWindowAway(h, win::FALSE);
        // A form closed while it was away still has its handle, but its control says it is not
        // visible: the away mark goes and it stays hidden.
        if (const TWinControl *control = FindControl(h); control && !control->Visible())
            continue;
        win::ShowWindow(h, win::SW_SHOWNOACTIVATE);
        raise(h);
    }
    for (const win::HWND h : Standing)
        if (win::IsWindow(h) && win::IsWindowVisible(h))
            raise(h);
    // The keyboard: on what the player opened since (unless the hall showed
    // a box after it), else where it was or on a box shown meanwhile, else
    // on the box that holds the loop.
    auto answers = [](win::HWND h) {
        return h && win::IsWindow(h) && win::IsWindowVisible(h) && win::IsWindowEnabled(h) &&
               win::GetWindowThreadProcessId(h, nullptr) == win::GetCurrentThreadId();
    };
    // Say the player opened box A from the tray. If the hall held nothing back after that, A keeps
    // the keyboard. If a question came while A was active, activeWhenHeld is A, the test fails,
    // and the question gets it.
    if (std::find(Standing.begin(), Standing.end(), ActiveMeanwhile) != Standing.end() &&
        ActiveMeanwhile != activeWhenHeld && answers(ActiveMeanwhile))
        active = ActiveMeanwhile;
    // The remembered window may be gone, hidden or disabled by a modal box over it, and could not
    // take the keys. The choice then falls to ActivateAnswering, provided the hall has a handle.
    if (answers(active))
        win::SetActiveWindow(active);
    else if (HandleAllocated())
        ActivateAnswering(Handle());
    // and the desktop stacks them as they stand here, whatever it did with
    // the windows shown without activation
    if (const win::HWND now = win::GetActiveWindow())
        win::SetForegroundWindow(now);
}

// ================================================================ layout

int TMainForm::LeftListWidth() const
{
    // The skin's width holds up to 1024 and grows in proportion beyond it, rounded down: 200
    // becomes 250 in a window 1280 wide.
    const int w = SkinInt("LeftListContent.Width");
    if (Width() <= MinMainWidth)
        return w;
    return static_cast<int>(w * Width() / 1024.0);
}

// Corrects a size that does not fit, then lays the window out. It runs for the form's resize as
// well as the frame's, so it may be called twice for one change and must give the same result both
// times.
void TMainForm::OXWindowResize(TObject *)
{
    const TRect work = Screen->WorkAreaRect();
    int w = Width(), h = Height();
    // A width beyond the work area falls back to the minimum, not to the area's width: 2000 on a
    // screen of 1920 becomes 1024. The height is treated the same way.
    if (work.Width() < w || w < MinMainWidth)
        w = MinMainWidth;
    if (work.Height() < h || h < MinMainHeight)
        h = MinMainHeight;
    // SetBounds may bring this handler in again. The corrected size passes the tests unchanged,
    // even on a screen smaller than the minimum, so the nesting ends there.
    if (w != Width() || h != Height()) {
        Constraints()->SetMinWidth(MinMainWidth);
        Constraints()->SetMinHeight(MinMainHeight);
        SetBounds((work.Width() - w) / 2, (work.Height() - h) / 2, w, h);
    }
    if (CardShortcutAni)
        CardShortcutAni->PlaceFor(Width(), Height());
    InitForm();
    MainToolBar->Invalidate();
}

// Places everything from the skin's numbers and may run any number of times. The order matters on
// the left side: the own-user panel comes first, the splitter button is placed from the panel, and
// the pages from the splitter button.
void TMainForm::InitForm()
{
    const int width = Width(), height = Height();
    const int leftWidth = LeftListWidth();

    // the advertisement banner
    AdBannerBeveler->SetBorderWidth(SkinInt("AdBanner.BorderWidth"));
    AdBannerBeveler->SkinOptions()->SetBorderColor(SkinColor("AdBanner.BorderColor"));
    int adLeft = SkinInt("AdBanner.Position.Left");
    const int adTop = SkinInt("AdBanner.Position.Top");
    const int adWidth = SkinInt("AdBanner.Size.Width");
    const int adHeight = SkinInt("AdBanner.Size.Height");
    const int hideMinWidth = SkinInt("AdBanner.HideMinWidth");
    const int leftEdge = SkinInt("AdBanner.Margins.LeftEdge");
    const int rightEdge = SkinInt("AdBanner.Margins.RightEdge");
    // Centres the banner between the margins: with edges 200 and 300, a banner 468 wide and a
    // window of 1280, it starts at 200 + (780 - 468) / 2 = 356. Without margins, or when it does
    // not fit between them, the skin's fixed left position holds.
    if (leftEdge + rightEdge != 0 && adWidth < width - rightEdge - leftEdge)
        adLeft = leftEdge + (width - rightEdge - leftEdge - adWidth) / 2;
    AdBannerBeveler->SetBounds(adLeft, adTop, adWidth + 2, adHeight + 2);
    // Asked at each layout, but the picture is loaded the first time only.
    LoadAdBanner();
    AdBannerBeveler->SetVisible(width >= hideMinWidth);

    // the tool bar
    const int bw = SkinInt("MainToolBar.ButtonSize.Width");
    const int bh = SkinInt("MainToolBar.ButtonSize.Height");
    const int gap = SkinInt("MainToolBar.ButtonGap");
    MainToolBar->SetIconWidth(bw);
    MainToolBar->SetIconHeight(bh);
    MainToolBar->SetButtonGap(gap);
    const int n = MainToolBar->Items()->Count();
    const int tbRight = width - SkinInt("MainToolBar.Margins.RightEdge");
    const int tbTop = SkinInt("MainToolBar.Margins.TopEdge");
    // Each button is its icon framed by the bar's button border on every
    // side, after the bar's own margins: a bar of N icons and N - 1 gaps
    // alone would cut off the last button and the icons' lower edges.
    const int itemWidth = bw + 2 * MainToolBar->BtnBorderWidthX();
    // With six icons of 40, a border of 3, gaps of 5 and a left margin of 4, this is 4 + 6 * 46 +
    // 5 * 5 = 305. The bar is then hung from its right edge, so a wider bar grows to the left.
    const int barWidth = MainToolBar->SkinCacher()->MarginLeft() + n * itemWidth + (n - 1) * gap;
    const int barHeight = MainToolBar->SkinCacher()->MarginTop() + bh + 2 * MainToolBar->BtnBorderWidthY();
    MainToolBar->SetBounds(tbRight - barWidth, tbTop, barWidth, barHeight);
    MainToolBar->ShowHint = true;

    // the own-user panel
    const int panelLeft = SkinInt("SelfInfoPanel.Position.Left");
    const int panelTop = SkinInt("SelfInfoPanel.Position.Top");
    // The panel is as high as its background picture and as wide as the game list, so the two stay
    // aligned when the window widens.
    const int panelHeight = SkinImage("SelfInfoPanel.ImageList.Background").Bounds.Height();
    SelfInfoImage->SetBounds(panelLeft, panelTop, leftWidth, panelHeight);
    // Negative skin values are raised to 0 before the cast; -1 would otherwise become 65535 in the
    // unsigned type.
    SelfInfoDropDownButton->SetFrameWidth(
        static_cast<uint16_t>(std::max(0, SkinInt("SelfInfoPanel.DropDownButton.Size.Width"))));
    SelfInfoDropDownButton->SetFrameHeight(
        static_cast<uint16_t>(std::max(0, SkinInt("SelfInfoPanel.DropDownButton.Size.Height"))));
    SelfInfoDropDownButton->SetBounds(SkinInt("SelfInfoPanel.DropDownButton.Position.Left"),
                                      SkinInt("SelfInfoPanel.DropDownButton.Position.Top"),
                                      SelfInfoDropDownButton->FrameWidth(), SelfInfoDropDownButton->FrameHeight());
    SelfPhotoImage->SetBounds(SkinInt("SelfInfoPanel.SelfPhoto.Position.Left"),
                              SkinInt("SelfInfoPanel.SelfPhoto.Position.Top"),
                              SkinInt("SelfInfoPanel.SelfPhoto.Size.Width"),
                              SkinInt("SelfInfoPanel.SelfPhoto.Size.Height"));
    NicknameLabel->Font()->SetColor(SkinColor("SelfInfoPanel.InnerFont.NickName.FontColor"));
    NicknameLabel->SetLeft(SkinInt("SelfInfoPanel.InnerFont.NickName.Position.Left"));
    NicknameLabel->SetTop(SkinInt("SelfInfoPanel.InnerFont.NickName.Position.Top"));
    VipLevelImage->SetLeft(SkinInt("SelfInfoPanel.VipImage.Position.Left"));
    VipLevelImage->SetTop(SkinInt("SelfInfoPanel.VipImage.Position.Top"));
    UserLevelImage->SetLeft(SkinInt("SelfInfoPanel.LevelImage.Position.Left"));
    UserLevelImage->SetTop(SkinInt("SelfInfoPanel.LevelImage.Position.Top"));
    // The name is a part of the skin key, so it must match the skin's spelling exactly.
    const std::pair<ox::TOXToolButton *, const char *> buttons[] = {
        {SelfInfoButton, "SelfInfoButton"}, {MsgCountButton, "MsgCountButton"}, {BossKeyButton, "BossKeyButton"}};
    for (const auto &[b, name] : buttons) {
        b->SetLeft(SkinInt(std::string("SelfInfoPanel.") + name + ".Position.Left"));
        b->SetTop(SkinInt(std::string("SelfInfoPanel.") + name + ".Position.Top"));
        b->ShowHint = true;
    }
    SelfInfoButton->Hint = "点击查看个人信息";
    MsgCountButton->Hint = "点击查看个人消息";
    BossKeyButton->Hint = "老板键";
    MsgCountLabel->Font()->SetColor(SkinColor("SelfInfoPanel.InnerFont.MsgCount.FontColor"));
    MsgCountLabel->SetLeft(SkinInt("SelfInfoPanel.InnerFont.MsgCount.Position.Left"));
    MsgCountLabel->SetTop(SkinInt("SelfInfoPanel.InnerFont.MsgCount.Position.Top"));
    MsgCountLabel->Hint = "点击查看个人消息";
    MsgCountLabel->ShowHint = true;

    // the game list
    const int listLeft = SkinInt("GameListPageControl.Position.Left");
    const int listTop = SkinInt("GameListPageControl.Position.Top") + 168;
    const int listBottom = height - SkinInt("GameListPageControl.Position.BottomEdge");
    GameListPageControl->SetBounds(listLeft, listTop, leftWidth, listBottom - listTop);

    // the splitter button between the list and the pages
    const int splitterLeft = GameListVisible ? SelfInfoImage->Left() + SelfInfoImage->Width() + 1 : 5;
    // Centres the button between the panel's top and the list's bottom: from 100 to 700, a button
    // 60 high goes to (700 + 100 - 60) / 2 = 370 and has its middle at 400.
    const int splitterTop = (listBottom + SelfInfoImage->Top() - GameListSplitterButton->FrameHeight()) / 2;
    GameListSplitterButton->SetBounds(splitterLeft, splitterTop, GameListSplitterButton->FrameWidth(),
                                      GameListSplitterButton->FrameHeight());

    // the pages
    const int pageLeft = GameListSplitterButton->Left() + GameListSplitterButton->Width() +
                         SkinInt("MainPageControl.Position.LeftEdge");
    const int pageTop = SkinInt("MainPageControl.Position.TopEdge");
    // The pages take what is left to the right and below. As pageLeft follows the splitter button,
    // hiding the game list widens them by itself.
    MainPageControl->SetBounds(pageLeft, pageTop, width - SkinInt("MainPageControl.Position.RightEdge") - pageLeft,
                               height - SkinInt("MainPageControl.Position.BottomEdge") - pageTop);
    MainPageControl->SetHeaderOverlap(false);
    MainPageControl->ActiveHeaderFont()->SetStyle(TFontStyles{fsBold});

    if (MainFormCompanions().LayoutSelfInfoPopup)
        MainFormCompanions().LayoutSelfInfoPopup(SelfInfoImage->Width(), SelfInfoImage->Visible());
}

void TMainForm::LoadAdBanner()
{
    if (FAdBannerLoaded)
        return;
    // Set before the attempt, so a missing or broken file is tried and logged once and not again
    // at each resize.
    FAdBannerLoaded = true;
    try {
        auto gif = std::make_unique<TGIFImage>();
        gif->LoadFromFile(GetAdBannerPath());
        // Read before the picture takes the image over; the local pointer is empty after the move.
        const bool animated = gif->Animated();
        AdBannerImage->Picture()->TakeGraphic(std::move(gif));
        if (animated)
            StepAdBanner();
    } catch (const std::exception &e) {
        // the banner keeps its empty picture
        zu::DebugLogText(std::string("main window: no banner picture: ") + e.what());
    }
}

// Shows one frame and arms the timer for the next. The picture is looked up anew on each tick and
// the timer is off meanwhile, so the animation ends by itself once the banner holds no animated
// picture.
void TMainForm::StepAdBanner()
{
    auto *gif = dynamic_cast<TGIFImage *>(AdBannerImage->Picture()->Graphic());
    FAdAnimTimer->SetEnabled(false);
    if (!gif || !gif->Animated())
        return;
    // The first call leaves the frame the image opened with; later ones advance and wrap, frame 3
    // of 0 to 3 being followed by 0.
    if (FAdAnimStarted)
        gif->SetFrameIndex((gif->FrameIndex() + 1) % gif->FrameCount());
    FAdAnimStarted = true;
    AdBannerImage->Invalidate();
    // a frame without its own delay stays 100 ms, as viewers show it
    const int delay = gif->FrameDelay(gif->FrameIndex());
    FAdAnimTimer->SetInterval(static_cast<unsigned>(delay > 0 ? delay : 100));
    FAdAnimTimer->SetEnabled(true);
}

void TMainForm::OXWindowCustomDraw(TObject *, TCanvas *Canvas)
{
    // The logo is drawn in its own size, unscaled. A skin without one leaves the frame as it is.
    const ox::TSkinImageElement logo = SkinImage("Logo.ImageList.Image");
    if (!logo.Graphic)
        return;
    const int left = SkinInt("Logo.Position.Left"), top = SkinInt("Logo.Position.Top");
    ox::DrawImageElement(Canvas, TRect(left, top, left + logo.Bounds.Width(), top + logo.Bounds.Height()), logo);
}

void TMainForm::SetGameListVisible(bool Visible)
{
    if (Visible == GameListVisible)
        return;
    // The flag has to be set before InitForm, which places the splitter button by it: beside the
    // panel when the list shows, at 5 when it does not.
    GameListVisible = Visible;
    SelfInfoImage->SetVisible(Visible);
    GameListPageControl->SetVisible(Visible);
    GameListSplitterButton->SetNamePathStr(Visible ? "Custom.MainForm.ImageList.GameListSplitterL"
                                                   : "Custom.MainForm.ImageList.GameListSplitterR");
    InitForm();
}

void TMainForm::GameListSplitterButtonClick(TObject *)
{
    SetGameListVisible(!GameListVisible);
}

void TMainForm::MainPageControlPageChanged(TObject *)
{
    // Tab 0 is the home page, opened first in FormCreate. Returning to it brings the game list
    // back even when the player had folded it away.
    if (MainPageControl->ActivePageIndex() == 0)
        SetGameListVisible(true);
}

// ============================================================ own user

void TMainForm::UpdateSelfInfo()
{
    const zu::THvSelfInfo *self =
        zu::NetManager && zu::NetManager->Business ? zu::NetManager->Business->SelfInfo.get() : nullptr;
    // Before the log-in has delivered the user's data there is nothing to show, and the panel
    // keeps what it has.
    if (!self)
        return;
    const zu::TBaseUserInfo &user = self->BaseUserInfo;
    TImageList *faces = SysDataModule ? SysDataModule->UserBigFaceImageList : nullptr;
    // Cleared beforehand, so a face number outside the list leaves an empty picture, not the
    // former one.
    SelfPhotoImage->Picture()->SetGraphic(nullptr);
    if (faces && user.FaceId < static_cast<uint32_t>(faces->Count())) {
        auto bmp = std::make_unique<TBitmap>();
        if (faces->GetBitmap(static_cast<int>(user.FaceId), bmp.get()))
            SelfPhotoImage->Picture()->TakeGraphic(std::move(bmp));
    }
    NicknameLabel->SetCaption(Format("%s(%u)", user.UserName, user.UserId));

    DrawListImage(VipLevelImage, SysDataModule ? SysDataModule->VipIconImageList : nullptr, self->VIPInfo.VIPLevel);
    // The icon above is picked by the level itself, while the hint treats any level under 1 as an
    // ordinary user and then shows no expiry date.
    if (self->VIPInfo.VIPLevel >= 1)
        VipLevelImage->Hint = Format("VIP等级: %d级 ", self->VIPInfo.VIPLevel) +
                              "到期时间：" + DateText(self->VIPInfo.Expiry);
    else
        VipLevelImage->Hint = "普通用户 或 VIP已经到期用户";
    VipLevelImage->ShowHint = true;

    DrawListImage(UserLevelImage, SysDataModule ? SysDataModule->LevelIconImageList : nullptr, user.Level);
    UserLevelImage->Hint = Format("等级:%s(%u)", user.LevelTitle, user.Level);
    UserLevelImage->ShowHint = true;

    const int count = MainFormCompanions().MsgCount ? MainFormCompanions().MsgCount() : 0;
    MsgCountLabel->SetCaption(Format("(%d)", count));
}

// ======================================================== online counts

void TMainForm::SetBattleOnlineCount(int32_t Count)
{
    if (Count < 0 || Count == BattleOnlineCount)
        return;
    BattleOnlineCount = Count;
    RefreshOnlineCount();
}

void TMainForm::SetCardOnlineCount(int32_t Count)
{
    if (Count < 0 || Count == CardOnlineCount)
        return;
    CardOnlineCount = Count;
    RefreshOnlineCount();
}

void TMainForm::SetServerOnlineCount(int32_t Count)
{
    if (Count < 0)
        return;
    // Until MainForm points at this window the count is only parked; FormCreate copies it when it
    // sets the counters up.
    if (MainForm != this) {
        PendingServerOnlineCount = Count;
        return;
    }
    if (Count == ServerOnlineCount)
        return;
    ServerOnlineCount = Count;
    RefreshOnlineCount();
}

// The way in for callers that may run before the window exists. The count is then parked under the
// same rule as in SetServerOnlineCount, negative ones being dropped.
void SetPlatformOnlineCount(int32_t Count)
{
    if (MainForm)
        MainForm->SetServerOnlineCount(Count);
    else if (Count >= 0)
        PendingServerOnlineCount = Count;
}

void TMainForm::RefreshOnlineCount()
{
    // the sum is taken in 64 bits: two large counts never wrap negative
    const int64_t sum = int64_t(CardOnlineCount) + BattleOnlineCount;
    // The larger of the platform's count and the lists' sum: 500 against 300 + 250 shows 550, and
    // 600 against the same sum shows 600.
    TotalUserCountLabel->SetCaption(IntToStr(std::max<int64_t>(ServerOnlineCount, sum)));
}

// ================================================================= pages

ox::TOXLayer *TMainForm::FindPageTab(uint8_t Kind)
{
    // Finds nothing while the global MainForm is unset, so a ShowPage in that time takes its kind
    // for one without a tab and adds one.
    if (!MainForm)
        return nullptr;
    for (int i = 0; i < MainLayerList->GetLayerCount(); ++i) {
        ox::TOXLayer *layer = MainLayerList->GetLayer(i);
        if (layer->Tag == Kind)
            return layer;
    }
    return nullptr;
}

// Asks for the tab, not the frame. A frame made by GetPage but not shown yet has no tab and does
// not count as a page here, though PageOf returns it.
bool TMainForm::HasPage(uint8_t Kind)
{
    return FindPageTab(Kind) != nullptr;
}

bool TMainForm::HasBattlePage()
{
    return HasPage(pkBattleHall) || HasPage(pkBattleRoom);
}

bool TMainForm::HasCardPage()
{
    return HasPage(pkCardTableRoom) || HasPage(pkBigRoom);
}

bool TMainForm::HasRushPage()
{
    return HasPage(pkRushMatch) || HasPage(pkQuickRushMatch) || HasPage(pkWebRushMatch);
}

TBaseFrame *TMainForm::CreatePageFrame(uint8_t Kind)
{
    TBaseFrame *frame = CreatePageFrameOfKind(Kind, this);
    if (!frame)
        zu::DebugLogText(Format("main window: no page frame of kind %d", int(Kind)));
    // A kind without a frame class leaves null here, so the next request tries again and logs
    // again.
    FPages[Kind] = frame;
    return frame;
}

// Returns the page of a kind and makes it when needed, hidden, opened and with the form as its
// parent. It adds no tab; ShowPage later moves the frame onto one. Null for a kind out of range or
// without a frame class.
TBaseFrame *TMainForm::GetPage(uint8_t Kind)
{
    if (Kind >= PageKindCount)
        return nullptr;
    if (!FPages[Kind]) {
        TBaseFrame *frame = CreatePageFrame(Kind);
        if (!frame)
            return nullptr;
        frame->SetVisible(false);
        frame->SetParent(this);
        frame->OpenFrame();
    }
    return FPages[Kind];
}

void TMainForm::ShowPage(uint8_t Kind, const std::string &Caption, bool UpdateCaption)
{
    if (Kind >= PageKindCount)
        return;
    // a kind without a frame class opens nothing (CreatePageFrame logs it)
    if (!FPages[Kind] && !CreatePageFrame(Kind))
        return;
    // The fallback applies to the caption text alone; whether an existing tab takes it depends on
    // UpdateCaption.
    const std::string caption = Caption.empty() ? DefaultPageCaption(Kind) : Caption;
    ox::TOXLayer *tab = FindPageTab(Kind);
    // The layer and its caption are added together, because captions are matched to tabs by index.
    // Adding one without the other would shift the names of the tabs behind it.
    if (!tab) {
        tab = MainLayerList->AddLayer();
        tab->Tag = Kind;
        MainPageControl->CaptionList()->Add(caption);
    } else if (UpdateCaption) {
        const int index = tab->GetIndex();
        if (index >= 0 && index < MainPageControl->CaptionList()->Count())
            MainPageControl->CaptionList()->Put(index, caption);
    }
    TBaseFrame *frame = FPages[Kind];
    // The frame may still hang on the form from GetPage; it moves onto its tab before it becomes
    // visible.
    frame->SetParent(tab);
    frame->SetAlign(alClient);
    frame->SetVisible(true);
    MainPageControl->SetActivePageIndex(tab->GetIndex());
    MainPageControl->Invalidate();
}

// Ends a page in a fixed order: its slot and name are freed, its input stops, it closes, and its
// tab goes last. The frame itself lives until the current message is done, since that message may
// come from it. Closing a kind that has neither frame nor tab does nothing.
void TMainForm::ClosePage(uint8_t Kind)
{
    if (Kind >= PageKindCount)
        return;
    // The closing page's tab, taken now: a page may serve messages while it
    // closes (it lets go of its web page), and an area of its kind entered
    // meanwhile has a page and a tab of its own, which stay.
    ox::TOXLayer *tab = FindPageTab(Kind);
    const TTracker tabAlive(tab);
    if (TBaseFrame *frame = FPages[Kind]) {
        // Emptied before the close, so a page of the same kind opened meanwhile gets the slot and
        // is not overwritten afterwards.
        FPages[Kind] = nullptr;
        // Its name is free at once for that new page of the kind.
        frame->SetName("");
        // It takes no input from now on: its close may serve messages.
        frame->StopInput();
        frame->CloseFrame();
        // Whatever still waits on the page (a box the player was shown
        // about it) ends with it, whichever page it is.
        EndPageWaits(frame);
        ReleaseFrameLater(frame);
    }
    // The tab may have gone while the page closed. Its index is read only now, because other tabs
    // may have closed too and moved it.
    if (tab && tabAlive.Exists()) {
        const int index = tab->GetIndex();
        // The left neighbour becomes active before the tab is deleted: closing tab 3 shows tab 2.
        // The caption goes with the layer to keep the two lists in step.
        MainPageControl->SetActivePageIndex(index - 1);
        if (index >= 0 && index < MainPageControl->CaptionList()->Count())
            MainPageControl->CaptionList()->Delete(index);
        MainPageControl->Invalidate();
        delete tab;
    }
}

void TMainForm::CloseAllPages()
{
    for (uint8_t kind = 0; kind < PageKindCount; ++kind)
        ClosePage(kind);
}

void TMainForm::ReleaseFrameLater(TBaseFrame *Frame)
{
    // Out of sight and out of its tab at once; freed after the message being
    // handled, which may be one of the frame's own. It has given up its name
    // (ClosePage): a new page of its kind may be made before it is freed.
    Frame->SetVisible(false);
    Frame->SetParent(this);
    vcl::Application->ReleaseLater(Frame);
}

void TMainForm::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case win::WM_QUERYENDSESSION:
        // Agrees that Windows may end the session; the message does not reach the base class.
        Message.Result = 1;
        return;
    default:
        TBaseForm::WndProc(Message);
    }
}

// Game kind 2 means the rush pages, other kinds the card rooms. pkHomepage stands for a pair that
// has no room page, such as kind 2 with area type 1, and EnterRoomPage opens nothing for it.
uint8_t TMainForm::GetRoomPageKind(uint8_t GameKind, uint8_t AreaType)
{
    if (GameKind != 2) {
        if (AreaType == 0)
            return pkCardTableRoom;
        if (AreaType == 1)
            return pkBigRoom;
        return pkHomepage;
    }
    switch (AreaType) {
    case 0:
        return pkRushMatch;
    case 2:
        return pkQuickRushMatch;
    case 3:
        return pkWebRushMatch;
    default:
        return pkHomepage;
    }
}

void TMainForm::EnterRoomPage(const std::string &Caption, const zu::TCardGameInfo &Game,
                              const zu::TCardAreaInfo &Area)
{
    // The records may be the pending room's own, which the end clears.
    const std::string caption = Caption;
    const zu::TCardGameInfo game = Game;
    const zu::TCardAreaInfo area = Area;
    const uint8_t kind = GetRoomPageKind(game.Kind, area.AreaType);
    // Makes the page if needed so that it can be asked which server it is on; a new one has no tab
    // yet.
    GetPage(kind);
    if (IsAreaKind(kind)) {
        IAreaPage *page = AreaPageOf(PageOf(kind));
        // Already on this server: the page only comes to the front, with no second log-in and with
        // the caption its tab has.
        if (page && page->CurrentServerHost() == area.ServerHost && page->CurrentServerPort() == area.ServerPort) {
            ShowPage(kind, kind <= pkBigRoom ? std::string() : area.AreaName, false);
        } else if (CanLeaveCurrentArea()) {
            // CanLeaveCurrentArea closes pages that have a tab, so the hidden frame made above may
            // still be there. Closing it makes sure the log-in starts on a page without anything
            // of an earlier area.
            ClosePage(kind);
            // a fresh frame: the one asked above may have been closed since
            GetPage(kind);
            ShowPage(pkProgress, " 正在获取数据 ", true);
            if (auto *progress = dynamic_cast<IProgressPage *>(PageOf(pkProgress)))
                progress->SetHintImage("LoggingServer");
            if (IAreaPage *fresh = AreaPageOf(PageOf(kind))) {
                // The page must know its area before it logs in. Card rooms log in without a game,
                // rush pages are given one.
                fresh->SetAreaInfo(caption, game, area);
                if (kind <= pkBigRoom)
                    fresh->LoginServer();
                else
                    fresh->LoginServer(game);
            }
        }
    }
    // Reached on every path, a refusal by the player included, so a pending room is not entered
    // again by a later event.
    ClearEnterRoomInfo();
}

bool TMainForm::EnterOpenRushArea(int32_t AreaId)
{
    for (const uint8_t kind : {pkRushMatch, pkQuickRushMatch, pkWebRushMatch}) {
        if (!HasPage(kind))
            continue;
        IAreaPage *page = AreaPageOf(PageOf(kind));
        // Compared in 64 bits, so a large unsigned area number cannot equal a negative one. The
        // first page on that area gives the answer, even when it is false.
        if (page && int64_t(page->CurrentAreaId()) == AreaId)
            return page->EnterFirstLevelSoon();
    }
    return false;
}

// True once the open areas are closed, false when the player stays. A running battle may be left
// after a question; a running card or rush game refuses outright. The groups are handled in turn,
// so battle pages may already be closed when a card game refuses.
bool TMainForm::CanLeaveCurrentArea()
{
    if (HasBattlePage()) {
        auto *room = dynamic_cast<IBattleRoomPage *>(PageOf(pkBattleRoom));
        if (room && room->IsBattleGameRunning() &&
            AskMessage("您已经进入对战游戏，是否退出？\r", mtInformation, mbYesNo, 0, 0) != mrYes)
            return false;
        ClosePage(pkBattleRoom);
        ClosePage(pkBattleHall);
    }
    // each page is looked up afresh: a question or a message loop may have
    // closed it meanwhile
    auto running = [this](std::initializer_list<uint8_t> Kinds) {
        for (uint8_t kind : Kinds) {
            IAreaPage *page = AreaPageOf(PageOf(kind));
            if (page && page->IsGameRunning())
                return true;
        }
        return false;
    };
    if (HasCardPage()) {
        if (running({pkCardTableRoom, pkBigRoom})) {
            InfoMessage("您正在游戏中，不能更换区域，请退出游戏后，再进入其他区域。", 5);
            return false;
        }
        ClosePage(pkCardTableRoom);
        ClosePage(pkBigRoom);
    }
    if (HasRushPage()) {
        if (running({pkRushMatch, pkQuickRushMatch, pkWebRushMatch})) {
            InfoMessage("您正在游戏中，不能更换区域，请退出游戏后，再进入其他区域。", 5);
            return false;
        }
        ClosePage(pkRushMatch);
        ClosePage(pkQuickRushMatch);
        ClosePage(pkWebRushMatch);
    }
    return true;
}

void TMainForm::SetEnterRoomInfo(const std::string &Caption, const zu::TCardGameInfo &Game,
                                 const zu::TCardAreaInfo &Area)
{
    FEnterRoomCaption = Caption;
    FEnterRoomGame = Game;
    FEnterRoomArea = Area;
}

void TMainForm::ClearEnterRoomInfo()
{
    // Emptying the key is what withdraws the pending room; the caption and the area keep their old
    // values until the next SetEnterRoomInfo.
    FEnterRoomGame.Key.clear();
}

void TMainForm::EnterPendingRoom()
{
    if (HasEnterRoomInfo())
        EnterRoomPage(FEnterRoomCaption, FEnterRoomGame, FEnterRoomArea);
}

// The end of a version check that CheckCardGameVersion began. Reports of other kinds are ignored.
// The script is read, the hall's version compared, and the game then either goes to the update
// module or its pending room is entered at once.
void TMainForm::UpdateModuleQueryProgress(int, int, int Kind)
{
    if (Kind != 2)
        return;
    TMainFormCompanions::TUpdateModule &update = MainFormCompanions().UpdateModule;
    auto uninitialize = [&update] {
        if (update.Uninitialize)
            update.Uninitialize();
    };
    // Key and name are fetched while the module still serves this game, before uninitialize can
    // run.
    const std::string key = update.GameKey ? update.GameKey() : std::string();
    int32_t minHallVersion = 0;
    if (!update.ReadVersionScript || !update.ReadVersionScript(key, minHallVersion)) {
        ClosePage(pkProgress);
        uninitialize();
        InfoMessage("获取版本信息出现错误，请重试！", 5);
        return;
    }
    if (HallVersion < minHallVersion) {
        ClosePage(pkProgress);
        uninitialize();
        AskMessage("由于大厅版本太低，此游戏不被支持，请下载最新大厅！", mtInformation, 1u << mbOK, 0, 0);
        return;
    }
    bool keepModule = false;
    const std::string name = update.GameName ? update.GameName() : std::string();
    // True means the module has taken the game over, and the pending room waits for
    // UpdateModuleInstalled. keepModule tells that the module is still needed and must not be shut
    // down here.
    if (update.CheckGameUpdate && update.CheckGameUpdate(key, name, keepModule)) {
        ClosePage(pkProgress);
        if (!keepModule)
            uninitialize();
        return;
    }
    // The progress page is closed before the room is entered, since EnterRoomPage opens it again
    // for the log-in; the other order would close that one.
    ClosePage(pkProgress);
    uninitialize();
    EnterPendingRoom();
}

void TMainForm::UpdateModuleQueryError(const std::string &)
{
    ClosePage(pkProgress);
    if (MainFormCompanions().UpdateModule.Uninitialize)
        MainFormCompanions().UpdateModule.Uninitialize();
    InfoMessage("获取版本信息出现错误，请重试！", 5);
}

void TMainForm::UpdateModuleInstalled()
{
    EnterPendingRoom();
}

void TMainForm::BroadcastHallVisible(bool Visible)
{
    for (uint8_t kind = pkCardTableRoom; kind <= pkWebRushMatch; ++kind) {
        // Pages without a tab are passed over, so a frame GetPage has only prepared is not told.
        if (!HasPage(kind))
            continue;
        if (IAreaPage *page = AreaPageOf(PageOf(kind)))
            page->SetHallVisible(Visible);
    }
}

bool IsAreaAddressed(uint32_t AreaId, const std::vector<int32_t> &AreaIds)
{
    if (AreaId == 0 || AreaIds.empty())
        return false;
    // A leading 0 addresses the areas in general: {0} reaches area 17 and so does {5, 17}, but {5,
    // 0} does not, as the 0 counts only in first place. Area 0, a page without an area, receives
    // nothing.
    if (AreaIds.front() == 0)
        return true;
    return std::find(AreaIds.begin(), AreaIds.end(), static_cast<int32_t>(AreaId)) != AreaIds.end();
}

void TMainForm::BroadcastSystemNotice(const std::vector<int32_t> &AreaIds, const std::string &Text)
{
    for (uint8_t kind = pkCardTableRoom; kind <= pkWebRushMatch; ++kind) {
        if (!HasPage(kind))
            continue;
        // taken afresh for each kind: a page's notice may close another
        IAreaPage *page = AreaPageOf(PageOf(kind));
        if (page && IsAreaAddressed(page->CurrentAreaId(), AreaIds))
            page->ShowSystemNotice(Text);
    }
}

// ============================================================ game lists

namespace {

// The form owns the frame, the layer only shows it. The frame is opened once it hangs in its
// place.
template <class T> T *MakeListFrame(TMainForm *Form, ox::TOXLayer *Layer)
{
    T *frame = vcl::CreateForm<T>(Form);
    frame->SetParent(Layer);
    frame->SetAlign(alClient);
    frame->OpenFrame();
    return frame;
}

} // namespace

void TMainForm::CreateListFrames()
{
    // The host bound to this window replaces the global one before the lists are created. It works
    // without MainForm, which may not be set yet at this time.
    FGameListHost = NewMainWindowListHost(this);
    GameListHost = FGameListHost.get();
    BattleGameListFrame = MakeListFrame<TBattleGameListFrame>(this, BattleGameListLayer);
    CardGameListFrame = MakeListFrame<TCardGameListFrame>(this, CardGameListLayer);
    WebGameListFrame = MakeListFrame<TWebGameListFrame>(this, WebGameListLayer);
    ServiceListFrame = MakeListFrame<TServiceListFrame>(this, ServiceListLayer);
}

void TMainForm::GameListPageControlPageChanged(TObject *)
{
    // The tab can change before CreateListFrames has run; there is nothing to ask then.
    if (!BattleGameListFrame || !CardGameListFrame)
        return;
    if (!BattleListHidden) {
        // The timer's handler is called directly, so the counts are asked for now and not only
        // after the first interval.
        BattleGameListFrame->GetUserNumTimerTimer(nullptr);
        BattleGameListFrame->GetUserNumTimer->SetEnabled(true);
    }
    CardGameListFrame->GetUserNumTimerTimer(nullptr);
    CardGameListFrame->GetUserNumTimer->SetEnabled(true);
}

void TMainForm::RestoreLastArea()
{
    if (!HvUserConfigMgr || SessionEnding())
        return;
    // Type 1 is a card area and type 2 a battle game; other values restore nothing. The matching
    // tab is brought up first, then the list is given the number.
    const uint8_t type = HvUserConfigMgr->LastGameType();
    const int32_t id = HvUserConfigMgr->LastAreaId();
    if (type == 1 && CardGameListFrame) {
        GameListPageControl->SetActivePageIndex(1);
        CardGameListFrame->SelectArea(static_cast<uint32_t>(id));
    } else if (type == 2 && !BattleListHidden && BattleGameListFrame) {
        GameListPageControl->SetActivePageIndex(0);
        BattleGameListFrame->OpenGameById(static_cast<uint32_t>(id));
    }
}
