// The rich-text view and editor of the class library: a document of
// paragraphs holding text in text styles, pictures (a bitmap or an image of
// an image list) and item tags; a style sheet of text styles (font, colour,
// background, hyperlink flag and cursor) and paragraph styles (alignment,
// indents, spacing, no-wrap); word wrap by the platform's text measurement;
// caret and selection by mouse and keyboard; undo and redo in groups; a
// read-only mode; redraw suspension; the window's own vertical scroll bar
// (which the skin engine's scroll-bar replacement can take over); plain-text
// export; GBK text in and out and the clipboard as text.
//
// Model. The document is a list of paragraphs (never empty: an empty
// document is one empty paragraph). A paragraph is a row of atoms, each one
// UTF-16 character or one picture, with the index of its text style and its
// tag. Positions are character offsets into the whole document in which
// every atom counts one and every paragraph break counts one (the break
// between paragraph k and k + 1 is at the offset after the last atom of k).
//
// Items. Seen from outside, a paragraph is a row of items: each picture is
// an item, and each longest run of text atoms with the same style and the
// same tag is a text item; an empty paragraph holds one empty text item.
// Item numbers run through the whole document.
//
// Style conversion. ApplyStyleConversion(Code) asks OnStyleConversion for
// the style that each text style of the selection becomes under Code (once
// per distinct style) and gives the selected text the answers; without a
// selection it converts only the current text style, which the next typed
// or inserted text takes. ApplyParaStyleConversion does the same for the
// paragraph styles of every paragraph the selection touches (the caret's
// paragraph without one).
//
// Layout is incremental: every paragraph keeps its lines for the width it
// was laid out at, and an edit lays out again only the paragraphs it
// changed, so appending to a long document costs the length of the new
// text. Painting draws only the lines in view.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/ImgList.h"
#include "vcl/WideText.h"

namespace vcl {

// The hand over hyperlinks (a cursor number of the rich view's own, mapped
// to the platform's hand).
constexpr TCursor crJump = 101;

enum TRVAlignment { rvaLeft, rvaRight, rvaCenter };
// Vertical placement of a picture in its line: its bottom on the text's
// baseline, or its middle on the middle of the text cell.
enum TRVVAlign { rvvaBaseline, rvvaMiddle };

// The style number items of pictures answer.
constexpr int rvsPicture = -3;

// A text style. Two styles are equal when every property but Standard and
// StyleName is.
struct TFontInfo
{
    std::string StyleName;
    std::string FontName = "Arial"; // GBK
    int Size = 10;                  // points
    TFontCharset Charset = win::DEFAULT_CHARSET;
    TFontStyles Style;
    TColor Color = clWindowText;
    TColor BackColor = clNone;
    TColor HoverColor = clNone;
    TColor HoverBackColor = clNone;
    bool Jump = false; // a hyperlink style
    TCursor JumpCursor = crJump;
    bool Unicode = true;
    bool Standard = true;

    bool IsEqual(const TFontInfo &Other) const;
    void AssignToFont(TFont *Font) const;
    void AssignFromFont(const TFont *Font);
};

// A paragraph style. LineSpacing is in percent of the line height (100:
// single). With NoWrap the paragraph's lines are never wrapped.
struct TParaInfo
{
    std::string StyleName;
    TRVAlignment Alignment = rvaLeft;
    int FirstIndent = 0;
    int LeftIndent = 0;
    int RightIndent = 0;
    int SpaceBefore = 0;
    int SpaceAfter = 0;
    int LineSpacing = 100;
    bool NoWrap = false;
    bool Standard = true;

    bool IsEqual(const TParaInfo &Other) const;
};

// The style sheet: text styles and paragraph styles by index. New sheets
// hold the standard styles: text 0 normal, 1 heading, 2 subheading,
// 3 keywords, 4 and 5 hyperlinks; paragraph 0 left, 1 centred.
class TRVStyle : public TComponent
{
public:
    explicit TRVStyle(TComponent *AOwner);
    VCL_CLASS(TRVStyle)

    std::vector<TFontInfo> TextStyles;
    std::vector<TParaInfo> ParaStyles;
    TColor Color = clWindow;            // the background
    TColor SelColor = clHighlight;      // selected text: background
    TColor SelTextColor = clHighlightText;

