/*
 * Lets the player trade coins for beans through a web service. ShowModal only starts a chain: an
 * opening step fetches a token and the rate on a worker, and the dialog appears once they have
 * arrived. The exchange button then sends the trade on another worker. StartWork runs both steps
 * and queues their answers back to the form, where FGeneration decides whether an answer is still
 * wanted. The last part ties the dialog to the hall shell and carries the new balances to the
 * pages that show them.
 */
#include "ExchangeFrm.h"

#include <thread>

#include "ClientUtils.h"
#include "ExchangeWorkers.h"
#include "HallShellHost.h"
#include "MsgBox.h"
#include "PageKinds.h"
#include "SelfInfoPopupFrm.h"
#include "ZnNetBusiness.h"
#include "ZnNetManager.h"
#include "ZuDebug.h"
#include "ZuGlobalDef.h"
#include "ZuPubUtils.h"
#include "vcl/SysUtils.h"
#include "vcl/Thread.h"
#include "vcl/Tracker.h"
#include "win/WinShell.h"

using namespace vcl;

TExchangeFrm *ExchangeFrm = nullptr;

namespace {

const char *const ConnectFailedText = "连接服务器失败，请稍后重试";
const char *const ClaimFailedText = "连接服务器失败！";
// Longest claim answer read: a flag and a short text.
constexpr int64_t MaxClaimBytes = 4096;


// Auto-sizing matters beyond looks: SetCaptions reads the label widths to place the edit and the
// amounts beside them.
TLabel *PlaceLabel(TForm *Form, TWinControl *Parent, const char *Name, int X, int Y)
{
    auto *l = new TLabel(Form);
    l->SetName(Name);
    l->SetParent(Parent);
    l->SetTransparent(true);
    l->SetAutoSize(true);
    l->SetLeft(X);
    l->SetTop(Y);
    return l;
}

// Null both without a network manager and when the manager has no business object, so callers need
// a single test.
zu::THvNetBusiness *Business()
{
    return zu::NetManager ? zu::NetManager->Business.get() : nullptr;
}

web::THttpOptions ClaimOptions()
{
    web::THttpOptions o = HttpTextOptions();
    o.ConnectTimeoutMs = SoapTimeoutMs;
    o.ReceiveTimeoutMs = SoapTimeoutMs;
    o.TotalTimeoutMs = SoapDeadlineMs;
    o.MaxBytes = MaxClaimBytes;
    return o;
}

// One call of the service: the reply's parameter text, or false.
bool ServiceCall(KestrelWSSoap &Soap, bool (KestrelWSSoap::*Fn)(const WideString &, WideString &),
                 const std::string &Request, std::string &Reply)
{
    WideString out;
    // The request is encoded on the way out and the reply decoded on the way in. On failure Reply
    // keeps its old content, so callers must test the result before reading it.
    if (!(Soap.*Fn)(EncodeExchangeText(Request), out))
        return false;
    Reply = DecodeExchangeText(out);
    return true;
}

} // namespace

// ---------------------------------------------------------------- the steps

TExchangeWork::TExchangeWork(std::unique_ptr<KestrelWSSoap> Soap) : Soap(std::move(Soap)), Claim(ClaimOptions()) {}

// Called from the form while the worker may be anywhere in its step. The flag stops an opening
// that has not reached the service yet; the two aborts end whichever call is under way.
void TExchangeWork::Abort()
{
    Aborted = true;
    if (Soap)
        Soap->Abort();
    Claim.Abort();
}

