// The tips: short lines of advice, optionally styled and linked, that the
// game rooms print in their system panes from time to time. A hidden form
// created at start-up keeps the tips script, fetched from the URL table's
// "Tips" address on a worker thread and again every ten minutes, and hands
// out the next tip of a game, public and game tips in turn.
//
// The script is ini text with the sections "Public", "BattleGame" and
// "CardGame", each with "TotalCount" and the entries "Content0",
// "Content1"... of seven fields separated by "|": game ("-1" for every game),
// font size, colour, bold, underline, link address and text.
//
// The script comes from the web: a link that is no http or https address is
// dropped (its tip shows as plain text), and a tip's link opens only through
// the desktop's browser route, which checks it again (OpenTipLink).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ClientUtils.h"
#include "GetUrlDataThread.h"
#include "ZuConfigMgr.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

struct TTipsItem
{
    std::string Game;
    int32_t FontSize = 0;
    int32_t Color = 0;
    uint8_t Bold = 0;
    uint8_t Underline = 0;
    std::string Link;
    std::string Text;
};
using TTipsItemAry = std::vector<TTipsItem>;

class TTipsScript : public zu::TCustomConfigMgr
{
public:
    // Entries of one section, at most this many.
    static constexpr uint32_t MaxTips = 256;

    TTipsScript();

    // The ini text replaces the store's contents; the three lists are read
    // again from it.
    void LoadScript(const std::string &Text);

    bool GetPublicTip(TTipsItem &Tip);
    bool GetBattleTip(int GameID, TTipsItem &Tip);
    bool GetCardTip(const std::string &GameCode, TTipsItem &Tip);

    // A number in 0..N-1 (N above 0); tests replace it.
    std::function<uint32_t(uint32_t N)> Random;

    TTipsItemAry PublicTips;
    TTipsItemAry BattleGameTips;
    TTipsItemAry CardGameTips;

private:
    void ReadTips(const std::string &Section, TTipsItemAry &Tips);
    bool GetGameTip(const TTipsItemAry &Tips, const std::string &Game, TTipsItem &Tip);
    std::mt19937 FRandom;
};

// One entry of the script from its "Content%d" value; False (Tip left with
// an empty text) when the value does not split into exactly seven fields.
bool ParseTipLine(const std::string &Line, TTipsItem &Tip);

// The chat-line form of a tip: its size held to what a pane can show.
TTipText TipText(const TTipsItem &Tip);

// Opens a tip's link in the desktop's browser (http and https only); False
// when the address is refused.
bool OpenTipLink(const std::string &Url);

class TFormTips : public vcl::TForm
{
public:
    static constexpr unsigned CheckInterval = 5000;
    static constexpr unsigned FetchInterval = 600000;
    // A script is a few kilobytes; a larger answer is no script.
    static constexpr int64_t MaxScriptBytes = 1 << 20;

    explicit TFormTips(vcl::TComponent *AOwner);
    ~TFormTips() override;
    VCL_CLASS(TFormTips)

    // Public and game tips in turn, a public one first.
    bool GetBattleGameTip(int GameID, TTipsItem &Tip);
    bool GetCardGameTip(const std::string &GameCode, TTipsItem &Tip);

    vcl::TTimer *TimerDowloadTips = nullptr;
    TTipsScript &Script() { return *FScript; }
    TGetUrlDataThread *Fetcher() const { return FFetcher.get(); }

    void TimerDowloadTipsTimer(vcl::TObject *Sender);
    // The fetched text (empty after a failed fetch).
    void GetTipsData(const std::string &Text);
    // Asks for the script when the URL table has its address.
    void RequestTips();

protected:
    void BeforeDestruction() override;

private:
    std::unique_ptr<TTipsScript> FScript;
    std::unique_ptr<TGetUrlDataThread> FFetcher;
    uint32_t FLastFetchTick = 0;
    bool FBattleFlag = false;
    bool FCardFlag = false;
};

extern TFormTips *FormTips;
