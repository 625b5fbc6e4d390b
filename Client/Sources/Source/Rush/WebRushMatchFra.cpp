/*
 * Builds the rush page on which the player picks a level inside the match's intro page. The base
 * class supplies the hall and the shared controls; this class adds a fifth row for tokens with its
 * arrow and detail button, and re-tags the rows below it. Level counts travel out in the query of
 * IntroPageUrl, and the player's choice comes back as a page field through IntroPageClosing, which
 * hands the index to EnterLevelFromPage. The token popup is modal over the page, so CloseFrame has
 * to end it before the base closes.
 */
#include "WebRushMatchFra.h"


#include "ArrangeAni.h"
#include "CardRoomHost.h"
#include "ClientUtils.h"
#include "MsgBox.h"
#include "QuickRushUserSuccess2Frm.h"
#include "RushLingPaiDetailFrm.h"
#include "RushMatchFraInternal.h"
#include "ZRCPicConfigGlobalST.h"
#include "ZuPubUtils.h"
#include "vcl/GbkText.h"

using namespace vcl;
using namespace rushpage;

namespace {

TRushTokenDetailPopup &TokenPopup()
{
    // A local static is built on the first call, so the setter also works from code that runs
    // during static initialisation.
    static TRushTokenDetailPopup popup;
    return popup;
}

} // namespace

void SetRushTokenDetailPopup(TRushTokenDetailPopup Popup)
{
    // An empty function brings back the built-in form, because ShowTokenDetail tests the holder
    // before calling it.
    TokenPopup() = std::move(Popup);
}

TBaseFrame *MakeWebRushMatchPage(TComponent *Owner)
{
    auto *page = CreateForm<TWebRushMatchFrame>(Owner);
    page->Host = MainFormCardRoomHost();
    return page;
}

TWebRushMatchFrame::TWebRushMatchFrame(TComponent *AOwner)
    : TRushIntroMatchFrame(AOwner, "WebRushMatchFrame"), ArrowImage5(new TImage(this)), Label6(new TLabel(this)), LingPaiCountLabel(new TLabel(this)),
      DetailButton(new TZRBPictureButton(this))
{
    ArrangeAni->SetColor(1384);
    // The tokens' row goes third; the race counts move one row down.
    Label3->Tag = 3 * 2;
    // A tag encodes the row counted from zero: twice the row for a caption, one more for its
    // value. Row 2 thus gives 4 and 5, row 3 gives 6 and 7, row 4 gives 8 and 9, while an arrow
    // carries the bare row number. Inserting a row means raising the tags of all rows below it.
    RaceCountLabel->Tag = 3 * 2 + 1;
    Label4->Tag = 4 * 2;
    PassRaceCountLabel->Tag = 4 * 2 + 1;
    ArrowImage3->Tag = 3;
    ArrowImage4->Tag = 4;
    ArrowImage5->SetName("ArrowImage5");
    ArrowImage5->SetParent(this);
    ArrowImage5->SetTransparent(true);
    ArrowImage5->SetCenter(true);
    ArrowImage5->Tag = 2;
    Label6->SetName("Label6");
    Label6->SetParent(this);
    Label6->SetCaption("令  牌:");
    Label6->Tag = 2 * 2;
    LingPaiCountLabel->SetName("LingPaiCountLabel");
    LingPaiCountLabel->SetParent(this);
    LingPaiCountLabel->SetCaption("0");
    LingPaiCountLabel->SetAlignment(taRightJustify);
    LingPaiCountLabel->Tag = 2 * 2 + 1;
    DetailButton->SetName("DetailButton");
    // Stays hidden until HallDisplayed has given it a skin and a place.
    DetailButton->SetVisible(false);
    DetailButton->SetParent(this);
    DetailButton->OnClick = [this](TObject *) { DetailButtonClick(); };
    // A virtual call made during the base constructor cannot reach this class's override, so the
    // layout runs here, once the new controls and tags exist.
    Resize();
}

// The owned button went before the skin it refers to.
TWebRushMatchFrame::~TWebRushMatchFrame() = default;

void TWebRushMatchFrame::HallDisplayed()
{
    // The detail button sits on the tokens' row, after its count.
    const std::string clsid = MatchClassId();
    // The pictures are loaded once. An empty class id leaves the skin unset, so a later call can
    // still load it.
    if (!clsid.empty() && !FDetailSkin) {
        FDetailSkin = std::make_unique<TZRBPictureButtonSkin>();
        LoadRushButtonSkin(*FDetailSkin, clsid, "详情");
        DetailButton->SetSkin(FDetailSkin.get());
    }
    // Placed from the label's current bounds: a count at left 100 with width 30 puts the button at
    // 134.
    DetailButton->SetBounds(LingPaiCountLabel->Left() + LingPaiCountLabel->Width() + 4, LingPaiCountLabel->Top() - 6,
                            DetailButton->Width(), DetailButton->Height());
    DetailButton->SetVisible(true);
    TRushIntroMatchFrame::HallDisplayed();
}

