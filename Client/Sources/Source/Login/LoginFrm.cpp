/*
 * Runs the client's log-in dialog and tells the program whether it may go on. RunLoginGate checks
 * for a second client and for the user's rights, then shows the form modally; an mrOk from the
 * form is its success. A log-in is a chain of six requests, each sent by the handler of the reply
 * before it: FStep names the reply awaited, and FReceived gathers the data until the last handler
 * stores it as a whole. While the hall updates itself, the fields are disabled and the form holds
 * the player's keys, which it types into the fields when state 8 arrives.
 */
#include "LoginFrm.h"

#include <cstdlib>
#include <optional>

#include "ClientUtils.h"
#include "FastRestore.h"
#include "FilterWordDM.h"
#include "HvGameListMgr.h"
#include "MsgBox.h"
#include "SysDM.h"
#include "UpdateDM.h"
#include "UserRegFrm.h"
#include "ZnNetManager.h"
#include "ZuDebug.h"
#include "ZuEncrypt.h"
#include "ZuPubUtils.h"
#include "ZuWebEnDeCode.h"
#include "win/WinFiles.h"
#include "win/WinGbkText.h"
#include "win/WinInstanceLock.h"
#include "win/WinPath.h"
#include "win/WinProcess.h"
#include "win/WinShell.h"
#include "win/WinUser.h"

using namespace vcl;

// Set by RunLoginGate while its dialog exists; a non-null value makes a nested call of the gate
// fail at once.
TLoginForm *LoginForm = nullptr;

namespace {

// The resting text of the status line, shown when the dialog waits for input and again after a
// failed log-in.
const char *const EnterAccountText = "请输入账号和密码：";

// Not owned: whoever registers it must keep it alive or set null again before it goes.
IBossKeyRegistry *BossKeyRegistry = nullptr;
// Replacements for the platform checks. While one is empty, RunLoginGate asks the win:: function
// instead.
std::function<bool()> AdminCheck;
std::function<bool()> RootCheck;
// Once acquired, kept for the process beyond the life of the dialog, until ReleaseClientLock or
// the program's end.
std::unique_ptr<win::TInstanceLock> ClientLock;

// Null without a net manager or before it has its business object, so callers test the result each
// time they need it.
zu::THvNetBusiness *Gateway()
{
    return zu::NetManager ? zu::NetManager->Business.get() : nullptr;
}

bool RootAllowed()
{
    // Only the exact value "1" permits root; "true", "01" or an empty value count as not set.
    const char *value = std::getenv(AllowRootVariable);
    return value && std::string(value) == "1";
}

} // namespace

void SetBossKeyRegistry(IBossKeyRegistry *Registry)
{
    BossKeyRegistry = Registry;
}

IBossKeyRegistry *GetBossKeyRegistry()
{
    return BossKeyRegistry;
}

void RegisterBossKey()
{
    // Without a registry this does nothing, so Finish can call it in a client that has no boss
    // key.
    if (BossKeyRegistry)
        BossKeyRegistry->RegisterBossKey();
}

// What the chain received so far; stored as a whole by the last step.
struct TLoginForm::TReceived
{
    zu::TCngUserInfoName Names;
    std::optional<std::string> FilterText; // set: the server sent new rules
    zu::TBtGameRecordAry BtGames;
    zu::TCdCatalogRecordAry CdCatalogs;
    zu::TCdGameRecordAry CdGames;
    std::vector<zu::TWebGameCatalog> WbCatalogs;
};

