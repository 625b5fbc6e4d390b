// The class library's edit boxes over the platform's "Edit" window class
// (win/WinEdit.h): TCustomEdit / TEdit (single line) and TCustomMemo / TMemo
// (several lines, `Lines` as a string list). Text, selection positions and
// the maximum length are in GBK bytes, as the window counts them.
#pragma once

#include <memory>
#include <string>

#include "vcl/Classes.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

namespace vcl {

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
// A control's border: bsNone or bsSingle.
using TEditBorderStyle = TFormBorderStyle;

class TCustomEdit : public TWinControl
{
public:
    explicit TCustomEdit(TComponent *AOwner);
    VCL_CLASS(TCustomEdit)

    // Selects the whole text when the box is entered by keyboard.
    bool AutoSelect = true;
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    TEditBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TEditBorderStyle Value);
    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase Value);
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value);
    // Bytes the user may enter (0: no limit of ours); text set by the
    // program is not cut.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value);
    bool Modified();
    void SetModified(bool Value);
    char PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(char Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);

    int SelStart();
    void SetSelStart(int Value);
    int SelLength();
    void SetSelLength(int Value);
    std::string SelText();
    void SetSelText(const std::string &Value);
    int GetSelTextBuf(char *Buffer, int BufSize);

    bool CanUndo();
    void Undo();
    void ClearUndo();
    void Clear();
    void ClearSelection();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    void SelectAll();

    TNotifyEvent OnChange;

    void WndProc(TMessage &Message) override;

protected:
    void CreateParams(TCreateParams &Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    virtual void Change();
    void AdjustHeight();
    void UpdateHeight();
    void SendFont();

    bool FAutoSize = true;
    TEditBorderStyle FBorderStyle = bsSingle;
    TEditCharCase FCharCase = ecNormal;
    bool FHideSelection = true;
    int FMaxLength = 0;
    bool FModified = false;
    char FPasswordChar = 0;
    bool FReadOnly = false;
    win::LOGFONTA FLogFont; // the copy the window was last given
};

class TEdit : public TCustomEdit
{
public:
    using TCustomEdit::TCustomEdit;
    VCL_CLASS(TEdit)
};

class TCustomMemo;

// The lines of a memo, read from and written to its window. A text ending
// in a line break has no empty last line.
class TMemoStrings : public TStrings
{
public:
    explicit TMemoStrings(TCustomMemo *Memo) : FMemo(Memo) {}
    int GetCount() const override;
    std::string Get(int Index) const override;
    void Put(int Index, const std::string &S) override;
    void Insert(int Index, const std::string &S) override;
    void Delete(int Index) override;
    void Clear() override;
    void SetText(std::string_view Text) override;
    std::string GetText() const override;
    // In one change of the window's text (the lines of Source, each ending
    // in a line break).
    void Assign(const TStrings &Source) override;

protected:
    void SetUpdateState(bool Updating) override;

private:
    win::HWND Handle() const;
    TCustomMemo *FMemo;
};

class TCustomMemo : public TCustomEdit
{
public:
    explicit TCustomMemo(TComponent *AOwner);
    ~TCustomMemo() override;
    VCL_CLASS(TCustomMemo)

    TStrings *Lines() const { return FLines.get(); }
    void SetLines(const TStrings &Value) { FLines->Assign(Value); }
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    bool WantReturns = true;
    bool WantTabs = false;
    // The caret as (column in bytes, line).
    TPoint CaretPos();
    void SetCaretPos(const TPoint &Value);

    void WndProc(TMessage &Message) override;

protected:
    void CreateParams(TCreateParams &Params) override;
    void KeyPress(char &Key) override;

    std::unique_ptr<TMemoStrings> FLines;
    TScrollStyle FScrollBars = ssNone;
    bool FWordWrap = true;
};

class TMemo : public TCustomMemo
{
public:
    using TCustomMemo::TCustomMemo;
    VCL_CLASS(TMemo)
};

// Every line break ("\r\n", a lone "\r" or "\n") as "\r\n".
std::string AdjustLineBreaks(std::string_view S);

} // namespace vcl
