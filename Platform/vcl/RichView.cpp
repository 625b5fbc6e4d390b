#include "vcl/RichView.h"

#include <algorithm>

#include "vcl/Clipbrd.h"
#include "win/WinEdit.h"
#include "win/WinFont.h"
#include "win/WinScroll.h"

using namespace win;

namespace vcl {

namespace {

constexpr char16_t PictureChar = 0xFFFC;
constexpr int ScrollStep = 16; // pixels of a line request and of a wheel notch's third

bool IsSpace(char16_t C)
{
    return C == u' ' || C == u'\t';
}

// Wide characters (and pictures) may break a line before and after them.
bool IsWide(char16_t C)
{
    return C > 0x7F;
}

void RegisterJumpCursor()
{
    static const bool Done = [] {
        SetCursorHandle(crJump, LoadCursorA(nullptr, IDC_HAND));
        return true;
    }();
    (void)Done;
}

} // namespace

// ---------------------------------------------------------------- styles

bool TFontInfo::IsEqual(const TFontInfo &O) const
{
    return FontName == O.FontName && Size == O.Size && Charset == O.Charset && Style == O.Style &&
           Color == O.Color && BackColor == O.BackColor && HoverColor == O.HoverColor &&
           HoverBackColor == O.HoverBackColor && Jump == O.Jump && JumpCursor == O.JumpCursor &&
           Unicode == O.Unicode;
}

void TFontInfo::AssignToFont(TFont *Font) const
{
    Font->SetName(FontName);
    Font->SetSize(Size);
    Font->SetCharset(Charset);
    Font->SetStyle(Style);
    Font->SetColor(Color);
}

void TFontInfo::AssignFromFont(const TFont *Font)
{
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
    p.StyleName = "Centered";
    p.Alignment = rvaCenter;
    ParaStyles.push_back(p);
}

int TRVStyle::FindTextStyle(const TFontInfo &Info) const
{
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
    TextStyles.push_back(Info);
    return static_cast<int>(TextStyles.size()) - 1;
}

int TRVStyle::AddParaStyle(const TParaInfo &Info)
{
    ParaStyles.push_back(Info);
    return static_cast<int>(ParaStyles.size()) - 1;
}

// ---------------------------------------------------------------- life

TCustomRichViewEdit::TCustomRichViewEdit(TComponent *AOwner)
    : TCustomControl(AOwner), FOwnStyle(std::make_unique<TRVStyle>(nullptr))
{
    RegisterJumpCursor();
    FParas.resize(1);
    FTags.push_back(std::string());
    FTagIndex.emplace(std::string(), 0);
    TabStop = true;
    DoubleBuffered = true;
    ControlStyle |= csOpaque;
    SetBounds(0, 0, 185, 89);
}

TCustomRichViewEdit::~TCustomRichViewEdit()
{
    if (FCaretCreated)
        DestroyCaret();
}

void TCustomRichViewEdit::CreateParams(TCreateParams &Params)
{
    TCustomControl::CreateParams(Params);
    Params.Style |= WS_VSCROLL;
}

void TCustomRichViewEdit::SetStyle(TRVStyle *Value)
{
    if (FStyle)
        FStyle->RemoveFreeNotification(this);
    FStyle = Value;
    if (FStyle)
        FStyle->FreeNotification(this);
    StylesChanged();
}

void TCustomRichViewEdit::Notification(TComponent *AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FStyle) {
        FStyle = nullptr;
        StylesChanged();
    }
}

void TCustomRichViewEdit::StylesChanged()
{
    FFaces.clear();
    FAdvances.clear();
    for (Para &p : FParas)
        p.LayoutWidth = -1;
    FTopsValid = 0;
    Changed();
}

// ---------------------------------------------------------------- positions

int TCustomRichViewEdit::TextLength() const
{
    int n = static_cast<int>(FParas.size()) - 1;
    for (const Para &p : FParas)
        n += static_cast<int>(p.Atoms.size());
    return n;
}

bool TCustomRichViewEdit::IsEmpty() const
{
    return FParas.size() == 1 && FParas[0].Atoms.empty();
}

TCustomRichViewEdit::Pos TCustomRichViewEdit::ToPos(int Offset) const
{
    Offset = std::max(Offset, 0);
    for (size_t i = 0; i < FParas.size(); ++i) {
        int n = static_cast<int>(FParas[i].Atoms.size());
        if (Offset <= n)
            return Pos{static_cast<int>(i), Offset};
        Offset -= n + 1;
    }
    return Pos{static_cast<int>(FParas.size()) - 1, static_cast<int>(FParas.back().Atoms.size())};
}

int TCustomRichViewEdit::ToOffset(Pos P) const
{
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
    Pos a = FAnchor, b = FCaret;
    Normalise(a, b);
    Start = ToOffset(a);
    End = ToOffset(b);
}

void TCustomRichViewEdit::SetSelection(int Start, int End)
{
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
    if (SelectionExists()) {
        FAnchor = FCaret;
        SelChanged(false);
    }
}

