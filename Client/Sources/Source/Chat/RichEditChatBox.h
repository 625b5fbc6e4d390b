// The chat panes' rich edit as the tip and system lines write into it
// (IChatTextBox): one object per pane, holding no text of its own. Styles
// are set through the edit's current font and its style conversion, so an
// equal style already on the sheet is reused rather than added again.
#pragma once

#include <string>

#include "ClientUtils.h"

class TOxelRichEdit;

class TRichEditChatBox : public IChatTextBox
{
public:
    // Edit is not owned and must outlive the box.
    explicit TRichEditChatBox(TOxelRichEdit *Edit) : FEdit(Edit) {}

    void BeginUpdate() override;
    void EndUpdate() override;
    void SetReadOnly(bool Value) override;
    void SelectToEnd() override;
    void SetTextStyle(const std::string &FontName, int Size, uint32_t Color, int Style) override;
    void SetNewestTextStyle(const std::string &FontName, int Size, uint32_t Color, int Style) override;
    void InsertString(const std::string &Text) override;
    void InsertLink(const std::string &Text, const std::string &Link) override;
    // Raises when there is no picture to insert.
    void InsertPicture(vcl::TPicture *Picture, const std::string &Name) override;

private:
    // Loads the edit's current font from the values.
    void SetCurrentFont(const std::string &FontName, int Size, uint32_t Color, int Style);

    TOxelRichEdit *FEdit;
    // The document offsets of the text inserted last.
    int FNewestStart = 0;
    int FNewestEnd = 0;
};