// Builds the controls in code and wires their events. The lists, the remembered account and the
// update state come later, from FormCreate. The form owns the controls it creates, so the
// destructor does not delete them.
TLoginForm::TLoginForm(TComponent *AOwner) : TBaseForm(AOwner)
{
    // the window list shows the client's title (the frame draws its own)
    SetCaption(Application->Title);
    Position = poScreenCenter;
    SetFrameKey("System.Window_Login");
    OXWindow->SetBorderStyle(ox::sbsDialog);
    OXWindow->SetBorderIcons(0);
    SetDesignSize(354, 302);

    // designed places inside the frame's client area, which lies at (10, 40)
    // of the 354 x 302 design and is 334 x 252
    auto place = [this](TControl *C, const char *Name, int L, int T, int W, int H) {
        C->SetName(Name);
        C->SetParent(OXWindow);
        // Turns a place in the client area into one in the frame: the account box, given as (84,
        // 106), lands at (94, 146).
        C->SetBounds(10 + L, 40 + T, W, H);
    };
    AdPanel = new TPanel(this);
    place(AdPanel, "AdPanel", 0, 0, 334, 69);
    AdTipLabel = new TLabel(this);
    AdTipLabel->SetName("AdTipLabel");
    // Its parent is the panel and not the frame, so its place is set directly, without the offset
    // of 10 and 40.
    AdTipLabel->SetParent(AdPanel);
    AdTipLabel->SetBounds(120, 28, 100, 14);
    AdTipLabel->SetCaption("正在载入页面...");
    AdWebBrowser = new web::TWebBrowser(this);
    AdWebBrowser->SetName("AdWebBrowser");
    AdWebBrowser->SetParent(AdPanel);
    AdWebBrowser->SetBounds(0, 0, 334, 69);
    // Hidden until a document is complete, so that the loading text in the same panel can be seen
    // meanwhile.
    AdWebBrowser->SetVisible(false);
    AdWebBrowser->OnDocumentComplete = [this](TObject *, const std::string &) {
        AdTipLabel->SetVisible(false);
        AdWebBrowser->SetVisible(true);
    };
    ProgressBar = new ox::TOXProgressBar(this);
    place(ProgressBar, "ProgressBar", 0, 69, 334, 4);
    ProgressBar->SetNamePathStr("Custom.LoginForm.ProgressBar");
    ProgressBar->SetMax(100);
    ProgressBar->SetScrollInterval(30);

    ServerNameLabel = new TLabel(this);
    place(ServerNameLabel, "ServerNameLabel", 24, 84, 60, 14);
    ServerNameLabel->SetCaption("服务器：");
    ServerComboBox = new ox::TOXComboBox(this);
    place(ServerComboBox, "ServerComboBox", 84, 80, 170, 20);
    ServerComboBox->SetStyle(csDropDownList);
    // Left out of the Tab order, which runs from the account (0) over the password (1) and log-in
    // button (2) to the exit button (3).
    ServerComboBox->TabStop = false;
    UserNameLabel = new TLabel(this);
    place(UserNameLabel, "UserNameLabel", 24, 110, 60, 14);
    UserNameLabel->SetCaption("帐  号：");
    UserNameComboBox = new ox::TOXComboBox(this);
    place(UserNameComboBox, "UserNameComboBox", 84, 106, 170, 20);
    UserNameComboBox->SetTabOrder(0);
    // Typing and picking from the list share one handler, so the password box follows the name
    // either way.
    UserNameComboBox->OnChange = [this](TObject *S) { UserNameComboBoxChange(S); };
    UserNameComboBox->OnSelect = [this](TObject *S) { UserNameComboBoxChange(S); };
    UserNameComboBox->OnKeyDown = [this](TObject *S, win::WORD &Key, TShiftState Shift) {
        UserNameComboBoxKeyDown(S, Key, Shift);
    };
    UserPwdLabel = new TLabel(this);
    place(UserPwdLabel, "UserPwdLabel", 24, 136, 60, 14);
    UserPwdLabel->SetCaption("密  码：");
    PasswordEdit = new ox::TOXEdit(this);
    place(PasswordEdit, "PasswordEdit", 84, 132, 142, 20);
    PasswordEdit->SetPasswordChar('*');
    PasswordEdit->SetTabOrder(1);
    PasswordEdit->SetOnChange([this](TObject *S) { PasswordEditChange(S); });
    KeyboardButton = new ox::TOXButton(this);
    place(KeyboardButton, "KeyboardButton", 230, 132, 24, 20);
    KeyboardButton->SetCaption("...");
    KeyboardButton->TabStop = false;
    KeyboardButton->OnClick = [this](TObject *S) { KeyboardButtonClick(S); };
    PasswordEdit->OnEnter = [this](TObject *S) { PasswordEditEnter(S); };
    PasswordEdit->OnExit = [this](TObject *S) { PasswordEditExit(S); };
    UserNameComboBox->OnEnter = [this](TObject *S) { UserNameComboBoxEnter(S); };
    RemPwdCheckBox = new ox::TOXCheckBox(this);
    place(RemPwdCheckBox, "RemPwdCheckBox", 84, 158, 80, 18);
    RemPwdCheckBox->SetCaption("记住密码");
    ForgetPwdIcon = new ox::TOXImage(this);
    place(ForgetPwdIcon, "ForgetPwdIcon", 168, 159, 14, 14);
    ForgetPwdIcon->SetNamePathStr("Custom.LoginForm.ImageList.ForgetPwdIcon");
    ForgetPwdHyperLabel = new THyperLabel(this);
    place(ForgetPwdHyperLabel, "ForgetPwdHyperLabel", 184, 160, 50, 14);
    ForgetPwdHyperLabel->SetCaption("忘记密码");
    ForgetPwdHyperLabel->OnClick = [](TObject *) { win::OpenUrlInBrowser(GetUrl("ForgetPwd")); };
    HelpIcon = new ox::TOXImage(this);
    place(HelpIcon, "HelpIcon", 238, 159, 14, 14);
    HelpIcon->SetNamePathStr("Custom.LoginForm.ImageList.HelpIcon");
    HelpHyperLabel = new THyperLabel(this);
    place(HelpHyperLabel, "HelpHyperLabel", 254, 160, 50, 14);
    HelpHyperLabel->SetCaption("获得帮助");
    HelpHyperLabel->OnClick = [](TObject *) { win::OpenUrlInBrowser(GetUrl("OnlineHelp")); };
    RegisterButton = new ox::TOXButton(this);
    place(RegisterButton, "RegisterButton", 262, 105, 64, 22);
    RegisterButton->SetNamePathStr("Custom.LoginForm.RegButton");
    RegisterButton->SetCaption("免费注册");
    RegisterButton->TabStop = false;
    RegisterButton->OnClick = [this](TObject *S) { RegisterButtonClick(S); };
    RegVipButton = new ox::TOXButton(this);
    place(RegVipButton, "RegVipButton", 262, 131, 64, 22);
    RegVipButton->SetNamePathStr("Custom.LoginForm.RegButton");
    RegVipButton->SetCaption("成为VIP");
    RegVipButton->TabStop = false;
    RegVipButton->OnClick = [](TObject *) { win::OpenUrlInBrowser(GetUrl("RegVip")); };

    LoginTipMsgLabel = new TLabel(this);
    place(LoginTipMsgLabel, "LoginTipMsgLabel", 14, 186, 306, 14);
    LoginButton = new ox::TOXButton(this);
    place(LoginButton, "LoginButton", 134, 214, 90, 26);
    LoginButton->SetNamePathStr("Custom.LoginForm.LoginButton");
    LoginButton->SetCaption("登   录");
    LoginButton->SetDefault(true);
    LoginButton->SetTabOrder(2);
    LoginButton->OnClick = [this](TObject *S) { LoginButtonClick(S); };
    ExitButton = new ox::TOXButton(this);
    place(ExitButton, "ExitButton", 234, 214, 90, 26);
    ExitButton->SetNamePathStr("Custom.LoginForm.LoginButton");
    ExitButton->SetCaption("退   出");
    ExitButton->SetCancel(true);
    // Ends ShowModal with a result other than mrOk, which RunLoginGate reports as a failure.
    ExitButton->SetModalResult(mrCancel);
    ExitButton->SetTabOrder(3);

    // Actions update when the application is idle, after the screen caught
    // up with the windows: the dialog shows before the advertisement starts.
    FIdleActions = new TActionList(this);
    // Tied to no control here: the action serves only for its OnUpdate, which gives the form a
    // call when the application is idle.
    auto *startAd = new TAction(this);
    startAd->SetActionList(FIdleActions);
    startAd->OnUpdate = [this](TObject *) {
        // Idle updates come again and again, so the flag limits the advertisement to one start;
        // while the form is hidden it waits for a later call.
        if (FAdStarted || !Visible())
            return;
        FAdStarted = true;
        SetAd();
    };

    // the account box, first in the tab order, takes the focus once the
    // dialog shows
    OnShow = [this](TObject *) {
        if (UserNameComboBox->CanFocus())
            SetActiveControl(UserNameComboBox);
        // The hall's self-update starts once the dialog is on the screen.
        if (UpdateModule && !FUpdateStarted) {
            // OnShow comes again when RegisterButtonClick hides and reshows the dialog; the flag
            // keeps the update from being started twice.
            FUpdateStarted = true;
            UpdateModule->DelayTimer->SetEnabled(true);
        }
    };

    // The handlers below capture this form, so the dispatcher must not outlive it; the destructor
    // drops it explicitly.
    Dispatcher = std::make_unique<zu::THvNetEventDisper>();
    Dispatcher->OnLoginAuth = [this](int32_t Result, const std::string &Message, int64_t,
                                     const zu::TCngUserInfoName &Names,
                                     uint32_t) { OnLoginAuth(Result, Message, Names); };
    Dispatcher->OnGetBtGameList = [this](int32_t Result, const zu::TBtGameRecordAry &A) { OnGetBtGameList(Result, A); };
    Dispatcher->OnGetCdCatalog = [this](int32_t Result, const zu::TCdCatalogRecordAry &A,
                                        const zu::TCdGameRecordAry &B) { OnGetCdCatalog(Result, A, B); };
    Dispatcher->OnGetFilterDB = [this](int32_t Result, uint32_t IsNew, const std::string &Text) {
        OnGetFilterDB(Result, IsNew != 0, Text);
    };
    Dispatcher->OnGetWbCatalog = [this](int32_t Result, const std::vector<zu::TWebGameCatalog> &A) {
        OnGetWbCatalog(Result, A);
    };
    Dispatcher->OnGetSlCatalog = [this](int32_t Result, const std::vector<zu::TServiceLinkCatalog> &A) {
        OnGetSlCatalog(Result, A);
    };
}

