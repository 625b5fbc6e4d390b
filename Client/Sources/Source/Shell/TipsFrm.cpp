/*
 * Fetches a tips script, parses it into three lists and picks tips from them at random.
 * RequestTips passes the address to the fetcher, whose OnData brings the text to GetTipsData; that
 * restarts the wait and, unless the text is empty, has the script rebuild its lists. Rooms draw on
 * the lists through GetBattleGameTip and GetCardGameTip, and TipText turns a tip into a line with
 * its values held to range.
 */
#include "TipsFrm.h"

#include <algorithm>

#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"
#include "win/WinShell.h"
#include "win/WinTime.h"

using namespace vcl;

TFormTips *FormTips = nullptr;

namespace {

// Font sizes a tip line may take in a pane; a size outside is the pane's own.
constexpr int32_t GMinTipSize = 6;
constexpr int32_t GMaxTipSize = 36;
constexpr int32_t GPlainTipSize = 9;

// Empty fields are kept, so there is one field more than there are bars: "a||b" gives three, and
// an empty line gives one empty field.
std::vector<std::string> SplitFields(const std::string &Line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t bar = Line.find('|', start);
        if (bar == std::string::npos) {
            fields.push_back(Line.substr(start));
            return fields;
        }
        fields.push_back(Line.substr(start, bar - start));
        start = bar + 1;
    }
}

} // namespace

bool ParseTipLine(const std::string &Line, TTipsItem &Tip)
{
    Tip = TTipsItem();
    // "|" is ASCII and no GBK trail byte equals it, so a byte split is safe.
    const std::vector<std::string> f = SplitFields(Line);
    // A bar inside the tip's text would make an eighth field, so such a line is refused whole. Tip
    // was reset above and holds nothing of an earlier tip.
    if (f.size() != 7)
        return false;
    Tip.Game = f[0];
    Tip.FontSize = StrToIntDef(f[1], 0);
    Tip.Color = StrToIntDef(f[2], 0);
    Tip.Bold = static_cast<uint8_t>(StrToIntDef(f[3], 0));
    Tip.Underline = static_cast<uint8_t>(StrToIntDef(f[4], 0));
    // Only an address the browser route takes is kept as a link.
    Tip.Link = win::IsBrowsableUrl(f[5]) ? f[5] : std::string();
    Tip.Text = f[6];
    return true;
}

TTipText TipText(const TTipsItem &Tip)
{
    TTipText t;
    t.Size = Tip.FontSize >= GMinTipSize && Tip.FontSize <= GMaxTipSize ? Tip.FontSize : GPlainTipSize;
    // The mask keeps the low 24 bits, so a Color of -1 becomes 0xFFFFFF.
    t.Color = static_cast<uint32_t>(Tip.Color) & 0xFFFFFF;
    t.Bold = Tip.Bold ? 1 : 0;
    t.Underline = Tip.Underline ? 1 : 0;
    // Tested here as well as in ParseTipLine, because a TTipsItem is a plain struct that can be
    // filled without it.
    t.Link = win::IsBrowsableUrl(Tip.Link) ? Tip.Link : std::string();
    t.Text = Tip.Text;
    return t;
}

bool OpenTipLink(const std::string &Url)
{
    return win::OpenUrlInBrowser(Url);
}

// ---------------------------------------------------------------- the script

TTipsScript::TTipsScript() : FRandom(std::random_device{}())
{
    // N must be above 0, since N - 1 would otherwise wrap to the largest value; the callers rule
    // out an empty list first. The lambda keeps this and draws on the object's own generator.
    Random = [this](uint32_t N) { return std::uniform_int_distribution<uint32_t>(0, N - 1)(FRandom); };
}

void TTipsScript::LoadScript(const std::string &Text)
{
    LoadFromText(Text);
    ReadTips("Public", PublicTips);
    ReadTips("BattleGame", BattleGameTips);
    ReadTips("CardGame", CardGameTips);
}

void TTipsScript::ReadTips(const std::string &Section, TTipsItemAry &Tips)
{
    // The count is bounded before the list is sized: a TotalCount of -1 is masked to 65535 and
    // then cut to 256.
    const uint32_t count =
        std::min<uint32_t>(static_cast<uint32_t>(ReadInteger(Section, "TotalCount", 0)) & 0xFFFF, MaxTips);
    Tips.assign(count, TTipsItem());
    for (uint32_t i = 0; i < count; ++i)
        ParseTipLine(ReadString(Section, "Content" + std::to_string(i), ""), Tips[i]);
}