// Runs on the worker and touches nothing of the form. A claim that is given or fails ends the
// opening at once; otherwise the token is fetched, then the rate, and each reply must name the
// same login. Only the last line sets Ready.
TExchangeOpening RunExchangeOpening(TExchangeWork &Work, bool ClaimFirst, const std::string &ClaimUrl, int32_t LoginId,
                                    const std::string &UserName)
{
    TExchangeOpening r;
    if (ClaimFirst) {
        std::string reply;
        const web::THttpResult got = web::HttpDownload(Work.Claim, ClaimUrl, [&](const char *Data, size_t Size) {
            reply.append(Data, Size);
            return true;
        });
        // Exactly two fields around one "|".
        const size_t bar = reply.find('|');
        // "1|text" and "0|text" are accepted; "1" and "1|a|b" count as a failed claim.
        if (got != web::THttpResult::Ok || bar == std::string::npos || reply.find('|', bar + 1) != std::string::npos) {
            r.Kind = TExchangeOpening::ClaimFailed;
            r.Error = got != web::THttpResult::Ok ? web::HttpResultText(got) : "claim reply is not two fields";
            return r;
        }
        // A first field of "1" ends the opening with the text to show. Any other value, such as
        // "0", drops the text and goes on to the exchange itself.
        if (reply.substr(0, bar) == "1") {
            r.Kind = TExchangeOpening::ClaimGiven;
            r.Text = reply.substr(bar + 1);
            return r;
        }
    }
    // Set in advance, so the checks below need to fill in only Error before they return.
    r.Kind = TExchangeOpening::ServiceFailed;
    // An abort during the claim is noticed here, before any service call is made.
    if (!Work.Soap || Work.Aborted) {
        r.Error = "获取RandomStr失败！";
        return r;
    }
    const std::string request = RandomStrRequest(LoginId, UserName);
    std::string reply;
    // A missing ErrCode reads as -1 and so fails like a reported error.
    if (request.empty() || !ServiceCall(*Work.Soap, &KestrelWSSoap::GetRandomStr, request, reply) ||
        zu::GetParamInt(reply, "ErrCode", -1) != 0) {
        r.Error = "获取RandomStr失败！";
        return r;
    }
    r.RandomStr = zu::GetParamStr(reply, "RandomStr", "");
    if (zu::GetParamInt(reply, "LoginID", -1) != LoginId) {
        r.Error = "用户ID错误！";
        return r;
    }
    // The token goes into the next requests: one that would change their
    // pairs is refused like a failed call.
    const std::string rateRequest = RateInfoRequest(LoginId, r.RandomStr);
    if (rateRequest.empty() || !ServiceCall(*Work.Soap, &KestrelWSSoap::GetRateInfo, rateRequest, reply)) {
        r.Error = "获取兑换比率错误！获取兑换比率失败！";
        return r;
    }
    if (zu::GetParamInt(reply, "ErrCode", -1) != 0) {
        r.Error = "获取兑换比率错误！获取兑换比率失败！";
        return r;
    }
    if (zu::GetParamInt(reply, "LoginID", -1) != LoginId) {
        r.Error = "获取兑换比率错误！用户ID错误！";
        return r;
    }
    // The reply must repeat the token it was asked with; a rate that belongs to another request is
    // refused.
    if (zu::GetParamStr(reply, "RandomStr", "") != r.RandomStr) {
        r.Error = "获取兑换比率错误！字符串错误！";
        return r;
    }
    // Parameters missing from the reply become -1, and the validity check judges the complete set.
    // A refused rate may remain in r, but OpeningDone takes Rate over only for Ready.
    zu::InitBillExchangeRate(r.Rate);
    r.Rate.Base = zu::GetParamInt64(reply, "Base", -1);
    r.Rate.Exchange = zu::GetParamInt64(reply, "Exchange", -1);
    r.Rate.SubMinRate = zu::GetParamInt64(reply, "SubMinRate", -1);
    r.Rate.SubRate = zu::GetParamInt(reply, "SubRate", -1);
    if (!zu::IsBillExchangeRateValid(r.Rate)) {
        r.Error = "获取兑换比率错误！兑换比率不合法！";
        return r;
    }
    r.Kind = TExchangeOpening::Ready;
    return r;
}

