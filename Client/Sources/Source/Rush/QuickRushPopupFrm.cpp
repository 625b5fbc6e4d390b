/*
 * Provides the common behaviour and drawing of the quick-rush popups. ShowModal arms a timer,
 * whose tick asks the registered query whether a game runs and then either drops the show or
 * passes it to ShowNow, which uses the replacement function if one is set. The query, that
 * function and the list of freeing callbacks are shared by all popups. Painting goes through one
 * canvas that is attached to the device context for the length of PaintPopup.
 */
#include "QuickRushPopupFrm.h"

#include <cstdio>

#include "ZRCPicConfigGlobalST.h"
#include "ZuPubUtils.h"
#include "vcl/GbkText.h"
#include "vcl/GraphRegion.h"
#include "win/WinGdi.h"
#include "win/WinUser.h"

using namespace vcl;

namespace {

std::function<bool()> &GameRunningQuery()
{
    // A static inside the function is built on first use, so callers do not depend on the
    // initialisation order of other units.
    static std::function<bool()> query;
    return query;
}

std::function<void(TQuickRushPopupForm &)> &PopupShow()
{
    static std::function<void(TQuickRushPopupForm &)> show;
    return show;
}

std::vector<std::function<void()>> &Freers()
{
    static std::vector<std::function<void()>> freers;
    return freers;
}

} // namespace

void AtFreeQuickRushPopups(std::function<void()> Free)
{
    Freers().push_back(std::move(Free));
}

void FreeQuickRushPopups()
{
    std::vector<std::function<void()>> freers;
    // The list is emptied before the callbacks run, so one that registers anew cannot disturb the
    // loop, and a second call frees nothing twice.
    freers.swap(Freers());
    for (const std::function<void()> &f : freers)
        f();
}

void SetQuickRushPopupShow(std::function<void(TQuickRushPopupForm &Form)> Show)
{
    PopupShow() = std::move(Show);
}

void SetQuickRushGameRunning(std::function<bool()> Query)
{
    GameRunningQuery() = std::move(Query);
}

bool QuickRushGameRunning()
{
    // The first call tests for an empty query, since calling an empty std::function throws.
    return GameRunningQuery() && GameRunningQuery()();
}

TRaceResult RaceResultOf(const zu::TRushRaceResult2NotifyPacket &Notice)
{
    TRaceResult r;
    r.LevelId = Notice.Value1;
    r.Message = Notice.Text;
    r.Kind = Notice.Value3;
    r.Rank = Notice.Value4;
    r.Score = Notice.Value5;
    r.MatchDate = Notice.Value6;
    r.User = Notice.User;
    return r;
}

bool IsRankWord(uint32_t Rank)
{
    return Rank >= 1 && Rank <= 10;
}

std::string RankNumeral(uint32_t Rank)
{
    static const char *const Words[10] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    // Rank 3 gives "三", while 0 and 11 give "0" and "11"; the range check keeps the index within 0
    // to 9.
    return IsRankWord(Rank) ? Words[Rank - 1] : std::to_string(Rank);
}

bool IsHangingPunctuation(std::string_view Char)
{
    static const char *const Marks[] = {" ", "，", "。", "！", "？", ",", ".", "!", "?", "、"};
    for (const char *m : Marks)
        if (Char == m)
            return true;
    return false;
}

void DrawWrappedText(TCanvas *Canvas, const std::string &Text, TPoint &Pos, int LeftX, int RightX, int LineHeight)
{
    for (size_t at = 0; at < Text.size();) {
        // At least one byte is taken each time, otherwise a length of 0 would loop forever.
        const size_t n = std::max<size_t>(1, GbkCharLength(Text, at));
        const std::string c = Text.substr(at, n);
        at += n;
        const int w = Canvas->TextWidth(c);
        // With RightX 413, a 14-pixel character at 405 would end at 419 and moves to the next
        // line. A comma there stays, and the character after it wraps.
        if (!(Pos.X + w <= RightX || IsHangingPunctuation(c)))
            Pos = TPoint(LeftX, Pos.Y + LineHeight);
        Canvas->TextOut(Pos.X, Pos.Y, c);
        Pos.X += w;
    }
}

