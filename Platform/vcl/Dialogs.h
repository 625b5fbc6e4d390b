// The class library's dialogs: message dialogs (MessageDlg, ShowMessage) on
// the platform's message box, and the file-open and font dialog components
// on the platform's common dialogs (win/WinDialogs.h, which also holds the
// scripting hook tests answer them with).
#pragma once

#include <memory>
#include <string>

#include "vcl/Classes.h"
#include "vcl/Component.h"
#include "vcl/Graphics.h"
#include "win/WinUser.h"

namespace vcl {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
// Buttons as bits of a set (bit n = kind n), laid out in this order.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons MsgDlgButton(TMsgDlgBtn B)
{
    return 1u << B;
}
constexpr TMsgDlgButtons mbYesNo = (1u << mbYes) | (1u << mbNo);
constexpr TMsgDlgButtons mbYesNoCancel = mbYesNo | (1u << mbCancel);
constexpr TMsgDlgButtons mbOKCancel = (1u << mbOK) | (1u << mbCancel);
constexpr TMsgDlgButtons mbAbortRetryIgnore = (1u << mbAbort) | (1u << mbRetry) | (1u << mbIgnore);

// Caption by kind ("警告", "错误", "信息", "确认"; custom: the application's
// title), the kind's icon, the buttons of the set; the default button is OK,
// else Yes, else Retry; Escape and the close box press Cancel, else No, else
// OK (nothing without them). Returns the modal result (mrYes...).
int MessageDlg(const std::string &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx = 0);
// The same with the top-left corner at a screen point (-1, -1: centred).
int MessageDlgPos(const std::string &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int X, int Y);
// The application's title as caption, the text and an OK button.
void ShowMessage(const std::string &Msg);

enum TOpenOption : unsigned {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofNoChangeDir = 1u << 3,
    ofShowHelp = 1u << 4,
    ofNoValidate = 1u << 5,
    ofAllowMultiSelect = 1u << 6,
    ofExtensionDifferent = 1u << 7,
    ofPathMustExist = 1u << 8,
    ofFileMustExist = 1u << 9,
    ofCreatePrompt = 1u << 10,
    ofNoReadOnlyReturn = 1u << 12,
    ofEnableSizing = 1u << 20,
    ofForceShowHidden = 1u << 22
};
using TOpenOptions = unsigned;

class TCommonDialog : public TComponent
{
public:
    explicit TCommonDialog(TComponent *AOwner) : TComponent(AOwner) {}
    VCL_CLASS(TCommonDialog)
    virtual bool Execute() = 0;
    int HelpContext = 0;
    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

protected:
    win::HWND OwnerWindow() const;
};

// Filter: "Text files (*.txt)|*.txt|All files|*.*" (description and
// patterns by turns, patterns separated by ";"); FilterIndex counts from 1.
// Execute shows the dialog and, when a file is chosen, sets FileName (the
// full path), Files (the one name chosen) and FilterIndex.
class TOpenDialog : public TCommonDialog
{
public:
    explicit TOpenDialog(TComponent *AOwner);
    ~TOpenDialog() override;
    VCL_CLASS(TOpenDialog)
    bool Execute() override;
    std::string Filter;
    int FilterIndex = 1;
    std::string InitialDir;
    std::string FileName;
    std::string DefaultExt;
    std::string Title;
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;
    TStrings *Files() const { return FFiles.get(); }

private:
    std::unique_ptr<TStringList> FFiles;
};

// Execute shows the font dialog started from Font and copies the choice
// (name, size, style, colour) back into Font.
enum TFontDialogOption : unsigned { fdEffects = 1u << 0, fdLimitSize = 1u << 1, fdForceFontExist = 1u << 2 };
using TFontDialogOptions = unsigned;

class TFontDialog : public TCommonDialog
{
public:
    explicit TFontDialog(TComponent *AOwner);
    ~TFontDialog() override;
    VCL_CLASS(TFontDialog)
    bool Execute() override;
    TFont *Font() const { return FFont.get(); }
    void SetFont(TFont *Value) { FFont->Assign(Value); }
    TFontDialogOptions Options = fdEffects;
    int MinFontSize = 0;
    int MaxFontSize = 0;

private:
    std::unique_ptr<TFont> FFont;
};

} // namespace vcl
