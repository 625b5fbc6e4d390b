/*
 * Runs a game update through UpdateGameModule and shows its progress in a dialog. ShowDownloadForm
 * stores the game and calls Start, which connects OnProgress; the module's reports then drive
 * UpdateProgress. The cancel button's enabled state doubles as the permission to close, which
 * FormCloseQuery reads. The button and the countdown both leave through Close, so the update is
 * cancelled in FormCloseQuery and the module released in FormClose.
 */
#include "DownloadFrm.h"

#include "SysDM.h"
#include "UpdateGameDM.h"
#include "ZuDebug.h"
#include "vcl/SysUtils.h"

using namespace vcl;

// The dialog that ShowDownloadForm reuses, or null when there is none.
TDownloadForm *DownloadForm = nullptr;

std::string DownloadSizeText(int64_t Bytes)
{
    // Rounds up, so 1 byte counts as 1 KB and 1025 bytes as 2 KB; zero and negative sizes give 0.
    const int64_t kb = Bytes <= 0 ? 0 : (Bytes + 1023) / 1024;
    std::string digits = std::to_string(kb), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, itself included, are a multiple of
        // three: in "1234" that is at i = 1, with three left.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out + " KB";
}

TDownloadForm::TDownloadForm(TComponent *AOwner) : TBaseDialogForm(AOwner)
{
    SetName("DownloadForm");
    SetCaption("Zarbo游戏下载");
    SetDesignSize(406, 192);
    OXWindow->SetBorderIcons(ox::sbiMinimize);
    auto place = [this](TControl *C, TWinControl *Parent, const char *Name, int L, int T, int W, int H) {
        C->SetName(Name);
        C->SetParent(Parent);
        C->SetBounds(L, T, W, H);
    };
    GroupBox = new ox::TOXGroupBox(this);
    place(GroupBox, OXWindow, "GroupBox", 20, 44, 366, 96);
    GroupBox->SetTransparent(true);
    GroupBox->SetCaption("正在检测升级条件");
    ProgressBar = new ox::TOXProgressBar(this);
    place(ProgressBar, GroupBox, "ProgressBar", 14, 30, 338, 16);
    ProgressBar->SetNamePathStr("Custom.Common.ProgressBarSelfInfo");
    ProgressBar->SetMin(0);
    ProgressBar->SetMax(100);
    ProgressLabel = new TLabel(this);
    place(ProgressLabel, GroupBox, "ProgressLabel", 14, 60, 300, 14);
    ProgressLabel->SetTransparent(true);
    ProgressLabel->SetCaption("已下载: 0 KB");
    CancelButton = new ox::TOXButton(this);
    place(CancelButton, OXWindow, "CancelButton", 306, 150, 80, 23);
    CancelButton->SetNamePathStr("System.Button");
    CancelButton->SetCaption("取消安装");
    CancelButton->OnClick = [this](TObject *S) { CancelButtonClick(S); };
    OnCloseQuery = [this](TObject *S, bool &CanClose) { FormCloseQuery(S, CanClose); };
    OnClose = [this](TObject *S, TCloseAction &Action) { FormClose(S, Action); };
}

TDownloadForm::~TDownloadForm()
{
    // However the dialog goes, the module reports to it no more.
    if (UpdateGameModule) {
        UpdateGameModule->OnProgress = nullptr;
        // FClosing is set once FormClose has run, after the update was cancelled and the module
        // released. A dialog freed without being closed does both here.
        if (!FClosing) {
            UpdateGameModule->CancelUpdate();
            UpdateGameModule->Uninitialize();
        }
    }
    // The pointer may already belong to a newer dialog, since FormClose gives it up before this
    // one is freed.
    if (DownloadForm == this)
        DownloadForm = nullptr;
}

