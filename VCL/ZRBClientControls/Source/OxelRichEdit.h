// The rich-text box of every chat pane and of the private chat window. On
// top of the platform's rich editor it keeps its own style sheet and a
// "current font" whose properties the font calls apply through the style
// conversion (reusing an equal style before adding one), paragraph changes
// through the paragraph conversion, hyperlinks as a link style plus the
// address in every item's tag, a plain-text export, and the assembly of a
// GBK double-byte character typed as two key presses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vcl/RichView.h"

class TOxelRichEdit : public vcl::TCustomRichViewEdit
{
public:
    // Codes of the text style conversion.
    enum : int {
        TextStyle = 1,
        TextFontName = 2,
        TextSize = 3,
        TextFont = 4,
        TextColor = 5,
        TextBackColor = 6,
        TextLink = 7
    };
    // Codes of the paragraph style conversion.
    enum : int {
        ParaLeft = 1,
        ParaCenter = 2,
        ParaRight = 3,
        ParaIndentMore = 4,
        ParaIndentLess = 5,
        ParaFirstIndent = 6,
        ParaLeftIndent = 7,
        ParaRightIndent = 8,
        ParaSpaceBefore = 9,
        ParaSpaceAfter = 10,
        ParaLineSpacing = 11,
        ParaNoWrap = 12
    };

    explicit TOxelRichEdit(vcl::TComponent *AOwner);
    ~TOxelRichEdit() override;
    VCL_CLASS(TOxelRichEdit)

    void SetFontStyle(vcl::TFontStyles Value);
    void SetFontName(const std::string &Value);
    void SetFontSize(double Value);
    // Hides the control's own font: this one sets what the next text is written in.
    void SetFont(vcl::TFont *Value);
    void SetFontColor(vcl::TColor Value);
    void SetFirstIndent(int Value);
    void SetLineSpacing(int Value);
    vcl::TFontStyles GetCurFontStyle();
    int GetCurFirstIndent();
    void GetCurrentLineCol(int &Col, int &Line);
    // The line that holds the end of the document (0 when it is empty).
    int GetLineCount();
    void SelectToEnd();
    void InsertString(const vcl::WideString &Text);
    void SetText(const vcl::WideString &Text);
    vcl::WideString GetPlainText();
    void SetLink(const std::string &Address);
    void InsertLink(const vcl::WideString &Text, const std::string &Address);
    bool GetLinkAtCaret(vcl::WideString &Text, std::string &Address);
    bool IsCurStyleLink();

    // The font the next conversion takes its values from.
    vcl::TFont *CurrentFont() const { return FCurrentFont.get(); }

protected:
    void KeyDown(win::WORD &Key, vcl::TShiftState Shift) override;
    void KeyPress(char &Key) override;

private:
    void DoStyleConversion(int StyleNo, int UserData, int &NewStyleNo);
    void DoParaStyleConversion(int StyleNo, int UserData, int &NewStyleNo);

    std::unique_ptr<vcl::TFont> FCurrentFont;
    int FParaValue = 0;
    bool FLinkFlag = false;
    uint8_t FPendingLead = 0;
    vcl::TRVStyle *FStyleSheet = nullptr; // owned as a component
};
