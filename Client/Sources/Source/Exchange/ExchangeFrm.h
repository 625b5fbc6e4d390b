// The exchange dialog: the player buys game beans with the platform coin.
//
// One instance (ExchangeFrm) lives with the main window. Opening it may
// first claim free beans, then takes a token and the exchange rate from the
// exchange service; only then does the dialog show (modally). The exchange
// is one more call. The claim and the three calls run on a worker thread
// with time-outs and a whole deadline, one after the other in that order;
// each result continues on the interface thread through a tracked queued
// call, and is dropped when the dialog was closed (or freed) since the call
// went out. Nothing waits for a worker on the interface thread: a worker
// owns what it uses, and one no longer wanted is aborted and left to end by
// itself. While a trade is out the dialog stays open (its answer changes the
// balances), until the answer or the call's deadline.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "BaseDialogFrm.h"
#include "ExchangeWorkers.h"
#include "KestrelWS.h"
#include "OXButton.h"
#include "OXEdit.h"
#include "ZuGlobalST.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

// What the worker of one call holds: the service client and the claim's
// connection, both of which another thread may abort.
struct TExchangeWork
{
    explicit TExchangeWork(std::unique_ptr<KestrelWSSoap> Soap);
    void Abort();

    std::unique_ptr<KestrelWSSoap> Soap; // null: no service address
    web::THttpConnection Claim;
    std::atomic<bool> Aborted{false};
};

// The outcome of the opening steps (claim, token, rate).
struct TExchangeOpening
{
    enum TKind { Ready, ClaimGiven, ClaimFailed, ServiceFailed } Kind = ServiceFailed;
    std::string Text;  // ClaimGiven: the claim's text
    std::string Error; // internal, never shown
    std::string RandomStr;
    zu::TBillExchangeRate Rate;
};

// The outcome of a trade.
struct TExchangeTrade
{
    enum TKind { Done, Failed, TimedOut, ShortOfCoins, ServiceFailed } Kind = ServiceFailed;
    int64_t UserGold = -1;
    int64_t UserBean = -1;
    std::string Error; // internal, never shown
};

// The steps themselves (worker side; no interface is touched).
TExchangeOpening RunExchangeOpening(TExchangeWork &Work, bool ClaimFirst, const std::string &ClaimUrl, int32_t LoginId,
                                    const std::string &UserName);
TExchangeTrade RunExchangeTrade(TExchangeWork &Work, int32_t LoginId, const std::string &RandomStr, int64_t Coins);

class TExchangeFrm : public TBaseDialogForm
{
public:
    explicit TExchangeFrm(vcl::TComponent *AOwner);
    ~TExchangeFrm() override;
    VCL_CLASS(TExchangeFrm)

    void SetHintKind(uint8_t Kind);
    // Count, or 1 for 0 or less; shown in the bean field; recalculation.
    void SetBeanCount(int64_t Count);
    // Starts the opening steps and returns 1 at once; the dialog shows when
    // they succeed. Does nothing while it is showing or being prepared.
    int ShowModal() override;
    // Closes the dialog and drops any call under way; nothing while a trade
    // is out (the dialog closes once its answer is in).
    void CloseExchange();
    bool CloseQuery() override;

    void Recalculate();
    void BeanCountEditChange(vcl::TObject *Sender);
    void ExchangeButtonClick(vcl::TObject *Sender);
    void CancelButtonClick(vcl::TObject *Sender);
    void GetExchangeRateTimerTimer(vcl::TObject *Sender);
    void ShowModalTimerTimer(vcl::TObject *Sender);

    // True while a call is out.
    bool Busy() const { return FWorkBusy; }
    // True while a trade's call is out.
    bool Trading() const { return FTrading; }
    // True from ShowModal until the dialog shows or the opening failed.
    bool Preparing() const { return FPreparing; }

    vcl::TLabel *BeanCountLbl;
    ox::TOXEdit *BeanCountEdit;
    vcl::TLabel *NeededGoldLbl;
    vcl::TLabel *NeededGoldCountabel;
    vcl::TLabel *FeeLbl;
    vcl::TLabel *FeeLabel;
    ox::TOXButton *ExchangeButton;
    ox::TOXButton *CancelButton;
    vcl::TTimer *GetExchangeRateTimer;
    vcl::TTimer *ShowModalTimer;

    uint8_t HintKind = 1;
    int64_t BeanCount = 100;
    int32_t LoginID = 0;
    std::string UserName;
    std::string RandomStr;
    zu::TBillExchangeRate Rate;
    bool ClaimFirst = false;

    // The service client of each call (tests put their own); by default
    // GetKestrelWSSoap.
    std::function<std::unique_ptr<KestrelWSSoap>()> MakeSoap;
    // After a trade changed the balances: the own user's new record.
    std::function<void(const zu::TBaseUserInfo &Info)> OnUserInfoChanged;

private:
    void CustomDraw(vcl::TObject *Sender, vcl::TCanvas *Canvas);
    void SetCaptions();
    // Runs Step on a worker; Then gets its result on this thread unless the
    // dialog was closed or freed meanwhile.
    template <class TResult>
    void StartWork(std::function<TResult(TExchangeWork &)> Step, std::function<void(TResult)> Then);
    void StopWork();
    void OpeningDone(const TExchangeOpening &Result);
    void TradeDone(const TExchangeTrade &Result);
    void Info(const std::string &Text);

    std::shared_ptr<TExchangeWork> FWork;
    bool FWorkBusy = false;
    bool FTrading = false;
    bool FPreparing = false;
    uint64_t FGeneration = 0; // a new one at every close: older results are dropped
};

extern TExchangeFrm *ExchangeFrm;

// Opens the global dialog as the callers do: hint kind, then the bean count
// (unless KeepCount), the claim-first flag, then ShowModal. False when there
// is no dialog.
bool OpenExchangeDialog(uint8_t HintKind, int64_t BeanCount, bool ClaimFirst, bool KeepCount = false);

// The own user's balances, as they stand in the own record, on the main
// window's panel and the self-info panel.
void ShowExchangedBalances();

class TBaseFrame;
// Tells the room pages of a trade's new own record: the card room page when
// there is one, else the big room page; and the battle room page (any may
// be null).
void UpdateRoomPagesUserInfo(const zu::TBaseUserInfo &Info, TBaseFrame *CardRoomPage, TBaseFrame *BigRoomPage,
                             TBaseFrame *BattleRoomPage = nullptr);

// Makes the main window create and free the dialog, and connects the
// self-info panel's exchange button to it.
void ConnectExchangeForm();
