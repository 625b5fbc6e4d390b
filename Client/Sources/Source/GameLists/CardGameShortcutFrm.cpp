/*
 * Runs the card-game guide and the badge that reopens it. The guide's page speaks through the
 * fields it leaves when it asks to close: WebBrowserGuideWindowClosing reads them and closes the
 * form, stores the setting or notes an area in OptType and PendingAreaId. EnterPendingArea then
 * enters that area, at once for a modeless guide, or from ShowCardGameShortcut after the modal
 * loop has ended. The badge reaches the main window through a factory given to HallShellHost and
 * looks up the guide in the global CardGameShortcutFrm at each click.
 */
#include "CardGameShortcutFrm.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

#include "OXBeveler.h"
#include "ZRBWebBrowser.h"
#include "ZuDebug.h"
#include "ZuPubUtils.h"
#include "vcl/GraphRegion.h"
#include "vcl/IniFiles.h"
#include "win/WinGdi.h"
#include "win/WinUser.h"

using namespace vcl;

TCardGameShortcutFrm *CardGameShortcutFrm = nullptr;

namespace {

constexpr const char *GConfigFile = "Config.ini";

// The text without the spaces, tabs and line ends around it (vcl::Trim
// drops every control byte).
std::string TrimBlanks(const std::string &S)
{
    const size_t a = S.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    const size_t b = S.find_last_not_of(" \t\r\n");
    return S.substr(a, b - a + 1);
}

// A page field as a whole number within [Min, Max]; false for a missing
// field, a text that is not a number or a number outside the range.
bool FieldValue(const web::TPageFields &Fields, const char *Name, int64_t Min, int64_t Max, int64_t &Value)
{
    const auto it = Fields.find(Name);
    if (it == Fields.end())
        return false;
    const std::string text = TrimBlanks(it->second);
    int64_t v = 0;
    const char *first = text.data(), *last = text.data() + text.size();
    if (first != last && *first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, v);
    // The whole text must be used up: "12a" fails although from_chars reads 12 from it. A number
    // too large for int64_t comes back as an error. Value is written only on success and otherwise
    // keeps what the caller put in.
    if (error != std::errc() || end != last || first == last || v < Min || v > Max)
        return false;
    Value = v;
    return true;
}

// The title strip's picture: a light band with a grip of dots.
void PaintTitle(TImage *Image)
{
    TBitmap *b = Image->Picture()->Bitmap();
    b->SetPixelFormat(pf24bit);
    b->SetSize(700, 15);
    TCanvas *c = b->Canvas();
    c->Brush()->SetColor(0xC08040);
    c->FillRect(TRect(0, 0, 700, 15));
    c->Brush()->SetColor(0xF0D8B0);
    for (int x = 330; x < 370; x += 6)
        c->FillRect(TRect(x, 6, x + 3, 9));
}

} // namespace

// ================================================================ guide

TCardGameShortcutFrm::TCardGameShortcutFrm(TComponent *AOwner) : TForm(AOwner)
{
    SetCaption("游戏指引");
    SetBorderStyle(bsNone);
    SetBounds(0, 0, FormWidth, FormHeight);
    Position = poScreenCenter;

    OXBevelerTitle = new ox::TOXBeveler(this);
    OXBevelerTitle->SetParent(this);
    OXBevelerTitle->SetBounds(86, 0, 700, 15);
    OXBevelerTitle->SetVisible(false);
    ImageTitle = new TImage(this);
    ImageTitle->SetParent(OXBevelerTitle);
    ImageTitle->SetAlign(alClient);
    PaintTitle(ImageTitle);
    // the borderless window drags by its title strip
    ImageTitle->OnMouseDown = [this](TObject *, TMouseButton, TShiftState, int, int) {
        // The button press has captured the mouse; it must be let go before the system's move loop
        // can take over.
        win::ReleaseCapture();
        win::SendMessageA(Handle(), win::WM_SYSCOMMAND, static_cast<win::WPARAM>(win::SC_MOVE) | win::HTCAPTION, 0);
    };

    // A rush area whose page is open already is started by that page.
    EnterRushArea = [](int32_t AreaId) { return HallShellHost().EnterOpenRushArea(AreaId); };
    SkinDir = zu::GetAppPath("Skin\\PopShortcut\\");
    TIniFile ini(SkinDir + GConfigFile);
    ShowAtStart = ini.ReadInteger("User", "PopShortcut", 0) != 0;
    // The region leaves out its right and bottom edges, hence the + 1. After SetWindowRgn the
    // system owns the region, so it is not deleted here.
    win::SetWindowRgn(Handle(), win::CreateRoundRectRgn(0, 0, Width() + 1, Height() + 1, 11, 11), 1);
}

