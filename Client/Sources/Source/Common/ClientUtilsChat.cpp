// The chat panes' system lines and tips (declared in ClientUtils.h): kept
// apart from the other helpers because they draw the system data module's
// sign pictures, and the system data module uses those helpers.
#include <stdexcept>

#include "ClientUtils.h"
#include "SysDM.h"
#include "ZuDebug.h"

namespace {

void StartAppend(IChatTextBox *RichEdit)
{
    RichEdit->BeginUpdate();
    RichEdit->SetReadOnly(false);
    try {
        RichEdit->SelectToEnd();
    } catch (const std::exception &) {
        zu::Swallowed("StartAppend");
        // the text then goes where the caret is
    }
}

void EndAppend(IChatTextBox *RichEdit)
{
    RichEdit->SetReadOnly(true);
    RichEdit->EndUpdate();
}

} // namespace

void AppendTipText(IChatTextBox *RichEdit, const TTipText &Tip)
{
    if (!RichEdit || Tip.Text.empty())
        return;
    StartAppend(RichEdit);
    const int style = (Tip.Bold ? 1 : 0) + (Tip.Underline ? 4 : 0);
    const std::string text = "\r" + Tip.Text + "\r";
    if (!Tip.Link.empty()) {
        RichEdit->InsertLink(text, Tip.Link);
        RichEdit->SetNewestTextStyle("宋体", Tip.Size, Tip.Color, style);
    } else {
        RichEdit->SetTextStyle("宋体", Tip.Size, Tip.Color, style);
        RichEdit->InsertString(text);
    }
    EndAppend(RichEdit);
}

namespace {

// Text after a sign picture of the system data module; without the picture
// the text still follows.
void AppendSignedText(IChatTextBox *RichEdit, const std::string &Text, int Size, uint32_t Color, int Style,
                      int SignKind, const char *PictureName = "SysPic")
{
    if (!RichEdit || Text.empty())
        return;
    StartAppend(RichEdit);
    RichEdit->SetTextStyle("宋体", Size, Color, Style);
    try {
        vcl::TPicture *sign = SysDataModule ? SysDataModule->GetSignPicture(SignKind) : nullptr;
        if (!sign)
            throw std::runtime_error("PicError");
        RichEdit->InsertPicture(sign, PictureName);
    } catch (const std::exception &) {
        zu::Swallowed("AppendSignedText");
        // the text still follows
    }
    RichEdit->InsertString(Text + "\r");
    EndAppend(RichEdit);
}

} // namespace

void AppendSystemText(IChatTextBox *RichEdit, const std::string &Text)
{
    AppendSignedText(RichEdit, Text, 14, 255, 1, 4);
}

void AppendSystemLine(IChatTextBox *RichEdit, const std::string &Text, uint32_t Color)
{
    AppendSignedText(RichEdit, Text, 9, Color, 0, 0);
}

void AppendHornLine(IChatTextBox *RichEdit, const std::string &Text)
{
    AppendSignedText(RichEdit, Text, 10, 0xF000F0, 0, 1, "HornPic");
}
