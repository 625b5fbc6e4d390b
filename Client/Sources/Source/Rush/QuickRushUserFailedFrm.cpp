/*
 * Tells the player that a round was lost and offers a new start. SetResult must fill it before it
 * is shown, as painting and the ready button work from what it stored.
 */
#include "QuickRushUserFailedFrm.h"

using namespace vcl;

TQuickRushUserFailedForm *GetQuickRushUserFailedForm()
{
    return QuickRushPopupInstance<TQuickRushUserFailedForm>();
}

TQuickRushUserFailedForm::TQuickRushUserFailedForm(TComponent *AOwner) : TQuickRushPopupForm(AOwner, "FailedBack.png")
{
    SetName("QuickRushUserFailedForm");
    BtnGiveup = AddButton("BtnGiveup", 373, 12);
    BtnGiveup->OnClick = [this](TObject *) { BtnGiveupClick(); };
    BtnReady = AddButton("BtnReady", 176, 238);
    BtnReady->OnClick = [this](TObject *) { BtnReadyClick(); };
}

void TQuickRushUserFailedForm::SetResult(const TRaceResult &Result, const zu::TRushLevel &Level,
                                         TZRBRushLevelControl *Tile)
{
    // Result and level are copied, so later paints do not depend on the page's data.
    FResult = Result;
    FLevel = Level;
    KeepTile(Tile);
    // Needs KeepTile first; a null or closed tile hides the button.
    BtnReady->SetVisible(TileEnterable());
    Invalidate();
}

void TQuickRushUserFailedForm::BtnGiveupClick()
{
    Close();
}

void TQuickRushUserFailedForm::BtnReadyClick()
{
    Close();
    Hide();
    // The tile is checked again, since it may have changed while the popup was open.
    if (TZRBRushLevelControl *tile = LiveTile(0))
        tile->DoEnterLevel();
}

void TQuickRushUserFailedForm::PaintPopup(TCanvas *Canvas)
{
    if (FBack)
        Canvas->Draw(0, 0, FBack.get());
    TFont *font = Canvas->Font();
    font->SetStyle(TFontStyles{fsBold});
    font->SetHeight(26);
    font->SetColor(clBlack);
    DrawOutlinedTextCentred(Canvas, FLevel.BaseInfo.Name, TColor(0xFFFFFF), TColor(0xFFFFFF), TPoint(221, 28));

    font->SetHeight(14);
    // The first line is indented to 64, later ones start at 32 and lie 25 lower: 99, 124, 149. The
    // position runs on through the calls, so the red score sits inside the sentence.
    TPoint pos(64, 99);
    if (FResult.Kind == 1) {
        DrawWrappedText(Canvas, "很遗憾，您在" + FLevel.BaseInfo.Name + "以 ", pos, 32, 413, 25);
        font->SetColor(TColor(0x0000FF));
        DrawWrappedText(Canvas, std::to_string(FResult.Score), pos, 32, 413, 25);
        font->SetColor(clBlack);
        // Ranks above ten are printed signed, so 4294967295 appears as -1.
        const std::string rank = IsRankWord(FResult.Rank) ? RankNumeral(FResult.Rank)
                                                              : std::to_string(int32_t(FResult.Rank));
        DrawWrappedText(Canvas, " 分成绩失败，本桌排名第" + rank + "，祝下次取得好成绩！", pos, 32, 413, 25);
    } else {
        DrawWrappedText(Canvas, FResult.Message, pos, 32, 413, 25);
    }
}