// Runs on the worker. Paths that fill in only Error keep the default Kind, which StartWork treats
// as a failure too.
TExchangeTrade RunExchangeTrade(TExchangeWork &Work, int32_t LoginId, const std::string &RandomStr, int64_t Coins)
{
    TExchangeTrade r;
    const std::string request = TradeInfoRequest(LoginId, RandomStr, Coins);
    std::string reply;
    if (!Work.Soap || request.empty() || !ServiceCall(*Work.Soap, &KestrelWSSoap::GetTradeInfo, request, reply)) {
        // An empty request means it could not be built; a missing service object and a failed call
        // share the other text.
        r.Error = request.empty() ? "request refused" : "call failed";
        return r;
    }
    switch (zu::GetParamInt(reply, "ErrCode", -1)) {
    // Code 0 alone is not enough: the token and the login must match as well, or the trade is not
    // reported as done.
    case 0:
        if (zu::GetParamStr(reply, "RandomStr", "") != RandomStr) {
            r.Error = "随机串错误！";
            return r;
        }
        if (zu::GetParamInt(reply, "LoginID", -1) != LoginId) {
            r.Error = "用户ID错误！";
            return r;
        }
        r.Kind = TExchangeTrade::Done;
        // A balance missing from the reply becomes -1, which tells TradeDone to leave the known
        // balances as they are.
        r.UserGold = zu::GetParamInt64(reply, "UserGold", -1);
        r.UserBean = zu::GetParamInt64(reply, "UserBean", -1);
        return r;
    case 1:
        r.Kind = TExchangeTrade::Failed;
        return r;
    case 3:
        r.Kind = TExchangeTrade::TimedOut;
        return r;
    case 4:
        r.Kind = TExchangeTrade::ShortOfCoins;
        return r;
    // Takes every code without a case of its own, 2 for example, and also the -1 of a reply
    // without ErrCode.
    default:
        r.Error = "兑换失败！";
        return r;
    }
}

// ---------------------------------------------------------------- the dialog

TExchangeFrm::TExchangeFrm(TComponent *AOwner)
    : TBaseDialogForm(AOwner),
      BeanCountLbl(PlaceLabel(this, OXWindow, "BeanCountLbl", 23, 84)),
      BeanCountEdit(new ox::TOXEdit(this)),
      NeededGoldLbl(PlaceLabel(this, OXWindow, "NeededGoldLbl", 23, 112)),
      NeededGoldCountabel(PlaceLabel(this, OXWindow, "NeededGoldCountabel", 100, 112)),
      FeeLbl(PlaceLabel(this, OXWindow, "FeeLbl", 23, 134)),
      FeeLabel(PlaceLabel(this, OXWindow, "FeeLabel", 100, 134)),
      ExchangeButton(new ox::TOXButton(this)),
      CancelButton(new ox::TOXButton(this)),
      GetExchangeRateTimer(new TTimer(this)),
      ShowModalTimer(new TTimer(this))
{
    SetCaption("兑换");
    SetDesignSize(296, 207);
    zu::InitBillExchangeRate(Rate);
    BeanCountEdit->SetName("BeanCountEdit");
    BeanCountEdit->SetParent(OXWindow);
    BeanCountEdit->SetBounds(100, 80, 120, 21);
    // Eighteen digits stay below the int64 limit of about 9.22 * 10^18, so typed digits cannot
    // overflow the parse.
    BeanCountEdit->SetMaxLength(18);
    BeanCountEdit->SetTabOrder(0);
    ExchangeButton->SetName("ExchangeButton");
    ExchangeButton->SetParent(OXWindow);
    ExchangeButton->SetNamePathStr("System.Button");
    ExchangeButton->SetCaption("兑换");
    ExchangeButton->SetDefault(true);
    ExchangeButton->SetBounds(116, 166, 75, 23);
    ExchangeButton->OnClick = [this](TObject *S) { ExchangeButtonClick(S); };
    CancelButton->SetName("CancelButton");
    CancelButton->SetParent(OXWindow);
    CancelButton->SetNamePathStr("System.Button");
    CancelButton->SetCaption("不兑换");
    CancelButton->SetCancel(true);
    CancelButton->SetBounds(200, 166, 75, 23);
    CancelButton->OnClick = [this](TObject *S) { CancelButtonClick(S); };
    GetExchangeRateTimer->SetName("GetExchangeRateTimer");
    GetExchangeRateTimer->SetEnabled(false);
    // Both timers serve as one-shots: each handler switches its timer off first. The 1 ms interval
    // just moves the work out of the caller and into the message loop.
    GetExchangeRateTimer->SetInterval(1);
    GetExchangeRateTimer->SetOnTimer([this](TObject *S) { GetExchangeRateTimerTimer(S); });
    ShowModalTimer->SetName("ShowModalTimer");
    ShowModalTimer->SetEnabled(false);
    ShowModalTimer->SetInterval(1);
    ShowModalTimer->SetOnTimer([this](TObject *S) { ShowModalTimerTimer(S); });
    OXWindow->OnCustomDraw = [this](TObject *S, TCanvas *C) { CustomDraw(S, C); };
    MakeSoap = [] { return GetKestrelWSSoap(); };
    BeanCountEdit->SetText(IntToStr(BeanCount));
    // Connected after the first text is set, so the handler does not run during construction.
    BeanCountEdit->SetOnChange([this](TObject *S) { BeanCountEditChange(S); });
}