    void ResetStyles();
    // Index of the first equal style, -1 when none.
    int FindTextStyle(const TFontInfo &Info) const;
    int FindParaStyle(const TParaInfo &Info) const;
    // Adds and answers the new index.
    int AddTextStyle(const TFontInfo &Info);
    int AddParaStyle(const TParaInfo &Info);
};

class TCustomRichViewEdit;

// Sender, the style to convert, the caller's code, whether the conversion
// applies to selected text (false: to the current style only); the handler
// answers the index of the resulting style in NewStyleNo (preset to StyleNo).
using TRVStyleConversionEvent =
    std::function<void(TCustomRichViewEdit *Sender, int StyleNo, int UserData, bool AppliedToText, int &NewStyleNo)>;

class TCustomRichViewEdit : public TCustomControl
{
public:
    explicit TCustomRichViewEdit(TComponent *AOwner);
    ~TCustomRichViewEdit() override;
    VCL_CLASS(TCustomRichViewEdit)

    // The style sheet (not owned; null: a sheet of the view's own).
    TRVStyle *Style() const { return FStyle ? FStyle : FOwnStyle.get(); }
    void SetStyle(TRVStyle *Value);
    // Tells the view that styles of the sheet changed (fonts are measured again).
    void StylesChanged();

    // Margins around the document, in pixels.
    int LeftMargin = 5, RightMargin = 5, TopMargin = 5, BottomMargin = 5;

    // ---- document
    // Empties the document and the undo history; the current styles become 0.
    void Clear();
    bool IsEmpty() const;
    int ParagraphCount() const { return static_cast<int>(FParas.size()); }
    // Offsets of the whole document (atoms and paragraph breaks).
    int TextLength() const;
    // Lines after wrapping at the current width.
    int VisualLineCount();
    int DocumentHeight();

    // ---- items
    int ItemCount();
    int GetItemStyle(int Item);  // rvsPicture for a picture
    int GetItemParaStyle(int Item);
    WideString GetItemTextW(int Item);
    std::string GetItemTextA(int Item) { return WideToGbk(GetItemTextW(Item)); }
    const std::string &GetItemTag(int Item);
    bool IsParaStart(int Item);
    std::string GetPictureName(int Item); // empty for text
    int GetItemOffset(int Item);          // document offset of its start
    int GetItemLength(int Item);          // its atoms

    // ---- editing (false and nothing changes while ReadOnly)
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    // Replaces the selection with the text; "\r\n", "\r" and "\n" break paragraphs.
    bool InsertTextW(const WideString &Text);
    bool InsertTextA(const std::string &Gbk);
    // A copy of the graphic as a picture named Name.
    bool InsertPicture(const std::string &Name, TGraphic *Graphic, TRVVAlign VAlign = rvvaBaseline);
    // Image Index of the list (not owned; a freed list draws nothing).
    bool InsertImageListPicture(const std::string &Name, TCustomImageList *List, int Index,
                                TRVVAlign VAlign = rvvaBaseline);
    bool DeleteSelection();
    // Gives every text atom of the selection the tag (one undo step).
    bool SetSelectionTag(const std::string &Tag);

    // ---- styles
    int CurTextStyleNo() const { return FCurTextStyleNo; }
    void SetCurTextStyleNo(int Value);
    int CurParaStyleNo() const;
    void ApplyStyleConversion(int UserData);
    void ApplyParaStyleConversion(int UserData);
    TRVStyleConversionEvent OnStyleConversion;
    TRVStyleConversionEvent OnParaStyleConversion;

    // ---- caret and selection (document offsets; the caret is at End)
    int CaretOffset() const;
    void SetSelection(int Start, int End);
    void SetCaretOffset(int Offset) { SetSelection(Offset, Offset); }
    void GetSelection(int &Start, int &End) const; // Start <= End
    bool SelectionExists() const { return !(FAnchor == FCaret); }
    void SelectAll();
    void Deselect();
    void MoveCaretToEnd();
    WideString GetSelTextW() const;
    std::string GetSelTextA() const { return WideToGbk(GetSelTextW()); }
    // Paragraph (1-based) and column (1-based, in atoms) of the caret.
    void GetCurrentLineCol(int &Line, int &Col) const;
    // The item holding the atom before the caret (the paragraph's first
    // item at its start) and the caret's offset in it.
    int CurItemNo();
    int OffsetInCurItem();

