// Every form and dialog of the client, opened the way the client opens it
// (its own creation and show functions, inside the client's start-up on a
// copy of the demo installation) on the real on-screen presenter under a
// private X server: each one's window is viewable at its designed size and
// a synthetic click on one of its buttons ends it with that button's answer.
// The windows that show a web page do so on the program's browser engine:
// the page draws, and the window ends as a player ends it (a click on the
// page, on its frame's close button, or its own timer on a fake clock).
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BattleGameSettingFrm.h"
#include "BattleSearchGameFrm.h"
#include "BossKeyFrm.h"
#include "CardGameShortcutFrm.h"
#include "CardRoomPeople.h"
#include "CardTableRuleFrm.h"
#include "ClientUtils.h"
#include "CardUserRuleHintFrm.h"
#include "ChatFrm.h"
#include "DownloadFrm.h"
#include "ExchangeFrm.h"
#include "FakeClock.h"
#include "QuickRushUserFailedFrm.h"
#include "QuickRushUserSuccess1Frm.h"
#include "QuickRushUserSuccess2Frm.h"
#include "HallStartup.h"
#include "MainFrm.h"
#include "InputFrm.h"
#include "MsgBox.h"
#include "NotifyFrm.h"
#include "Pump.h"
#include "RushLingPaiDetailFrm.h"
#include "RushSelectEnterCaseFrm.h"
#include "RushUserFailedFrm.h"
#include "RushUserPrizeFrm.h"
#include "SmallHornFrm.h"
#include "SysDM.h"
#include "TestUtil.h"
#include "UiReset.h"
#include "UpdateGameDM.h"
#include "UserQuitFrm.h"
#include "UserRegFrm.h"
#include "Xvfb.h"
#include "ZRBWebBrowser.h"
#include "ZnNetManager.h"
#include "OXWindow.h"
#include "maker/Renova.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "web/WebBrowserControl.h"
#include "web/WebEngine.h"
#include "win/WinFiles.h"
#include "win/WinTime.h"
#include "win/WinPresenterSdl.h"

// Last: it brings in Xlib, whose macros clash with names above.
#include "RunAsUserKit.h"