TExchangeFrm::~TExchangeFrm()
{
    StopWork();
    if (ExchangeFrm == this)
        ExchangeFrm = nullptr;
}

// Drops whatever is in progress without waiting for it. Raising the generation makes even an
// answer already in the queue worthless, and resetting FWork gives up only the form's share. It
// also clears FTrading, which ExchangeButtonClick has to allow for.
void TExchangeFrm::StopWork()
{
    ++FGeneration;
    // An aborted call ends within a poll round of the HTTP layer and a parse
    // is bounded; the worker holds its own share of what it uses and ends by
    // itself, its answer dropped.
    if (FWork)
        FWork->Abort();
    FWork.reset();
    FWorkBusy = false;
    FTrading = false;
}

// Step runs on the worker and must use only its TExchangeWork and captured copies. Then runs from
// the queue and may use the form. TResult's default value must mean failure, because it is
// delivered when Step throws or no thread can be started.
template <class TResult>
void TExchangeFrm::StartWork(std::function<TResult(TExchangeWork &)> Step, std::function<void(TResult)> Then)
{
    StopWork();
    FWork = std::make_shared<TExchangeWork>(MakeSoap ? MakeSoap() : nullptr);
    FWorkBusy = true;
    // Read after StopWork has raised it. If that made it 5, the job carries 5; closing the dialog
    // makes it 6, and the late answer is ignored.
    const uint64_t generation = FGeneration;
    struct TJob
    {
        TTracker Self;
        // A plain pointer that the worker only passes along. It is used inside the queued call,
        // which is posted with the Self tracker.
        TExchangeFrm *Form;
        uint64_t Generation;
        std::shared_ptr<TExchangeWork> Work;
        std::function<TResult(TExchangeWork &)> Step;
        std::function<void(TResult)> Then;
    };
    auto job = std::make_shared<TJob>(TJob{TTracker(this), this, generation, FWork, std::move(Step), std::move(Then)});
    // Counted before the thread exists, so no running worker is ever uncounted. Each start is
    // matched by one end, in the thread or in the catch below.
    ExchangeWorkerStarted();
    try {
        std::thread([job]() mutable {
            {
                // Everything the worker holds goes before it is counted out.
                std::shared_ptr<TJob> own = std::move(job);
                TResult result{};
                try {
                    result = own->Step(*own->Work);
                } catch (...) {
                    // the default result is a failure
                    zu::Swallowed("TExchangeFrm worker");
                }
                // Gives up the worker's share before the answer is queued, so the answer does not
                // keep the connections alive.
                own->Work.reset();
                try {
                    TThread::Queue(own->Self, [form = own->Form, generation = own->Generation, result,
                                               then = own->Then] {
                        if (generation != form->FGeneration)
                            return; // closed since: the answer is no longer wanted
                        form->FWorkBusy = false;
                        // Cleared before the continuation runs: TradeDone ends in CloseExchange,
                        // which refuses to close while FTrading is set.
                        form->FTrading = false;
                        then(result);
                    });
                } catch (...) {
                    zu::Swallowed("TExchangeFrm worker");
                }
            }
            ExchangeWorkerEnded();
        }).detach();
    } catch (const std::system_error &) {
        // No thread: the step fails as a failed call would.
        zu::Swallowed("TExchangeFrm: no worker");
        ExchangeWorkerEnded();
        // Queued even though this is already the form's thread. Run directly, the answer would
        // arrive before ExchangeButtonClick sets FTrading, and the flag would then stay set and
        // block closing.
        TThread::ForceQueue(job->Self, [form = this, generation, then = job->Then] {
            if (generation != form->FGeneration)
                return;
            form->FWorkBusy = false;
            form->FTrading = false;
            then(TResult{});
        });
    }
}