void TCustomRichViewEdit::MoveCaretToEnd()
{
    SetCaret(Pos{static_cast<int>(FParas.size()) - 1, static_cast<int>(FParas.back().Atoms.size())}, false);
}

void TCustomRichViewEdit::SetCaret(Pos P, bool Extend)
{
    FCaret = P;
    if (!Extend)
        FAnchor = P;
    UpdateCurStyle();
    SelChanged();
}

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
    if (FItemsValid)
        return;
    FItems.clear();
    for (size_t i = 0; i < FParas.size(); ++i) {
        const auto &a = FParas[i].Atoms;
        int pi = static_cast<int>(i);
        if (a.empty()) {
            FItems.push_back(ItemRef{pi, 0, 0});
            continue;
        }
        size_t k = 0;
        while (k < a.size()) {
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
    int atom = P.Index > 0 ? P.Index - 1 : 0;
    auto it = std::upper_bound(FItems.begin(), FItems.end(), P, [atom](const Pos &p, const ItemRef &r) {
        return p.Para != r.Para ? p.Para < r.Para : atom < r.Start;
    });
    return std::max(0, static_cast<int>(it - FItems.begin()) - 1);
}

int TCustomRichViewEdit::CurItemNo()
{
    return ItemOf(FCaret);
}

int TCustomRichViewEdit::OffsetInCurItem()
{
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
    FRecording = !FApplyingUndo && UndoLimit > 0;
    if (!FRecording)
        return;
    FPending = Step{};
    FPending.First = First;
    for (int i = First; i < First + Count; ++i) {
        Para p = FParas[static_cast<size_t>(i)];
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
    FRecording = false;
    FPending.NewCount = NewCount;
    FOpenGroup.push_back(std::move(FPending));
    if (FGroupLevel == 0)
        CloseGroup();
}

void TCustomRichViewEdit::CloseGroup()
{
    FUndo.push_back(std::move(FOpenGroup));
    FOpenGroup.clear();
    FRedo.clear();
    while (static_cast<int>(FUndo.size()) > UndoLimit)
        FUndo.pop_front();
}

void TCustomRichViewEdit::BeginUndoGroup()
{
    ++FGroupLevel;
}

void TCustomRichViewEdit::EndUndoGroup()
{
    if (FGroupLevel == 0)
        return;
    if (--FGroupLevel == 0 && !FOpenGroup.empty())
        CloseGroup();
}

void TCustomRichViewEdit::ClearUndo()
{
    FUndo.clear();
    FRedo.clear();
    FOpenGroup.clear();
}

void TCustomRichViewEdit::ApplyGroup(Group &G, std::deque<Group> &Inverse)
{
    Group inv;
    for (auto s = G.rbegin(); s != G.rend(); ++s) {
        Step back;
        back.First = s->First;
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
    if (FReadOnly || From.empty())
        return;
    Group g = std::move(From.back());
    From.pop_back();
    FApplyingUndo = true;
    ApplyGroup(g, To);
    FApplyingUndo = false;
    FItemsValid = false;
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
    FTopsValid = std::min(FTopsValid, First);
}

void TCustomRichViewEdit::Changed()
{
    FItemsValid = false;
    if (FUpdateCount > 0) {
        FPendingChange = true;
    } else {
        EnsureLayout();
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
    FCaretX = -1;
    if (FUpdateCount > 0) {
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
    FParas.clear();
    FParas.resize(1);
    FTags.resize(1);
    FTagIndex.clear();
    FTagIndex.emplace(std::string(), 0);
    FPictures.clear();
    FListLinks.clear();
    FAnchor = FCaret = Pos{};
    FCurTextStyleNo = 0;
    FTopsValid = 0;
    FScrollY = 0;
    ClearUndo();
    Changed();
    SelChanged(false);
}

void TCustomRichViewEdit::SetReadOnly(bool Value)
{
    if (FReadOnly == Value)
        return;
    FReadOnly = Value;
    if (FReadOnly && FCaretCreated) {
        DestroyCaret();
        FCaretCreated = false;
        FCaretDirty = false;
    }
    PlaceCaret();
}

TCustomRichViewEdit::Pos TCustomRichViewEdit::DeleteRange(Pos A, Pos B)
{
    Record(A.Para, B.Para - A.Para + 1);
    Para &pa = FParas[static_cast<size_t>(A.Para)];
    int firstStyle = A.Index < static_cast<int>(pa.Atoms.size()) ? pa.Atoms[static_cast<size_t>(A.Index)].StyleNo
                                                                  : pa.EmptyStyleNo;
    const auto &bAtoms = FParas[static_cast<size_t>(B.Para)].Atoms;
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
        end.Index = static_cast<int>(p.Atoms.size());
        p.Atoms.insert(p.Atoms.end(), tail.begin(), tail.end());
    } else {
        end.Index = static_cast<int>(added.back().Atoms.size());
        added.back().Atoms.insert(added.back().Atoms.end(), tail.begin(), tail.end());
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
    bool nothing = Pieces.size() == 1 && Pieces[0].empty();
    if (nothing && !SelectionExists())
        return true;
    BeginUndoGroup();
    if (SelectionExists()) {
        Pos a = FAnchor, b = FCaret;
        Normalise(a, b);
        FCaret = FAnchor = DeleteRange(a, b);
    }
    if (!nothing)
        FCaret = FAnchor = InsertAtoms(FCaret, Pieces);
    EndUndoGroup();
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
            if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n')
                ++i;
            pieces.emplace_back();
            continue;
        }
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
    for (char32_t c : win::GbkToCodePoints(Gbk))
        w += c <= 0xFFFF ? static_cast<char16_t>(c) : u'?';
    return InsertTextW(w);
}

bool TCustomRichViewEdit::InsertPictureAtom(Picture &&Pic)
{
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
    ChangeText(a, b, [tag](Atom &A) { A.Tag = tag; }, nullptr);
    Changed();
    return true;
}

void TCustomRichViewEdit::ChangeText(Pos A, Pos B, const std::function<void(Atom &)> &Fn,
                                     const std::function<void(Para &)> &EmptyFn)
{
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
    int n = StyleNo;
    if (Event)
        Event(this, StyleNo, UserData, Applied, n);
    return n;
}

void TCustomRichViewEdit::ApplyStyleConversion(int UserData)
{
    auto valid = [this](int S) { return S >= 0 && S < static_cast<int>(Style()->TextStyles.size()); };
    if (!SelectionExists() || !CanEdit()) {
        int n = Convert(OnStyleConversion, FCurTextStyleNo, UserData, false);
        if (valid(n))
            FCurTextStyleNo = n;
        return;
    }
    Pos a = FAnchor, b = FCaret;
    Normalise(a, b);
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
        p.ParaNo = result[static_cast<size_t>(i - a.Para)];
        p.LayoutWidth = -1;
    }
    Commit(b.Para - a.Para + 1);
    ParasChanged(a.Para);
    Changed();
}

// ---------------------------------------------------------------- layout

int TCustomRichViewEdit::AvailWidth()
{
    return std::max(1, ClientWidth() - LeftMargin - RightMargin);
}

win::TFontFace &TCustomRichViewEdit::FaceOf(int StyleNo)
{
    const auto &styles = Style()->TextStyles;
    if (StyleNo < 0 || StyleNo >= static_cast<int>(styles.size()))
        StyleNo = 0;
    if (FFaces.size() < styles.size())
        FFaces.resize(styles.size());
    auto &f = FFaces[static_cast<size_t>(StyleNo)];
    if (!f) {
        TFont font;
        if (!styles.empty())
            styles[static_cast<size_t>(StyleNo)].AssignToFont(&font);
        f = font.Face();
    }
    return *f;
}

int TCustomRichViewEdit::AtomWidth(const Atom &A)
{
    if (A.Pic >= 0)
        return FPictures[static_cast<size_t>(A.Pic)].Width;
    const size_t style = static_cast<size_t>(A.StyleNo);
    if (A.StyleNo < 0 || style >= Style()->TextStyles.size())
        return FaceOf(A.StyleNo).Glyph(A.Ch).Advance;
    if (FAdvances.size() <= style)
        FAdvances.resize(style + 1);
    auto &table = FAdvances[style];
    if (table.empty())
        table.assign(0x10000, -1);
    int16_t &w = table[A.Ch];
    if (w < 0)
        w = static_cast<int16_t>(std::clamp(FaceOf(A.StyleNo).Glyph(A.Ch).Advance, 0, 0x7FFF));
    return w;
}

void TCustomRichViewEdit::LineMetrics(const Para &P, Line &L)
{
    int asc = 0, desc = 0;
    bool text = false;
    for (int k = L.Start; k < L.End; ++k) {
        const Atom &a = P.Atoms[static_cast<size_t>(k)];
        if (a.Pic >= 0)
            continue;
        const TEXTMETRICA &m = FaceOf(a.StyleNo).Metrics();
        asc = std::max(asc, static_cast<int>(m.tmAscent));
        desc = std::max(desc, static_cast<int>(m.tmDescent));
        text = true;
    }
    if (!text) {
        int s = L.Start < L.End ? P.Atoms[static_cast<size_t>(L.Start)].StyleNo : P.EmptyStyleNo;
        const TEXTMETRICA &m = FaceOf(s).Metrics();
        asc = m.tmAscent;
        desc = m.tmDescent;
    }
    L.TextAscent = asc;
    L.TextDescent = desc;
    int lineAsc = asc, lineDesc = desc;
    for (int k = L.Start; k < L.End; ++k) {
        const Atom &a = P.Atoms[static_cast<size_t>(k)];
        if (a.Pic < 0)
            continue;
        const Picture &pic = FPictures[static_cast<size_t>(a.Pic)];
        if (pic.VAlign == rvvaBaseline) {
            lineAsc = std::max(lineAsc, pic.Height);
        } else {
            int top = (asc + desc - pic.Height) / 2; // from the text cell's top
            lineAsc = std::max(lineAsc, asc - top);
            lineDesc = std::max(lineDesc, pic.Height - (asc - top));
        }
    }
    L.Ascent = lineAsc;
    L.Height = lineAsc + lineDesc;
}

int TCustomRichViewEdit::PictureTop(const Line &L, const Picture &Pic) const
{
    int baseline = L.Ascent;
    if (Pic.VAlign == rvvaBaseline)
        return baseline - Pic.Height;
    int cellTop = baseline - L.TextAscent;
    return cellTop + (L.TextAscent + L.TextDescent - Pic.Height) / 2;
}

void TCustomRichViewEdit::LayoutPara(Para &P, int Width)
{
    const auto &paras = Style()->ParaStyles;
    TParaInfo ps = P.ParaNo >= 0 && P.ParaNo < static_cast<int>(paras.size()) ? paras[static_cast<size_t>(P.ParaNo)]
                                                                                : TParaInfo{};
    P.Lines.clear();
    const int n = static_cast<int>(P.Atoms.size());
    int y = ps.SpaceBefore;
    int start = 0;
    do {
        int indent = ps.LeftIndent + (start == 0 ? ps.FirstIndent : 0);
        int avail = std::max(1, Width - indent - ps.RightIndent);
        int w = 0, i = start, lastBreak = -1;
        for (; i < n; ++i) {
            const Atom &a = P.Atoms[static_cast<size_t>(i)];
            int aw = AtomWidth(a);
            if (!ps.NoWrap && w + aw > avail && i > start) {
                if (a.Pic < 0 && IsSpace(a.Ch))
                    lastBreak = i;
                break;
            }
            w += aw;
            bool wideOrPic = a.Pic >= 0 || IsWide(a.Ch);
            if (wideOrPic || (a.Pic < 0 && IsSpace(a.Ch)))
                lastBreak = i + 1;
            if (i + 1 < n) {
                const Atom &b = P.Atoms[static_cast<size_t>(i + 1)];
                if (b.Pic >= 0 || IsWide(b.Ch))
                    lastBreak = i + 1;
            }
        }
        int end = i;
        if (i < n && lastBreak > start)
            end = lastBreak;
        // blanks at the break hang past the line's end
        while (end < n && P.Atoms[static_cast<size_t>(end)].Pic < 0 && IsSpace(P.Atoms[static_cast<size_t>(end)].Ch))
            ++end;
        Line L;
        L.Start = start;
        L.End = end;
        int lw = 0, trailing = 0;
        for (int k = start; k < end; ++k) {
            const Atom &a = P.Atoms[static_cast<size_t>(k)];
            int aw = AtomWidth(a);
            lw += aw;
            trailing = a.Pic < 0 && IsSpace(a.Ch) ? trailing + aw : 0;
        }
        L.Width = lw;
        LineMetrics(P, L);
        int shown = lw - trailing;
        int x = LeftMargin + indent;
        if (ps.Alignment == rvaCenter)
            x += std::max(0, (avail - shown) / 2);
        else if (ps.Alignment == rvaRight)
            x += std::max(0, avail - shown);
        L.X = x;
        L.Top = y;
        int h = L.Height;
        if (ps.LineSpacing > 100)
            h += L.Height * (ps.LineSpacing - 100) / 100;
        L.Height = h;
        y += h;
        P.Lines.push_back(L);
        start = end;
    } while (start < n);
    P.Height = y + ps.SpaceAfter;
    P.LayoutWidth = Width;
}

void TCustomRichViewEdit::EnsureLayout()
{
    int w = AvailWidth();
    if (w != FLayoutWidth) {
        FLayoutWidth = w;
        FTopsValid = 0;
    }
    const int n = static_cast<int>(FParas.size());
    FTops.resize(static_cast<size_t>(n) + 1);
    FTopsValid = std::min(FTopsValid, n);
    FTops[0] = TopMargin;
    for (int i = FTopsValid; i < n; ++i) {
        Para &p = FParas[static_cast<size_t>(i)];
        if (p.LayoutWidth != w)
            LayoutPara(p, w);
        FTops[static_cast<size_t>(i) + 1] = FTops[static_cast<size_t>(i)] + p.Height;
    }
    FTopsValid = n;
}

int TCustomRichViewEdit::DocumentHeight()
{
    EnsureLayout();
    return FTops.back() + BottomMargin;
}

int TCustomRichViewEdit::VisualLineCount()
{
    EnsureLayout();
    int n = 0;
    for (const Para &p : FParas)
        n += static_cast<int>(p.Lines.size());
    return n;
}

int TCustomRichViewEdit::ParaTop(int Index)
{
    EnsureLayout();
    return FTops[static_cast<size_t>(Index)];
}

int TCustomRichViewEdit::ParaAt(int Y)
{
    EnsureLayout();
    auto it = std::upper_bound(FTops.begin(), FTops.end() - 1, Y);
    int i = static_cast<int>(it - FTops.begin()) - 1;
    return std::clamp(i, 0, static_cast<int>(FParas.size()) - 1);
}

int TCustomRichViewEdit::LineOf(const Para &P, int Index) const
{
    for (size_t l = 0; l < P.Lines.size(); ++l)
        if (Index < P.Lines[l].End || l + 1 == P.Lines.size())
            return static_cast<int>(l);
    return 0;
}

int TCustomRichViewEdit::AtomX(const Para &P, const Line &L, int Index)
{
    int x = L.X;
    for (int k = L.Start; k < Index && k < L.End; ++k)
        x += AtomWidth(P.Atoms[static_cast<size_t>(k)]);
    return x;
}

TRect TCustomRichViewEdit::CaretRect()
{
    EnsureLayout();
    const Para &p = FParas[static_cast<size_t>(FCaret.Para)];
    const Line &L = p.Lines[static_cast<size_t>(LineOf(p, FCaret.Index))];
    int x = AtomX(p, L, FCaret.Index);
    int y = FTops[static_cast<size_t>(FCaret.Para)] + L.Top - FScrollY;
    int h = L.Ascent + std::max(L.TextDescent, 0);
    return TRect(x, y, x + 1, y + std::min(h, L.Height));
}

TCustomRichViewEdit::Pos TCustomRichViewEdit::HitTest(int X, int Y)
{
    EnsureLayout();
    int docY = Y + FScrollY;
    int pi = ParaAt(docY);
    const Para &p = FParas[static_cast<size_t>(pi)];
    int rel = docY - FTops[static_cast<size_t>(pi)];
    size_t l = 0;
    while (l + 1 < p.Lines.size() && p.Lines[l + 1].Top <= rel)
        ++l;
    const Line &L = p.Lines[l];
    int x = L.X;
    for (int k = L.Start; k < L.End; ++k) {
        int w = AtomWidth(p.Atoms[static_cast<size_t>(k)]);
        if (X < x + w / 2 + (w % 2))
            return Pos{pi, k};
        x += w;
    }
    int end = L.End;
    if (l + 1 < p.Lines.size() && end > L.Start)
        --end; // the next line starts here: stay on this one
    return Pos{pi, end};
}

TCustomRichViewEdit::Pos TCustomRichViewEdit::AtomAt(int X, int Y, bool &Found)
{
    Found = false;
    EnsureLayout();
    int docY = Y + FScrollY;
    int pi = ParaAt(docY);
    const Para &p = FParas[static_cast<size_t>(pi)];
    int rel = docY - FTops[static_cast<size_t>(pi)];
    for (const Line &L : p.Lines) {
        if (rel < L.Top || rel >= L.Top + L.Height)
            continue;
        int x = L.X;
        for (int k = L.Start; k < L.End; ++k) {
            int w = AtomWidth(p.Atoms[static_cast<size_t>(k)]);
            if (X >= x && X < x + w) {
                Found = true;
                return Pos{pi, k};
            }
            x += w;
        }
    }
    return Pos{pi, 0};
}

int TCustomRichViewEdit::OffsetAt(int X, int Y)
{
    return ToOffset(HitTest(X, Y));
}

// ---------------------------------------------------------------- scrolling

int TCustomRichViewEdit::VScrollMax()
{
    return std::max(0, DocumentHeight() - ClientHeight());
}

void TCustomRichViewEdit::UpdateScrollBar()
{
    // the bar is brought up to date when the view paints next: painting a
    // bar costs far more than an appended line, and a burst of lines needs
    // only the last state
    FScrollBarDirty = true;
    if (HandleAllocated())
        InvalidateView();
}

void TCustomRichViewEdit::InvalidateView()
{
    // one invalidation until the view has painted
    if (FPaintPending || !HandleAllocated())
        return;
    FPaintPending = true;
    Invalidate();
}

void TCustomRichViewEdit::ApplyScrollBar()
{
    if (!HandleAllocated() || FUpdateCount > 0)
        return;
    FScrollBarDirty = false;
    SCROLLINFO si;
    si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = std::max(0, DocumentHeight() - 1);
    si.nPage = static_cast<UINT>(std::max(0, ClientHeight()));
    si.nPos = FScrollY;
    SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
}

void TCustomRichViewEdit::SetVScrollPos(int Value)
{
    Value = std::clamp(Value, 0, VScrollMax());
    if (Value == FScrollY)
        return;
    FScrollY = Value;
    if (FUpdateCount > 0)
        return;
    UpdateScrollBar();
    PlaceCaret();
    InvalidateView();
}

void TCustomRichViewEdit::ScrollToCaret()
{
    if (FUpdateCount > 0) {
        FPendingScroll = true;
        return;
    }
    TRect r = CaretRect();
    int ch = ClientHeight();
    const Para &p = FParas[static_cast<size_t>(FCaret.Para)];
    bool lastLine = FCaret.Para + 1 == static_cast<int>(FParas.size()) &&
                    LineOf(p, FCaret.Index) + 1 == static_cast<int>(p.Lines.size());
    bool firstLine = FCaret.Para == 0 && LineOf(p, FCaret.Index) == 0;
    int y = FScrollY;
    if (firstLine)
        y = 0;
    else if (r.Top < 0)
        y += r.Top;
    const Line &L = p.Lines[static_cast<size_t>(LineOf(p, FCaret.Index))];
    int bottom = r.Top + L.Height;
    if (lastLine)
        y = std::max(y, VScrollMax());
    else if (bottom > ch)
        y += bottom - ch;
    y = std::clamp(y, 0, VScrollMax());
    if (y != FScrollY) {
        FScrollY = y;
        InvalidateView();
    }
    UpdateScrollBar();
}

void TCustomRichViewEdit::PlaceCaret()
{
    if (!HandleAllocated() || FUpdateCount > 0)
        return;
    bool want = !FReadOnly && GetFocus() == Handle();
    if (!want) {
        if (FCaretCreated) {
            DestroyCaret();
            FCaretCreated = false;
            FCaretDirty = false;
        }
        return;
    }
    // while a repaint is due the caret follows it (one move for a burst of edits)
    if (FPaintPending) {
        FCaretDirty = true;
        return;
    }
    FCaretDirty = false;
    TRect r = CaretRect();
    if (!FCaretCreated || FCaretHeight != r.Height()) {
        CreateCaret(Handle(), nullptr, 1, r.Height());
        FCaretCreated = true;
        FCaretHeight = r.Height();
        ShowCaret(Handle());
        FCaretAt = TPoint{-1, -1};
    }
    if (FCaretAt.X != r.Left || FCaretAt.Y != r.Top) {
        SetCaretPos(r.Left, r.Top);
        FCaretAt = TPoint{r.Left, r.Top};
    }
}

void TCustomRichViewEdit::MoveVertically(int Dir, bool Extend, int Pixels)
{
    TRect r = CaretRect();
    int x = FCaretX >= 0 ? FCaretX : r.Left;
    int y = Pixels > 0 ? r.Top + Dir * Pixels + r.Height() / 2 : (Dir < 0 ? r.Top - 1 : r.Top + r.Height() + 1);
    const Para &p = FParas[static_cast<size_t>(FCaret.Para)];
    const Line &L = p.Lines[static_cast<size_t>(LineOf(p, FCaret.Index))];
    if (Pixels == 0 && Dir > 0)
        y = FTops[static_cast<size_t>(FCaret.Para)] + L.Top + L.Height - FScrollY;
    int docTop = TopMargin - FScrollY, docBottom = FTops.back() - 1 - FScrollY;
    y = std::clamp(y, docTop, docBottom);
    SetCaret(HitTest(x, y), Extend);
    FCaretX = x;
}

// ---------------------------------------------------------------- painting

void TCustomRichViewEdit::Paint()
{
    FPaintPending = false;
    EnsureLayout();
    if (FScrollBarDirty)
        ApplyScrollBar();
    TCanvas *c = Canvas();
    TRect cr = ClientRect();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Style()->Color);
    c->FillRect(cr);
    Pos a = FAnchor, b = FCaret;
    Normalise(a, b);
    int top = FScrollY, bottom = FScrollY + cr.Height();
    for (int i = ParaAt(top); i < static_cast<int>(FParas.size()) && FTops[static_cast<size_t>(i)] < bottom; ++i) {
        Para &p = FParas[static_cast<size_t>(i)];
        for (const Line &L : p.Lines) {
            int y = FTops[static_cast<size_t>(i)] + L.Top - FScrollY;
            if (y + L.Height <= 0)
                continue;
            if (y >= cr.Height())
                break;
            DrawLine(p, i, L, y, a, b);
        }
    }
}

void TCustomRichViewEdit::DrawLine(Para &P, int ParaIndex, const Line &L, int Y, Pos SelA, Pos SelB)
{
    TCanvas *c = Canvas();
    TRVStyle *st = Style();
    auto selected = [&](int k) {
        Pos p{ParaIndex, k};
        return !(p < SelA) && p < SelB;
    };
    int x = L.X;
    int k = L.Start;
    while (k < L.End) {
        const Atom &a = P.Atoms[static_cast<size_t>(k)];
        bool sel = selected(k);
        if (a.Pic >= 0) {
            const Picture &pic = FPictures[static_cast<size_t>(a.Pic)];
            if (sel) {
                c->Brush()->SetStyle(bsSolid);
                c->Brush()->SetColor(st->SelColor);
                c->FillRect(TRect(x, Y, x + pic.Width, Y + L.Height));
            }
            int top = Y + PictureTop(L, pic);
            if (pic.Bitmap) {
                c->Draw(x, top, pic.Bitmap.get());
            } else if (pic.List && pic.Link && pic.Link->Sender() == pic.List) {
                pic.List->Draw(c, x, top, pic.ImageIndex);
            }
            x += pic.Width;
            ++k;
            continue;
        }
        int e = k + 1;
        while (e < L.End) {
            const Atom &n = P.Atoms[static_cast<size_t>(e)];
            if (n.Pic >= 0 || n.StyleNo != a.StyleNo || selected(e) != sel)
                break;
            ++e;
        }
        WideString text;
        int w = 0;
        for (int j = k; j < e; ++j) {
            const Atom &t = P.Atoms[static_cast<size_t>(j)];
            text += t.Ch == u'\t' ? u' ' : t.Ch;
            w += AtomWidth(t);
        }
        const auto &styles = st->TextStyles;
        TFontInfo info = a.StyleNo >= 0 && a.StyleNo < static_cast<int>(styles.size())
                             ? styles[static_cast<size_t>(a.StyleNo)]
                             : TFontInfo{};
        TColor back = sel ? st->SelColor : info.BackColor;
        if (back != clNone) {
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(back);
            c->FillRect(TRect(x, Y, x + w, Y + L.Height));
        }
        info.AssignToFont(c->Font());
        if (sel)
            c->Font()->SetColor(st->SelTextColor);
        c->Brush()->SetStyle(bsClear);
        int ascent = FaceOf(a.StyleNo).Metrics().tmAscent;
        c->TextOut(x, Y + L.Ascent - ascent, WideToGbk(text));
        x += w;
        k = e;
    }
}

// ---------------------------------------------------------------- input

void TCustomRichViewEdit::SelectWordAt(Pos P)
{
    const auto &a = FParas[static_cast<size_t>(P.Para)].Atoms;
    auto word = [&](int k) { return a[static_cast<size_t>(k)].Pic < 0 && !IsSpace(a[static_cast<size_t>(k)].Ch); };
    int s = P.Index, e = P.Index;
    while (s > 0 && word(s - 1))
        --s;
    while (e < static_cast<int>(a.size()) && word(e))
        ++e;
    FAnchor = Pos{P.Para, s};
    SetCaret(Pos{P.Para, e}, true);
}

void TCustomRichViewEdit::KeyDown(WORD &Key, TShiftState Shift)
{
    TCustomControl::KeyDown(Key, Shift);
    if (Key == 0)
        return;
    const bool shift = Shift & ssShift, ctrl = Shift & ssCtrl;
    auto step = [&](int Delta) {
        if (!shift && SelectionExists()) {
            Pos a = FAnchor, b = FCaret;
            Normalise(a, b);
            SetCaret(Delta < 0 ? a : b, false);
            return;
        }
        SetCaret(ToPos(CaretOffset() + Delta), shift);
    };
    auto lineEdge = [&](bool End) {
        EnsureLayout();
        const Para &p = FParas[static_cast<size_t>(FCaret.Para)];
        size_t l = static_cast<size_t>(LineOf(p, FCaret.Index));
        const Line &L = p.Lines[l];
        int i = L.Start;
        if (End)
            i = l + 1 < p.Lines.size() && L.End > L.Start ? L.End - 1 : L.End;
        SetCaret(Pos{FCaret.Para, i}, shift);
    };
    switch (Key) {
    case VK_LEFT:
        step(-1);
        break;
    case VK_RIGHT:
        step(1);
        break;
    case VK_UP:
        MoveVertically(-1, shift);
        break;
    case VK_DOWN:
        MoveVertically(1, shift);
        break;
    case VK_PRIOR:
        MoveVertically(-1, shift, std::max(ScrollStep, ClientHeight() - ScrollStep));
        break;
    case VK_NEXT:
        MoveVertically(1, shift, std::max(ScrollStep, ClientHeight() - ScrollStep));
        break;
    case VK_HOME:
        if (ctrl)
            SetCaret(Pos{}, shift);
        else
            lineEdge(false);
        break;
    case VK_END:
        if (ctrl)
            SetCaret(ToPos(TextLength()), shift);
        else
            lineEdge(true);
        break;
    case VK_BACK:
        if (!CanEdit())
            return;
        if (!SelectionExists() && CaretOffset() > 0)
            FAnchor = ToPos(CaretOffset() - 1);
        DeleteSelection();
        break;
    case VK_DELETE:
        if (shift) {
            CutToClipboard();
            break;
        }
        if (!CanEdit())
            return;
        if (!SelectionExists() && CaretOffset() < TextLength())
            FAnchor = ToPos(CaretOffset() + 1);
        DeleteSelection();
        break;
    case VK_RETURN:
        if (!CanEdit())
            return;
        InsertTextW(u"\n");
        break;
    case VK_INSERT:
        if (ctrl)
            CopyToClipboard();
        else if (shift)
            PasteFromClipboard();
        else
            return;
        break;
    default:
        if (!ctrl)
            return;
        switch (Key) {
        case 'A':
            SelectAll();
            break;
        case 'C':
            CopyToClipboard();
            break;
        case 'X':
            CutToClipboard();
            break;
        case 'V':
            PasteFromClipboard();
            break;
        case 'Z':
            Undo();
            break;
        case 'Y':
            Redo();
            break;
        default:
            return;
        }
    }
    Key = 0;
}

void TCustomRichViewEdit::KeyPress(char &Key)
{
    TCustomControl::KeyPress(Key);
    unsigned char c = static_cast<unsigned char>(Key);
    if (c < 0x20 && c != '\t')
        return;
    if (CanEdit())
        InsertTextW(GbkToWide(std::string(1, static_cast<char>(c))));
    Key = 0;
}

void TCustomRichViewEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        if (CanFocus() && !Focused())
            SetFocus();
        Pos p = HitTest(X, Y);
        if (Shift & ssDouble)
            SelectWordAt(p);
        else
            SetCaret(p, Shift & ssShift);
        FSelecting = !(Shift & ssDouble);
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomRichViewEdit::MouseMove(TShiftState Shift, int X, int Y)
{
    if (FSelecting && (Shift & ssLeft)) {
        Pos p = HitTest(X, Y);
        if (!(p == FCaret)) {
            FCaret = p;
            UpdateCurStyle();
            SelChanged();
        }
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomRichViewEdit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft)
        FSelecting = false;
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TCustomRichViewEdit::Resize()
{
    TCustomControl::Resize();
    if (FUpdateCount > 0)
        return;
    if (FScrollY > VScrollMax())
        FScrollY = VScrollMax();
    UpdateScrollBar();
    PlaceCaret();
    InvalidateView();
}

std::string TCustomRichViewEdit::GetPlainTextA(int LineWidth)
{
    const auto &paras = Style()->ParaStyles;
    std::string out;
    for (size_t i = 0; i < FParas.size(); ++i) {
        const Para &p = FParas[i];
        WideString w;
        for (const Atom &a : p.Atoms)
            if (a.Pic < 0)
                w += a.Ch;
        std::string line = WideToGbk(w);
        TRVAlignment align =
            p.ParaNo >= 0 && p.ParaNo < static_cast<int>(paras.size()) ? paras[static_cast<size_t>(p.ParaNo)].Alignment
                                                                         : rvaLeft;
        int room = LineWidth - static_cast<int>(line.size());
        if (room > 0 && align == rvaCenter)
            line.insert(0, static_cast<size_t>(room / 2), ' ');
        else if (room > 0 && align == rvaRight)
            line.insert(0, static_cast<size_t>(room), ' ');
        if (i > 0)
            out += "\r\n";
        out += line;
    }
    return out;
}

void TCustomRichViewEdit::CopyToClipboard()
{
    if (SelectionExists())
        Clipboard()->SetAsText(GetSelTextA());
}

void TCustomRichViewEdit::CutToClipboard()
{
    if (!CanEdit() || !SelectionExists())
        return;
    CopyToClipboard();
    DeleteSelection();
}

void TCustomRichViewEdit::PasteFromClipboard()
{
    if (!CanEdit())
        return;
    std::string text = Clipboard()->AsText();
    if (!text.empty())
        InsertTextA(text);
}

void TCustomRichViewEdit::WndProc(TMessage &M)
{
    switch (M.Msg) {
    case WM_GETDLGCODE:
        M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTALLKEYS;
        return;
    case WM_ERASEBKGND:
        M.Result = 1;
        return;
    case WM_VSCROLL: {
        int pos = FScrollY;
        int page = std::max(ScrollStep, ClientHeight() - ScrollStep);
        switch (static_cast<int>(LOWORD(static_cast<UINT_PTR>(M.WParam)))) {
        case SB_LINEUP:
            pos -= ScrollStep;
            break;
        case SB_LINEDOWN:
            pos += ScrollStep;
            break;
        case SB_PAGEUP:
            pos -= page;
            break;
        case SB_PAGEDOWN:
            pos += page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            if (GetScrollInfo(Handle(), SB_VERT, &si))
                pos = si.nTrackPos;
            break;
        }
        case SB_TOP:
            pos = 0;
            break;
        case SB_BOTTOM:
            pos = VScrollMax();
            break;
        default:
            break;
        }
        SetVScrollPos(pos);
        M.Result = 0;
        return;
    }
    case WM_MOUSEWHEEL: {
        int delta = static_cast<short>(HIWORD(static_cast<UINT_PTR>(M.WParam)));
        SetVScrollPos(FScrollY - delta * 3 * ScrollStep / 120);
        M.Result = 0;
        return;
    }
    case WM_SETCURSOR:
        if (LOWORD(static_cast<UINT_PTR>(M.LParam)) == HTCLIENT && reinterpret_cast<HWND>(M.WParam) == Handle()) {
            POINT p;
            GetCursorPos(&p);
            win::ScreenToClient(Handle(), &p);
            bool found = false;
            Pos at = AtomAt(p.x, p.y, found);
            TCursor cur = crIBeam;
            if (found) {
                const Atom &a = FParas[static_cast<size_t>(at.Para)].Atoms[static_cast<size_t>(at.Index)];
                const auto &styles = Style()->TextStyles;
                if (a.Pic < 0 && a.StyleNo >= 0 && a.StyleNo < static_cast<int>(styles.size()) &&
                    styles[static_cast<size_t>(a.StyleNo)].Jump)
                    cur = styles[static_cast<size_t>(a.StyleNo)].JumpCursor;
                else if (a.Pic >= 0)
                    cur = crArrow;
            }
            win::SetCursor(CursorHandle(cur));
            M.Result = 1;
            return;
        }
        break;
    case WM_PAINT:
        TCustomControl::WndProc(M);
        if (FCaretDirty)
            PlaceCaret();
        return;
    case WM_SETFOCUS:
        TCustomControl::WndProc(M);
        PlaceCaret();
        return;
    case WM_KILLFOCUS:
        TCustomControl::WndProc(M);
        if (FCaretCreated) {
            DestroyCaret();
            FCaretCreated = false;
        }
        FCaretDirty = false;
        return;
    default:
        break;
    }
    TCustomControl::WndProc(M);
}

} // namespace vcl
