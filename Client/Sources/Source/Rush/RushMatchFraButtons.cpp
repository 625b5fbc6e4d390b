// The rush hall page: the eight picture buttons, the advertising browser
// and the right column they stand in.
#include <algorithm>

#include "ClientUtils.h"
#include "OxelRichEdit.h"
#include "RushMatchFraInternal.h"
#include "ZuPubUtils.h"

using namespace vcl;
using namespace rushpage;

namespace {

// The right column, top to bottom: the personal panel, the buttons' panel,
// the advertising browser, the chat pane with the horn button under it.
constexpr int RightPanelWidth = 265;
constexpr int PersonalHeight = 148;
constexpr int ButtonsHeight = 97;
constexpr int AdWidth = 248;
constexpr int AdHeight = 170;
// Two pixels more than AdHeight, which leaves a thin gap between the browser and the chat pane.
constexpr int AdRowHeight = 172;
constexpr int HornRowHeight = 28;
// The exit button's distance from the title bar's right end.
constexpr int ExitFromRight = 75;

} // namespace

// Makes the buttons hidden and without pictures. ExitButton is last in the list, so once its
// pointer is set the other seven are set too; PlaceRightColumn relies on that with its one check.
void TRushMatchFrame::MakePictureButtons()
{
    struct TMake
    {
        TZRBPictureButton **Button;
        const char *Name;
    } makes[] = {{&BuyButton, "BuyButton"},           {&ExchangeButton, "ExchangeButton"},
                 {&RefreshButton, "RefreshButton"},   {&Buy2Button, "Buy2Button"},
                 {&RuleButton, "RuleButton"},         {&DrawPrizeButton, "DrawPrizeButton"},
                 {&ServiceButton, "ServiceButton"},   {&ExitButton, "ExitButton"}};
    for (const TMake &m : makes) {
        // Owned by the page, so they go before their skins do.
        auto *button = new TZRBPictureButton(this);
        button->SetName(m.Name);
        button->SetParent(this);
        button->SetVisible(false);
        // All the buttons share one handler, which tells them apart by the Sender pointer.
        button->OnClick = [this](TObject *Sender) { PictureButtonClick(Sender); };
        // Each skin is a separate heap object, so the raw pointer handed to SetSkin later stays
        // valid when this vector grows.
        FButtonSkins.push_back(std::make_unique<TZRBPictureButtonSkin>());
        *m.Button = button;
    }
    WebBrowserRushAd->SetName("WebBrowserRushAd");
    WebBrowserRushAd->SetParent(this);
}

// Fills the skins made by MakePictureButtons and shows the buttons. Skin and button are paired by
// position in the list.
void TRushMatchFrame::LoadPictureButtons()
{
    const std::string clsid = MatchClassId();
    const struct
    {
        TZRBPictureButton *Button;
        const char *Folder;
    } loads[] = {{BuyButton, "立即购买"},      {ExchangeButton, "兑换奖品"}, {RefreshButton, "刷新"},
                 {Buy2Button, "购买"},         {RuleButton, "规则"},         {DrawPrizeButton, "领奖"},
                 {ServiceButton, "客服"},      {ExitButton, "退出"}};
    // Bounded by both lists: a button without a skin object stays hidden.
    for (size_t i = 0; i < std::size(loads) && i < FButtonSkins.size(); ++i) {
        LoadRushButtonSkin(*FButtonSkins[i], clsid, loads[i].Folder);
        loads[i].Button->SetSkin(FButtonSkins[i].get());
        loads[i].Button->SetVisible(true);
    }
    Resize();
}

// Right is the column's left edge, and the rows are stacked down from Top. With Top 0 and Height
// 600 the buttons' panel starts at 148, the browser at 245 and the chat pane at 417, which leaves
// the chat 600 - 417 - 28 = 155 pixels.
void TRushMatchFrame::PlaceRightColumn(int Right, int Top, int Height)
{
    if (!ExitButton)
        return; // still being made
    ExitButton->SetLeft(std::max(0, Right - ExitFromRight));
    ExitButton->SetTop(2);
    const int personal = Top;
    BuyButton->SetLeft(Right + 184);
    BuyButton->SetTop(personal + 14);
    ExchangeButton->SetLeft(Right + 184);
    ExchangeButton->SetTop(personal + 38);
    RefreshButton->SetLeft(Right + 186);
    RefreshButton->SetTop(personal + 90);
    const int buttons = personal + PersonalHeight;
    Buy2Button->SetLeft(Right + 7);
    Buy2Button->SetTop(buttons + 7);
    RuleButton->SetLeft(Right + 7);
    RuleButton->SetTop(buttons + 53);
    DrawPrizeButton->SetLeft(Right + 137);
    DrawPrizeButton->SetTop(buttons + 7);
    ServiceButton->SetLeft(Right + 137);
    ServiceButton->SetTop(buttons + 53);
    const int ad = buttons + ButtonsHeight;
    // Centred in the column: (265 - 248) / 2 gives a left margin of 8.
    WebBrowserRushAd->SetBounds(Right + (RightPanelWidth - AdWidth) / 2, ad, AdWidth, AdHeight);
    const int chat = ad + AdRowHeight;
    // In a low window the difference goes negative, so the height is held at 0.
    RecvRichEdit->SetBounds(Right, chat, RightPanelWidth, std::max(0, Height - chat - HornRowHeight));
    SmallHornButton->SetBounds(Right + RightPanelWidth - 85, std::max(0, Height - HornRowHeight + 3), 85, 23);
}

// Both buying buttons open the same page, and the rules link comes from the game's own record
// instead of GetUrl. An unknown Sender does nothing.
void TRushMatchFrame::PictureButtonClick(TObject *Sender)
{
    if (Sender == BuyButton || Sender == Buy2Button)
        zu::OpenURL(GetUrl("BuyProduct"));
    else if (Sender == ExchangeButton)
        zu::OpenURL(GetUrl("ExchangePrize"));
    else if (Sender == DrawPrizeButton)
        zu::OpenURL(GetUrl("DrawPrize"));
    else if (Sender == ServiceButton)
        zu::OpenURL(GetUrl("CustomService"));
    else if (Sender == RuleButton)
        zu::OpenURL(FRushGameInfo.Url);
    else if (Sender == RefreshButton)
        RefreshButtonClick();
    else if (Sender == ExitButton)
        ExitButtonClick();
}