TLoginForm::~TLoginForm()
{
    // The progress callback captures this form too. It is cleared first, so a later report cannot
    // reach a form that is gone.
    if (UpdateModule)
        UpdateModule->OnProgress = nullptr;
    Dispatcher.reset();
    if (UserRegForm && UserRegForm->Visible())
        UserRegForm->Close();
    std::fill(PasswordDigest.begin(), PasswordDigest.end(), '\0');
    // The gate has normally cleared the pointer already. This matters when an exception leaves the
    // gate early: otherwise the pointer would dangle and later gates would be refused.
    if (LoginForm == this)
        LoginForm = nullptr;
}

void TLoginForm::DoCreate()
{
    // Runs ahead of the base class's part, so the lists and the busy state are in place when that
    // begins.
    FormCreate();
    TBaseForm::DoCreate();
}

void TLoginForm::FormCreate()
{
    ServerComboBox->Items()->Clear();
    if (zu::NetManager && zu::NetManager->AddrManager) {
        zu::TServerAddrList &list = zu::NetManager->AddrManager->Login();
        // The order must stay that of the address list: LoginButtonClick uses the box's index
        // directly as the index of the server.
        for (int i = 0; i < list.Count(); ++i)
            ServerComboBox->Items()->Add(list.GetItem(i)->Name);
    }
    if (ServerComboBox->Items()->Count() > 0)
        ServerComboBox->SetItemIndex(0);

    LoginUsers = HvConfigMgr ? HvConfigMgr->GetLoginUsers() : TLoginUserAry();
    for (const TLoginUser &user : LoginUsers)
        UserNameComboBox->Items()->Add(user.Name);
    // Preselects the last account of the list: with three accounts that is index 2.
    if (!LoginUsers.empty())
        UserNameComboBox->SetItemIndex(static_cast<int>(LoginUsers.size()) - 1);
    // Called by hand so that the password box, digest and tick are set in every case, also when no
    // account is remembered and nothing was selected.
    UserNameComboBoxChange(UserNameComboBox);

    LoadKeyboard();

    // With the hall's update module the dialog waits for its run (state 8
    // makes it ready); without one it is ready at once.
    if (UpdateModule) {
        UpdateModule->OnProgress = [this](uint8_t State, int32_t Position, int32_t Size, int32_t Code,
                                          const std::string &Message) {
            UpdateProgress(State, Position, Size, Code, Message);
        };
        // The fields stay disabled and the keys are held until UpdateProgress gets state 8 (ready)
        // or 9 (failed).
        SetBusy(true);
        FHoldKeys = true;
        SetStatus("正在检测升级环境...");
    } else {
        SetBusy(false);
        SetStatus(EnterAccountText);
    }
}

void TLoginForm::WndProc(TMessage &M)
{
    // A held key goes no further, so it cannot work the dialog while the fields are disabled.
    if (FHoldKeys && HoldKey(M))
        return;
    TBaseForm::WndProc(M);
}