void TExchangeFrm::SetHintKind(uint8_t Kind)
{
    if (HintKind == Kind)
        return;
    HintKind = Kind;
    Invalidate();
    OXWindow->Invalidate();
}

void TExchangeFrm::SetBeanCount(int64_t Count)
{
    // Zero and negative counts become 1. The direct Recalculate refreshes the amounts even if
    // setting the text raises no change.
    BeanCount = Count <= 0 ? 1 : Count;
    BeanCountEdit->SetText(IntToStr(BeanCount));
    Recalculate();
}

void TExchangeFrm::Recalculate()
{
    // Text that is not a number counts as 0 beans. The coins are worked out from the beans and
    // rounded up, and the fee is then taken from the coins. The coin caption is more than display:
    // ExchangeButtonClick reads the amount to trade from it.
    int64_t beans = 0;
    if (!TryStrToInt64(Trim(BeanCountEdit->GetText()), beans))
        beans = 0;
    const int64_t coins = zu::ExchangeRoundUp(Rate, beans);
    const int64_t fee = zu::ExchangeByPercent(Rate, coins);
    NeededGoldCountabel->SetCaption(IntToStr(coins));
    FeeLabel->SetCaption(IntToStr(fee));
    OXWindow->Invalidate();
}

// Typing does not alter BeanCount, so an empty, unreadable or zero entry falls back to the count
// set by the program: with BeanCount 1, typing 25 and then clearing the field gives 1 again.
void TExchangeFrm::BeanCountEditChange(TObject *)
{
    int64_t beans = 0;
    if (!TryStrToInt64(Trim(BeanCountEdit->GetText()), beans) || beans == 0) {
        // Back to the last good count; that change comes back here once.
        const std::string good = IntToStr(BeanCount);
        // The comparison ends the recursion: on the second pass the text already equals the
        // fallback, and control goes on to Recalculate.
        if (BeanCountEdit->GetText() != good) {
            BeanCountEdit->SetText(good);
            return;
        }
    }
    Recalculate();
}

void TExchangeFrm::SetCaptions()
{
    const std::string &bean = zu::CngUserInfoName.BeanName;
    const std::string &coin = zu::CngUserInfoName.CoinName;
    SetCaption("兑换" + bean);
    BeanCountLbl->SetCaption(bean + "数：");
    NeededGoldLbl->SetCaption("所需" + coin + "：");
    FeeLbl->SetCaption("费用(" + coin + ")：");
    // The captions must be set before this, since the label widths follow the bean and coin names.
    BeanCountEdit->SetLeft(BeanCountLbl->Left() + BeanCountLbl->Width());
    NeededGoldCountabel->SetLeft(NeededGoldLbl->Left() + NeededGoldLbl->Width());
    FeeLabel->SetLeft(FeeLbl->Left() + FeeLbl->Width());
}