TCardGameShortcutFrm::~TCardGameShortcutFrm()
{
    if (CardGameShortcutFrm == this)
        CardGameShortcutFrm = nullptr;
}

std::string TCardGameShortcutFrm::GuideUrl() const
{
    // CheckValue is the reverse of ShowAtStart: a guide that shows at start gives "?CheckValue=0".
    char query[32];
    std::snprintf(query, sizeof query, "?CheckValue=%d", ShowAtStart ? 0 : 1);
    return web::LocalFileUrl(SkinDir + "html\\guid1.htm") + query;
}

void TCardGameShortcutFrm::CreateBrowser()
{
    WebBrowserGuide = new TZRBWebBrowser(this);
    WebBrowserGuide->SetName("WebBrowserGuide");
    WebBrowserGuide->SetParent(this);
    WebBrowserGuide->SetAlign(alClient);
    TUIProperties *ui = WebBrowserGuide->UIProperties();
    ui->EnableContextMenu = false;
    ui->EnableScrollBars = false;
    ui->Has3DBorder = false;
    ui->OpenLinksInNewWindow = true;
    ui->EnableScripting = true;
    ui->EnableJava = true;
    ui->EnableDownloadActiveX = true;
    ui->Apply();
    WebBrowserGuide->SendToBack();
    WebBrowserGuide->OnDocumentComplete = [this](TObject *, const std::string &) {
        OXBevelerTitle->SetVisible(true);
        OXBevelerTitle->BringToFront();
    };
}

void TCardGameShortcutFrm::DoShow()
{
    Busy = false;
    // The browser and its page come when the guide first shows: a guide
    // that never shows never starts the browser engine (and the login
    // dialog's page stays the first the engine loads).
    if (!WebBrowserGuide) {
        CreateBrowser();
        // Hooked up before Navigate, so that an early close request of the page is not missed. The
        // page is loaded at the first show only; later shows go on with it.
        if (web::TBrowser *b = WebBrowserGuide->Browser())
            b->OnWindowClosing = [this](web::TBrowser &, const web::TPageFields &Fields, bool &Cancel) {
                WebBrowserGuideWindowClosing(Fields, Cancel);
            };
        if (!WebBrowserGuide->Navigate(GuideUrl()))
            zu::DebugLogText("the card-game guide's page does not load: " + GuideUrl());
    }
    TForm::DoShow();
}

bool TCardGameShortcutFrm::IsPendingRushArea(int32_t AreaId) const
{
    return OptType == 1 && PendingAreaId == AreaId;
}

bool TCardGameShortcutFrm::TakePendingRushArea(int32_t AreaId)
{
    const bool pending = IsPendingRushArea(AreaId);
    PendingAreaId = -1;
    return pending;
}

bool TCardGameShortcutFrm::EnterPendingArea()
{
    // Only a rush request asks EnterRushArea first. When that declines, PendingAreaId stays set
    // while the card list enters the area, so TakePendingRushArea can still find the request.
    if (OptType == 1 && EnterRushArea && EnterRushArea(PendingAreaId)) {
        // done: no later log-in to the area may start a level unasked
        PendingAreaId = -1;
        return true;
    }
    return HallShellHost().SelectCardArea(uint32_t(PendingAreaId));
}