// Stores a keyboard message for TypeHeldKeys and returns true if it did; false lets WndProc handle
// the message as usual.
bool TLoginForm::HoldKey(TMessage &M)
{
    // The keys reach the dialog's own window: a key down and a character as
    // the message loop hands them over (before they are taken as dialog
    // keys or turned into characters), a key up as it is sent.
    if (M.Msg != CN_KEYDOWN && M.Msg != win::WM_KEYUP && M.Msg != CN_CHAR)
        return false;
    // Escape stays live, so the player can still leave through the exit button. The test spares
    // CN_CHAR because its WParam is a character and not a key code.
    if (M.Msg != CN_CHAR && M.WParam == win::VK_ESCAPE)
        return false;
    // Downs, ups and characters share one list, since the replay depends on the order in which
    // they came.
    FHeldKeys.push_back(THeldKey{M.Msg, static_cast<uint8_t>(M.WParam)});
    // A non-zero result marks the message as dealt with, so the message loop does not go on to use
    // the key itself.
    M.Result = 1;
    return true;
}

void TLoginForm::TypeHeldKeys()
{
    // Must come first: with holding still on, the keys typed below would be caught by HoldKey
    // again and never reach a field.
    FHoldKeys = false;
    const std::vector<THeldKey> keys = std::move(FHeldKeys);
    FHeldKeys.clear();
    // Typed as the keyboard types, behind what is typed already: each goes
    // where the focus is when its turn comes (Tab moves on to the password,
    // Return presses 登录), with the shift state of its time.
    for (const THeldKey &key : keys) {
        if (key.Msg == CN_CHAR)
            win::InjectChar(key.Code);
        else
            win::keybd_event(key.Code, 0, key.Msg == win::WM_KEYUP ? win::DWORD(win::KEYEVENTF_KEYUP) : 0, 0);
    }
}

void TLoginForm::LoadKeyboard()
{
    SoftKeyboard = new TSoftKeyBoradPanel(this);
    SoftKeyboard->SetName("SoftKeyboard");
    SoftKeyboard->SetVisible(false);
    SoftKeyboard->SetParent(OXWindow);
    SoftKeyboard->SetKeyFontColor(TColor(0x0E7DFA));
    const std::string folder = GetSkinDir() + "KeyBoard\\";
    using TSetter = void (TSoftKeyBoradPanel::*)(TPicture *);
    // Pairs each file with the setter that takes it, in loading order. If Comm.png cannot be
    // loaded, the two Enter pictures stay set and the seven files after it are not tried.
    const std::pair<const char *, TSetter> pictures[] = {
        {"Enter.png", &TSoftKeyBoradPanel::SetEnterPicture},
        {"EnterMove.png", &TSoftKeyBoradPanel::SetEnterMovePicture},
        {"Comm.png", &TSoftKeyBoradPanel::SetKeyPicture},
        {"CommMove.png", &TSoftKeyBoradPanel::SetKeyMovePicture},
        {"BackSpace.png", &TSoftKeyBoradPanel::SetBackSpacePicture},
        {"BackSpaceMove.png", &TSoftKeyBoradPanel::SetBackSpaceMovePicture},
        {"Space.png", &TSoftKeyBoradPanel::SetSpacePicture},
        {"SpaceMove.png", &TSoftKeyBoradPanel::SetSpaceMovePicture},
        {"Shift.png", &TSoftKeyBoradPanel::SetShiftPicture},
        {"ShiftMove.png", &TSoftKeyBoradPanel::SetShiftMovePicture},
    };
    try {
        for (const auto &[name, setter] : pictures) {
            TPicture picture;
            picture.LoadFromFile(folder + name);
            (SoftKeyboard->*setter)(&picture);
        }
    } catch (const std::exception &) {
        // a missing picture ends the loading: the keys loaded so far stay
        zu::Swallowed("TLoginForm::LoadKeyboard");
    }
    SoftKeyboard->ArrangeKeys();
}

void TLoginForm::PasswordEditEnter(TObject *)
{
    // Showing twice would push the controls down and enlarge the form twice, while HideKeyboard
    // takes back only one step.
    if (!SoftKeyboard || SoftKeyboard->Visible())
        return;
    SoftKeyboard->TargetKind = 1;
    SoftKeyboard->SetEdit(PasswordEdit);
    // a fresh arrangement for every showing
    SoftKeyboard->ArrangeKeys();
    const int grow = SoftKeyboard->Height();
    const int below = PasswordEdit->Top() + PasswordEdit->Height();
    // what lies under the password moves down to make room
    for (int i = 0; i < OXWindow->ControlCount(); ++i) {
        TControl *c = OXWindow->Controls(i);
        // In design units the password ends at 172 + 20 = 192. With a keyboard 100 high, the
        // log-in button at 254 moves to 354, while the password's label at 176 stays.
        if (c != SoftKeyboard && c->Top() >= below)
            c->SetTop(c->Top() + grow);
    }
    SetHeight(Height() + grow);
    const int contentLeft = AdPanel->Left();
    // Centres the keyboard under the advertisement's width, 5 below the password: a keyboard 300
    // wide in a panel of 334 at 10 starts at 10 + 34 / 2 = 27.
    SoftKeyboard->SetBounds(contentLeft + (AdPanel->Width() - SoftKeyboard->Width()) / 2, below + 5,
                            SoftKeyboard->Width(), SoftKeyboard->Height());
    SoftKeyboard->SetVisible(true);
    SoftKeyboard->BringToFront();
    BringToFront();
    // Puts the caret behind the text already there, so what comes next is added to it.
    PasswordEdit->SetSelStart(int(PasswordEdit->GetText().size()));
}