void TExchangeFrm::CustomDraw(TObject *, TCanvas *Canvas)
{
    const std::string &bean = zu::CngUserInfoName.BeanName;
    // The frame moved the designed rows (the bean count's edit first) by
    // its client area's corner against the design's (10, 40); the hint lines
    // above them move with them, or the edit would cover the second one.
    TRect client;
    OXWindow->GetFrameClientRect(client);
    // With the client corner at (12, 44), dx is 2 and dy is 4, and the first hint line moves from
    // (23, 43) to (25, 47).
    const int dx = client.Left - 10, dy = client.Top - 40;
    Canvas->Font()->SetName("宋体");
    Canvas->Font()->SetHeight(-12);
    Canvas->Font()->SetColor(clBlack);
    Canvas->Brush()->SetStyle(bsClear);
    if (HintKind == 0) {
        Canvas->TextOut(23 + dx, 43 + dy, "请您输入要兑换的" + bean + "数量：");
    } else if (HintKind == 1) {
        Canvas->TextOut(23 + dx, 43 + dy, "您的" + bean + "不能满足要求");
        Canvas->TextOut(23 + dx, 60 + dy, "至少要兑换" + IntToStr(BeanCount) + "个" + bean + ".");
    }
}

// Returns 1 immediately and does not wait for the dialog. A call during any stage, from the first
// timer to the open dialog, changes nothing, so two chains cannot overlap.
int TExchangeFrm::ShowModal()
{
    if (Visible() || FPreparing || GetExchangeRateTimer->Enabled() || ShowModalTimer->Enabled())
        return 1;
    SetCaptions();
    // Cleared first so that an earlier user's identity is not reused when no self info is
    // available.
    LoginID = 0;
    UserName.clear();
    if (zu::THvNetBusiness *b = Business(); b && b->SelfInfo) {
        LoginID = static_cast<int32_t>(b->SelfInfo->GetUserID());
        UserName = b->SelfInfo->GetUserName();
    }
    FPreparing = true;
    GetExchangeRateTimer->SetEnabled(true);
    return 1;
}

void TExchangeFrm::GetExchangeRateTimerTimer(TObject *)
{
    GetExchangeRateTimer->SetEnabled(false);
    std::string claimUrl;
    if (ClaimFirst)
        claimUrl = Trim(GetUrl("DrawBean")) + "?LoginID=" + std::to_string(LoginID);
    // The step gets copies of the fields because it runs beside the form, which may change them
    // meanwhile.
    StartWork<TExchangeOpening>(
        [claim = ClaimFirst, claimUrl, id = LoginID, name = UserName](TExchangeWork &W) {
            return RunExchangeOpening(W, claim, claimUrl, id, name);
        },
        [this](TExchangeOpening R) { OpeningDone(R); });
}

void TExchangeFrm::Info(const std::string &Text)
{
    // During the opening the dialog is not on screen yet, so the box is shown without it as owner.
    ShowMessageDlg(Visible() ? this : nullptr, Text, mtInformation, MsgDlgButton(mbOK), 0, 0);
}

// Every ending except Ready clears FPreparing, so the user can try again. Ready keeps it set until
// the second timer fires, which closes the gap in which another ShowModal could slip in. The
// detailed error goes to the log, and the user sees a general text.
void TExchangeFrm::OpeningDone(const TExchangeOpening &Result)
{
    switch (Result.Kind) {
    case TExchangeOpening::ClaimGiven:
        FPreparing = false;
        Info(Result.Text);
        return;
    case TExchangeOpening::ClaimFailed:
        FPreparing = false;
        zu::DebugLogText("TExchangeFrm: " + Result.Error);
        Info(ClaimFailedText);
        return;
    case TExchangeOpening::ServiceFailed:
        FPreparing = false;
        zu::DebugLogText("TExchangeFrm: " + Result.Error);
        Info(ConnectFailedText);
        return;
    case TExchangeOpening::Ready:
        break;
    }
    RandomStr = Result.RandomStr;
    Rate = Result.Rate;
    // The amounts shown so far came from the previous rate and have to be redone before the dialog
    // appears.
    Recalculate();
    ShowModalTimer->SetEnabled(true);
}