void DrawOutlinedTextCentred(TCanvas *Canvas, const std::string &Text, TColor Straight, TColor Diagonal, TPoint Centre)
{
    const win::SIZE size = Canvas->TextExtent(Text);
    // A 40 by 20 text centred on (221, 28) starts at (202, 19).
    const int x = Centre.X - size.cx / 2 + 1, y = Centre.Y - size.cy / 2 + 1;
    const TColor own = Canvas->Font()->Color();
    // The order matters where the copies overlap: diagonals first, straight neighbours over them,
    // the text on top in its restored colour.
    Canvas->Font()->SetColor(Diagonal);
    for (const auto &[dx, dy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
        Canvas->TextOut(x + dx, y + dy, Text);
    Canvas->Font()->SetColor(Straight);
    for (const auto &[dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
        Canvas->TextOut(x + dx, y + dy, Text);
    Canvas->Font()->SetColor(own);
    Canvas->TextOut(x, y, Text);
}

void DrawPrizeList(TCanvas *Canvas, const TUserRushPrizeRec &Prize, TPoint &Pos, int LeftX, int RightX,
                   int LineHeight, TColor CountColor, TColor TextColor, const std::string &LastMark)
{
    TFont *font = Canvas->Font();
    for (size_t i = 0; i < Prize.size(); ++i) {
        const std::string count = std::to_string(Prize[i].Count);
        font->SetColor(CountColor);
        // With RightX 413, a count 30 pixels wide stays on the line at 398 (398 + 15 = 413) but
        // wraps at 400.
        if (Pos.X + Canvas->TextWidth(count) / 2 > RightX)
            Pos = TPoint(LeftX, Pos.Y + LineHeight);
        Canvas->TextOut(Pos.X, Pos.Y, count);
        Pos.X += Canvas->TextWidth(count);
        font->SetColor(TextColor);
        // The leading space and the "、" are both hanging marks, so neither starts a new line.
        DrawWrappedText(Canvas, " " + Prize[i].Name + (i + 1 == Prize.size() ? LastMark : "、"), Pos, LeftX, RightX,
                        LineHeight);
    }
}

// ---------------------------------------------------------------- the form

TQuickRushPopupForm::TQuickRushPopupForm(TComponent *AOwner, const char *BackName)
    : TForm(AOwner), ShowModalTimer(new TTimer(this)), FCanvas(std::make_unique<TCanvas>())
{
    SetBorderStyle(bsNone);
    Scaled = false;
    Position = poDesktopCenter;
    Font()->SetName("宋体");
    FFolder = zu::GetAppPath(SkinFolder);
    FBack = LoadPngPicture(FFolder + BackName);
    // Without the background picture the form keeps its default size.
    if (FBack)
        SetClientSize(FBack->Width(), FBack->Height());
    ShowModalTimer->SetEnabled(false);
    ShowModalTimer->SetInterval(10);
    ShowModalTimer->SetOnTimer([this](TObject *) { ShowModalTimerTimer(); });
}

TQuickRushPopupForm::~TQuickRushPopupForm()
{
    // the buttons go before the form they sit on
    FButtons.clear();
}

void TQuickRushPopupForm::CreateWnd()
{
    // The region belongs to the window handle, so it is set again whenever the window is created.
    // Windows owns it after SetWindowRgn, so it is not deleted here.
    TForm::CreateWnd();
    if (FBack)
        if (win::HRGN region = CreateRegionFromGraphic(FBack.get(), KeyColor, 0))
            win::SetWindowRgn(Handle(), region, 1);
}

TZRBPictureButton *TQuickRushPopupForm::AddButton(const std::string &Name, int X, int Y)
{
    auto skin = std::make_unique<TZRBPictureButtonSkin>();
    for (int i = 0; i < PictureButtonStateCount; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "\\%.2d.png", i);
        // States 0 to 3 read \00.png to \03.png; a picture that does not load leaves its state
        // unset.
        if (std::shared_ptr<TGraphic> g = LoadPngPicture(FFolder + Name + file))
            skin->Pictures[size_t(i)]->SetGraphic(g.get());
    }
    auto button = std::make_unique<TZRBPictureButton>(nullptr);
    button->SetName(Name);
    button->SetVisible(false);
    button->SetParent(this);
    button->SetBounds(X, Y, button->Width(), button->Height());
    button->SetSkin(skin.get());
    button->SetVisible(true);
    TZRBPictureButton *b = button.get();
    // The button was given a plain pointer to the skin, so the form keeps the skin for as long as
    // the button.
    FSkins.push_back(std::move(skin));
    FButtons.push_back(std::move(button));
    return b;
}

void TQuickRushPopupForm::KeepTile(TZRBRushLevelControl *Tile)
{
    FTile = Tile;
    FTileAlive = TTracker(Tile);
}

bool TQuickRushPopupForm::TileEnterable() const
{
    // The tracker is asked before the tile is read, because the pointer may outlast the tile.
    return FTile && FTileAlive.Exists() && FTile->Enterable;
}

TZRBRushLevelControl *TQuickRushPopupForm::LiveTile(uint8_t State) const
{
    return TileEnterable() && FTile->State() == State ? FTile : nullptr;
}

void TQuickRushPopupForm::CloseAndEnterTile(uint8_t State)
{
    Close();
    Hide();
    // Looked up after the popup has gone, so the tile's life and state are those of this moment.
    if (TZRBRushLevelControl *tile = LiveTile(State))
        tile->DoEnterLevel();
}

int TQuickRushPopupForm::ShowModal()
{
    if (!Visible())
        ShowModalTimer->SetEnabled(true);
    return 1;
}

void TQuickRushPopupForm::ShowModalTimerTimer()
{
    // Stopped first, so the timer fires once and not again during the modal loop.
    ShowModalTimer->SetEnabled(false);
    // The show is dropped, not postponed: nothing arms the timer again.
    if (QuickRushGameRunning())
        return;
    ShowNow();
}

void TQuickRushPopupForm::ShowNow()
{
    if (PopupShow())
        PopupShow()(*this);
    else
        TForm::ShowModal();
}

bool TQuickRushPopupForm::Showing() const
{
    return Visible() || ShowModalTimer->Enabled();
}

void TQuickRushPopupForm::ClosePopup()
{
    ShowModalTimer->SetEnabled(false);
    if (Visible())
        Close();
}

void TQuickRushPopupForm::PaintWindow(win::HDC Dc)
{
    FCanvas->SetHandle(Dc);
    // Taken afresh for each paint, so font changes made by PaintPopup do not carry over.
    FCanvas->Font()->Assign(Font());
    FCanvas->Brush()->SetStyle(bsClear);
    try {
        PaintPopup(FCanvas.get());
    } catch (...) {
        // The device context is valid just for this call, so the canvas lets go of it on failure
        // too.
        FCanvas->SetHandle(nullptr);
        throw;
    }
    FCanvas->SetHandle(nullptr);
}

void TQuickRushPopupForm::WndProc(TMessage &Message)
{
    // The base class does the hit test first; turning its client answer into a caption makes
    // Windows drag the form as by a title bar.
    TForm::WndProc(Message);
    if (Message.Msg == win::WM_NCHITTEST && Message.Result == win::HTCLIENT) {
        // The coordinates are signed, as they can be negative on a monitor left of or above the
        // main one.
        const TPoint p = ScreenToClient(TPoint(win::GET_X_LPARAM(Message.LParam), win::GET_Y_LPARAM(Message.LParam)));
        if (DragsAt(p.X, p.Y))
            Message.Result = win::HTCAPTION;
    }
}