void TCardGameShortcutFrm::WebBrowserGuideWindowClosing(const web::TPageFields &Fields, bool &Cancel)
{
    // Set before any return, so the page's request does not close the browser's window; the form
    // is closed by Close alone.
    Cancel = true;
    if (!Showing() || Busy)
        return;
    // Entering an area can run message loops in which the page asks again; such a second request
    // is dropped while the first is worked on.
    Busy = true;
    int64_t opt = 0;
    // A missing or invalid OptType does nothing. The member OptType changes only for 1 and 2, so
    // storing the setting leaves a pending request as it is.
    if (FieldValue(Fields, "OptType", 0, 3, opt)) {
        if (opt == 0) {
            Close();
        } else if (opt == 1 || opt == 2) {
            OptType = uint8_t(opt);
            int64_t area = 0;
            if (FieldValue(Fields, "AreaID", 1, 2147483647, area)) {
                PendingAreaId = int32_t(area);
                if (FormState() & fsModal) {
                    // An area's room shows its own modal dialogs (rules,
                    // welcome) as soon as its log-in is answered, which can
                    // be inside this loop: the guide closes first and the
                    // area is entered once its loop has ended.
                    EnterAfterModal = true;
                    Close();
                } else if (EnterPendingArea()) {
                    Close();
                }
            }
        } else {
            int64_t check = 0;
            if (FieldValue(Fields, "CheckValue", 0, 1, check)) {
                CheckValue = uint8_t(check);
                // A 1 from the page means off: ShowAtStart becomes false and 0 is written. It is
                // set before the write, so the choice holds for this run even when the write
                // fails.
                ShowAtStart = check == 0;
                try {
                    TIniFile(SkinDir + GConfigFile).WriteInteger("User", "PopShortcut", ShowAtStart ? 1 : 0);
                } catch (...) {
                    // a read-only installation keeps its setting
                    zu::Swallowed("TCardGameShortcutFrm::WebBrowserGuideWindowClosing");
                }
            }
        }
    }
    Busy = false;
}

void TCardGameShortcutFrm::ShowModeless()
{
    Show();
    BringToFront();
}

void ShowCardGameShortcut()
{
    if (!CardGameShortcutFrm || !CardGameShortcutFrm->ShowAtStart || CardGameShortcutFrm->Visible())
        return;
    // Cleared first, so that only a pick made during this modal loop counts. Afterwards the global
    // pointer is tested again, as the form may have been destroyed in the loop.
    CardGameShortcutFrm->EnterAfterModal = false;
    CardGameShortcutFrm->ShowModal();
    if (CardGameShortcutFrm && CardGameShortcutFrm->EnterAfterModal) {
        CardGameShortcutFrm->EnterAfterModal = false;
        CardGameShortcutFrm->EnterPendingArea();
    }
}

// ================================================================ badge

TCardShortcutAni::TCardShortcutAni(TComponent *AOwner) : TCustomControl(AOwner)
{
    SetBounds(-1000, -1000, 0, 0);
    SkinDir = zu::GetAppPath("Skin\\PopShortcut\\");
}

TCardShortcutAni::~TCardShortcutAni()
{
    // Created without an owner, so it has to be deleted here.
    delete Animation;
    Animation = nullptr;
}