// Undoes the layout change of PasswordEditEnter. It does nothing when the keyboard is hidden, so
// callers need not ask first.
void TLoginForm::HideKeyboard()
{
    if (!SoftKeyboard || !SoftKeyboard->Visible())
        return;
    const int shrink = SoftKeyboard->Height();
    SoftKeyboard->SetVisible(false);
    const int below = PasswordEdit->Top() + PasswordEdit->Height();
    for (int i = 0; i < OXWindow->ControlCount(); ++i) {
        TControl *c = OXWindow->Controls(i);
        // The moved controls now lie at least one keyboard height lower, so the limit moves too.
        // With the password ending at 192 and a keyboard of 100, the button at 354 passes the
        // limit of 292 and returns to 254.
        if (c != SoftKeyboard && c->Top() >= below + shrink)
            c->SetTop(c->Top() - shrink);
    }
    SetHeight(Height() - shrink);
}

void TLoginForm::PasswordEditExit(TObject *)
{
    // Taken as the control that gains the focus. The log-in, exit and remember controls lie below
    // the password: hiding the keyboard now would move them up between the press and the release
    // of the mouse, and the click would miss.
    TWinControl *next = ActiveControl();
    // the keyboard button hides it by its own click
    if (next == LoginButton || next == ExitButton || next == RemPwdCheckBox || next == KeyboardButton)
        return;
    HideKeyboard();
}

void TLoginForm::UserNameComboBoxEnter(TObject *)
{
    // Closes a keyboard that PasswordEditExit left open because the focus went to one of its
    // excepted controls first.
    HideKeyboard();
}

void TLoginForm::KeyboardButtonClick(TObject *)
{
    if (SoftKeyboard && SoftKeyboard->Visible()) {
        HideKeyboard();
        return;
    }
    // With the focus already in the password box, SetFocus would bring no OnEnter, so the handler
    // is called directly. Otherwise taking the focus opens the keyboard through OnEnter.
    if (PasswordEdit->Focused() || (PasswordEdit->Edit() && PasswordEdit->Edit()->Focused()))
        PasswordEditEnter(PasswordEdit);
    else if (PasswordEdit->CanFocus())
        PasswordEdit->SetFocus();
}

void TLoginForm::SetAd()
{
    // Without an address no page is requested, and the panel keeps its loading text.
    const std::string url = GetUrl("LoginAd");
    if (url.empty())
        return;
    // A page that does not load leaves the advertisement blank: the engine's
    // own error page (in its language, about its connection) is not shown.
    if (web::TBrowser *engine = AdWebBrowser->Browser())
        engine->OnNavigateError = [this](web::TBrowser &, const std::string &, int, bool &Cancel) {
            Cancel = true;
            AdTipLabel->SetVisible(false);
        };
    // The computer's MAC address goes only to an https page.
    if (url.size() > 8 && win::AnsiSameText(url.substr(0, 8), "https://"))
        AdWebBrowser->Navigate(url + "?Param=" + zu::WebParamEncode("MAC=" + zu::GetMACAddress() + ";"));
    else
        AdWebBrowser->Navigate(url);
}

// Switches the dialog between input and waiting. Either way it first closes an open registration
// window, as the fields it would fill are about to change state.
void TLoginForm::SetBusy(bool Busy)
{
    if (UserRegForm && UserRegForm->Visible())
        UserRegForm->Close();
    FBusy = Busy;
    // The exit button is not in this list, so the player can leave during an update or a log-in.
    for (TControl *c : std::initializer_list<TControl *>{LoginButton, ServerComboBox, UserNameComboBox, PasswordEdit,
                                                         RemPwdCheckBox, ServerNameLabel, UserNameLabel,
                                                         UserPwdLabel})
        c->SetEnabled(!Busy);
    // With the fields disabled, 退出 would be the only control left to take
    // the focus when the dialog activates, and the Return that ends what the
    // player types for the log-in would press it. The dialog keeps the focus
    // itself instead (while the hall updates itself it keeps what is typed
    // for the fields); Escape and a click still close it.
    ExitButton->TabStop = !Busy;
    ProgressBar->SetScroll(Busy);
}

void TLoginForm::SetStatus(const std::string &Text)
{
    LoginTipMsgLabel->SetCaption(Text);
}

std::string UpdateStatusText(uint8_t State, int32_t Current, int32_t Total, const std::string &Text)
{
    auto download = [&](const char *What) {
        // No count is shown before there is one: 0 of 0 gives the plain text with dots, 3 of 10
        // gives "(3/10)...".
        if (Total <= 0 && Current <= 0)
            return std::string(What) + "...";
        return std::string(What) + "(" + std::to_string(Current) + "/" + std::to_string(Total) + ")...";
    };
    switch (State) {
    case 1:
        return "正在检测升级环境...";
    case 2:
        return download("正在下载升级列表");
    case 3:
        return "正在分析升级列表...";
    case 4:
        return download("正在下载解包程序");
    case 5:
        return "正在更新解包程序...";
    case 6:
        return download("正在下载升级包");
    case 7:
        // the unpacker's run opens before its first report names a phase
        if (Text.empty())
            return "正在执行更新程序...";
        // In this state Text names the phase and Current is a percentage; Total is not used. A
        // phase "copy" at 40 reads "(copy: 40%)...".
        return "正在执行更新程序(" + Text + ": " + std::to_string(Current) + "%)...";
    default:
        // States 8 and 9 end here as well; UpdateProgress sets their text itself.
        return std::string();
    }
}