namespace {

namespace fs = std::filesystem;

// What a row's opening answers when it returns at once (a window that is
// not modal): the click has to hide the window instead.
constexpr int Modeless = -100;

// One form: how the client opens it, what the desktop shows, which button
// the player clicks and what the opening answers then.
struct TFormRow
{
    const char *Name;
    // The window's title as the desktop shows it (UTF-8); a title that ends
    // in "(" matches any count-down after it.
    std::string Title;
    // 0: the size the form laid itself out at (a message box's)
    int Width, Height;
    std::function<int()> Open;
    // The caption of the button to click (GBK, as the form has it); empty:
    // Spot gives the place to click (in the form) instead.
    std::string Button;
    int Result;
    std::function<vcl::TPoint(vcl::TCustomForm *)> Spot = nullptr;
    // For a window without a title: whether a form is the row's.
    std::function<bool(vcl::TCustomForm *)> Is = nullptr;
    // For a web page: whether the form shows it (checked, with the size,
    // before the click).
    std::function<bool(vcl::TCustomForm *)> Ready = nullptr;
    // In place of a click: how the form ends without the player (a timer).
    std::function<void(vcl::TCustomForm *)> End = nullptr;
};

// The control of Form (or of a component it owns) whose caption is Caption.
vcl::TControl *ControlCaptioned(vcl::TComponent *Owner, const std::string &Caption)
{
    for (int i = 0; i < Owner->ComponentCount(); ++i) {
        vcl::TComponent *c = Owner->Components(i);
        if (auto *control = dynamic_cast<vcl::TControl *>(c); control && control->Caption() == Caption)
            return control;
        if (vcl::TControl *inner = ControlCaptioned(c, Caption))
            return inner;
    }
    return nullptr;
}

bool TitleMatches(const std::string &Shown, const std::string &Wanted)
{
    if (!Wanted.empty() && Wanted.back() == '(')
        return Shown == Wanted.substr(0, Wanted.size() - 1) || Shown.rfind(Wanted, 0) == 0;
    return Shown == Wanted;
}

class FormsOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Xvfb.Ok())
            GTEST_SKIP() << "Xvfb is missing";
        kit::ResetUiThread();
        std::string error;
        ASSERT_TRUE(win::StartScreenPresenter(&error)) << error;
        X = XOpenDisplay(Xvfb.Display().c_str());
        ASSERT_NE(X, nullptr);
        // the platform server and the web server the installation names
        ASSERT_TRUE(Servers.Start()) << Servers.Platform.Output() << Servers.Web.Output();
        FOldDir = win::GetInstallDir();
        win::SetInstallDir(win::FromNativePath(Servers.Install));
    }
    void TearDown() override
    {
        if (!Xvfb.Ok())
            return;
        maker::RnvReset();
        win::SetInstallDir(FOldDir);
        kit::ResetUiThread();
        vcl::Application->Reset();
        Quitting = false;
        win::StopScreenPresenter();
        if (X)
            XCloseDisplay(X);
    }

    // The row's viewable window, 0 when there is none.
    Window ShownWindow(const TFormRow &Row)
    {
        Window found = 0;
        for (Window w : runkit::ViewableWindows(X))
            if (Row.Is ? FormOf(w) && Row.Is(FormOf(w)) : TitleMatches(runkit::TitleOf(X, w), Row.Title))
                found = w;
        return found;
    }
    bool Viewable(Window W)
    {
        XWindowAttributes a{};
        return XGetWindowAttributes(X, W, &a) && a.map_state == IsViewable;
    }
    void PumpOnce()
    {
        win::MSG m;
        for (int i = 0; i < 1000 && vcl::Application->ProcessMessage(m); ++i) {
        }
    }
    // The shown form whose desktop window is W.
    vcl::TCustomForm *FormOf(Window W)
    {
        for (int i = 0; i < vcl::Screen->FormCount(); ++i)
            if (vcl::TCustomForm *f = vcl::Screen->Forms(i);
                f->HandleAllocated() && win::ScreenWindowId(f->Handle()) == W)
                return f;
        return nullptr;
    }
    void ClickAt(int RootX, int RootY)
    {
        XTestFakeMotionEvent(X, -1, RootX, RootY, CurrentTime);
        XTestFakeButtonEvent(X, 1, True, CurrentTime);
        XTestFakeButtonEvent(X, 1, False, CurrentTime);
        XSync(X, False);
    }

    // Checks the row's window Found and clicks its button.
    void CheckAndClick(const TFormRow &Row, Window Found)
    {
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(X, Found, &a));
        vcl::TCustomForm *form = FormOf(Found);
        ASSERT_NE(form, nullptr) << "no form shows in the window";
        // a message box is as large as its text and buttons make it
        EXPECT_EQ(a.width, Row.Width ? Row.Width : form->Width());
        EXPECT_EQ(a.height, Row.Height ? Row.Height : form->Height());
        EXPECT_GT(a.width, 100);
        EXPECT_GT(a.height, 60);
        EXPECT_EQ(form->Width(), a.width);
        EXPECT_EQ(form->Height(), a.height);
        runkit::Screenshot(X, Found, 0, 0, a.width, a.height, std::string("FormsOnScreen-") + Row.Name);
        if (Row.End) {
            Row.End(form);
            return;
        }
        vcl::TPoint spot;
        if (Row.Spot) {
            spot = Row.Spot(form);
        } else {
            vcl::TControl *button = ControlCaptioned(form, Row.Button);
            ASSERT_NE(button, nullptr) << "no button " << kit::Utf8(Row.Button);
            ASSERT_TRUE(button->Visible());
            const vcl::TPoint middle = button->ClientToScreen(vcl::TPoint{button->Width() / 2, button->Height() / 2});
            spot = vcl::TPoint{middle.X - form->Left(), middle.Y - form->Top()};
        }
        // where the desktop has it
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(X, Found, DefaultRootWindow(X), spot.X, spot.Y, &rootX, &rootY, &child);
        ClickAt(rootX, rootY);
    }

    // Runs Row: a timer started first looks for the window, checks it and
    // clicks, so that whichever loop runs then (a modal window's own, or
    // one a form starts from a timer of its own) runs the check.
    void RunRow(const TFormRow &Row)
    {
        Window found = 0;
        bool done = false, returned = false;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kit::WaitBoundSeconds());
        vcl::TTimer poll(nullptr);
        poll.SetInterval(20);
        poll.SetOnTimer([&](vcl::TObject *) {
            if (done) {
                // a window that stays modal after the click would hold the
                // run: it ends the run once the bound has passed
                if (!returned && std::chrono::steady_clock::now() > deadline) {
                    poll.SetEnabled(false);
                    ADD_FAILURE() << "the window does not end after the click";
                    vcl::Application->Terminate();
                }
                return;
            }
            found = ShownWindow(Row);
            // a window that slides in is checked once it stands at its size
            XWindowAttributes a{};
            const bool settled =
                found &&
                (!Row.Width ||
                 (XGetWindowAttributes(X, found, &a) && a.width == Row.Width && a.height == Row.Height)) &&
                (!Row.Ready || (FormOf(found) && Row.Ready(FormOf(found))));
            if (!settled && std::chrono::steady_clock::now() < deadline)
                return;
            done = true;
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kit::WaitBoundSeconds());
            if (found && Row.Ready && !(FormOf(found) && Row.Ready(FormOf(found)))) {
                if (XGetWindowAttributes(X, found, &a) && Row.Width) {
                    EXPECT_EQ(a.width, Row.Width);
                    EXPECT_EQ(a.height, Row.Height);
                }
                runkit::Screenshot(X, found, 0, 0, a.width, a.height, std::string("FormsOnScreen-") + Row.Name);
                ADD_FAILURE() << "the window shows no page where its page belongs";
                // whatever waits modally for the player ends with the run
                vcl::Application->Terminate();
            } else if (!found) {
                std::string shown;
                for (Window w : runkit::ViewableWindows(X))
                    if (auto *box = dynamic_cast<TMessageForm *>(FormOf(w)))
                        shown += " [" + runkit::TitleOf(X, w) + ": " + kit::Utf8(box->Message->Caption()) + "]";
                    else
                        shown += " [" + runkit::TitleOf(X, w) + "]";
                ADD_FAILURE() << "no window titled " << Row.Title << "; shown:" << shown;
                // whatever waits modally for the player ends with the run
                vcl::Application->Terminate();
            } else
                CheckAndClick(Row, found);
        });
        poll.SetEnabled(true);
        int answer = 0;
        try {
            answer = Row.Open();
        } catch (const std::exception &E) {
            poll.SetEnabled(false);
            FAIL() << "the form does not open: " << E.what();
        }
        returned = true;
        if (Row.Result != Modeless) {
            EXPECT_TRUE(done && found) << "the form ended before its window was checked";
            EXPECT_EQ(answer, Row.Result);
        }
        EXPECT_TRUE(kit::WaitUntil([&] {
            PumpOnce();
            return done;
        }));
        if (found) {
            EXPECT_TRUE(kit::WaitUntil([&] {
                PumpOnce();
                return !Viewable(found);
            })) << "the window stays after the click";
        }
    }

    kit::TXvfb Xvfb;
    Display *X = nullptr;
    runkit::TServers Servers;

