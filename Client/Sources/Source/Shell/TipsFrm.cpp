#include "TipsFrm.h"

#include <algorithm>

#include "ZuDebug.h"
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
    t.Color = static_cast<uint32_t>(Tip.Color) & 0xFFFFFF;
    t.Bold = Tip.Bold ? 1 : 0;
    t.Underline = Tip.Underline ? 1 : 0;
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
    Tip = PublicTips[Random(static_cast<uint32_t>(PublicTips.size())) % PublicTips.size()];
    return true;
}

bool TTipsScript::GetGameTip(const TTipsItemAry &Tips, const std::string &Game, TTipsItem &Tip)
{
    const size_t n = Tips.size();
    if (n == 0)
        return false;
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

// ---------------------------------------------------------------- fetcher

TGetTipsDataThread::TGetTipsDataThread() : TThread(true) {}

TGetTipsDataThread::~TGetTipsDataThread()
{
    TerminateAndWait();
}

bool TGetTipsDataThread::Request(const std::string &Url)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FBusy)
            return false;
        FBusy = true;
        FUrl = Url;
    }
    FWake.notify_all();
    return true;
}

bool TGetTipsDataThread::Busy()
{
    std::lock_guard<std::mutex> lock(FLock);
    return FBusy;
}

void TGetTipsDataThread::TerminatedSet()
{
    std::lock_guard<std::mutex> lock(FLock);
    if (FConnection)
        FConnection->Abort();
    FWake.notify_all();
}

void TGetTipsDataThread::Execute()
{
    while (!Terminated()) {
        std::string url;
        {
            std::unique_lock<std::mutex> lock(FLock);
            FWake.wait(lock, [this] { return Terminated() || !FUrl.empty(); });
            if (Terminated())
                return;
            url = FUrl;
        }
        web::THttpOptions options = HttpTextOptions();
        options.MaxBytes = MaxScriptBytes;
        web::THttpConnection connection(options);
        {
            std::lock_guard<std::mutex> lock(FLock);
            FConnection = &connection;
            if (Terminated())
                connection.Abort();
        }
        std::string data;
        web::THttpResult result = web::THttpResult::Ok;
        try {
            result = web::HttpDownload(connection, url, [&data](const char *Data, size_t Size) {
                data.append(Data, Size);
                return true;
            });
        } catch (const std::exception &) {
            zu::Swallowed("TGetTipsDataThread::Execute");
            result = web::THttpResult::Cancelled;
        }
        {
            std::lock_guard<std::mutex> lock(FLock);
            FConnection = nullptr;
        }
        if (result != web::THttpResult::Ok)
            data.clear();
        if (Terminated())
            return;
        try {
            Synchronize([this, &data] {
                if (OnData)
                    OnData(data);
            });
        } catch (const std::exception &) {
            zu::Swallowed("TGetTipsDataThread::Execute");
        }
        std::lock_guard<std::mutex> lock(FLock);
        FBusy = false;
        FUrl.clear();
    }
}

// ---------------------------------------------------------------- form

TFormTips::TFormTips(TComponent *AOwner) : TForm(AOwner), FScript(std::make_unique<TTipsScript>())
{
    TimerDowloadTips = new TTimer(this);
    TimerDowloadTips->SetEnabled(false);
    TimerDowloadTips->SetInterval(CheckInterval);
    TimerDowloadTips->SetOnTimer([this](TObject *S) { TimerDowloadTipsTimer(S); });

    FFetcher = std::make_unique<TGetTipsDataThread>();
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
    if (zu::GetTickDiff(FLastFetchTick, win::GetTickCount()) > FetchInterval)
        RequestTips();
}

void TFormTips::GetTipsData(const std::string &Text)
{
    // also after a failed fetch: the next try waits its ten minutes
    FLastFetchTick = win::GetTickCount();
    if (!Text.empty())
        FScript->LoadScript(Text);
}

bool TFormTips::GetBattleGameTip(int GameID, TTipsItem &Tip)
{
    FBattleFlag = !FBattleFlag;
    return FBattleFlag ? FScript->GetPublicTip(Tip) : FScript->GetBattleTip(GameID, Tip);
}

bool TFormTips::GetCardGameTip(const std::string &GameCode, TTipsItem &Tip)
{
    FCardFlag = !FCardFlag;
    return FCardFlag ? FScript->GetPublicTip(Tip) : FScript->GetCardTip(GameCode, Tip);
}