// Follows the hall's update: states 1 to 7 only change what is shown, 8 opens the dialog for input
// and 9 ends the program. Other states are ignored.
void TLoginForm::UpdateProgress(uint8_t State, int32_t Current, int32_t Total, int32_t, const std::string &Text)
{
    switch (State) {
    case 1:
        SetStatus(UpdateStatusText(State, Current, Total, Text));
        ProgressBar->SetScroll(true);
        break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
        SetStatus(UpdateStatusText(State, Current, Total, Text));
        break;
    case 8:
        // Done.
        ProgressBar->SetScroll(false);
        // Has to precede the focus change below, since a disabled account box cannot take the
        // focus.
        SetBusy(false);
        SetStatus(EnterAccountText);
        // A copied or moved installation gets its folder, shortcuts and
        // plug-in registrations back before the log-in; what fails there
        // leaves the log-in as it is.
        if (UpdateModule) {
            try {
                if (FastRestoreMgr().IsProgramPathChanged())
                    FastRestoreMgr().Restore();
            } catch (const std::exception &E) {
                zu::DebugLogText(std::string("fast restore failed: ") + E.what());
            }
        }
        // The account box could not take the focus while the update ran;
        // what the player typed meanwhile goes into the fields from there.
        if (UserNameComboBox->CanFocus())
            SetActiveControl(UserNameComboBox);
        // Comes last because the keys go to whatever has the focus, which must be the account box
        // by now.
        TypeHeldKeys();
        break;
    case 9:
        // After a failed update the keys are dropped and not replayed, as the fields do not open
        // again.
        FHoldKeys = false;
        FHeldKeys.clear();
        SetBusy(true);
        // Has to follow SetBusy(true), which starts the scrolling.
        ProgressBar->SetScroll(false);
        SetStatus(EnterAccountText);
        MsgDlgOwner(this, std::string("升级过程中出现错误! \r\n错误提示：") + Text, mtInformation, MsgDlgButton(mbOK), 0,
                    0);
        // Ends the modal dialog with Cancel too: the gate fails.
        Application->Terminate();
        break;
    default:
        break;
    }
}

void TLoginForm::PasswordEditChange(TObject *)
{
    // The digest follows each change of the text, and it is what the log-in sends. Code that shows
    // a placeholder must therefore set the digest after the text.
    PasswordDigest = zu::HashPassword(PasswordEdit->GetText());
}

void TLoginForm::UserNameComboBoxChange(TObject *)
{
    const std::string name = UserNameComboBox->Text();
    const TLoginUser *found = nullptr;
    // Names are compared without regard to case. The loop does not stop at a match, so the last of
    // several equal names counts.
    for (const TLoginUser &user : LoginUsers)
        if (win::AnsiSameText(user.Name, name))
            found = &user;
    // Both the player's wish and a stored digest are needed; an entry that only keeps the name
    // leaves the password to be typed.
    if (found && found->RememberPwd && !found->Password.empty()) {
        PasswordEdit->SetText("******");
        // Set after the text, since a change of the text may run PasswordEditChange, which would
        // leave the digest of the six stars here.
        PasswordDigest = found->Password;
        RemPwdCheckBox->SetChecked(true);
    } else {
        // A remembered password never carries over to another name: with "anna" remembered, typing
        // on to "anna1" empties the box and the digest becomes that of an empty password.
        PasswordEdit->SetText("");
        PasswordDigest = zu::HashPassword("");
        RemPwdCheckBox->SetChecked(false);
    }
}

void TLoginForm::UserNameComboBoxKeyDown(TObject *, win::WORD &Key, TShiftState)
{
    // Delete on the open list forgets the remembered account it points at
    // (in the edit field the key deletes text as usual).
    if (Key != win::VK_DELETE || !UserNameComboBox->DroppedDown())
        return;
    // Zero marks the key as used, so the edit field does not delete text as well.
    Key = 0;
    const int index = UserNameComboBox->ItemIndex();
    if (index < 0 || index >= UserNameComboBox->Items()->Count())
        return;
    const std::string name = UserNameComboBox->Items()->Strings(index);
    UserNameComboBox->SetDroppedDown(false);
    // ForgetAccount takes the name from the text, so the entry pointed at has to be put there
    // first.
    UserNameComboBox->SetText(name);
    ForgetAccount();
}

// Removes the account named in the box from the configuration, then rebuilds the list from what
// the configuration holds now. Without a configuration manager or a name, nothing changes.
void TLoginForm::ForgetAccount()
{
    const std::string name = UserNameComboBox->Text();
    if (!HvConfigMgr || name.empty())
        return;
    HvConfigMgr->RemoveLoginUser(name);
    LoginUsers = HvConfigMgr->GetLoginUsers();
    UserNameComboBox->Items()->Clear();
    for (const TLoginUser &user : LoginUsers)
        UserNameComboBox->Items()->Add(user.Name);
    UserNameComboBox->SetText("");
    // With the name now empty, this also clears the forgotten account's password, digest and tick.
    UserNameComboBoxChange(UserNameComboBox);
}

void TLoginForm::RegisterButtonClick(TObject *)
{
    // Also called from OnLoginAuth for result 103, so it must bear being called without a
    // registration form or with one already open.
    if (!UserRegForm || UserRegForm->Visible())
        return;
    Hide();
    UserRegForm->NavigateFastRegister();
    UserRegForm->ShowModal();
    Show();
    std::string name, password;
    // No account came back: the fields keep what they had and no log-in starts.
    if (!UserRegForm->TakeAccount(name, password))
        return;
    UserNameComboBox->SetText(name);
    PasswordEdit->SetText(password);
    // The digest is set directly, so it is right whether or not setting the text ran the change
    // handler.
    PasswordDigest = zu::HashPassword(password);
    std::fill(password.begin(), password.end(), '\0');
    RemPwdCheckBox->SetChecked(false);
    LoginButton->SetEnabled(false);
    WaitWithMessages(500);
    LoginButtonClick(LoginButton);
}

