/*
 * Holds and paints the popup that stands between a won round and the next one, with a countdown
 * while a table is arranged. SetResult and SetLevel store copies and ask for a repaint, and
 * PaintPopup draws from those copies alone. The show timer's handler starts the countdown and
 * shows the form. DoHide stops the countdown and clears the next level's id, so GetLevelId tells a
 * caller whether a popup still waits for a level.
 */
#include "QuickRushUserSuccess1Frm.h"

using namespace vcl;

TQuickRushUserSuccess1Form *GetQuickRushUserSuccess1Form()
{
    return QuickRushPopupInstance<TQuickRushUserSuccess1Form>();
}

TQuickRushUserSuccess1Form::TQuickRushUserSuccess1Form(TComponent *AOwner)
    : TQuickRushPopupForm(AOwner, "Success1Back.png")
{
    SetName("QuickRushUserSuccess1Form");
    BtnGiveup = AddButton("BtnGiveup", 373, 12);
    BtnGiveup->OnClick = [this](TObject *) { BtnGiveupClick(); };
    ArrangeAni = new TArrangeAni2(this);
    ArrangeAni->SetColor(TColor(0xFFFFFF));
    ArrangeAni->SetBounds(28, 121, ArrangeAni->Width(), ArrangeAni->Height());
    ArrangeAni->SetHost(this);
}

void TQuickRushUserSuccess1Form::SetResult(const TRaceResult &Result, const TUserRushPrizeRec &Prize,
                                           const zu::TRushLevel &Level)
{
    FResult = Result;
    FPrize = Prize;
    FLevel = Level;
    Invalidate();
}

void TQuickRushUserSuccess1Form::SetLevel(const zu::TRushLevel &NextLevel, TZRBRushLevelControl *NextTile)
{
    FNextLevel = NextLevel;
    KeepTile(NextTile);
    Invalidate();
}

void TQuickRushUserSuccess1Form::BtnGiveupClick()
{
    CloseAndEnterTile(1);
}

void TQuickRushUserSuccess1Form::ShowModalTimerTimer()
{
    // The timer is a one-shot: it is off before the game check, so a popup held back by a running
    // game stays unshown until the timer is enabled again.
    ShowModalTimer->SetEnabled(false);
    if (QuickRushGameRunning())
        return;
    ArrangeAni->Stop();
    ArrangeAni->Start(ArrangeSeconds);
    ShowNow();
}

void TQuickRushUserSuccess1Form::DoHide()
{
    ArrangeAni->Stop();
    // The id alone is cleared; the next level's name stays until SetLevel replaces it.
    FNextLevel.BaseInfo.LevelId = 0;
    TQuickRushPopupForm::DoHide();
}

void TQuickRushUserSuccess1Form::PaintPopup(TCanvas *Canvas)
{
    if (FBack)
        Canvas->Draw(0, 0, FBack.get());
    TFont *font = Canvas->Font();
    font->SetStyle(TFontStyles{fsBold});
    font->SetHeight(26);
    font->SetColor(TColor(0x0030FF));
    DrawOutlinedTextCentred(Canvas, FLevel.BaseInfo.Name, TColor(0x00FFF6), TColor(0x00FFF6), TPoint(227, 28));

    constexpr int Left = 21, Right = 423, Line = 20;
    // Colours are 0x00BBGGRR: 0x00FFFC is red FC, green FF and no blue, hence yellow.
    const TColor white(0xFFFFFF), yellow(0x00FFFC);
    font->SetHeight(14);
    // Each drawing call moves pos on to the end of its text, so the pieces form one wrapped
    // sentence although their colours change.
    TPoint pos(53, 63);
    if (FResult.Kind == 0) {
        font->SetColor(white);
        DrawWrappedText(Canvas, "恭喜您在" + FLevel.BaseInfo.Name + "以 ", pos, Left, Right, Line);
        font->SetColor(yellow);
        DrawWrappedText(Canvas, std::to_string(FResult.Score), pos, Left, Right, Line);
        font->SetColor(white);
        const std::string rank = IsRankWord(FResult.Rank) ? RankNumeral(FResult.Rank)
                                                              : std::to_string(int32_t(FResult.Rank));
        DrawWrappedText(Canvas, " 分成绩获胜，本桌排名第" + rank, pos, Left, Right, Line);
    }
    if (!FPrize.empty()) {
        font->SetColor(white);
        DrawWrappedText(Canvas, "，奖励 ", pos, Left, Right, Line);
        DrawPrizeList(Canvas, FPrize, pos, Left, Right, Line, yellow, white, "。");
    }

    font->SetHeight(18);
    font->SetColor(TColor(0x0000E0));
    TPoint next(78, 260);
    const std::string &name = FNextLevel.BaseInfo.Name;
    DrawWrappedText(Canvas, "系统正为您安排" + name + "配桌，祝您在" + name + "中持续保持领先。", next, 36, 416, 25);
}
