// The login gate and the login dialog: the gate refuses a second client on
// this computer, a user without administrator rights and (unless allowed) a
// client run as root, then shows the dialog. The player picks a server and
// an account, and the login button starts the log-in chain: the log-in on
// the Login server, then the word filter and the battle, card, web and
// service catalogues from the GameList server, each answer sending the next
// request. What the chain receives is kept aside and stored only when the
// last answer is in, so a failed chain leaves no part of a log-in behind.
//
// Everything runs on the user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BaseFrm.h"
#include "HvConfigMgr.h"
#include "HyperLabel.h"
#include "OXButton.h"
#include "OXCheckBox.h"
#include "OXComboBox.h"
#include "OXEdit.h"
#include "OXImage.h"
#include "OXProgressBar.h"
#include "SoftKeyBoard.h"
#include "ZnNetBusiness.h"
#include "vcl/ActnList.h"
#include "vcl/Edits.h"
#include "vcl/ListCtrls.h"
#include "vcl/StdCtrls.h"
#include "web/WebBrowserControl.h"

// Where the boss key (the hot key that hides the hall) is registered once
// the player's own settings are loaded. Its module sets the registry; until
// then registering does nothing.
class IBossKeyRegistry
{
public:
    virtual ~IBossKeyRegistry() = default;
    virtual void RegisterBossKey() = 0;
};
void SetBossKeyRegistry(IBossKeyRegistry *Registry);
IBossKeyRegistry *GetBossKeyRegistry();
void RegisterBossKey();

class TLoginForm : public TBaseForm
{
public:
    explicit TLoginForm(vcl::TComponent *AOwner);
    ~TLoginForm() override;
    VCL_CLASS(TLoginForm)

    void SetBusy(bool Busy);
    void SetStatus(const std::string &Text);
    // The hall self-update's progress (its module reports through this):
    // states 1 to 7 show their step in the status line, 8 (done) makes the
    // dialog ready for the log-in, 9 (failed) shows the error and ends the
    // program.
    void UpdateProgress(uint8_t State, int32_t Current, int32_t Total, int32_t Code, const std::string &Text);
    bool Busy() const { return FBusy; }

    void LoginButtonClick(vcl::TObject *Sender);
    void RegisterButtonClick(vcl::TObject *Sender);
    void PasswordEditChange(vcl::TObject *Sender);
    void UserNameComboBoxChange(vcl::TObject *Sender);
    // Forgets the remembered account now shown in the account box; Delete
    // on the account box's open list forgets the account it points at.
    void ForgetAccount();
    void UserNameComboBoxKeyDown(vcl::TObject *Sender, win::WORD &Key, vcl::TShiftState Shift);

    // The chain's answers.
    void OnLoginAuth(int32_t Result, const std::string &Message, const zu::TCngUserInfoName &Names);
    void OnGetFilterDB(int32_t Result, bool IsNew, const std::string &Text);
    void OnGetBtGameList(int32_t Result, const zu::TBtGameRecordAry &Games);
    void OnGetCdCatalog(int32_t Result, const zu::TCdCatalogRecordAry &Catalogs, const zu::TCdGameRecordAry &Games);
    void OnGetWbCatalog(int32_t Result, const std::vector<zu::TWebGameCatalog> &Catalogs);
    void OnGetSlCatalog(int32_t Result, const std::vector<zu::TServiceLinkCatalog> &Catalogs);

    vcl::TPanel *AdPanel;
    vcl::TLabel *AdTipLabel;
    web::TWebBrowser *AdWebBrowser;
    ox::TOXProgressBar *ProgressBar;
    vcl::TLabel *LoginTipMsgLabel;
    ox::TOXButton *LoginButton;
    ox::TOXButton *ExitButton;
    vcl::TLabel *ServerNameLabel;
    ox::TOXComboBox *ServerComboBox;
    vcl::TLabel *UserNameLabel;
    ox::TOXComboBox *UserNameComboBox;
    vcl::TLabel *UserPwdLabel;
    ox::TOXEdit *PasswordEdit;
    ox::TOXButton *RegisterButton;
    ox::TOXButton *RegVipButton;
    ox::TOXCheckBox *RemPwdCheckBox;
    THyperLabel *ForgetPwdHyperLabel;
    THyperLabel *HelpHyperLabel;
    // The links' icons, from the skin.
    ox::TOXImage *ForgetPwdIcon;
    ox::TOXImage *HelpIcon;
    // Shows the on-screen keyboard under the password (or hides it).
    ox::TOXButton *KeyboardButton;
    // The on-screen keyboard under the password field while it has the
    // focus (its pictures from the skin folder's KeyBoard folder; none
    // there: an empty keyboard).
    TSoftKeyBoradPanel *SoftKeyboard = nullptr;

