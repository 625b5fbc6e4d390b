/*
 * Polls for a user's message count and passes it on through OnMsgCount. A short timer decides when
 * a fetch is due, FFetcher gets the address, and its text comes back to GetMsgCountData, which
 * parses it, stores it and notifies. Nothing is requested until the connected callback sets
 * UserId, as zero means no user.
 */
#include "MsgCountFrm.h"

#include <cstdio>

#include "ClientUtils.h"
#include "HallShellHost.h"
#include "ZuPubUtils.h"
#include "win/WinTime.h"

using namespace vcl;

TFormMsgCount *FormMsgCount = nullptr;

namespace {

// A count is a few digits; anything longer is not one.
constexpr int64_t GMaxAnswerBytes = 64;

} // namespace

// ---------------------------------------------------------------- form

bool ParseMsgCount(const std::string &Text, int32_t &Count)
{
    size_t first = Text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return false;
    const size_t last = Text.find_last_not_of(" \t\r\n");
    int64_t value = 0;
    for (size_t i = first; i <= last; ++i) {
        const char c = Text[i];
        if (c < '0' || c > '9')
            return false;
        // The check after each digit keeps value far inside 64 bits: "2147483648" reaches
        // 214748364, then 2147483648, and is refused with Count untouched.
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return false;
    }
    Count = int32_t(value);
    return true;
}

TFormMsgCount::TFormMsgCount(TComponent *AOwner) : TForm(AOwner)
{
    TimerDowloadMsgCount = new TTimer(this);
    TimerDowloadMsgCount->SetEnabled(false);
    TimerDowloadMsgCount->SetInterval(CheckInterval);
    TimerDowloadMsgCount->SetOnTimer([this](TObject *S) { TimerDowloadMsgCountTimer(S); });

    FFetcher = std::make_unique<TGetUrlDataThread>(GMaxAnswerBytes);
    FFetcher->OnData = [this](const std::string &Text) { GetMsgCountData(Text); };
    FFetcher->Start();
    // UserId is still 0 here, so this call returns without a request.
    RequestMsgCount();
    TimerDowloadMsgCount->SetEnabled(true);
    OnMsgCount = nullptr;
    UserId = 0;
    MsgCount = 0;
}

TFormMsgCount::~TFormMsgCount()
{
    if (FormMsgCount == this)
        FormMsgCount = nullptr;
}

void TFormMsgCount::BeforeDestruction()
{
    // the fetch ends (cut if it waits) while the form is still whole
    TimerDowloadMsgCount->SetEnabled(false);
    // Later calls to RequestMsgCount or the timer handler find the pointer null and return.
    FFetcher.reset();
    TForm::BeforeDestruction();
}

void TFormMsgCount::RequestMsgCount()
{
    if (UserId == 0)
        return;
    const std::string url = GetUrl("GetMsgCount");
    if (url.empty())
        return;
    if (!FFetcher)
        return;
    char query[32];
    std::snprintf(query, sizeof query, "?UserID=%u", unsigned(UserId));
    FFetcher->Request(url + query);
}

void TFormMsgCount::TimerDowloadMsgCountTimer(TObject *)
{
    if (!FFetcher)
        return;
    // FFetched stays false until a non-empty answer arrives, so until then each 5-second check
    // asks again; afterwards more than 300000 ms must pass.
    if (!FFetched || zu::GetTickDiff(FLastFetchTick, win::GetTickCount()) > FetchInterval)
        RequestMsgCount();
}

void TFormMsgCount::GetMsgCountData(const std::string &Text)
{
    if (Text.empty())
        return;
    FFetched = true;
    // Stamped before parsing, so malformed text also waits out the full interval.
    FLastFetchTick = win::GetTickCount();
    int32_t count = 0;
    if (!ParseMsgCount(Text, count))
        return;
    MsgCount = count;
    if (OnMsgCount)
        OnMsgCount(this);
}

void ConnectMsgCountForm()
{
    // Both callbacks look up FormMsgCount when they run, so without a form the count reads 0 and a
    // start does nothing.
    HallShellHost().OfferMsgCount([] { return FormMsgCount ? int(FormMsgCount->MsgCount) : 0; },
                                  [](uint32_t UserId, std::function<void(int Count)> OnCount) {
                                      if (!FormMsgCount)
                                          return;
                                      FormMsgCount->UserId = UserId;
                                      // Set before the request below, so that its answer finds the
                                      // handler in place.
                                      FormMsgCount->OnMsgCount = [OnCount](TObject *) {
                                          if (FormMsgCount && OnCount)
                                              OnCount(int(FormMsgCount->MsgCount));
                                      };
                                      FormMsgCount->RequestMsgCount();
                                  });
}
