/*
 * Shows a web page for the own user, with picture buttons to repeat the level, go on to the next
 * or close. LoadImages must come before SetLevels: it clears both stored levels and makes all
 * three buttons visible, after which SetLevels hides those that don't apply. BeforeShow builds the
 * page's address anew for each show, so it follows the user known at that moment. The form is a
 * single one kept in GPrizeForm, and a clicked button goes through Leave to the base class.
 */
#include "RushUserPrizeFrm.h"

#include "ClientUtils.h"
#include "ZRCPicConfigGlobalST.h"
#include "ZnNetBusiness.h"
#include "ZnNetManager.h"
#include "ZuDebug.h"
#include "ZuWebEnDeCode.h"
#include "vcl/SysUtils.h"

using namespace vcl;

namespace {

TRushUserPrizeForm *GPrizeForm = nullptr;

} // namespace

void LoadRushButtonSkin(TZRBPictureButtonSkin &Skin, const std::string &ClassId, const std::string &Folder)
{
    for (int state = 0; state < PictureButtonStateCount; ++state) {
        if (!Skin.Pictures[size_t(state)])
            Skin.Pictures[size_t(state)] = std::make_unique<TPicture>();
        // The state number is padded to two digits: state 2 of folder "RepeatCurLevel" gives
        // "RepeatCurLevel\02.png".
        const std::string file = GetRushImagePath(ClassId, Format("%s\\%.2d.png", Folder.c_str(), state));
        auto graphic = file.empty() ? nullptr : LoadPngPicture(file);
        // Set even when there is no file, so that a picture loaded earlier for another game
        // doesn't stay in this state.
        Skin.Pictures[size_t(state)]->SetGraphic(graphic.get());
    }
}

std::string PercentEncode(std::string_view Bytes)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : Bytes) {
        // Plain char may be signed. A byte such as 0xD6 would then be negative and index outside
        // Hex; as unsigned it splits into 13 and 6 and gives "%D6".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
    }
    return out;
}

std::string RushLinkWithParam(const std::string &Url, const std::string &Param)
{
    // Url is expected without a query of its own, since "?" is added here. A Param of "a=b" ends
    // up as "?Param=a%3Db".
    return Url + "?Param=" + PercentEncode(Param);
}

TRushUserPrizeForm *GetRushUserPrizeForm()
{
    if (!GPrizeForm && !Quitting && Application)
        GPrizeForm = CreateForm<TRushUserPrizeForm>(nullptr);
    return GPrizeForm;
}

TRushUserPrizeForm *RushUserPrizeFormIfMade()
{
    return GPrizeForm;
}

// The picture buttons get no owner: OXWindow, set as their parent below, is what frees them. The
// skins belong to this form and must outlive the buttons that point to them.
TRushUserPrizeForm::TRushUserPrizeForm(TComponent *AOwner)
    : TRushResultForm(AOwner),
      WebBrowserUserPrize(new web::TWebBrowser(this)),
      PrizeCloseButton(new TZRBPictureButton(nullptr)),
      RepeatButton(new TZRBPictureButton(nullptr)),
      NextButton(new TZRBPictureButton(nullptr)),
      FBack(std::make_unique<TPicture>()),
      FCloseSkin(std::make_unique<TZRBPictureButtonSkin>()),
      FRepeatSkin(std::make_unique<TZRBPictureButtonSkin>()),
      FNextSkin(std::make_unique<TZRBPictureButtonSkin>())
{
    SetName("RushUserPrizeForm");
    SetCaption("");
    SetBorderStyle(bsDialog);
    SetDesignSize(407, 384);
    Position = poDesktopCenter;
    OXWindow->SetBorderIcons(0);
    OXWindow->OnCustomDraw = [this](TObject *Sender, TCanvas *Canvas) { OXWindowCustomDraw(Sender, Canvas); };

    WebBrowserUserPrize->SetName("WebBrowserUserPrize");
    WebBrowserUserPrize->SetParent(OXWindow);
    // The page ends above the buttons' row: a browser, being a window of its
    // own, would hide the picture buttons drawn under it.
    WebBrowserUserPrize->SetBounds(21, 112, 365, 184);

    struct TPlace
    {
        TZRBPictureButton *Button;
        const char *Name;
        int Left, Top;
    } places[] = {{PrizeCloseButton, "PrizeCloseButton", 343, 303},
                  {RepeatButton, "RepeatButton", 14, 300},
                  {NextButton, "NextButton", 150, 300}};
    for (const TPlace &p : places) {
        p.Button->SetName(p.Name);
        p.Button->SetParent(OXWindow);
        p.Button->SetBounds(p.Left, p.Top, 40, 24);
        // Hidden at first because they have no skin yet; LoadImages sets one and shows them.
        p.Button->SetVisible(false);
        p.Button->OnClick = [this](TObject *Sender) { ButtonClick(Sender); };
    }
}