    // ---- undo
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    void Undo();
    void Redo();
    void ClearUndo();
    // Edits between the two calls (they nest) undo as one step.
    void BeginUndoGroup();
    void EndUndoGroup();
    int UndoLimit = 200; // steps kept; 0: no undo

    // ---- redraw suspension (nests): layout, scrolling and painting wait
    // for the last EndUpdate.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }

    // ---- scrolling
    int VScrollPos() const { return FScrollY; }
    void SetVScrollPos(int Value);
    int VScrollMax();
    void ScrollToCaret();

    // ---- text out
    // The document as GBK text: paragraphs joined by "\r\n", pictures left
    // out; centred and right-aligned paragraphs are padded with blanks
    // within LineWidth characters (bytes).
    std::string GetPlainTextA(int LineWidth = 80);
    WideString GetPlainTextW(int LineWidth = 80) { return GbkToWide(GetPlainTextA(LineWidth)); }
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();

    // ---- geometry (for tests and users)
    // The document offset nearest a client point.
    int OffsetAt(int X, int Y);
    // The caret's rectangle in client co-ordinates.
    TRect CaretRect();

    TNotifyEvent OnChange;     // the document changed
    TNotifyEvent OnSelChanged; // the caret or the selection moved

protected:
    void CreateParams(TCreateParams &Params) override;
    void WndProc(TMessage &Message) override;
    void Paint() override;
    void KeyDown(win::WORD &Key, TShiftState Shift) override;
    void KeyPress(char &Key) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void Resize() override;
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    struct Atom
    {
        char16_t Ch = 0;
        int StyleNo = 0;
        int Tag = 0;  // into FTags; 0 is the empty tag
        int Pic = -1; // into FPictures; -1 for text
    };
    struct Line
    {
        int Start = 0, End = 0; // atoms [Start, End)
        int Top = 0;            // within the paragraph
        int Height = 0;
        int Ascent = 0;                      // baseline below Top
        int TextAscent = 0, TextDescent = 0; // of the line's text cell
        int X = 0; // left edge within the client area (before scrolling)
        int Width = 0;
    };
    struct Para
    {
        std::vector<Atom> Atoms;
        int ParaNo = 0;
        int EmptyStyleNo = 0; // the style whose font sizes an empty paragraph
        // layout cache
        std::vector<Line> Lines;
        int Height = 0;
        int LayoutWidth = -1; // -1: not laid out
    };
    struct Pos
    {
        int Para = 0;
        int Index = 0;
        friend bool operator==(const Pos &, const Pos &) = default;
        friend bool operator<(const Pos &A, const Pos &B)
        {
            return A.Para != B.Para ? A.Para < B.Para : A.Index < B.Index;
        }
    };
    struct Picture
    {
        std::string Name;
        std::shared_ptr<TBitmap> Bitmap;
        TCustomImageList *List = nullptr;
        std::shared_ptr<TChangeLink> Link; // its Sender is List while the list lives
        int ImageIndex = -1;
        TRVVAlign VAlign = rvvaBaseline;
        int Width = 0, Height = 0;
    };
    // Paragraphs [First, First + NewCount) replaced Old; applying a step
    // swaps them back and gives the inverse step.
    struct Step
    {
        int First = 0;
        std::vector<Para> Old;
        int NewCount = 0;
        Pos AnchorBefore, CaretBefore;
    };
    using Group = std::vector<Step>;
    struct ItemRef
    {
        int Para = 0, Start = 0, End = 0; // atoms [Start, End)
    };