private:
    std::string FOldDir;
};

// The private chats of the chat row (a card room page's list of them).
std::unique_ptr<TCardPrivateChats> Chats;

// A skinned dialog's window (the default skin's dialog frame in place of
// the designed 10-pixel sides and 40-pixel top).
constexpr int DialogW(int DesignWidth)
{
    return DesignWidth - 12;
}
constexpr int DialogH(int DesignHeight)
{
    return DesignHeight - 16;
}

// The middle of Control in its form (a picture button has no caption). A
// hidden one cannot answer: the run ends, as nothing else would end the
// form's modal loop.
vcl::TPoint MiddleIn(vcl::TCustomForm *Form, vcl::TControl *Control)
{
    if (!Control->Visible()) {
        ADD_FAILURE() << "the button " << Control->Name() << " does not show";
        vcl::Application->Terminate();
    }
    const vcl::TPoint middle = Control->ClientToScreen(vcl::TPoint{Control->Width() / 2, Control->Height() / 2});
    return vcl::TPoint{middle.X - Form->Left(), middle.Y - Form->Top()};
}

// A quick-rush result as the race's notice gives it.
TRaceResult QuickRushResult()
{
    TRaceResult r;
    r.LevelId = 1;
    r.Rank = 2;
    r.Score = 120;
    r.MatchDate = 46000; // 2025-12-10
    return r;
}