void TExchangeFrm::ShowModalTimerTimer(TObject *)
{
    ShowModalTimer->SetEnabled(false);
    FPreparing = false;
    if (Visible())
        return;
    // A trade disables both buttons and its answer does not enable them again, so each showing has
    // to.
    ExchangeButton->SetEnabled(true);
    CancelButton->SetEnabled(true);
    // The base version is the one that blocks until the dialog closes; this class's ShowModal
    // would only start another opening.
    TBaseDialogForm::ShowModal();
    // However the dialog closed, a call still out is no longer wanted.
    StopWork();
}

void TExchangeFrm::ExchangeButtonClick(TObject *)
{
    if (FWorkBusy)
        return;
    int64_t coins = 0;
    if (!TryStrToInt64(NeededGoldCountabel->Caption(), coins) || coins <= 0) {
        Info("至少要兑换1个" + zu::CngUserInfoName.CoinName + "！");
        return;
    }
    ExchangeButton->SetEnabled(false);
    // The service may take the coins whatever happens here: the dialog
    // waits for its word.
    CancelButton->SetEnabled(false);
    StartWork<TExchangeTrade>([id = LoginID, token = RandomStr, coins](TExchangeWork &W) {
        return RunExchangeTrade(W, id, token, coins);
    },
                              [this](TExchangeTrade R) { TradeDone(R); });
    // Has to follow StartWork, whose StopWork call clears the flag. From here until the answer
    // arrives, CloseQuery and CloseExchange both refuse.
    FTrading = true;
}

void TExchangeFrm::TradeDone(const TExchangeTrade &Result)
{
    // The message boxes below run a message loop in which the form can be destroyed, so this is
    // checked before the form is used again at the end.
    TTracker self(this);
    switch (Result.Kind) {
    case TExchangeTrade::Done:
        // Both balances must have arrived. If one is missing, success is still announced but the
        // stored figures stay unchanged.
        if (Result.UserGold >= 0 && Result.UserBean >= 0) {
            if (zu::THvNetBusiness *b = Business(); b && b->SelfInfo) {
                // Starts from the full record so that only beans and coins change and the other
                // fields survive.
                zu::TBaseUserInfo info = b->SelfInfo->BaseUserInfo;
                info.GameBeans = Result.UserBean;
                info.Coins = Result.UserGold;
                b->SelfInfo->SetBaseUserInfo(info);
                if (OnUserInfoChanged)
                    OnUserInfoChanged(info);
            }
        }
        Info("恭喜兑换成功！");
        break;
    case TExchangeTrade::Failed:
        Info("对不起，兑换失败！");
        break;
    case TExchangeTrade::TimedOut:
        Info("对不起，兑换超时！");
        break;
    case TExchangeTrade::ShortOfCoins:
        if (ShowMessageDlg(this, "对不起，您的" + zu::CngUserInfoName.CoinName + "不足，是否充值？\r", mtInformation,
                           mbYesNo, 0, 0) == mrYes) {
            const std::string url = GetUrl("Charge");
            if (!url.empty())
                win::OpenUrlInBrowser(url);
        }
        break;
    case TExchangeTrade::ServiceFailed:
        zu::DebugLogText("TExchangeFrm: " + Result.Error);
        Info(ConnectFailedText);
        break;
    }
    if (self.Deleted())
        return;
    // Every outcome ends here, failures included: another attempt needs a fresh opening with a new
    // token and rate.
    CloseExchange();
}

void TExchangeFrm::CancelButtonClick(TObject *)
{
    CloseExchange();
}