// Starts the chain: it saves the account, selects the server, and sends the first request. The
// reply comes to OnLoginAuth, so returning from here does not mean the player is logged in.
void TLoginForm::LoginButtonClick(TObject *)
{
    const std::string name = UserNameComboBox->Text();
    if (name.empty()) {
        SetStatus(EnterAccountText);
        return;
    }
    // Saved before the server has answered, so a refused log-in is also handed to the
    // configuration, with the current state of the remember tick.
    if (HvConfigMgr)
        HvConfigMgr->AddLoginUser(name, PasswordDigest, RemPwdCheckBox->Checked());
    zu::THvNetBusiness *gateway = Gateway();
    if (!gateway || !gateway->GetAddrManager()) {
        SetStatus(EnterAccountText);
        return;
    }
    // One choice serves both address lists, so their entries must be in the same order.
    gateway->GetAddrManager()->Login().SetSelectedIndex(ServerComboBox->ItemIndex());
    gateway->GetAddrManager()->GameList().SetSelectedIndex(ServerComboBox->ItemIndex());
    // Storage and step are ready before the request goes out, so a reply finds them however early
    // it comes.
    FReceived = std::make_unique<TReceived>();
    FStep = stLogin;
    SetStatus("正在登录服务器...");
    SetBusy(true);
    try {
        // The agent's prefix goes only to the server; the configuration was given the name as
        // typed.
        const std::string prefix = AgentConfigMgr ? AgentConfigMgr->UserNamePrefix : std::string();
        gateway->SendLoginAuth(prefix + name, PasswordDigest, GetExeVersion(), false);
    } catch (const std::exception &e) {
        zu::DebugLogText(std::string("log-in: request failed: ") + e.what());
        // Back to idle, so a reply that still arrives is ignored and the player can try again.
        FStep = stIdle;
        FReceived.reset();
        SetBusy(false);
        SetStatus(EnterAccountText);
        ShowInfoDlgOwner(this, "登录失败，请稍后重试!", 10);
    }
}

void TLoginForm::OnLoginAuth(int32_t Result, const std::string &Message, const zu::TCngUserInfoName &Names)
{
    // Drops a reply that is not awaited, such as a second one or one that comes after the attempt
    // was given up.
    if (FStep != stLogin)
        return;
    if (Result != 0) {
        // The state is reset before any box opens: the boxes handle messages while they wait, and
        // registering may start a new log-in from inside this call.
        FStep = stIdle;
        FReceived.reset();
        SetBusy(false);
        SetStatus(EnterAccountText);
        if (Result == 103) {
            if (MsgDlg("该用户尚未激活或注册，是否激活或注册？\r", mtInformation, mbYesNo, 0, 0) ==
                mrYes)
                RegisterButtonClick(RegisterButton);
        } else {
            ShowInfoDlgOwner(this, Message.empty() ? "登录失败，请稍后重试!" : Message, 10);
        }
        return;
    }
    FReceived->Names = Names;
    // Stays empty when no rules could be loaded from the file. The reply's IsNew then tells
    // whether rules came with it.
    std::string digest;
    if (FilterWordModule && FilterWordModule->LoadFromFile())
        digest = FilterWordModule->Digest();
    FStep = stFilter;
    SetStatus("正在获取系统配置信息...");
    // Sent directly, because SendNext only takes requests without an argument.
    if (zu::THvNetBusiness *gateway = Gateway())
        gateway->SendGetFilterDB(digest);
}

void TLoginForm::SendNext(TStep Step, const char *Status, void (zu::THvNetBusiness::*Send)())
{
    // The step changes before the request is sent, so that its reply passes the handler's check.
    FStep = Step;
    SetStatus(Status);
    if (zu::THvNetBusiness *gateway = Gateway())
        (gateway->*Send)();
}

// Gives up the chain and discards all that was gathered, so a failed fetch changes none of the
// stored lists. The box comes last, when the dialog is already usable again.
void TLoginForm::FailFetch(const char *Message)
{
    FStep = stIdle;
    FReceived.reset();
    SetBusy(false);
    SetStatus(EnterAccountText);
    MsgDlgOwner(this, Message, mtInformation, MsgDlgButton(mbOK), 0, 0);
}

// Sets the pattern for the handlers up to the web games: ignore a reply that is not awaited, give
// up on a non-zero result, keep the data, ask for the next part.
void TLoginForm::OnGetFilterDB(int32_t Result, bool IsNew, const std::string &Text)
{
    if (FStep != stFilter)
        return;
    if (Result != 0)
        return FailFetch("获取系统配置信息失败! 请重试!");
    // Otherwise FilterText stays unset, and the last step leaves the present rules alone.
    if (IsNew)
        FReceived->FilterText = Text;
    SendNext(stBattle, "正在获取游戏列表...", &zu::THvNetBusiness::SendGetBtGameList);
}

void TLoginForm::OnGetBtGameList(int32_t Result, const zu::TBtGameRecordAry &Games)
{
    if (FStep != stBattle)
        return;
    if (Result != 0)
        return FailFetch("获取游戏目录失败! 请重试!");
    // Kept as a copy, because the argument is only lent for the length of this call.
    FReceived->BtGames = Games;
    SendNext(stCard, "正在获取棋牌游戏列表...", &zu::THvNetBusiness::SendGetCdCatalog);
}

void TLoginForm::OnGetCdCatalog(int32_t Result, const zu::TCdCatalogRecordAry &Catalogs,
                                const zu::TCdGameRecordAry &Games)
{
    if (FStep != stCard)
        return;
    if (Result != 0)
        return FailFetch("获取棋牌游戏目录失败! 请重试!");
    // Catalogues and games come in one reply and are later stored together by one call.
    FReceived->CdCatalogs = Catalogs;
    FReceived->CdGames = Games;
    SendNext(stWeb, "正在获取网页游戏目录列表...", &zu::THvNetBusiness::SendGetWbCatalog);
}

void TLoginForm::OnGetWbCatalog(int32_t Result, const std::vector<zu::TWebGameCatalog> &Catalogs)
{
    if (FStep != stWeb)
        return;
    if (Result != 0)
        return FailFetch("获取网页游戏目录失败! 请重试!");
    FReceived->WbCatalogs = Catalogs;
    SendNext(stService, "正在获取综合服务目录列表...", &zu::THvNetBusiness::SendGetSlCatalog);
}