std::vector<TFormRow> Rows()
{
    using namespace vcl;
    const std::string info = kit::Utf8("提示信息"), warning = kit::Utf8("警告信息");
    std::vector<TFormRow> rows{
        {"QuestionBox", info, 0, 0,
         [] { return ShowMessageDlg(nullptr, "要继续吗？", mtInformation, mbYesNo, 1, 0); }, "是(&Y)", mrYes},
        {"CountdownBox", info + "(", 0, 0,
         [] { return ShowMessageDlg(nullptr, "五秒后关闭", mtInformation, mbYesNo, 1, 5); }, "否(&N)", mrNo},
        {"WarningBox", warning, 0, 0,
         [] { return ShowMessageDlg(nullptr, "注意", mtWarning, mbOKCancel, 0, 0); }, "取消", mrCancel},
        {"InfoMessage", info, 0, 0,
         [] {
             ShowInfoMsg("已发送", 0);
             return Modeless;
         },
         "确定", int(Modeless)},
        {"Input", kit::Utf8("输入名称"), DialogW(332), DialogH(175),
         [] {
             std::string value = "abc";
             return InputQueryEx("输入名称", "名称：", value, false, false, 0) ? 1 : 0;
         },
         "确定", 1},
        {"SmallHorn", kit::Utf8("小喇叭"), DialogW(400), DialogH(321),
         [] {
             zu::TCardUserInfo self;
             cardpeople::ShowSmallHorn(&self);
             return 0;
         },
         "取消", 0},
        {"Exchange", kit::Utf8("兑换游戏豆"), DialogW(296), DialogH(207),
         [] {
             // made as the main window makes it (owned by it)
             MainFormCompanions().CreateAuxForms(Application);
             OpenExchangeDialog(0, 10000, false);
             return int(Modeless);
         },
         "不兑换", Modeless},
        {"TableRule", kit::Utf8("规则设置"), DialogW(420), DialogH(370),
         [] {
             zu::TCardAuthPairList settings;
             zu::TCardUserFirstEnterTableRule rule;
             EditCardTableRule(settings, rule);
             return 0;
         },
         "我不需要设置", 0},
        // without a password to ask its password row is left out
        {"TableRuleHint", kit::Utf8("提示"), DialogW(352), DialogH(210) - 50,
         [] {
             zu::TCardUserInfo owner;
             std::string password;
             return ConfirmCardTableRule(owner, password) ? 1 : 0;
         },
         "离开", 0},
        {"RushEnterCase", kit::Utf8("请选择一种进入条件"), DialogW(474), DialogH(338),
         [] {
             zu::TRushLevel level;
             level.Catalogs.resize(2);
             level.Catalogs[0].CatalogId = 1;
             level.Catalogs[1].CatalogId = 2;
             int32_t id = 0;
             return ChooseRushEnterCase(level, id, nullptr) ? 1 : 0;
         },
         "取消", 0},
        {"RushFailed", info, DialogW(334), DialogH(192),
         [] {
             TRushUserFailedForm *failed = GetRushUserFailedForm();
             failed->SetLevels(3, "很遗憾，本关没有通过", TRushResultLevel{7, "第二关", true},
                               TRushResultLevel{5, "第一关", true}, nullptr);
             // it shows modally once the caller's handler has returned
             failed->ShowModal();
             return int(Modeless);
         },
         "关闭", Modeless},
        {"TokenDetail", kit::Utf8("详细信息"), 0, 0,
         [] {
             GetRushLingPaiDetailForm()->Popup(200, 100, 600);
             return 0;
         },
         "确定", 0},
        {"BossKey", kit::Utf8("老板键"), DialogW(280), DialogH(216),
         [] {
             CreateBossKeyForm();
             return BossKeyForm->ShowModal();
         },
         "取消", mrCancel},
        // its height follows the installed font: the help text shows whole
        {"BattleSettings", kit::Utf8("对战游戏参数设置"), 0, 0,
         [] {
             ShowBattleGameSettings(101);
             return 0;
         },
         "取消", 0},
        {"Download", kit::Utf8("游戏下载 (高低牌)"), DialogW(406), DialogH(192),
         [] {
             ShowDownloadForm("高低牌", "{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A57}");
             return int(Modeless);
         },
         "取消安装", Modeless},
        {"Notice", "", TNotifyForm::NoticeWidth, TNotifyForm::NoticeHeight,
         [] {
             ShowBroadcastNotify("欢迎来到游戏大厅！");
             return int(Modeless);
         },
         "", Modeless,
         [](TCustomForm *Form) {
             const TRect r = static_cast<TNotifyForm *>(Form)->CloseButtonRect();
             return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
         },
         [](TCustomForm *Form) { return dynamic_cast<TNotifyForm *>(Form) != nullptr; }},
        {"ProgramSearch", kit::Utf8("搜索游戏启动文件"), 428, 200,
         [] {
             // as the battle game settings open it
             std::unique_ptr<TBattleSearchGameForm> search(CreateForm<TBattleSearchGameForm>(Application));
             search->SetGameName("中国象棋");
             search->SetFileNames("ChineseChess.exe");
             return search->ShowModal();
         },
         "退出搜索", mrCancel},
        {"RushPrize", "", 0, 0,
         [] {
             TRushUserPrizeForm *prize = GetRushUserPrizeForm();
             // the pictures of the demo game's rush, as the match page loads them
             prize->LoadImages("{6A3F1C2E-5B7D-4E91-A0C4-2D8E9F1B3A57}");
             prize->SetLevels(2, TRushResultLevel{5, "第一关", true}, TRushResultLevel{7, "第二关", true}, nullptr);
             prize->ShowModal();
             return int(Modeless);
         },
         "", Modeless,
         [](TCustomForm *Form) { return MiddleIn(Form, static_cast<TRushUserPrizeForm *>(Form)->PrizeCloseButton); },
         [](TCustomForm *Form) { return dynamic_cast<TRushUserPrizeForm *>(Form) != nullptr; }},
        {"QuickRushFailed", "", 0, 0,
         [] {
             TQuickRushUserFailedForm *popup = GetQuickRushUserFailedForm();
             zu::TRushLevel level;
             level.BaseInfo.Name = "第一关";
             popup->SetResult(QuickRushResult(), level, nullptr);
             // it shows modally a moment later, as after the race's notice
             popup->ShowModal();
             return int(Modeless);
         },
         "", Modeless,
         [](TCustomForm *Form) { return MiddleIn(Form, static_cast<TQuickRushUserFailedForm *>(Form)->BtnGiveup); },
         [](TCustomForm *Form) { return dynamic_cast<TQuickRushUserFailedForm *>(Form) != nullptr; }},
        {"QuickRushPassed", "", 0, 0,
         [] {
             TQuickRushUserSuccess1Form *popup = GetQuickRushUserSuccess1Form();
             zu::TRushLevel level;
             level.BaseInfo.Name = "第一关";
             popup->SetResult(QuickRushResult(), TUserRushPrizeRec{}, level);
             // it shows modally a moment later, as after the race's notice
             popup->ShowModal();
             return int(Modeless);
         },
         "", Modeless,
         [](TCustomForm *Form) { return MiddleIn(Form, static_cast<TQuickRushUserSuccess1Form *>(Form)->BtnGiveup); },
         [](TCustomForm *Form) { return dynamic_cast<TQuickRushUserSuccess1Form *>(Form) != nullptr; }},
        {"QuickRushWon", "", 0, 0,
         [] {
             TQuickRushUserSuccess2Form *popup = GetQuickRushUserSuccess2Form();
             zu::TRushLevel level;
             level.BaseInfo.Name = "第三关";
             popup->SetResult(QuickRushResult(), TUserRushPrizeRec{}, level, nullptr);
             // it shows modally a moment later, as after the race's notice
             popup->ShowModal();
             return int(Modeless);
         },
         "", Modeless,
         [](TCustomForm *Form) { return MiddleIn(Form, static_cast<TQuickRushUserSuccess2Form *>(Form)->BtnExit); },
         [](TCustomForm *Form) { return dynamic_cast<TQuickRushUserSuccess2Form *>(Form) != nullptr; }},
        // its history panel hidden, at the least size it then allows
        {"PrivateChat", kit::Utf8("私聊guest(10002)"), 323, 419,
         [] {
             Chats->Open(true, 10002, "guest", "", nullptr, TRoomChatColors{}, nullptr);
             return int(Modeless);
         },
         "关闭", Modeless},
    };
    return rows;
}