void TWebRushMatchFrame::Resize()
{
    TRushIntroMatchFrame::Resize();
    // Five rows here: the refresh button goes to the last one, clear of the
    // detail button on the tokens' row.
    if (RefreshButton && PassRaceCountLabel)
        RefreshButton->SetTop(PassRaceCountLabel->Top() - 2);
}

void TWebRushMatchFrame::LoadArrowImages()
{
    TRushIntroMatchFrame::LoadArrowImages();
    // The base must run first, since this row reuses the picture held by ArrowImage1.
    ArrowImage5->SetPicture(ArrowImage1->Picture());
}

void TWebRushMatchFrame::UpdateOwnLabels()
{
    TRushIntroMatchFrame::UpdateOwnLabels();
    const int own = OwnIndex();
    // With no own entry (a negative index) the old caption stays as it was.
    if (own >= 0)
        LingPaiCountLabel->SetCaption(std::to_string(LevelItemCount(own, 0)));
}

std::string TWebRushMatchFrame::IntroPageUrl() const
{
    std::string status;
    // Each level gives one entry, in level order, so the position in the list is the index the
    // page sends back. The count mode and labels come from the level's first room server; a level
    // without servers uses mode 0 and no labels.
    for (size_t i = 0; i < FLevels.size(); ++i) {
        const zu::TRushLevel &l = FLevels[i];
        uint8_t mode = 0;
        std::string labels;
        if (!l.RoomServers.empty()) {
            mode = l.RoomServers[0].UserCountMode;
            labels = l.RoomServers[0].UserCountLabels;
        }
        const int32_t count = int32_t(l.BaseInfo.UserCount1 + l.BaseInfo.UserCount2);
        status += (i ? "," : "") + zu::GetUserCountText(count, mode, labels);
    }
    return IntroFileUrl("WebRush\\Match" + std::to_string(FMatch.MatchId) + ".html",
                        "Status=" + PercentEncode(GbkToUtf8(status)));
}

void TWebRushMatchFrame::IntroPageClosing(const web::TPageFields &Fields)
{
    int64_t index = 0;
    // Five levels accept 0 to 4. The empty test comes first because the upper bound would
    // otherwise be -1.
    if (FLevels.empty() || !IntroFieldValue(Fields, "RushLevelID", 0, int64_t(FLevels.size()) - 1, index))
        return;
    EnterLevelFromPage(int(index));
}

bool TWebRushMatchFrame::PageMayAct()
{
    // the prize dialog's buttons enter levels themselves
    const TRushUserPrizeForm *prize = RushUserPrizeFormIfMade();
    // Asking for the form only if made keeps this check from creating the dialog; one never made
    // counts as not visible.
    return TRushIntroMatchFrame::PageMayAct() && !(prize && prize->Visible());
}

void TWebRushMatchFrame::EnterLevelFromPage(int Index)
{
    if (!PageMayAct())
        return;
    // The timer stops as soon as the page may act, even if the tile below is missing or its state
    // is not 0 and no level is entered.
    CheckEnterGameTimer->SetEnabled(false);
    if (TZRBRushLevelControl *tile = LevelTile(Index); tile && tile->State() == 0)
        tile->DoEnterLevel();
}

void TWebRushMatchFrame::ShowTokenDetail()
{
    const int own = OwnIndex();
    if (own < 0)
        return;
    std::vector<std::string> names, counts;
    for (const zu::TRushLevel &l : FLevels) {
        if (l.BaseInfo.Kind <= 1)
            continue;
        // Levels of kind 0 and 1 never get here, and counts of zero are dropped. Names and counts
        // are pushed together, so equal indexes belong to the same level.
        const int64_t count = LevelItemCount(own, l.BaseInfo.Kind);
        if (count > 0) {
            names.push_back(l.BaseInfo.Name);
            counts.push_back(std::to_string(count) + "个");
        }
    }
    // Centred under the page's left part (its title and the intro page).
    const TPoint anchor = ClientToScreen(TPoint(0, 0));
    const int width = ClientPanelWidth();
    if (TokenPopup()) {
        TokenPopup()(names, counts, anchor.X, anchor.Y, width);
        return;
    }
    TRushLingPaiDetailForm *popup = GetRushLingPaiDetailForm();
    // Both lists are cleared before filling, so nothing from an earlier showing remains.
    popup->LevelNames->Clear();
    popup->TokenCounts->Clear();
    for (size_t i = 0; i < names.size(); ++i) {
        popup->LevelNames->Add(names[i]);
        popup->TokenCounts->Add(counts[i]);
    }
    // Modal: nothing of the page is touched after it returns.
    popup->Popup(anchor.X, anchor.Y, width);
}

void TWebRushMatchFrame::CloseFrame()
{
    if (!Opened())
        return;
    // ShowTokenDetail may still be inside the popup's modal loop; the modal result makes that loop
    // end.
    if (TRushLingPaiDetailForm *popup = RushLingPaiDetailFormIfMade(); popup && popup->Visible())
        popup->ModalResult = mrCancel;
    TRushIntroMatchFrame::CloseFrame();
}
