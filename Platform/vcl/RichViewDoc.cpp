// The rich-text control's document: the style sheet, positions, items,
// changes and their undo groups (the control's layout, painting and input
// are in RichView.cpp).
#include "vcl/RichView.h"

#include <algorithm>

#include "win/WinEdit.h"
#include "win/WinFont.h"

using namespace win;

namespace vcl {

namespace {
// The character a picture atom holds in the document's text.
constexpr char16_t PictureChar = 0xFFFC;
} // namespace

// ---------------------------------------------------------------- styles

bool TFontInfo::IsEqual(const TFontInfo &O) const
{
    // A property added to TFontInfo has to be compared here too, or FindTextStyle would take two
    // styles that differ in it as the same.
    return FontName == O.FontName && Size == O.Size && Charset == O.Charset && Style == O.Style &&
           Color == O.Color && BackColor == O.BackColor && HoverColor == O.HoverColor &&
           HoverBackColor == O.HoverBackColor && Jump == O.Jump && JumpCursor == O.JumpCursor &&
           Unicode == O.Unicode;
}

void TFontInfo::AssignToFont(TFont *Font) const
{
    // Only these five properties have a counterpart on the font. Background, hover colours and the
    // hyperlink settings are not passed on, so whoever draws has to read them from the style.
    Font->SetName(FontName);
    Font->SetSize(Size);
    Font->SetCharset(Charset);
    Font->SetStyle(Style);
    Font->SetColor(Color);
}

void TFontInfo::AssignFromFont(const TFont *Font)
{
    // The remaining properties keep their values, so loading a font into an existing hyperlink
    // style leaves it a hyperlink.
    FontName = Font->Name();
    Size = Font->Size();
    Charset = Font->Charset();
    Style = Font->Style();
    Color = Font->Color();
}

bool TParaInfo::IsEqual(const TParaInfo &O) const
{
    return Alignment == O.Alignment && FirstIndent == O.FirstIndent && LeftIndent == O.LeftIndent &&
           RightIndent == O.RightIndent && SpaceBefore == O.SpaceBefore && SpaceAfter == O.SpaceAfter &&
           LineSpacing == O.LineSpacing && NoWrap == O.NoWrap;
}

TRVStyle::TRVStyle(TComponent *AOwner) : TComponent(AOwner)
{
    ResetStyles();
}

void TRVStyle::ResetStyles()
{
    // The order of the calls below fixes the style numbers. Number 0 has to stay the normal text,
    // because Clear makes 0 the current style.
    TextStyles.clear();
    ParaStyles.clear();
    auto text = [this](const char *Name, TFontStyles Style, TColor Color, bool Jump) {
        TFontInfo f;
        f.StyleName = Name;
        f.Style = Style;
        f.Color = Color;
        f.Jump = Jump;
        TextStyles.push_back(f);
    };
    text("Normal text", {}, clWindowText, false);
    text("Heading", {fsBold}, clBlue, false);
    text("Subheading", {fsBold}, clNavy, false);
    text("Keywords", {fsItalic}, clMaroon, false);
    text("Jump 1", {fsUnderline}, clGreen, true);
    text("Jump 2", {fsUnderline}, clGreen, true);
    TParaInfo p;
    p.StyleName = "Paragraph Style";
    ParaStyles.push_back(p);
    // The same record is used again, so this style differs from the one before it only in name and
    // alignment.
    p.StyleName = "Centered";
    p.Alignment = rvaCenter;
    ParaStyles.push_back(p);
}

int TRVStyle::FindTextStyle(const TFontInfo &Info) const
{
    // The first match wins. The standard styles 4 and 5 differ in name only, and names are not
    // compared, so a search for either answers 4.
    for (size_t i = 0; i < TextStyles.size(); ++i)
        if (TextStyles[i].IsEqual(Info))
            return static_cast<int>(i);
    return -1;
}

int TRVStyle::FindParaStyle(const TParaInfo &Info) const
{
    for (size_t i = 0; i < ParaStyles.size(); ++i)
        if (ParaStyles[i].IsEqual(Info))
            return static_cast<int>(i);
    return -1;
}

int TRVStyle::AddTextStyle(const TFontInfo &Info)
{
    // No equal style is looked for first; a caller that wants to share one asks FindTextStyle
    // before adding. Appending leaves the numbers already held by atoms right.
    TextStyles.push_back(Info);
    return static_cast<int>(TextStyles.size()) - 1;
}

int TRVStyle::AddParaStyle(const TParaInfo &Info)
{
    ParaStyles.push_back(Info);
    return static_cast<int>(ParaStyles.size()) - 1;
}

// ---------------------------------------------------------------- positions

int TCustomRichViewEdit::TextLength() const
{
    // The sum starts with the paragraph breaks, one fewer than the paragraphs: "ab" and "c" give 1
    // + 2 + 1 = 4.
    int n = static_cast<int>(FParas.size()) - 1;
    for (const Para &p : FParas)
        n += static_cast<int>(p.Atoms.size());
    return n;
}

bool TCustomRichViewEdit::IsEmpty() const
{
    return FParas.size() == 1 && FParas[0].Atoms.empty();
}

// Walks the paragraphs, taking each one's atoms and its break off the offset. With "ab" and "c",
// offset 2 is the end of the first paragraph, and offset 3 becomes 3 - 3 = 0, the start of the
// second. Negative offsets become 0, and offsets past the end give the end of the document.
TCustomRichViewEdit::Pos TCustomRichViewEdit::ToPos(int Offset) const
{
    Offset = std::max(Offset, 0);
    for (size_t i = 0; i < FParas.size(); ++i) {
        int n = static_cast<int>(FParas[i].Atoms.size());
        // Equality belongs to this paragraph: the offset of a break is the position after the
        // paragraph's last atom.
        if (Offset <= n)
            return Pos{static_cast<int>(i), Offset};
        Offset -= n + 1;
    }
    return Pos{static_cast<int>(FParas.size()) - 1, static_cast<int>(FParas.back().Atoms.size())};
}

int TCustomRichViewEdit::ToOffset(Pos P) const
{
    // The inverse of ToPos for valid positions. It adds up all paragraphs before P, so its cost
    // grows with the paragraph number.
    int n = 0;
    for (int i = 0; i < P.Para; ++i)
        n += static_cast<int>(FParas[static_cast<size_t>(i)].Atoms.size()) + 1;
    return n + P.Index;
}

void TCustomRichViewEdit::Normalise(Pos &A, Pos &B) const
{
    if (B < A)
        std::swap(A, B);
}

int TCustomRichViewEdit::CaretOffset() const
{
    return ToOffset(FCaret);
}

void TCustomRichViewEdit::GetSelection(int &Start, int &End) const
{
    // Copies are put in order, so the members keep the direction in which the selection was made.
    Pos a = FAnchor, b = FCaret;
    Normalise(a, b);
    Start = ToOffset(a);
    End = ToOffset(b);
}

void TCustomRichViewEdit::SetSelection(int Start, int End)
{
    // The anchor is set first because SetCaret leaves it alone when extending. Start may lie after
    // End; the caret then stands at the front of the selection.
    FAnchor = ToPos(Start);
    SetCaret(ToPos(End), true);
}

void TCustomRichViewEdit::SelectAll()
{
    FAnchor = Pos{};
    SetCaret(Pos{static_cast<int>(FParas.size()) - 1, static_cast<int>(FParas.back().Atoms.size())}, true);
}

void TCustomRichViewEdit::Deselect()
{
    // Without a selection nothing is reported. The caret itself does not move, so the view is not
    // scrolled to it.
    if (SelectionExists()) {
        FAnchor = FCaret;
        SelChanged(false);
    }
}

void TCustomRichViewEdit::MoveCaretToEnd()
{
    SetCaret(Pos{static_cast<int>(FParas.size()) - 1, static_cast<int>(FParas.back().Atoms.size())}, false);
}

// P has to be a valid position, as UpdateCurStyle indexes with it unchecked. The current style is
// set before SelChanged, so that an OnSelChanged handler already reads the style at the new place.
void TCustomRichViewEdit::SetCaret(Pos P, bool Extend)
{
    FCaret = P;
    if (!Extend)
        FAnchor = P;
    UpdateCurStyle();
    SelChanged();
}

// Typing goes on in the style of the atom before the caret, at a paragraph's start in that of the
// first atom, and in an empty paragraph in the style it remembers. Pictures count as well, since
// their atoms carry a style number.
void TCustomRichViewEdit::UpdateCurStyle()
{
    const Para &p = FParas[static_cast<size_t>(FCaret.Para)];
    if (FCaret.Index > 0)
        FCurTextStyleNo = p.Atoms[static_cast<size_t>(FCaret.Index - 1)].StyleNo;
    else if (!p.Atoms.empty())
        FCurTextStyleNo = p.Atoms[0].StyleNo;
    else
        FCurTextStyleNo = p.EmptyStyleNo;
}

void TCustomRichViewEdit::SetCurTextStyleNo(int Value)
{
    // A number outside the sheet is ignored. The choice holds until the caret is next set, when
    // UpdateCurStyle replaces it.
    if (Value >= 0 && Value < static_cast<int>(Style()->TextStyles.size()))
        FCurTextStyleNo = Value;
}

int TCustomRichViewEdit::CurParaStyleNo() const
{
    return FParas[static_cast<size_t>(FCaret.Para)].ParaNo;
}

WideString TCustomRichViewEdit::GetSelTextW() const
{
    Pos a = FAnchor, b = FCaret;
    Normalise(a, b);
    WideString out;
    // Only the first and last paragraphs are cut at the selection's ends. The result's length can
    // differ from End - Start: pictures are skipped, and a break that counts one in offsets gives
    // two characters here.
    for (int i = a.Para; i <= b.Para; ++i) {
        const Para &p = FParas[static_cast<size_t>(i)];
        int from = i == a.Para ? a.Index : 0;
        int to = i == b.Para ? b.Index : static_cast<int>(p.Atoms.size());
        for (int k = from; k < to; ++k)
            if (p.Atoms[static_cast<size_t>(k)].Pic < 0)
                out += p.Atoms[static_cast<size_t>(k)].Ch;
        if (i < b.Para)
            out += u"\r\n";
    }
    return out;
}

void TCustomRichViewEdit::GetCurrentLineCol(int &Line, int &Col) const
{
    Line = FCaret.Para + 1;
    Col = FCaret.Index + 1;
}

// ---------------------------------------------------------------- items

void TCustomRichViewEdit::BuildItems()
{
    // The list is a cache over FParas. Every change to atoms or paragraphs has to clear
    // FItemsValid, through ParasChanged or Changed, or the item functions would index with old
    // ranges.
    if (FItemsValid)
        return;
    FItems.clear();
    for (size_t i = 0; i < FParas.size(); ++i) {
        const auto &a = FParas[i].Atoms;
        int pi = static_cast<int>(i);
        if (a.empty()) {
            // Start equal to End marks the item of an empty paragraph. GetItemStyle and GetItemTag
            // test for it before they read an atom.
            FItems.push_back(ItemRef{pi, 0, 0});
            continue;
        }
        size_t k = 0;
        while (k < a.size()) {
            // A picture keeps this length of one, because the run is extended for text only. Two
            // atoms in style 0, a picture and one atom in style 1 give [0, 2), [2, 3) and [3, 4).
            size_t e = k + 1;
            if (a[k].Pic < 0)
                while (e < a.size() && a[e].Pic < 0 && a[e].StyleNo == a[k].StyleNo && a[e].Tag == a[k].Tag)
                    ++e;
            FItems.push_back(ItemRef{pi, static_cast<int>(k), static_cast<int>(e)});
            k = e;
        }
    }
    FItemsValid = true;
}

int TCustomRichViewEdit::ItemCount()
{
    BuildItems();
    return static_cast<int>(FItems.size());
}

int TCustomRichViewEdit::ItemOf(Pos P)
{
    BuildItems();
    // At a boundary between items the caret belongs to the left one. With items [0, 2) and [2, 5),
    // index 2 looks for atom 1 and finds the first item.
    int atom = P.Index > 0 ? P.Index - 1 : 0;
    // Finds the first item that starts after the atom; the one before it holds the atom. This
    // needs FItems in document order, as BuildItems makes it.
    auto it = std::upper_bound(FItems.begin(), FItems.end(), P, [atom](const Pos &At, const ItemRef &Ref) {
        return At.Para != Ref.Para ? At.Para < Ref.Para : atom < Ref.Start;
    });
    return std::max(0, static_cast<int>(it - FItems.begin()) - 1);
}

int TCustomRichViewEdit::CurItemNo()
{
    return ItemOf(FCaret);
}

int TCustomRichViewEdit::OffsetInCurItem()
{
    // CurItemNo also brings FItems up to date, so it has to run before the list is indexed.
    int i = CurItemNo();
    return FCaret.Index - FItems[static_cast<size_t>(i)].Start;
}

int TCustomRichViewEdit::GetItemStyle(int Item)
{
    BuildItems();
    if (Item < 0 || Item >= static_cast<int>(FItems.size()))
        return -1;
    const ItemRef &r = FItems[static_cast<size_t>(Item)];
    const Para &p = FParas[static_cast<size_t>(r.Para)];
    // An empty paragraph has no atom to read, so its remembered style answers.
    if (r.Start == r.End)
        return p.EmptyStyleNo;
    const Atom &a = p.Atoms[static_cast<size_t>(r.Start)];
    return a.Pic >= 0 ? rvsPicture : a.StyleNo;
}

int TCustomRichViewEdit::GetItemParaStyle(int Item)
{
    BuildItems();
    if (Item < 0 || Item >= static_cast<int>(FItems.size()))
        return -1;
    return FParas[static_cast<size_t>(FItems[static_cast<size_t>(Item)].Para)].ParaNo;
}

WideString TCustomRichViewEdit::GetItemTextW(int Item)
{
    BuildItems();
    WideString s;
    if (Item < 0 || Item >= static_cast<int>(FItems.size()))
        return s;
    const ItemRef &r = FItems[static_cast<size_t>(Item)];
    const Para &p = FParas[static_cast<size_t>(r.Para)];
    for (int k = r.Start; k < r.End; ++k)
        if (p.Atoms[static_cast<size_t>(k)].Pic < 0)
            s += p.Atoms[static_cast<size_t>(k)].Ch;
    return s;
}

const std::string &TCustomRichViewEdit::GetItemTag(int Item)
{
    BuildItems();
    // Entry 0 is the empty tag and exists in every document, so a reference can be returned even
    // for a bad item number. The reference points into FTags and holds only until a new tag is
    // added.
    if (Item < 0 || Item >= static_cast<int>(FItems.size()))
        return FTags[0];
    const ItemRef &r = FItems[static_cast<size_t>(Item)];
    if (r.Start == r.End)
        return FTags[0];
    return FTags[static_cast<size_t>(FParas[static_cast<size_t>(r.Para)].Atoms[static_cast<size_t>(r.Start)].Tag)];
}

bool TCustomRichViewEdit::IsParaStart(int Item)
{
    BuildItems();
    return Item >= 0 && Item < static_cast<int>(FItems.size()) && FItems[static_cast<size_t>(Item)].Start == 0;
}

std::string TCustomRichViewEdit::GetPictureName(int Item)
{
    // This call also builds the items and checks the range: a bad number answers -1, which is not
    // rvsPicture, so the indexing below stays within bounds.
    if (GetItemStyle(Item) != rvsPicture)
        return std::string();
    const ItemRef &r = FItems[static_cast<size_t>(Item)];
    int pic = FParas[static_cast<size_t>(r.Para)].Atoms[static_cast<size_t>(r.Start)].Pic;
    return FPictures[static_cast<size_t>(pic)].Name;
}

int TCustomRichViewEdit::GetItemOffset(int Item)
{
    BuildItems();
    if (Item < 0 || Item >= static_cast<int>(FItems.size()))
        return -1;
    const ItemRef &r = FItems[static_cast<size_t>(Item)];
    return ToOffset(Pos{r.Para, r.Start});
}

int TCustomRichViewEdit::GetItemLength(int Item)
{
    BuildItems();
    if (Item < 0 || Item >= static_cast<int>(FItems.size()))
        return 0;
    const ItemRef &r = FItems[static_cast<size_t>(Item)];
    return r.End - r.Start;
}

// ---------------------------------------------------------------- changes and undo

void TCustomRichViewEdit::Record(int First, int Count)
{
    // Every edit runs as Record, the change, then Commit. Record has to come before the change, as
    // it copies the paragraphs whole. With an UndoLimit of 0 it leaves FRecording false and Commit
    // then does nothing.
    FRecording = !FApplyingUndo && UndoLimit > 0;
    if (!FRecording)
        return;
    FPending = Step{};
    FPending.First = First;
    for (int i = First; i < First + Count; ++i) {
        Para p = FParas[static_cast<size_t>(i)];
        // History keeps no line layout. The width of -1 has the paragraph laid out again once it
        // is put back.
        p.Lines.clear();
        p.LayoutWidth = -1;
        FPending.Old.push_back(std::move(p));
    }
    FPending.AnchorBefore = FAnchor;
    FPending.CaretBefore = FCaret;
}

void TCustomRichViewEdit::Commit(int NewCount)
{
    if (!FRecording)
        return;
    // NewCount is the number of paragraphs that now stand where the recorded ones stood; a wrong
    // number would make undo remove the wrong paragraphs. Outside a group the step becomes an undo
    // step of its own at once, inside one it waits in FOpenGroup.
    FRecording = false;
    FPending.NewCount = NewCount;
    FOpenGroup.push_back(std::move(FPending));
    if (FGroupLevel == 0)
        CloseGroup();
}

void TCustomRichViewEdit::CloseGroup()
{
    FUndo.push_back(std::move(FOpenGroup));
    // A moved-from vector has no promised content, so it is emptied before the next group collects
    // steps in it.
    FOpenGroup.clear();
    // Redo steps name paragraphs by index in the document as it was before this edit, so they no
    // longer fit.
    FRedo.clear();
    // The oldest groups go first. A group counts as one towards the limit, however many steps it
    // holds.
    while (static_cast<int>(FUndo.size()) > UndoLimit)
        FUndo.pop_front();
}

void TCustomRichViewEdit::BeginUndoGroup()
{
    ++FGroupLevel;
}

void TCustomRichViewEdit::EndUndoGroup()
{
    // A call without a matching BeginUndoGroup is ignored, so the level cannot become negative.
    if (FGroupLevel == 0)
        return;
    // Only the outermost end closes the group. One in which nothing was recorded leaves no undo
    // step and keeps the redo list.
    if (--FGroupLevel == 0 && !FOpenGroup.empty())
        CloseGroup();
}

void TCustomRichViewEdit::ClearUndo()
{
    FUndo.clear();
    FRedo.clear();
    // Steps of a group still open are dropped too, but its nesting level stays, so the pending
    // EndUndoGroup calls still match.
    FOpenGroup.clear();
}

void TCustomRichViewEdit::ApplyGroup(Group &G, std::deque<Group> &Inverse)
{
    Group inv;
    // Steps are taken back last first, because a step's indices fit only the document as it was
    // right after that step. The inverse steps are stored in this reversed order, so applying them
    // backwards again replays the edits in their original order.
    for (auto s = G.rbegin(); s != G.rend(); ++s) {
        Step back;
        back.First = s->First;
        // The two counts change places. For an edit that made three paragraphs of one, undo
        // removes three and puts one back, and its inverse holds the three with a NewCount of 1.
        back.NewCount = static_cast<int>(s->Old.size());
        back.AnchorBefore = FAnchor;
        back.CaretBefore = FCaret;
        auto first = FParas.begin() + s->First;
        for (auto it = first; it != first + s->NewCount; ++it) {
            Para p = std::move(*it);
            p.Lines.clear();
            p.LayoutWidth = -1;
            back.Old.push_back(std::move(p));
        }
        FParas.erase(first, first + s->NewCount);
        // The position is worked out anew, since the erase made the iterator invalid.
        FParas.insert(FParas.begin() + s->First, s->Old.begin(), s->Old.end());
        FAnchor = s->AnchorBefore;
        FCaret = s->CaretBefore;
        FTopsValid = std::min(FTopsValid, s->First);
        inv.push_back(std::move(back));
    }
    Inverse.push_back(std::move(inv));
}

void TCustomRichViewEdit::StepHistory(std::deque<Group> &From, std::deque<Group> &To)
{
    // While read-only the history is kept as it is and can be used once editing is allowed again.
    if (FReadOnly || From.empty())
        return;
    Group g = std::move(From.back());
    From.pop_back();
    FApplyingUndo = true;
    ApplyGroup(g, To);
    FApplyingUndo = false;
    FItemsValid = false;
    // ApplyGroup sets the caret directly and not through SetCaret, so the current style has to be
    // brought up to date here, before the handlers run.
    UpdateCurStyle();
    Changed();
    SelChanged();
}

void TCustomRichViewEdit::Undo()
{
    StepHistory(FUndo, FRedo);
}

void TCustomRichViewEdit::Redo()
{
    StepHistory(FRedo, FUndo);
}

void TCustomRichViewEdit::ParasChanged(int First)
{
    FItemsValid = false;
    // The top of paragraph First depends only on those above it, so it is still right; the tops
    // after it are not.
    FTopsValid = std::min(FTopsValid, First);
}

void TCustomRichViewEdit::Changed()
{
    FItemsValid = false;
    // During an update only the layout and redraw work waits. OnChange below is still called for
    // each change.
    if (FUpdateCount > 0) {
        FPendingChange = true;
    } else {
        EnsureLayout();
        // A shorter document can leave the scroll position beyond the new maximum, which is known
        // only after the layout.
        if (FScrollY > VScrollMax())
            FScrollY = VScrollMax();
        UpdateScrollBar();
        InvalidateView();
    }
    if (OnChange)
        OnChange(this);
}

void TCustomRichViewEdit::SelChanged(bool ScrollIntoView)
{
    // Any caret move or edit forgets the kept x. Code that wants to hold it across a move has to
    // set it again after this call.
    FCaretX = -1;
    if (FUpdateCount > 0) {
        // One request is enough: a later change that asks for no scrolling does not cancel it, and
        // EndUpdate scrolls once for all of them.
        FPendingScroll = FPendingScroll || ScrollIntoView;
    } else {
        if (ScrollIntoView)
            ScrollToCaret();
        InvalidateView();
        PlaceCaret();
    }
    if (OnSelChanged)
        OnSelChanged(this);
}

void TCustomRichViewEdit::BeginUpdate()
{
    ++FUpdateCount;
}

void TCustomRichViewEdit::EndUpdate()
{
    // Only the outermost call goes on; a call without a BeginUpdate does nothing.
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    EnsureLayout();
    if (FScrollY > VScrollMax())
        FScrollY = VScrollMax();
    if (FPendingScroll)
        ScrollToCaret();
    FPendingChange = FPendingScroll = false;
    UpdateScrollBar();
    PlaceCaret();
    InvalidateView();
}

void TCustomRichViewEdit::Clear()
{
    // Unlike the edits, this also works while the view is read-only.
    FParas.clear();
    FParas.resize(1);
    // Tag 0 has to stay the empty tag, as new atoms use it. The index is seeded to match, so
    // InternTag answers 0 for an empty string.
    FTags.resize(1);
    FTagIndex.clear();
    FTagIndex.emplace(std::string(), 0);
    FPictures.clear();
    FListLinks.clear();
    FAnchor = FCaret = Pos{};
    FCurTextStyleNo = 0;
    FTopsValid = 0;
    FScrollY = 0;
    // The undo steps hold atoms that refer to tags and pictures by index, so they cannot outlive
    // the two lists emptied above.
    ClearUndo();
    Changed();
    SelChanged(false);
}

void TCustomRichViewEdit::SetReadOnly(bool Value)
{
    if (FReadOnly == Value)
        return;
    FReadOnly = Value;
    // The platform's caret is given up, and the flags are reset with it so that they match before
    // PlaceCaret runs.
    if (FReadOnly && FCaretCreated) {
        DestroyCaret();
        FCaretCreated = false;
        FCaretDirty = false;
    }
    PlaceCaret();
}

TCustomRichViewEdit::Pos TCustomRichViewEdit::DeleteRange(Pos A, Pos B)
{
    // A must not lie after B. All touched paragraphs are recorded, and one is left in their place:
    // it keeps A's paragraph style and takes over what followed B.
    Record(A.Para, B.Para - A.Para + 1);
    Para &pa = FParas[static_cast<size_t>(A.Para)];
    // Read before the atoms go. If the paragraph ends up empty, it remembers the style of the
    // first deleted atom, so typing goes on in it.
    int firstStyle = A.Index < static_cast<int>(pa.Atoms.size()) ? pa.Atoms[static_cast<size_t>(A.Index)].StyleNo
                                                                  : pa.EmptyStyleNo;
    const auto &bAtoms = FParas[static_cast<size_t>(B.Para)].Atoms;
    // The rest is copied first because A and B may share a paragraph, where the resize would
    // destroy it. Deleting [1, 3) of "abcd" saves "d", cuts to "a" and gives "ad".
    std::vector<Atom> tail(bAtoms.begin() + B.Index, bAtoms.end());
    pa.Atoms.resize(static_cast<size_t>(A.Index));
    pa.Atoms.insert(pa.Atoms.end(), tail.begin(), tail.end());
    if (pa.Atoms.empty())
        pa.EmptyStyleNo = firstStyle;
    pa.LayoutWidth = -1;
    if (B.Para > A.Para)
        FParas.erase(FParas.begin() + A.Para + 1, FParas.begin() + B.Para + 1);
    Commit(1);
    ParasChanged(A.Para);
    return A;
}

TCustomRichViewEdit::Pos TCustomRichViewEdit::InsertAtoms(Pos P, const std::vector<std::vector<Atom>> &Pieces)
{
    // Pieces needs at least one entry. The first joins the paragraph at P, each further one starts
    // a paragraph, and the text after P moves behind the last. Inserting "x" and "y" in the middle
    // of "abcd" gives "abx" and "ycd".
    Record(P.Para, 1);
    Para &p = FParas[static_cast<size_t>(P.Para)];
    std::vector<Atom> tail(p.Atoms.begin() + P.Index, p.Atoms.end());
    p.Atoms.resize(static_cast<size_t>(P.Index));
    p.Atoms.insert(p.Atoms.end(), Pieces[0].begin(), Pieces[0].end());
    p.LayoutWidth = -1;
    std::vector<Para> added;
    for (size_t k = 1; k < Pieces.size(); ++k) {
        Para np;
        np.ParaNo = p.ParaNo;
        np.EmptyStyleNo = FCurTextStyleNo;
        np.Atoms = Pieces[k];
        added.push_back(std::move(np));
    }
    Pos end{P.Para + static_cast<int>(added.size()), 0};
    if (added.empty()) {
        // Taken before the tail is added, so the answered position is right after the inserted
        // atoms.
        end.Index = static_cast<int>(p.Atoms.size());
        p.Atoms.insert(p.Atoms.end(), tail.begin(), tail.end());
    } else {
        end.Index = static_cast<int>(added.back().Atoms.size());
        added.back().Atoms.insert(added.back().Atoms.end(), tail.begin(), tail.end());
        // This can move the paragraphs in memory, so p must not be used after it.
        FParas.insert(FParas.begin() + P.Para + 1, std::make_move_iterator(added.begin()),
                      std::make_move_iterator(added.end()));
    }
    Commit(static_cast<int>(Pieces.size()));
    ParasChanged(P.Para);
    return end;
}

bool TCustomRichViewEdit::InsertPieces(const std::vector<std::vector<Atom>> &Pieces)
{
    if (!CanEdit())
        return false;
    // A single empty piece inserts nothing, but it still deletes an existing selection.
    bool nothing = Pieces.size() == 1 && Pieces[0].empty();
    if (nothing && !SelectionExists())
        return true;
    // Deleting the selection and inserting are recorded as two steps; the group makes them one for
    // undo.
    BeginUndoGroup();
    if (SelectionExists()) {
        Pos a = FAnchor, b = FCaret;
        Normalise(a, b);
        FCaret = FAnchor = DeleteRange(a, b);
    }
    if (!nothing)
        FCaret = FAnchor = InsertAtoms(FCaret, Pieces);
    EndUndoGroup();
    // UpdateCurStyle is not called here, so a style picked for typing stays current for the next
    // insertion even if a selection was replaced.
    Changed();
    SelChanged();
    return true;
}

bool TCustomRichViewEdit::InsertTextW(const WideString &Text)
{
    std::vector<std::vector<Atom>> pieces(1);
    for (size_t i = 0; i < Text.size(); ++i) {
        char16_t c = Text[i];
        if (c == u'\r' || c == u'\n') {
            // The pair counts as one break. A break at the end of the text leaves an empty last
            // piece, which puts the caret in a new paragraph.
            if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n')
                ++i;
            pieces.emplace_back();
            continue;
        }
        // Other control characters are dropped and never become atoms; the tab is kept.
        if (c < 0x20 && c != u'\t')
            continue;
        pieces.back().push_back(Atom{c, FCurTextStyleNo, 0, -1});
    }
    return InsertPieces(pieces);
}

bool TCustomRichViewEdit::InsertTextA(const std::string &Gbk)
{
    // the font engine's converter keeps its tables: far cheaper per line
    // than a conversion of its own
    WideString w;
    // An atom holds a single UTF-16 unit, so a code point above 0xFFFF becomes one question mark
    // and not a surrogate pair.
    for (char32_t c : win::GbkToCodePoints(Gbk))
        w += c <= 0xFFFF ? static_cast<char16_t>(c) : u'?';
    return InsertTextW(w);
}

bool TCustomRichViewEdit::InsertPictureAtom(Picture &&Pic)
{
    // The atom refers to the picture by its index here. DeleteRange leaves the entry in place,
    // since undo steps can still bring the atom back.
    FPictures.push_back(std::move(Pic));
    std::vector<std::vector<Atom>> pieces(1);
    pieces[0].push_back(Atom{PictureChar, FCurTextStyleNo, 0, static_cast<int>(FPictures.size()) - 1});
    return InsertPieces(pieces);
}

bool TCustomRichViewEdit::InsertPicture(const std::string &Name, TGraphic *Graphic, TRVVAlign VAlign)
{
    if (!CanEdit() || !Graphic || Graphic->Empty())
        return false;
    Picture pic;
    pic.Name = Name;
    pic.VAlign = VAlign;
    pic.Bitmap = std::make_shared<TBitmap>();
    if (auto *b = dynamic_cast<TBitmap *>(Graphic)) {
        pic.Bitmap->Assign(b);
    } else {
        pic.Bitmap->SetSize(Graphic->Width(), Graphic->Height());
        pic.Bitmap->Canvas()->Draw(0, 0, Graphic);
    }
    pic.Width = pic.Bitmap->Width();
    pic.Height = pic.Bitmap->Height();
    return InsertPictureAtom(std::move(pic));
}

bool TCustomRichViewEdit::InsertImageListPicture(const std::string &Name, TCustomImageList *List, int Index,
                                                 TRVVAlign VAlign)
{
    if (!CanEdit() || !List || Index < 0 || Index >= List->Count())
        return false;
    // a list freed and another made at its address gets a link of its own
    auto &link = FListLinks[List];
    // Pictures of one list share a link. A Sender other than the list shows that the stored link
    // belongs to an earlier list at the same address.
    if (!link || link->Sender() != List) {
        link = std::make_shared<TChangeLink>();
        link->OnChange = [this](TObject *) { Invalidate(); };
        List->RegisterChanges(link.get());
    }
    Picture pic;
    pic.Name = Name;
    pic.VAlign = VAlign;
    pic.List = List;
    pic.Link = link;
    pic.ImageIndex = Index;
    // The size is copied now, so it stays known after the list is freed.
    pic.Width = List->Width();
    pic.Height = List->Height();
    return InsertPictureAtom(std::move(pic));
}

bool TCustomRichViewEdit::DeleteSelection()
{
    if (!CanEdit() || !SelectionExists())
        return false;
    Pos a = FAnchor, b = FCaret;
    Normalise(a, b);
    FAnchor = FCaret = DeleteRange(a, b);
    UpdateCurStyle();
    Changed();
    SelChanged();
    return true;
}

int TCustomRichViewEdit::InternTag(const std::string &Tag)
{
    // Equal strings always get the same number, which lets BuildItems compare tags as integers.
    auto it = FTagIndex.find(Tag);
    if (it != FTagIndex.end())
        return it->second;
    FTags.push_back(Tag);
    int i = static_cast<int>(FTags.size()) - 1;
    FTagIndex.emplace(Tag, i);
    return i;
}

bool TCustomRichViewEdit::SetSelectionTag(const std::string &Tag)
{
    if (!CanEdit() || !SelectionExists())
        return false;
    Pos a = FAnchor, b = FCaret;
    Normalise(a, b);
    int tag = InternTag(Tag);
    // Empty paragraphs have no atom to carry a tag, so no function is given for them.
    ChangeText(a, b, [tag](Atom &A) { A.Tag = tag; }, nullptr);
    Changed();
    return true;
}

void TCustomRichViewEdit::ChangeText(Pos A, Pos B, const std::function<void(Atom &)> &Fn,
                                     const std::function<void(Para &)> &EmptyFn)
{
    // The functions passed in may change atoms and paragraph properties but not the number of
    // paragraphs, as Commit below reports the same count.
    Record(A.Para, B.Para - A.Para + 1);
    for (int i = A.Para; i <= B.Para; ++i) {
        Para &p = FParas[static_cast<size_t>(i)];
        int to = i == B.Para ? B.Index : static_cast<int>(p.Atoms.size());
        for (int k = i == A.Para ? A.Index : 0; k < to; ++k)
            if (p.Atoms[static_cast<size_t>(k)].Pic < 0)
                Fn(p.Atoms[static_cast<size_t>(k)]);
        if (p.Atoms.empty() && EmptyFn)
            EmptyFn(p);
        p.LayoutWidth = -1;
    }
    Commit(B.Para - A.Para + 1);
    ParasChanged(A.Para);
}

int TCustomRichViewEdit::Convert(const TRVStyleConversionEvent &Event, int StyleNo, int UserData, bool Applied)
{
    // Without a handler, or with one that leaves the answer alone, the style converts to itself.
    int n = StyleNo;
    if (Event)
        Event(this, StyleNo, UserData, Applied, n);
    return n;
}

void TCustomRichViewEdit::ApplyStyleConversion(int UserData)
{
    // The size is read at each check, so a style that the handler has just added to the sheet is
    // accepted.
    auto valid = [this](int S) { return S >= 0 && S < static_cast<int>(Style()->TextStyles.size()); };
    // A read-only view comes here even with a selection: only the current style changes and the
    // document stays as it is.
    if (!SelectionExists() || !CanEdit()) {
        int n = Convert(OnStyleConversion, FCurTextStyleNo, UserData, false);
        if (valid(n))
            FCurTextStyleNo = n;
        return;
    }
    Pos a = FAnchor, b = FCaret;
    Normalise(a, b);
    // Remembers the answer for each style, so a handler that adds a style per call adds one for
    // each distinct style and not one for each atom.
    std::map<int, int> done;
    auto conv = [&](int S) {
        auto it = done.find(S);
        if (it != done.end())
            return it->second;
        int n = Convert(OnStyleConversion, S, UserData, true);
        if (!valid(n))
            n = S;
        done.emplace(S, n);
        return n;
    };
    ChangeText(a, b, [&conv](Atom &A) { A.StyleNo = conv(A.StyleNo); },
               [&conv](Para &P) { P.EmptyStyleNo = conv(P.EmptyStyleNo); });
    // Uses the same memory, so the handler is asked again only if the current style did not occur
    // in the selection.
    FCurTextStyleNo = conv(FCurTextStyleNo);
    Changed();
}

void TCustomRichViewEdit::ApplyParaStyleConversion(int UserData)
{
    if (!CanEdit())
        return;
    Pos a = FAnchor, b = FCaret;
    Normalise(a, b);
    auto valid = [this](int S) { return S >= 0 && S < static_cast<int>(Style()->ParaStyles.size()); };
    std::map<int, int> done;
    // All answers are gathered before anything is recorded. If no paragraph would change, no undo
    // step is made and OnChange is not called.
    std::vector<int> result;
    bool any = false;
    for (int i = a.Para; i <= b.Para; ++i) {
        int s = FParas[static_cast<size_t>(i)].ParaNo;
        auto it = done.find(s);
        int n;
        if (it != done.end()) {
            n = it->second;
        } else {
            n = Convert(OnParaStyleConversion, s, UserData, SelectionExists());
            if (!valid(n))
                n = s;
            done.emplace(s, n);
        }
        result.push_back(n);
        any = any || n != s;
    }
    if (!any)
        return;
    Record(a.Para, b.Para - a.Para + 1);
    for (int i = a.Para; i <= b.Para; ++i) {
        Para &p = FParas[static_cast<size_t>(i)];
        // The answers are numbered from the first touched paragraph, hence the shift by a.Para.
        p.ParaNo = result[static_cast<size_t>(i - a.Para)];
        p.LayoutWidth = -1;
    }
    Commit(b.Para - a.Para + 1);
    ParasChanged(a.Para);
    Changed();
}

} // namespace vcl
