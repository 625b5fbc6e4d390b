/*
 * Shows message boxes, a file-open dialog and a font dialog through the platform's modal
 * functions. The message functions all end in MessageDlgPos, which turns a set of button bits into
 * an ordered button list with a default and an Escape answer. Each component's Execute fills a
 * request structure from its properties, fires OnShow, blocks in the platform call, fires OnClose
 * and copies the answer back only on acceptance. All of them take their owner window from the same
 * lookup of the active form or main form.
 */
#include "vcl/Dialogs.h"

#include <cstring>

#include "vcl/Forms.h"
#include "win/WinDialogs.h"

namespace vcl {

namespace {

// Rows are picked by using the button kind as index, so a new kind needs its row at the same
// position as in the enum.
struct TButtonKind
{
    const char *Caption;
    int Result;
};
// By TMsgDlgBtn.
const TButtonKind ButtonKinds[] = {{"是(&Y)", mrYes},      {"否(&N)", mrNo},  {"确定", mrOk},
                                   {"取消", mrCancel},     {"终止", mrAbort}, {"重试", mrRetry},
                                   {"忽略", mrIgnore},     {"全部", mrAll},   {"全部不", mrNoToAll},
                                   {"全部是", mrYesToAll}, {"帮助", 0}};

// Takes the active form, else the main form, and only if its window already exists. With neither,
// the result is null and the dialog has no owner.
win::HWND ActiveOwner()
{
    if (Screen && Screen->ActiveForm() && Screen->ActiveForm()->HandleAllocated())
        return Screen->ActiveForm()->Handle();
    if (Application && Application->MainForm() && Application->MainForm()->HandleAllocated())
        return Application->MainForm()->Handle();
    return nullptr;
}

} // namespace

// Walks the button set once to build the list, then picks the default and Escape kinds separately,
// since both depend on which buttons are present.
int MessageDlgPos(const std::string &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int, int X, int Y)
{
    static const char *const captions[] = {"警告", "错误", "信息", "确认"};
    static const win::TMsgBoxIcon icons[] = {win::miWarning, win::miError, win::miInformation, win::miQuestion};
    win::TMsgBoxParams p;
    p.Owner = ActiveOwner();
    p.Text = Msg;
    // Both arrays hold four entries, so this range check also guards the indexing. mtCustom falls
    // outside it, gets the application's title and leaves the icon at the structure's default.
    if (DlgType >= mtWarning && DlgType <= mtConfirmation) {
        p.Caption = captions[DlgType];
        p.Icon = icons[DlgType];
    } else
        p.Caption = Application ? Application->Title : std::string();
    int defaultKind = -1, cancelKind = -1;
    // Buttons appear in enum order, whatever order the set was composed in: mbYesNoCancel is 1 + 2
    // + 8 = 11 and gives Yes, No, Cancel at positions 0, 1 and 2.
    for (int k = mbYes; k <= mbHelp; ++k) {
        if (!(Buttons & (1u << k)))
            continue;
        p.Buttons.push_back(win::TMsgBoxButton{ButtonKinds[k].Caption, ButtonKinds[k].Result});
    }
    auto has = [&](TMsgDlgBtn B) { return (Buttons & (1u << B)) != 0; };
    defaultKind = has(mbOK) ? mbOK : has(mbYes) ? mbYes : has(mbRetry) ? mbRetry : -1;
    cancelKind = has(mbCancel) ? mbCancel : has(mbNo) ? mbNo : has(mbOK) ? mbOK : -1;
    // The default was chosen as a kind, but the box wants a position among the buttons actually
    // pushed. For mbAbortRetryIgnore the kind is mbRetry (5), found at position 1.
    for (size_t i = 0; i < p.Buttons.size(); ++i)
        if (defaultKind >= 0 && p.Buttons[i].Result == ButtonKinds[defaultKind].Result)
            p.DefaultIndex = static_cast<int>(i);
    // Abort/Retry/Ignore has none of the three candidates, so EscapeResult then keeps the
    // structure's default.
    if (cancelKind >= 0)
        p.EscapeResult = ButtonKinds[cancelKind].Result;
    p.X = X;
    p.Y = Y;
    return win::ShowMessageBox(p);
}

int MessageDlg(const std::string &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx)
{
    return MessageDlgPos(Msg, DlgType, Buttons, HelpCtx, -1, -1);
}

void ShowMessage(const std::string &Msg)
{
    MessageDlgPos(Msg, mtCustom, MsgDlgButton(mbOK), 0, -1, -1);
}

win::HWND TCommonDialog::OwnerWindow() const
{
    return ActiveOwner();
}

// ---------------------------------------------------------------- TOpenDialog

TOpenDialog::TOpenDialog(TComponent *AOwner) : TCommonDialog(AOwner), FFiles(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

// Returns true only when a file was chosen. On cancel, FileName, FilterIndex and the list keep
// their earlier values.
bool TOpenDialog::Execute()
{
    // "a|b|c|d" becomes the platform's zero-separated list
    std::string filter;
    size_t start = 0;
    // "A|*.a" becomes "A", zero, "*.a", zero. The last piece has no bar after it, so the loop ends
    // after appending it rather than before.
    for (;;) {
        size_t bar = Filter.find('|', start);
        filter.append(Filter, start, bar == std::string::npos ? std::string::npos : bar - start);
        filter.push_back('\0');
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    // The list ends with an empty string, hence a second zero after the last piece.
    filter.push_back('\0');
    // Serves both ways: it carries the starting name in and the chosen path out. Copying at most
    // 4095 characters leaves the last byte zero, so a longer FileName is cut but still terminated.
    std::vector<char> buffer(4096, 0);
    std::strncpy(buffer.data(), FileName.c_str(), buffer.size() - 1);
    win::OPENFILENAMEA o;
    o.hwndOwner = OwnerWindow();
    o.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
    o.nFilterIndex = static_cast<win::DWORD>(FilterIndex < 1 ? 1 : FilterIndex);
    o.lpstrFile = buffer.data();
    o.nMaxFile = static_cast<win::DWORD>(buffer.size());
    o.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
    o.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
    o.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
    // The options are translated one by one, so the bit values of the two enumerations need not
    // agree.
    static const std::pair<TOpenOption, win::DWORD> flags[] = {{ofReadOnly, win::OFN_READONLY},
                                                               {ofOverwritePrompt, win::OFN_OVERWRITEPROMPT},
                                                               {ofHideReadOnly, win::OFN_HIDEREADONLY},
                                                               {ofNoChangeDir, win::OFN_NOCHANGEDIR},
                                                               {ofShowHelp, win::OFN_SHOWHELP},
                                                               {ofNoValidate, win::OFN_NOVALIDATE},
                                                               {ofAllowMultiSelect, win::OFN_ALLOWMULTISELECT},
                                                               {ofPathMustExist, win::OFN_PATHMUSTEXIST},
                                                               {ofFileMustExist, win::OFN_FILEMUSTEXIST},
                                                               {ofCreatePrompt, win::OFN_CREATEPROMPT},
                                                               {ofNoReadOnlyReturn, win::OFN_NOREADONLYRETURN},
                                                               {ofEnableSizing, win::OFN_ENABLESIZING},
                                                               {ofForceShowHidden, win::OFN_FORCESHOWHIDDEN}};
    o.Flags = win::OFN_EXPLORER;
    for (auto [opt, flag] : flags)
        if (Options & opt)
            o.Flags |= flag;
    if (OnShow)
        OnShow(this);
    // The dialog's owner may free it while the player chooses: a dialog
    // gone answers no and is not touched again.
    const TTracker alive(this);
    bool ok = win::GetOpenFileNameA(&o) != win::FALSE;
    if (alive.Deleted())
        return false;
    // Fires after a cancel too, and before FileName is updated, so a handler still reads the old
    // name.
    if (OnClose)
        OnClose(this);
    if (!ok)
        return false;
    FileName = buffer.data();
    FilterIndex = static_cast<int>(o.nFilterIndex);
    FFiles->Clear();
    FFiles->Add(FileName);
    return true;
}

// ---------------------------------------------------------------- TFontDialog

TFontDialog::TFontDialog(TComponent *AOwner) : TCommonDialog(AOwner), FFont(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

// Converts Font to the platform's logical font, lets the dialog edit that copy, and writes it back
// only on acceptance.
bool TFontDialog::Execute()
{
    win::LOGFONTA lf;
    std::strncpy(lf.lfFaceName, FFont->Name().c_str(), win::LF_FACESIZE - 1);
    // Points to pixels, with 36 added to round to nearest. At 96 pixels per inch size 10 gives
    // (960 + 36) / 72 = 13. The minus sign asks for character height rather than cell height.
    lf.lfHeight = -static_cast<win::LONG>((FFont->Size() * TFont::PixelsPerInch + 36) / 72);
    lf.lfWeight = FFont->Style().Contains(fsBold) ? win::FW_BOLD : win::FW_NORMAL;
    lf.lfItalic = FFont->Style().Contains(fsItalic);
    lf.lfUnderline = FFont->Style().Contains(fsUnderline);
    lf.lfStrikeOut = FFont->Style().Contains(fsStrikeOut);
    lf.lfCharSet = FFont->Charset();
    win::CHOOSEFONTA c;
    c.hwndOwner = OwnerWindow();
    c.lpLogFont = &lf;
    c.Flags = win::CF_SCREENFONTS | win::CF_INITTOLOGFONTSTRUCT;
    if (Options & fdEffects)
        c.Flags |= win::CF_EFFECTS;
    if (Options & fdForceFontExist)
        c.Flags |= win::CF_FORCEFONTEXIST;
    // A positive bound switches the limit on even without fdLimitSize. MinFontSize 8 with
    // MaxFontSize 0 allows 8 to 1638.
    if ((Options & fdLimitSize) || MinFontSize > 0 || MaxFontSize > 0) {
        c.Flags |= win::CF_LIMITSIZE;
        c.nSizeMin = MinFontSize;
        c.nSizeMax = MaxFontSize > 0 ? MaxFontSize : 1638;
    }
    c.rgbColors = ColorToRGB(FFont->Color());
    if (OnShow)
        OnShow(this);
    const TTracker alive(this); // as in TOpenDialog::Execute
    bool ok = win::ChooseFontA(&c) != win::FALSE;
    if (alive.Deleted())
        return false;
    if (OnClose)
        OnClose(this);
    if (!ok)
        return false;
    FFont->SetName(lf.lfFaceName);
    // iPointSize counts tenths of a point, so 120 means size 12.
    FFont->SetSize(c.iPointSize / 10);
    // Starts empty, so a style switched off in the dialog also disappears from the font.
    TFontStyles st;
    if (lf.lfWeight >= win::FW_BOLD)
        st << fsBold;
    if (lf.lfItalic)
        st << fsItalic;
    if (lf.lfUnderline)
        st << fsUnderline;
    if (lf.lfStrikeOut)
        st << fsStrikeOut;
    FFont->SetStyle(st);
    // The dialog offers a colour choice only with effects enabled; otherwise the font keeps its
    // colour.
    if (Options & fdEffects)
        FFont->SetColor(static_cast<TColor>(c.rgbColors));
    return true;
}

} // namespace vcl