bool TExchangeFrm::CloseQuery()
{
    return !FTrading && TBaseDialogForm::CloseQuery();
}

// Also works before the dialog is visible: stopping the timers and raising the generation cancels
// an opening at whatever stage it has reached. FWork is aborted but kept; the next StopWork
// releases it.
void TExchangeFrm::CloseExchange()
{
    if (FTrading)
        return; // the trade's answer closes the dialog
    ++FGeneration;
    if (FWork)
        FWork->Abort();
    FWorkBusy = false;
    FPreparing = false;
    GetExchangeRateTimer->SetEnabled(false);
    ShowModalTimer->SetEnabled(false);
    // closed by its page under a later box (the tray's exit question), it
    // leaves the screen now; its loop ends after that box
    if (Visible() && (FormState() & fsModal))
        EndModalFromOutside();
    else if (Visible())
        ModalResult = mrCancel;
}

// ---------------------------------------------------------------- wiring

void ShowExchangedBalances()
{
    HallShellHost().UpdateSelfInfo();
    // The self-info panel fills its values when it opens: an open one is
    // filled again.
    if (SelfInfoPopupForm)
        SelfInfoPopupForm->FillValues();
}

void UpdateRoomPagesUserInfo(const zu::TBaseUserInfo &Info, TBaseFrame *CardRoomPage, TBaseFrame *BigRoomPage,
                             TBaseFrame *BattleRoomPage)
{
    // The cast gives null for a missing page as well as for one of another type. The big room is
    // tried only when the card room did not take the update.
    if (auto *card = dynamic_cast<IOwnRecordPage *>(CardRoomPage))
        card->UpdateUserInfo(Info);
    else if (auto *big = dynamic_cast<IOwnRecordPage *>(BigRoomPage))
        big->UpdateUserInfo(Info);
    // The battle room lists the player beside a card room: its own row
    // would otherwise show the balances of before the trade.
    if (auto *battle = dynamic_cast<IOwnRecordPage *>(BattleRoomPage))
        battle->UpdateUserInfo(Info);
}

// False means only that the form does not exist. True does not promise a new opening, since
// ShowModal may ignore the call; the hint and, unless KeepCount is set, the bean count are applied
// even to a dialog already on screen.
bool OpenExchangeDialog(uint8_t HintKind, int64_t BeanCount, bool ClaimFirst, bool KeepCount)
{
    if (!ExchangeFrm)
        return false;
    ExchangeFrm->SetHintKind(HintKind);
    if (!KeepCount)
        ExchangeFrm->SetBeanCount(BeanCount);
    // Set before ShowModal, because the first timer's handler reads it to decide whether a claim
    // comes first.
    ExchangeFrm->ClaimFirst = ClaimFirst;
    ExchangeFrm->ShowModal();
    return true;
}

void ConnectExchangeForm()
{
    HallShellHost().OfferAuxForms(
        [](TComponent *Owner) {
            // Keeps an existing form if the shell asks for creation again; a second one would
            // replace the global and leave the first unreachable.
            if (ExchangeFrm)
                return;
            ExchangeFrm = CreateForm<TExchangeFrm>(Owner);
            // The balances shown follow a trade at once.
            ExchangeFrm->OnUserInfoChanged = [](const zu::TBaseUserInfo &Info) {
                ShowExchangedBalances();
                IHallShellHost &host = HallShellHost();
                UpdateRoomPagesUserInfo(Info, host.PageOf(pkCardTableRoom), host.PageOf(pkBigRoom),
                                        host.PageOf(pkBattleRoom));
            };
        },
        [] {
            delete ExchangeFrm; // it leaves its owner, and clears the global
        });
    // Dialogs opened through this hook go straight to the exchange, without a claim.
    ShowExchangeDialog = [](int HintKind, int64_t BeanCount) {
        return OpenExchangeDialog(static_cast<uint8_t>(HintKind), BeanCount, false);
    };
}