void TCardShortcutAni::LoadAnimation()
{
    TIniFile ini(SkinDir + GConfigFile);
    int32_t interval = ini.ReadInteger("Ani", "Interval", 0);
    if (interval <= 0)
        interval = 100;
    int32_t count = ini.ReadInteger("Ani", "FrameCount", 0);
    if (count <= 0)
        count = 1;
    // count now lies between 1 and 100, so Frames.front() below has an element.
    count = std::min<int32_t>(count, MaxFrameCount);
    AniPicture = TPngAnimationPic();
    AniPicture.Interval = interval;
    for (int i = 0; i < count; ++i) {
        char key[32], name[32];
        std::snprintf(key, sizeof key, "PlayCount%.2d", i);
        std::snprintf(name, sizeof name, "Ani\\%.2d.png", i);
        TPngAnimationFrame f;
        f.Ticks = ini.ReadInteger("Ani", key, 0);
        if (f.Ticks <= 0)
            f.Ticks = 1;
        f.Png = LoadPngPicture(SkinDir + name);
        AniPicture.Frames.push_back(std::move(f));
    }
    // Points into AniPicture.Frames, which must stay unchanged until the last use below. When it
    // is null, no region is set and the badge gets size 0 by 0.
    TGraphic *first = AniPicture.Frames.front().Png.get();
    if (first) {
        // exactly magenta is cut out
        if (win::HRGN region = CreateRegionFromGraphic(first, KeyColor, 0))
            win::SetWindowRgn(Handle(), region, 1);
    }
    delete Animation;
    Animation = new TTemplatePngAnimation(nullptr);
    Animation->CreateTimer(ThreadTimerMgr());
    Animation->Loop = true;
    Animation->SetPicture(AniPicture);
    Animation->SetCursor(crHandPoint);
    Animation->OnClick = [](TObject *) {
        if (CardGameShortcutFrm)
            CardGameShortcutFrm->ShowModeless();
    };
    Animation->SetParent(this);
    SetBounds(Left(), Top(), first ? first->Width() : 0, first ? first->Height() : 0);
    DoubleBuffered = true;
}

void TCardShortcutAni::UpdatePosition(int W, int H)
{
    // Needs the size set by LoadAnimation. A badge of 120 by 100 in a window of 1000 by 700 lands
    // at 850, 540.
    SetBounds(W - Width() - 30, H - Height() - 60, Width(), Height());
    SetVisible(W >= 1000 && H >= 700);
}

void TCardShortcutAni::Play()
{
    if (Animation)
        Animation->Play(TPoint{0, 0});
}

void TCardShortcutAni::WndProc(TMessage &Message)
{
    // The inherited handler answers first; only its HTCLIENT is turned into HTCAPTION, which makes
    // Windows drag the window. The message carries screen coordinates, hence ScreenToClient.
    TCustomControl::WndProc(Message);
    // the upper part drags the badge
    if (Message.Msg == win::WM_NCHITTEST && Message.Result == win::HTCLIENT) {
        win::POINT p{win::GET_X_LPARAM(Message.LParam), win::GET_Y_LPARAM(Message.LParam)};
        win::ScreenToClient(Handle(), &p);
        if (p.y < Width() / 2)
            Message.Result = win::HTCAPTION;
    }
}

namespace {

// The main window holds the badge through this; the badge itself belongs to
// the main window as its owner until then.
class TCardShortcutAniHook : public ICardShortcutAni
{
public:
    explicit TCardShortcutAniHook(TCardShortcutAni *Ani) : FAni(Ani) {}
    // Deleting a component takes it off its owner's list, so the owner does not free the badge a
    // second time. The hook has to go before the owner, which would otherwise free the badge
    // first.
    ~TCardShortcutAniHook() override { delete FAni; }
    void PlaceFor(int WindowWidth, int WindowHeight) override { FAni->UpdatePosition(WindowWidth, WindowHeight); }
    void Play() override { FAni->Play(); }

private:
    TCardShortcutAni *FAni;
};

} // namespace

void InstallCardShortcutCompanion()
{
    HallShellHost().OfferCardShortcutAni(
        [](TComponent *Owner, TWinControl *Parent) -> std::unique_ptr<ICardShortcutAni> {
            auto *ani = new TCardShortcutAni(Owner);
            ani->SetVisible(false);
            // The parent is set before LoadAnimation, which needs a window handle for
            // SetWindowRgn; a child control gets one only with a parent.
            ani->SetParent(Parent);
            ani->LoadAnimation();
            return std::make_unique<TCardShortcutAniHook>(ani);
        });
}