// Ends the chain. Up to here nothing global has changed, so a failure at an earlier step leaves
// the former names, rules and lists in place.
void TLoginForm::OnGetSlCatalog(int32_t Result, const std::vector<zu::TServiceLinkCatalog> &Catalogs)
{
    if (FStep != stService)
        return;
    if (Result != 0)
        return FailFetch("获取综合服务目录失败! 请重试!");
    // Everything is in: store it as a whole.
    zu::CngUserInfoName = FReceived->Names;
    if (FReceived->FilterText && FilterWordModule) {
        // The rules in use take wide text, while the file is handed the GBK bytes as they came.
        FilterWordModule->SetRules(vcl::GbkToWide(*FReceived->FilterText));
        FilterWordModule->SaveToFile(*FReceived->FilterText);
    }
    zu::GameListMgr.SetBtGameList(FReceived->BtGames);
    zu::GameListMgr.SetCdCatalog(FReceived->CdCatalogs, FReceived->CdGames);
    zu::GameListMgr.MergeWbCatalog(FReceived->WbCatalogs);
    // Passed on straight from the reply: as the last part it never needs a place in FReceived.
    zu::GameListMgr.MergeSlCatalog(Catalogs);
    FReceived.reset();
    FStep = stIdle;
    Finish();
}

void TLoginForm::Finish()
{
    SetBusy(false);
    SetStatus("已登录，游戏目录已收到。");
    zu::DebugLogText("log-in: the catalogues are in");
    zu::THvNetBusiness *gateway = Gateway();
    if (HvUserConfigMgr && gateway && gateway->SelfInfo) {
        // The id goes in before Load, so the settings are loaded for the player who has just
        // logged in.
        HvUserConfigMgr->SetUserId(static_cast<int32_t>(gateway->SelfInfo->GetUserID()));
        HvUserConfigMgr->Load();
    }
    RegisterBossKey();
    // Ends ShowModal with the one result that RunLoginGate counts as success.
    ModalResult = mrOk;
}

// ---------------------------------------------------------------- the gate

bool IsOtherClientRunning()
{
    // This process took the lock in an earlier run of the gate and must not mistake itself for
    // another client.
    if (ClientLock && ClientLock->Held())
        return false;
    auto lock = std::make_unique<win::TInstanceLock>();
    const std::string text = "ZRBGameClient" + ClientDisplayName;
    switch (lock->Acquire(win::ToNativePath(win::GetInstallDir()), text)) {
    case win::TInstanceLockState::Acquired:
        // Moved to the global so that it stays held; the local object would give it up when this
        // function returns.
        ClientLock = std::move(lock);
        return false;
    case win::TInstanceLockState::HeldElsewhere:
        return true;
    case win::TInstanceLockState::Unavailable:
        break;
    }
    // The installation folder is open to other users (or the file there is
    // not ours): it cannot hold the lock safely, so the client runs unlocked.
    zu::DebugLogText("log-in gate: no safe place for the single-instance lock");
    return false;
}

void ReleaseClientLock()
{
    // After this another client can take the lock, and the next check here has to acquire it anew.
    ClientLock.reset();
}

void SetAdminCheck(std::function<bool()> Check)
{
    // An empty function brings back the platform's own check; the same holds for SetRootCheck.
    AdminCheck = std::move(Check);
}

void SetRootCheck(std::function<bool()> Check)
{
    RootCheck = std::move(Check);
}

bool RunLoginGate(bool CheckSingleInstance)
{
    // Only one gate at a time: a call made while the dialog is open fails without a message.
    if (LoginForm)
        return false;
    bool result = false;
    {
        // Created without an owner, so the unique_ptr alone deletes it. It exists before the
        // checks but is shown only when all of them pass.
        std::unique_ptr<TLoginForm> form(vcl::CreateForm<TLoginForm>(nullptr));
        LoginForm = form.get();
        const bool isAdmin = AdminCheck ? AdminCheck() : win::IsUserAdmin();
        const bool isRoot = RootCheck ? RootCheck() : win::IsRunningAsRoot();
        // The first failing check gives the only message. The lock is taken here, and it stays
        // held even if a later check or the log-in itself fails.
        if (CheckSingleInstance && IsOtherClientRunning())
            MsgDlg("一台电脑不能运行多个客户端！", mtInformation, MsgDlgButton(mbOK), 0, 0);
        else if (!isAdmin)
            MsgDlg("游戏大厅需要管理员身份，请您以管理员身份运行。\r\n", mtInformation, MsgDlgButton(mbOK), 0, 0);
        else if (isRoot && !RootAllowed())
            // the box names the way on, as the run command's terminal does
            MsgDlg(std::string("游戏大厅不能以 root 身份运行，请以普通管理员用户运行。\r\n如确需以 root 身份运行，请设置环境变量 ") +
                       AllowRootVariable + "=1 后再启动。",
                   mtInformation, MsgDlgButton(mbOK), 0, 0);
        else
            result = form->ShowModal() == mrOk;
        // Cleared before the closing brace deletes the form, so the global never points to a form
        // being destroyed.
        LoginForm = nullptr;
    }
    // By now the dialog is gone; the reporter has no influence on the result.
    if (result)
        StartStatsReporter({"login"});
    return result;
}

// Starts the separate statistics program with the given arguments. It is optional: if it is
// missing, nothing is reported, and a failed start is only logged.
void StartStatsReporter(const std::vector<std::string> &Args)
{
    std::string program = win::ExtractFilePath(win::GetModuleFileName()) + "Tally";
    // The copy beside the executable comes first, the one in the installation folder second.
    if (!win::FileExists(program))
        program = win::IncludeTrailingPathDelimiter(win::GetInstallDir()) + "Tally";
    if (!win::FileExists(program))
        return;
    const int pid = win::StartProcess(program, Args, win::GetInstallDir(), true);
    if (pid < 0)
        zu::DebugLog("statistics reporter did not start (%d)", pid);
}
