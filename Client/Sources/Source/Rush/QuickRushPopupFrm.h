// What the three quick-rush result popups share: a borderless form drawn
// from the pictures of "Skin\QuickRush\" (the background gives its size, its
// fuchsia pixels are cut away), picture buttons with their own skins, the
// drag by the top band, the show that waits 10 ms and is skipped while the
// quick rush game runs, and the text routines their painting uses.
//
// The popups live to the end of the program, the level tiles they are
// given belong to the rush page and go with it: a popup watches its tile
// and uses it only while it lives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZRBPictureButton.h"
#include "ZRBRushLevelControl.h"
#include "ZuGlobalST.h"
#include "ZuRushPacket.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Tracker.h"

// The quick-rush race result, as its notice carries it.
struct TRaceResult
{
    uint32_t LevelId = 0;
    std::string Message;
    uint8_t Kind = 0;
    uint32_t Rank = 0;
    int64_t Score = 0;
    // a day count
    double MatchDate = 0;
    zu::TRushUserInfo User;
};
TRaceResult RaceResultOf(const zu::TRushRaceResult2NotifyPacket &Notice);

struct TUserRushProductRec
{
    int64_t Count = 0;
    std::string Name;
    int32_t Value = 0;
};
using TUserRushPrizeRec = std::vector<TUserRushProductRec>;

// Whether the open quick rush page's game runs; the page registers itself
// (empty: no page, nothing runs).
void SetQuickRushGameRunning(std::function<bool()> Query);
bool QuickRushGameRunning();

class TQuickRushPopupForm;
// How a popup is shown once its 10 ms passed: the class library's modal
// show unless replaced (tests; empty restores it).
void SetQuickRushPopupShow(std::function<void(TQuickRushPopupForm &Form)> Show);

// "一".."十" for ranks 1 to 10, else the decimal number.
std::string RankNumeral(uint32_t Rank);
bool IsRankWord(uint32_t Rank);
// The characters that may hang over the right edge of a wrapped line.
bool IsHangingPunctuation(std::string_view Char);
// Draws Text character by character from Pos, starting a new line at LeftX,
// LineHeight lower, where a character would pass RightX (hanging
// punctuation stays on its line). Pos ends after the last character.
void DrawWrappedText(vcl::TCanvas *Canvas, const std::string &Text, vcl::TPoint &Pos, int LeftX, int RightX,
                     int LineHeight);
// Text centred on Centre with a one-pixel outline: diagonal neighbours in
// Diagonal, straight ones in Straight, the text itself in the font colour.
void DrawOutlinedTextCentred(vcl::TCanvas *Canvas, const std::string &Text, vcl::TColor Straight,
                             vcl::TColor Diagonal, vcl::TPoint Centre);
// The prizes wrapped from Pos as DrawWrappedText wraps: each count in
// CountColor (moved to a new line when more than half of it would pass
// RightX), then " name" in TextColor followed by "、", or by LastMark after
// the last prize.
void DrawPrizeList(vcl::TCanvas *Canvas, const TUserRushPrizeRec &Prize, vcl::TPoint &Pos, int LeftX, int RightX,
                   int LineHeight, vcl::TColor CountColor, vcl::TColor TextColor, const std::string &LastMark);

// The popups are made on first use and kept; FreeQuickRushPopups frees
// them all (the program's end, and tests between their window systems).
void AtFreeQuickRushPopups(std::function<void()> Free);
void FreeQuickRushPopups();
// The popup of class T when it was made (null before).
template <class T> T *&QuickRushPopupSlot()
{
    static T *form = nullptr;
    return form;
}
template <class T> T *QuickRushPopupInstance()
{
    T *&form = QuickRushPopupSlot<T>();
    if (!form) {
        form = vcl::CreateForm<T>(nullptr);
        AtFreeQuickRushPopups([] {
            delete QuickRushPopupSlot<T>();
            QuickRushPopupSlot<T>() = nullptr;
        });
    }
    return form;
}

class TQuickRushPopupForm : public vcl::TForm
{
public:
    static constexpr vcl::TColor KeyColor = 0xFF00FF;
    // Where the pictures lie, under the program folder.
    static constexpr const char *SkinFolder = "Skin\\QuickRush\\";

    ~TQuickRushPopupForm() override;
    VCL_CLASS(TQuickRushPopupForm)

    // Arms the 10 ms show unless the popup shows already; returns 1 at once.
    int ShowModal() override;
    // Closes the popup whether it shows or is about to (the rush page's
    // close and the next match's start).
    void ClosePopup();
    bool Showing() const;

    vcl::TTimer *ShowModalTimer;
    const std::string &Folder() const { return FFolder; }
    vcl::TGraphic *BackGraphic() const { return FBack.get(); }

    void WndProc(vcl::TMessage &Message) override;

protected:
    TQuickRushPopupForm(vcl::TComponent *AOwner, const char *BackName);
    // A picture button of the folder's Name\00.png..03.png at (X, Y).
    TZRBPictureButton *AddButton(const std::string &Name, int X, int Y);
    // The tile a button acts on, when it still lives, is enterable and in
    // State.
    TZRBRushLevelControl *LiveTile(uint8_t State) const;
    // The popup goes; then the tile, when it lives, is enterable and in
    // State, enters its level.
    void CloseAndEnterTile(uint8_t State);
    void KeepTile(TZRBRushLevelControl *Tile);
    bool TileEnterable() const;
    // The class library's modal show, after the 10 ms.
    virtual void ShowModalTimerTimer();
    void ShowNow();
    // True where a press drags the window (the client area's answer).
    virtual bool DragsAt(int X, int Y) const = 0;
    virtual void PaintPopup(vcl::TCanvas *Canvas) = 0;
    void PaintWindow(win::HDC Dc) override;
    void CreateWnd() override;

    std::string FFolder;
    std::shared_ptr<vcl::TGraphic> FBack;
    std::vector<std::unique_ptr<TZRBPictureButtonSkin>> FSkins;
    std::vector<std::unique_ptr<TZRBPictureButton>> FButtons;
    TZRBRushLevelControl *FTile = nullptr;
    vcl::TTracker FTileAlive;
    std::unique_ptr<vcl::TCanvas> FCanvas;
};