void TDownloadForm::Start()
{
    SetCaption(Format("%s (%s)", DownloadCaption, GameName));
    GroupBox->SetCaption("正在检测升级条件");
    if (!UpdateGameModule)
        return;
    // Start can run again on an open dialog, so what the module holds from the previous run is
    // released first.
    UpdateGameModule->Uninitialize();
    try {
        UpdateGameModule->Initialize(GameKey, GameName);
        // The handler asks whether the dialog is still there: a report that
        // arrives while it is being freed touches nothing.
        TTracker self(this);
        UpdateGameModule->OnProgress = [this, self](uint8_t State, int32_t Position, int32_t Size, int32_t Code,
                                                    const std::string &Message) {
            if (self.Exists())
                UpdateProgress(State, Position, Size, Code, Message);
        };
        // Comes after OnProgress is set, so that the first reports already find the handler.
        UpdateGameModule->StartUpdate();
    } catch (const std::exception &e) {
        zu::DebugLogText(std::string("download dialog: the update did not start: ") + e.what());
        // A failed start takes the same path as a failure reported by the module, so the dialog
        // shows the error and can be closed.
        UpdateProgress(TUpdateGameModule::gsFailed, 0, 0, -1, e.what());
    }
}

void TDownloadForm::UpdateProgress(uint8_t State, int32_t Position, int32_t Size, int32_t, const std::string &)
{
    // Every report sets this again, so any state after the unpacking makes the dialog closable
    // once more.
    CancelButton->SetEnabled(State != TUpdateGameModule::gsUnpack);
    switch (State) {
    case TUpdateGameModule::gsBegin:
        GroupBox->SetCaption("正在检测升级条件");
        break;
    case TUpdateGameModule::gsList:
        GroupBox->SetCaption("正在处理更新列表");
        break;
    case TUpdateGameModule::gsPackages:
        GroupBox->SetCaption("正在下载更新包");
        // The range goes first, so the new position is measured against the size of the current
        // step.
        ProgressBar->SetMax(Size);
        ProgressBar->SetPosition(Position);
        ProgressLabel->SetCaption(Format("已下载: %s", DownloadSizeText(Position)));
        break;
    case TUpdateGameModule::gsUnpack:
        GroupBox->SetCaption("正在安装更新");
        ProgressBar->SetMax(Size);
        ProgressBar->SetPosition(Position);
        break;
    case TUpdateGameModule::gsDone:
        ProgressBar->SetPosition(ProgressBar->Max());
        GroupBox->SetCaption("安装更新完毕");
        CancelButton->SetCaption("关闭窗口");
        SecondsLeft = 5;
        AutoCloseTimer->SetEnabled(true);
        break;
    case TUpdateGameModule::gsFailed:
        GroupBox->SetCaption("安装过程中出现错误，请重新登录平台后再次安装！");
        break;
    default:
        break;
    }
}

// Shows the count before lowering it: from 5 the captions run 5, 4, 3, 2, 1, and the fifth tick
// also closes the dialog.
void TDownloadForm::AutoCloseTick()
{
    GroupBox->SetCaption(Format("安装更新完毕(%d秒后窗口自动关闭)", SecondsLeft));
    --SecondsLeft;
    if (SecondsLeft <= 0) {
        AutoCloseTimer->SetEnabled(false);
        CancelButton->Click();
    }
}

void TDownloadForm::CancelButtonClick(TObject *)
{
    Close();
}

void TDownloadForm::FormCloseQuery(TObject *, bool &CanClose)
{
    // Not while the unpacker puts files into place.
    CanClose = CancelButton->Enabled();
    // This also runs when the update has already finished, as after the countdown.
    if (CanClose && UpdateGameModule)
        UpdateGameModule->CancelUpdate();
}

void TDownloadForm::FormClose(TObject *, TCloseAction &Action)
{
    FClosing = true;
    AutoCloseTimer->SetEnabled(false);
    if (UpdateGameModule) {
        // Disconnected before the module is released, so nothing it reports while shutting down
        // reaches the dialog.
        UpdateGameModule->OnProgress = nullptr;
        UpdateGameModule->Uninitialize();
    }
    // Given up now, not at the destructor, so that a ShowDownloadForm call in between creates a
    // new dialog.
    if (DownloadForm == this)
        DownloadForm = nullptr;
    Action = caFree;
}

void ShowDownloadForm(const std::string &Name, const std::string &Key)
{
    if (!DownloadForm)
        DownloadForm = CreateForm<TDownloadForm>(Application);
    if (DownloadForm->WindowState() == wsMinimized)
        DownloadForm->SetWindowState(wsNormal);
    DownloadForm->SetCaption(DownloadCaption);
    // Start reads both fields, so they are stored first. Calling this with another game while the
    // dialog is open restarts it for that game.
    DownloadForm->GameKey = Key;
    DownloadForm->GameName = Name;
    DownloadForm->Start();
    DownloadForm->Show();
}