// The windows that show a web page, on the browser engine the program uses:
// each one's page draws in the window, and the window ends the way a player
// ends it.
namespace formsonscreenpages {

// The engine as the program serves it from its message wait (its table
// as the program links it in the sanitizer builds).
const web::TWebEngineApi &Engine = *web::WebKitEngineApi();

// The browser controls made from now on show pages through the engine;
// pages of the installation folder may load. Undone when the object goes.
class TEngineInstalled
{
public:
    TEngineInstalled()
    {
        web::SetBrowserFactory([]() -> std::unique_ptr<web::TBrowser> {
            web::TWebKitConfig config;
            config.LocalRoot = win::GetInstallDir();
            std::unique_ptr<web::TBrowser> view = Engine.Create(config);
            web::ServeEngineFromMessageWait(&Engine);
            return view;
        });
    }
    ~TEngineInstalled()
    {
        web::SetBrowserFactory({});
        web::ServeEngineFromMessageWait(nullptr);
    }
};

// The colour (0xRRGGBB) the desktop shows at (Left, Top) of Browser, a
// control of Form.
unsigned long PagePixel(Display *X, vcl::TCustomForm *Form, vcl::TControl *Browser, int Left, int Top)
{
    const vcl::TPoint at = Browser->ClientToScreen(vcl::TPoint{Left, Top});
    XImage *image = XGetImage(X, win::ScreenWindowId(Form->Handle()), at.X - Form->Left(), at.Y - Form->Top(), 1, 1,
                              AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// The demo pages' backgrounds: the guide's blue, the placeholder pages'
// light grey.
constexpr unsigned long GuideBlue = 0x2B5F9E, PlaceholderGrey = 0xF4F7FB;

// The quit page ends itself: not while 5 seconds have not passed since its
// page started loading, once they have. The time is a fake clock's, set
// from the tick noted before the page started loading (OpenedAt): the page
// is checked while the clock stands.
void QuitPageEndsInTime(Display *X, vcl::TCustomForm *Form, win::DWORD OpenedAt)
{
    auto *quit = static_cast<TUserQuitForm *>(Form);
    const win::DWORD checkedAt = win::GetTickCount();
    kit::FakeClock clock(checkedAt);
    // What the queue holds now (due timers included) is served, some rounds.
    const auto serve = [] {
        win::MSG m;
        for (int round = 0; round < 20; ++round)
            for (int i = 0; i < 1000 && vcl::Application->ProcessMessage(m); ++i) {
            }
    };
    const bool drawn = kit::WaitUntil([&] {
        serve();
        return PagePixel(X, Form, quit->AdWebBrowser, 10, quit->AdWebBrowser->Height() - 10) == PlaceholderGrey;
    });
    EXPECT_TRUE(drawn) << "the quit page does not draw";
    runkit::Screenshot(X, win::ScreenWindowId(Form->Handle()), 0, 0, Form->Width(), Form->Height(),
                       "FormsOnScreen-QuitPageLoaded");
    if (quit->Ended()) {
        ADD_FAILURE() << "the quit page ended before it was checked";
        return;
    }
    // 5 seconds since the load began at the latest (the tick noted before
    // it): the page stays
    clock.Set(OpenedAt + TUserQuitForm::ShowTime);
    serve();
    EXPECT_FALSE(quit->Ended()) << "the quit page ended before 5 seconds";
    // more than 5 seconds and one tick of its timer since the load began at
    // the earliest (no later than the check): it ends
    clock.Set(checkedAt + TUserQuitForm::ShowTime + TUserQuitForm::CheckInterval + 1);
    EXPECT_TRUE(kit::WaitUntil([&] {
        serve();
        return quit->Ended();
    })) << "the quit page stays after its 5 seconds";
    if (!quit->Ended())
        quit->ModalResult = vcl::mrCancel; // the row ends in any case
}

std::vector<TFormRow> Rows(Display *X)
{
    using namespace vcl;
    auto openedAt = std::make_shared<win::DWORD>(0);
    return {
        // as the login dialog's sign-up button opens it; the player ends it
        // with its frame's close button (it has no other)
        {"Register", "", DialogW(514), DialogH(475),
         [] {
             UserRegForm->NavigateFastRegister();
             return UserRegForm->ShowModal();
         },
         "", mrCancel,
         [](TCustomForm *Form) {
             const TRect r = static_cast<TUserRegForm *>(Form)->OXWindow->GetButtonRect(ox::wbClose);
             return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
         },
         [](TCustomForm *Form) { return dynamic_cast<TUserRegForm *>(Form) != nullptr; },
         [X](TCustomForm *Form) {
             web::TWebBrowser *page = static_cast<TUserRegForm *>(Form)->RegWebBrowser;
             return PagePixel(X, Form, page, 10, page->Height() - 10) == PlaceholderGrey;
         }},
        // as after the log-in for a new player; the page's close button
        // ("×", top right) ends it
        {"Guide", kit::Utf8("游戏指引"), TCardGameShortcutFrm::FormWidth, TCardGameShortcutFrm::FormHeight,
         [] {
             CardGameShortcutFrm->ShowAtStart = true;
             ShowCardGameShortcut();
             return 0;
         },
         "", 0, [](TCustomForm *) { return TPoint{808, 36}; }, nullptr,
         [X](TCustomForm *Form) {
             auto *guide = static_cast<TCardGameShortcutFrm *>(Form);
             return guide->WebBrowserGuide && PagePixel(X, Form, guide->WebBrowserGuide, 20, 300) == GuideBlue;
         }},
        // as the main window's exit shows it; it ends itself
        {"QuitPage", "", 400, 400,
         [openedAt] {
             *openedAt = win::GetTickCount();
             ShowUserQuitForm();
             return 0;
         },
         "", 0, nullptr, [](TCustomForm *Form) { return dynamic_cast<TUserQuitForm *>(Form) != nullptr; }, nullptr,
         [X, openedAt](TCustomForm *Form) { QuitPageEndsInTime(X, Form, *openedAt); }},
        // and the client still answers the player
        {"QuestionAfterPages", kit::Utf8("提示信息"), 0, 0,
         [] { return ShowMessageDlg(nullptr, "要继续吗？", mtInformation, mbYesNo, 1, 0); }, "否(&N)", mrNo},
    };
}

} // namespace formsonscreenpages

TEST_F(FormsOnScreen, EachPageShowsAtItsSizeAndEndsAsThePlayerEndsIt)
{
    if (!web::WebKitAvailable())
        GTEST_SKIP() << "no browser engine";
    const formsonscreenpages::TEngineInstalled engine;
    TStartupHooks hooks;
    hooks.CreateLoginForms = [] {
        vcl::Application->CreateForm(UserRegForm);
        vcl::Application->CreateForm(CardGameShortcutFrm);
    };
    bool ran = false;
    hooks.RunLoginGate = [&] {
        ran = true;
        for (const TFormRow &row : formsonscreenpages::Rows(X)) {
            if (vcl::Application->Terminated())
                break;
            SCOPED_TRACE(row.Name);
            RunRow(row);
        }
        return false;
    };
    vcl::Application->Reset();
    RunGameHall(hooks);
    EXPECT_TRUE(ran);
}

TEST_F(FormsOnScreen, EachFormShowsAtItsSizeAndItsButtonAnswers)
{
    // the forms the client makes at start, as it makes them
    TStartupHooks hooks;
    ConnectExchangeForm();
    hooks.CreateLoginForms = [] {
        vcl::Application->CreateForm(CardGameShortcutFrm);
        CreateBossKeyForm();
    };
    bool ran = false;
    hooks.RunLoginGate = [&] {
        ran = true;
        // the player as the login answer describes him
        zu::CngUserInfoName.CoinName = "金币";
        zu::CngUserInfoName.BeanName = "游戏豆";
        auto self = std::make_unique<zu::THvSelfInfo>();
        self->BaseUserInfo.UserId = 10001;
        self->BaseUserInfo.UserName = "demo";
        self->BaseUserInfo.GameBeans = 12000;
        zu::NetManager->Business->SelfInfo = std::move(self);
        Chats = std::make_unique<TCardPrivateChats>();
        for (const TFormRow &row : Rows()) {
            if (vcl::Application->Terminated())
                break;
            SCOPED_TRACE(row.Name);
            RunRow(row);
        }
        Chats.reset();
        MainFormCompanions().FreeAuxForms();
        return false;
    };
    vcl::Application->Reset();
    RunGameHall(hooks);
    EXPECT_TRUE(ran);
}

} // namespace
