// The boss key: a hot key of the whole desktop that hides the hall's main
// window, or shows it again, whichever program has the focus. The form owns
// the registration and is also the dialog in which the player sets the key
// (a per-user setting). It is registered once the user's settings are
// loaded after the log-in and given back when the main window closes.
// Where the desktop cannot give the program a global key (another program
// holds it, or a Wayland session), the registration fails and the dialog
// shows the key switched off.
#pragma once

#include "BaseDialogFrm.h"
#include "HvConfigMgr.h"
#include "LoginFrm.h"
#include "OXButton.h"
#include "OXCheckBox.h"
#include "OXEdit.h"
#include "vcl/StdCtrls.h"

class TBossKeyForm : public TBaseDialogForm, public IBossKeyRegistry
{
public:
    explicit TBossKeyForm(vcl::TComponent *AOwner);
    ~TBossKeyForm() override;
    VCL_CLASS(TBossKeyForm)

    // Once, after the log-in: the user's key is registered.
    void RegisterBossKey() override;
    // The hot key goes back to the desktop and the chosen key is stored.
    void UnregisterBossKey();
    // Registers Current (when it is enabled); Current.IsEnable then says
    // whether the desktop gave the key.
    void ApplyHotKey();
    void UpdateDisplay();
    // The hot key's identifier: the form's window handle as a number.
    int HotKeyId();

    void FormShow(vcl::TObject *Sender);
    void CheckBoxEnabledClick(vcl::TObject *Sender);
    void EditKeyKeyDown(vcl::TObject *Sender, win::WORD &Key, vcl::TShiftState Shift);
    void EditKeyKeyPress(vcl::TObject *Sender, char &Key);
    void OkButtonClick(vcl::TObject *Sender);
    void CancelButtonClick(vcl::TObject *Sender);

    // The text the dialog shows for a key ("Shift + Ctrl + F5", "无").
    static std::string KeyText(const TBossKeyRec &Rec);

    // What became of the last registration: empty, or why the key is off.
    vcl::TLabel *StateLabel;
    vcl::TLabel *KeyLabel;
    ox::TOXCheckBox *CheckBoxEnabled;
    ox::TOXEdit *EditKey;
    ox::TOXButton *OkButton;
    ox::TOXButton *CancelButton;

    bool Registered = false;
    // The desktop holds the key for us now.
    bool HotKeyActive = false;
    TBossKeyRec Saved;
    TBossKeyRec Current;

protected:
    void WndProc(vcl::TMessage &Message) override;
};

extern TBossKeyForm *BossKeyForm;
// Shown when the desktop refused the key.
extern const char *const BossKeyRefusedText;

// Creates the form (owner the application) and makes it the log-in's boss
// key registry.
void CreateBossKeyForm();
// Lets the main window show the dialog and give the key back when it closes.
void ConnectBossKeyForm();
