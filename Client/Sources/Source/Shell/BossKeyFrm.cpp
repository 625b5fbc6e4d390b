/*
 * Keeps one global hot key and the dialog that edits it. Two records carry the state: Current is
 * what the dialog edits and ApplyHotKey tries to register, Saved is the choice that OK confirms.
 * RegisterBossKey loads both from the user's settings, FormShow starts each showing from Saved,
 * and UnregisterBossKey writes Saved back. WndProc turns the key's message into hiding or showing
 * the hall. The main window reaches the form through the two callbacks of ConnectBossKeyForm.
 */
#include "BossKeyFrm.h"

#include <cstdio>

#include "HallShellHost.h"
#include "win/WinUser.h"

using namespace vcl;

TBossKeyForm *BossKeyForm = nullptr;
const char *const BossKeyRefusedText = "该快捷键已被其他程序占用或桌面不支持全局快捷键，老板键未启用。";

namespace {

bool IsBossKey(win::WORD Key)
{
    // Virtual-key codes 112 to 135 are F1 to F24; those of digits and letters equal their ASCII
    // characters, letters in upper case.
    return (Key >= 112 && Key <= 135) || (Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z');
}

} // namespace

TBossKeyForm::TBossKeyForm(TComponent *AOwner) : TBaseDialogForm(AOwner)
{
    SetCaption("老板键");
    // a client area of 260 x 166 inside the frame, which starts at (10, 40)
    SetDesignSize(280, 216);
    // Places are given within the client area: the check box's (24, 22) becomes (34, 62) on the
    // frame.
    auto place = [this](TControl *C, const char *Name, int L, int T, int W, int H) {
        C->SetName(Name);
        C->SetParent(OXWindow);
        C->SetBounds(10 + L, 40 + T, W, H);
    };
    CheckBoxEnabled = new ox::TOXCheckBox(this);
    place(CheckBoxEnabled, "CheckBoxEnabled", 24, 22, 200, 18);
    CheckBoxEnabled->SetCaption("启用老板键");
    CheckBoxEnabled->OnClick = [this](TObject *S) { CheckBoxEnabledClick(S); };
    KeyLabel = new TLabel(this);
    place(KeyLabel, "KeyLabel", 24, 62, 50, 14);
    KeyLabel->SetTransparent(true);
    KeyLabel->SetCaption("快捷键：");
    EditKey = new ox::TOXEdit(this);
    place(EditKey, "EditKey", 78, 58, 158, 21);
    EditKey->Edit()->OnKeyDown = [this](TObject *S, win::WORD &Key, TShiftState Shift) {
        EditKeyKeyDown(S, Key, Shift);
    };
    EditKey->Edit()->OnKeyPress = [this](TObject *S, char &Key) { EditKeyKeyPress(S, Key); };
    StateLabel = new TLabel(this);
    // its place is kept whether it is empty or says why the key is off
    StateLabel->SetAutoSize(false);
    place(StateLabel, "StateLabel", 24, 86, 216, 28);
    StateLabel->SetTransparent(true);
    StateLabel->SetWordWrap(true);
    StateLabel->Font()->SetColor(TColor(0x0000C0));
    OkButton = new ox::TOXButton(this);
    place(OkButton, "OkButton", 78, 120, 75, 23);
    OkButton->SetNamePathStr("System.Button");
    OkButton->SetCaption("确定");
    OkButton->SetModalResult(mrOk);
    OkButton->OnClick = [this](TObject *S) { OkButtonClick(S); };
    CancelButton = new ox::TOXButton(this);
    place(CancelButton, "CancelButton", 161, 120, 75, 23);
    CancelButton->SetNamePathStr("System.Button");
    CancelButton->SetCaption("取消");
    CancelButton->SetModalResult(mrCancel);
    CancelButton->SetCancel(true);
    CancelButton->OnClick = [this](TObject *S) { CancelButtonClick(S); };
    OnShow = [this](TObject *S) { FormShow(S); };
}

TBossKeyForm::~TBossKeyForm()
{
    // Handle() would create a window just to release a key it never held, so a form without one is
    // left alone.
    if (HandleAllocated())
        win::UnregisterHotKey(Handle(), HotKeyId());
    if (GetBossKeyRegistry() == this)
        SetBossKeyRegistry(nullptr);
    if (BossKeyForm == this)
        BossKeyForm = nullptr;
}

int TBossKeyForm::HotKeyId()
{
    // The mask keeps the number non-negative as an int. Registering and releasing compute it
    // afresh, so both must see the same window handle.
    return int(reinterpret_cast<uintptr_t>(Handle()) & 0x7FFFFFFF);
}

void TBossKeyForm::RegisterBossKey()
{
    if (Registered)
        return;
    // Never set back, so a second call does nothing. UnregisterBossKey checks it too, so that a
    // record never loaded is not written over the user's settings.
    Registered = true;
    Current = HvUserConfigMgr ? HvUserConfigMgr->BossKey() : TBossKeyRec();
    // Copied before ApplyHotKey, which clears Current.IsEnable on a refusal: Saved keeps the
    // user's wish.
    Saved = Current;
    ApplyHotKey();
    UpdateDisplay();
}

void TBossKeyForm::UnregisterBossKey()
{
    if (!Registered)
        return;
    win::UnregisterHotKey(Handle(), HotKeyId());
    HotKeyActive = false;
    if (HvUserConfigMgr)
        HvUserConfigMgr->SetBossKey(Saved);
}

void TBossKeyForm::ApplyHotKey()
{
    if (!Current.IsEnable)
        return;
    win::UnregisterHotKey(Handle(), HotKeyId());
    win::UINT mods = 0;
    if (Current.Shift)
        mods |= win::MOD_SHIFT;
    if (Current.Ctrl)
        mods |= win::MOD_CONTROL;
    if (Current.Alt)
        mods |= win::MOD_ALT;
    HotKeyActive = win::RegisterHotKey(Handle(), HotKeyId(), mods, Current.Key) != 0;
    Current.IsEnable = HotKeyActive ? 1 : 0;
    StateLabel->SetCaption(HotKeyActive ? "" : BossKeyRefusedText);
}

std::string TBossKeyForm::KeyText(const TBossKeyRec &Rec)
{
    std::string text;
    if (Rec.Shift)
        text += "Shift + ";
    if (Rec.Ctrl)
        text += "Ctrl + ";
    if (Rec.Alt)
        text += "Alt + ";
    // A key without a modifier counts as none. With Shift and Ctrl set, key 116 gives 116 - 111 =
    // 5, so "Shift + Ctrl + F5".
    if (text.empty())
        return "无";
    if (Rec.Key >= 112 && Rec.Key <= 135) {
        char f[8];
        std::snprintf(f, sizeof f, "F%d", Rec.Key - 111);
        return text + f;
    }
    if ((Rec.Key >= '0' && Rec.Key <= '9') || (Rec.Key >= 'A' && Rec.Key <= 'Z'))
        return text + char(Rec.Key);
    return "无";
}

void TBossKeyForm::UpdateDisplay()
{
    CheckBoxEnabled->SetChecked(Current.IsEnable != 0);
    EditKey->SetText(KeyText(Current));
}

void TBossKeyForm::FormShow(TObject *)
{
    // Drops whatever an earlier cancelled showing left in Current.
    Current = Saved;
    // a key the desktop refused shows as off, whatever was chosen
    if (Registered && !HotKeyActive)
        Current.IsEnable = 0;
    UpdateDisplay();
}

void TBossKeyForm::CheckBoxEnabledClick(TObject *)
{
    Current.IsEnable = CheckBoxEnabled->Checked() ? 1 : 0;
}

void TBossKeyForm::EditKeyKeyDown(TObject *, win::WORD &Key, TShiftState Shift)
{
    Current.Shift = (Shift & ssShift) ? 1 : 0;
    Current.Ctrl = (Shift & ssCtrl) ? 1 : 0;
    Current.Alt = (Shift & ssAlt) ? 1 : 0;
    // A modifier pressed alone arrives as a key of its own, which IsBossKey rejects, so the edit
    // shows no key until, say, F5 follows with Ctrl still down.
    if (!Current.Shift && !Current.Ctrl && !Current.Alt)
        Current.Key = 0;
    else
        Current.Key = IsBossKey(Key) ? Key : 0;
    UpdateDisplay();
    // the edit shows the key's name, never what the key would type
    Key = 0;
}

void TBossKeyForm::EditKeyKeyPress(TObject *, char &Key)
{
    Key = 0;
}

void TBossKeyForm::OkButtonClick(TObject *)
{
    // The choice is kept even if the desktop refuses it; it reaches the settings only in
    // UnregisterBossKey.
    Saved = Current;
    ApplyHotKey();
    ModalResult = mrOk;
}

void TBossKeyForm::CancelButtonClick(TObject *)
{
    ModalResult = mrCancel;
}

void TBossKeyForm::WndProc(TMessage &Message)
{
    if (Message.Msg == win::WM_HOTKEY) {
        IHallShellHost &host = HallShellHost();
        if (host.HallVisible())
            host.HideHallWithItsWindows();
        else
            host.SetHallVisible(true);
        Message.Result = 0;
        return;
    }
    TBaseDialogForm::WndProc(Message);
}

void CreateBossKeyForm()
{
    if (!BossKeyForm)
        Application->CreateForm(BossKeyForm);
    SetBossKeyRegistry(BossKeyForm);
}

void ConnectBossKeyForm()
{
    HallShellHost().OfferBossKey(
        [] {
            // ShowModal raises an exception on a form that is already visible.
            if (BossKeyForm && !BossKeyForm->Visible())
                BossKeyForm->ShowModal();
        },
        [] {
            if (BossKeyForm)
                BossKeyForm->UnregisterBossKey();
        });
}