TRushUserPrizeForm::~TRushUserPrizeForm()
{
    // The buttons went with the frame, their parent, before this body runs;
    // their skins go after it.
    if (GPrizeForm == this)
        GPrizeForm = nullptr;
}

void TRushUserPrizeForm::LoadImages(const std::string &ClassId)
{
    // Levels left from an earlier result are dropped along with the old pictures.
    FCur.reset();
    FNext.reset();
    const std::string back = GetRushImagePath(ClassId, "UserPrizeBack.png");
    auto graphic = back.empty() ? nullptr : LoadPngPicture(back);
    FBack->SetGraphic(graphic.get());
    struct TLoad
    {
        TZRBPictureButton *Button;
        TZRBPictureButtonSkin *Skin;
        const char *Folder;
    } loads[] = {{PrizeCloseButton, FCloseSkin.get(), "UserPrizeClose"},
                 {RepeatButton, FRepeatSkin.get(), "RepeatCurLevel"},
                 {NextButton, FNextSkin.get(), "GotoNextLevel"}};
    for (const TLoad &l : loads) {
        LoadRushButtonSkin(*l.Skin, ClassId, l.Folder);
        l.Button->SetSkin(l.Skin);
        // Shown whatever the levels are; SetLevels narrows this down for the repeat and next
        // buttons, while the close button stays.
        l.Button->SetVisible(true);
    }
    OXWindow->Invalidate();
}

void TRushUserPrizeForm::SetLevels(uint32_t Rank, const std::optional<TRushResultLevel> &Cur,
                                   const std::optional<TRushResultLevel> &Next, TRushLevelEntry Enter)
{
    FCur = Cur;
    FNext = Next;
    FEnter = std::move(Enter);
    RepeatButton->SetVisible(FCur && FCur->Enterable);
    // Going on takes rank 1 as well as an open next level: with rank 2 the button is hidden even
    // if that level is open.
    NextButton->SetVisible(Rank == 1 && FNext && FNext->Enterable);
}

void TRushUserPrizeForm::BeforeShow()
{
    // Without a business object or user info the page is still requested, with id 0 and an empty
    // name.
    int64_t id = 0;
    std::string name;
    if (zu::THvNetBusiness *b = zu::NetManager ? zu::NetManager->Business.get() : nullptr; b && b->SelfInfo) {
        id = b->SelfInfo->GetUserID();
        name = b->SelfInfo->GetUserName();
    }
    // Both values are encoded together as one text. RushLinkWithParam then percent-encodes the
    // result, so a "+" or "=" in it reaches the query as data.
    const std::string param = zu::WebParamEncode("LoginID=" + std::to_string(id) + ",UserName=" + name);
    FPrizeUrl = RushLinkWithParam(GetUrl("ShowUserRacePrize"), param);
    WebBrowserUserPrize->Navigate(FPrizeUrl);
}

void TRushUserPrizeForm::OXWindowCustomDraw(TObject *, TCanvas *Canvas)
{
    Canvas->Brush()->SetColor(clWhite);
    Canvas->Brush()->SetStyle(bsSolid);
    TRect r;
    OXWindow->GetFrameClientRect(r);
    // White remains wherever the picture is missing or doesn't reach. With r starting at 12, 45
    // the picture below is drawn from 2, 5.
    Canvas->FillRect(r);
    // The background is drawn for the dialog as designed, its page and
    // buttons inside the frame's designed border (10 pixels, 40 at the top).
    // The frame moved those controls by the skin's real border's difference
    // from it; the picture moves with them, or its frames would sit beside
    // the page and the buttons.
    if (FBack->Graphic() && !FBack->Graphic()->Empty())
        Canvas->Draw(r.Left - 10, r.Top - 40, FBack->Graphic());
}

void TRushUserPrizeForm::ButtonClick(TObject *Sender)
{
    const std::optional<TRushResultLevel> none;
    // The close button matches neither case and passes no level, so Leave just ends the dialog.
    Leave(Sender == RepeatButton ? FCur : Sender == NextButton ? FNext : none);
}