    Pos ToPos(int Offset) const;
    int ToOffset(Pos P) const;
    void Normalise(Pos &A, Pos &B) const;
    bool CanEdit() const { return !FReadOnly; }
    // Undo bookkeeping around a change of paragraphs [First, First + Count).
    void Record(int First, int Count);
    void Commit(int NewCount);
    void ApplyGroup(Group &G, std::deque<Group> &Inverse);
    void StepHistory(std::deque<Group> &From, std::deque<Group> &To);
    void CloseGroup();
    bool InsertPictureAtom(Picture &&Pic);
    // Fn on every text atom of [A, B), EmptyFn on its empty paragraphs: one undo step.
    void ChangeText(Pos A, Pos B, const std::function<void(Atom &)> &Fn, const std::function<void(Para &)> &EmptyFn);
    Pos DeleteRange(Pos A, Pos B);
    Pos InsertAtoms(Pos P, const std::vector<std::vector<Atom>> &Pieces);
    bool InsertPieces(const std::vector<std::vector<Atom>> &Pieces);
    int InternTag(const std::string &Tag);
    void ParasChanged(int First);
    void Changed();
    void SelChanged(bool ScrollIntoView = true);
    void UpdateCurStyle();
    void SetCaret(Pos P, bool Extend);
    void BuildItems();
    int ItemOf(Pos P);

    // layout
    int AvailWidth();
    win::TFontFace &FaceOf(int StyleNo);
    void LayoutPara(Para &P, int Width);
    void EnsureLayout();
    int ParaTop(int Index);
    int ParaAt(int Y);
    void LineMetrics(const Para &P, Line &L);
    int LineOf(const Para &P, int Index) const;
    int PictureTop(const Line &L, const Picture &Pic) const;
    int Convert(const TRVStyleConversionEvent &Event, int StyleNo, int UserData, bool Applied);
    Pos AtomAt(int X, int Y, bool &Found);
    int AtomWidth(const Atom &A);
    int AtomX(const Para &P, const Line &L, int Index);
    Pos HitTest(int X, int Y);
    void UpdateScrollBar();
    void ApplyScrollBar();
    void InvalidateView();
    void ScrollLines(int Lines);
    void MoveVertically(int Dir, bool Extend, int Pixels = 0);
    void PlaceCaret();
    void DrawLine(Para &P, int ParaIndex, const Line &L, int Y, Pos SelA, Pos SelB);
    void SelectWordAt(Pos P);

    TRVStyle *FStyle = nullptr;
    std::unique_ptr<TRVStyle> FOwnStyle;
    std::vector<std::shared_ptr<win::TFontFace>> FFaces;
    // advances of the basic plane's characters per style (-1: not measured yet)
    std::vector<std::vector<int16_t>> FAdvances;
    bool FFacesTestFont = false; // the font set FFaces and FAdvances were made in
    std::vector<Para> FParas;
    std::vector<int> FTops; // FTops[i]: top of paragraph i in the document
    int FTopsValid = 0;     // FTops[0..FTopsValid] are right
    int FLayoutWidth = -1;
    std::vector<std::string> FTags;
    std::unordered_map<std::string, int> FTagIndex;
    std::vector<Picture> FPictures;
    std::map<TCustomImageList *, std::shared_ptr<TChangeLink>> FListLinks;
    std::vector<ItemRef> FItems;
    bool FItemsValid = false;
    Pos FAnchor, FCaret;
    int FCurTextStyleNo = 0;
    int FCaretX = -1; // the x that vertical moves keep
    bool FReadOnly = false;
    bool FSelecting = false;
    int FUpdateCount = 0;
    bool FPendingChange = false;
    bool FPendingScroll = false;
    int FScrollY = 0;
    bool FScrollBarDirty = false;
    bool FPaintPending = false;
    bool FCaretCreated = false;
    bool FCaretDirty = false;
    TPoint FCaretAt{-1, -1};
    int FCaretHeight = 0;
    // undo
    std::deque<Group> FUndo, FRedo;
    int FGroupLevel = 0;
    Group FOpenGroup;
    Step FPending;
    bool FRecording = false;
    bool FApplyingUndo = false;
};

class TRichViewEdit : public TCustomRichViewEdit
{
public:
    explicit TRichViewEdit(TComponent *AOwner) : TCustomRichViewEdit(AOwner) {}
    VCL_CLASS(TRichViewEdit)
};

} // namespace vcl