bool TTipsScript::GetPublicTip(TTipsItem &Tip)
{
    if (PublicTips.empty())
        return false;
    // Random can be replaced from outside, so the remainder keeps even a number that is too large
    // inside the list.
    Tip = PublicTips[Random(static_cast<uint32_t>(PublicTips.size())) % PublicTips.size()];
    return true;
}

bool TTipsScript::GetGameTip(const TTipsItemAry &Tips, const std::string &Game, TTipsItem &Tip)
{
    const size_t n = Tips.size();
    if (n == 0)
        return false;
    // Searches in a circle from a random start, so a fitting tip is found whenever there is one.
    // With five tips and a start of 3 the order is 3, 4, 0, 1, 2. A tip that follows several
    // unfitting ones comes up more often, as each start among those leads to it.
    const size_t start = Random(static_cast<uint32_t>(n)) % n;
    for (size_t k = 0; k < n; ++k) {
        const TTipsItem &t = Tips[(start + k) % n];
        if (t.Game == "-1" || t.Game == Game) {
            Tip = t;
            return true;
        }
    }
    return false;
}

bool TTipsScript::GetBattleTip(int GameID, TTipsItem &Tip)
{
    return GetGameTip(BattleGameTips, std::to_string(GameID), Tip);
}

bool TTipsScript::GetCardTip(const std::string &GameCode, TTipsItem &Tip)
{
    return GetGameTip(CardGameTips, GameCode, Tip);
}

// ---------------------------------------------------------------- form

TFormTips::TFormTips(TComponent *AOwner) : TForm(AOwner), FScript(std::make_unique<TTipsScript>())
{
    TimerDowloadTips = new TTimer(this);
    TimerDowloadTips->SetEnabled(false);
    TimerDowloadTips->SetInterval(CheckInterval);
    TimerDowloadTips->SetOnTimer([this](TObject *S) { TimerDowloadTipsTimer(S); });

    FFetcher = std::make_unique<TGetUrlDataThread>(MaxScriptBytes);
    // The handler is set before the thread starts, so no answer can arrive without one.
    FFetcher->OnData = [this](const std::string &Text) { GetTipsData(Text); };
    FFetcher->Start();
    FLastFetchTick = win::GetTickCount();
    RequestTips();
    TimerDowloadTips->SetEnabled(true);
    FBattleFlag = false;
    FCardFlag = false;
}

TFormTips::~TFormTips()
{
    // The global is cleared only while it names this form, so destroying another instance leaves
    // it alone.
    if (FormTips == this)
        FormTips = nullptr;
}

void TFormTips::BeforeDestruction()
{
    // the fetch ends (cut if it waits) while the form is still whole
    TimerDowloadTips->SetEnabled(false);
    FFetcher.reset();
    TForm::BeforeDestruction();
}

void TFormTips::RequestTips()
{
    const std::string url = GetUrl("Tips");
    if (url.empty() || !FFetcher)
        return;
    FFetcher->Request(url);
}

void TFormTips::TimerDowloadTipsTimer(TObject *)
{
    // The short timer only checks the time; a request goes out at the first tick after
    // FetchInterval has passed, so up to about CheckInterval late. The tick it counts from moves
    // when an answer arrives, not when a request is sent.
    if (zu::GetTickDiff(FLastFetchTick, win::GetTickCount()) > FetchInterval)
        RequestTips();
}

void TFormTips::GetTipsData(const std::string &Text)
{
    // also after a failed fetch: the next try waits its ten minutes
    FLastFetchTick = win::GetTickCount();
    // After a failed fetch the tips already loaded stay in use.
    if (!Text.empty())
        FScript->LoadScript(Text);
}

bool TFormTips::GetBattleGameTip(int GameID, TTipsItem &Tip)
{
    // Flipped before it is read, so the first call, starting from false, gives a public tip. It
    // flips even when the chosen list has nothing to give, and the next call then tries the other
    // kind.
    FBattleFlag = !FBattleFlag;
    return FBattleFlag ? FScript->GetPublicTip(Tip) : FScript->GetBattleTip(GameID, Tip);
}

bool TFormTips::GetCardGameTip(const std::string &GameCode, TTipsItem &Tip)
{
    FCardFlag = !FCardFlag;
    return FCardFlag ? FScript->GetPublicTip(Tip) : FScript->GetCardTip(GameCode, Tip);
}