    // The focus entering the password shows the keyboard; leaving it for
    // another control than the two buttons and the remember box, or
    // entering the account box, hides it. The dialog grows and shrinks by
    // the keyboard's height.
    void PasswordEditEnter(vcl::TObject *Sender);
    void PasswordEditExit(vcl::TObject *Sender);
    void UserNameComboBoxEnter(vcl::TObject *Sender);
    void KeyboardButtonClick(vcl::TObject *Sender);

    std::unique_ptr<zu::THvNetEventDisper> Dispatcher;
    TLoginUserAry LoginUsers;
    // The digest the log-in sends; the plain password is never kept.
    std::string PasswordDigest;

protected:
    void DoCreate() override;
    void WndProc(vcl::TMessage &Message) override;

private:
    struct TReceived;
    // Which answer the chain waits for (0: none); answers of another step
    // (a late one after a failure) are not the chain's.
    enum TStep { stIdle, stLogin, stFilter, stBattle, stCard, stWeb, stService };
    void FormCreate();
    // The next step: its status line and its request.
    void SendNext(TStep Step, const char *Status, void (zu::THvNetBusiness::*Send)());
    void FailFetch(const char *Message);
    void Finish();
    void SetAd();
    void LoadKeyboard();
    void HideKeyboard();
    // While the hall updates itself the fields cannot take the keyboard and
    // the dialog has it: the keys typed meanwhile (all but Escape and those
    // with Alt, which act on the dialog at once) are kept, and typed again
    // once the fields take them, in their order.
    struct THeldKey
    {
        win::UINT Msg; // CN_KEYDOWN, WM_KEYUP or CN_CHAR
        uint8_t Code;  // the virtual key, or the character's byte
    };
    bool HoldKey(vcl::TMessage &Message);
    void TypeHeldKeys();
    // The advertisement's page loads once the dialog is on the screen: its
    // browser engine takes long to start, and the dialog comes first.
    vcl::TActionList *FIdleActions = nullptr;
    bool FAdStarted = false;
    bool FUpdateStarted = false;
    bool FBusy = false;
    bool FHoldKeys = false;
    std::vector<THeldKey> FHeldKeys;
    TStep FStep = stIdle;
    std::unique_ptr<TReceived> FReceived;
};

extern TLoginForm *LoginForm;

// The status line that a progress report of the hall's self-update puts in
// the dialog (empty for a state that shows none). A download's counts are
// its bytes, received and in all; before its size is known (the report
// that opens a download state) the line carries no counts rather than a
// meaningless (0/0); the unpacker's run, likewise, shows no phase before
// its first report names one.
std::string UpdateStatusText(uint8_t State, int32_t Current, int32_t Total, const std::string &Text);

// The single-instance lock: True when another client of this computer holds
// it. The lock, once taken, is kept until the process ends (or
// ReleaseClientLock).
bool IsOtherClientRunning();
void ReleaseClientLock();

// Environment setting that lets the client run as root.
constexpr const char *AllowRootVariable = "GAMEHALL_ALLOW_ROOT";

// The checks can be replaced (tests); null restores the system's.
void SetAdminCheck(std::function<bool()> Check);
void SetRootCheck(std::function<bool()> Check);

// The gate (CheckSingleInstance: the start-up's True). True when the dialog
// ended with OK; then the statistics reporter is told of the log-in.
bool RunLoginGate(bool CheckSingleInstance);

// Starts the statistics reporter "Tally" (beside the program, else in the
// installation folder) with Args; nothing when it is missing.
void StartStatsReporter(const std::vector<std::string> &Args);
