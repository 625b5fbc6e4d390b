// The message count: every five minutes the number of the logged-in user's
// unread web messages is fetched from the URL table's "GetMsgCount" address
// and handed to the main window, which shows it beside its message button.
// The fetch runs on a worker thread with the HTTP time-outs; the interface
// thread only hands it the address and takes the answer, so a dead or slow
// server never holds the interface up, and freeing the form cuts a fetch
// that is still waiting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "GetUrlDataThread.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

class TFormMsgCount : public vcl::TForm
{
public:
    static constexpr unsigned CheckInterval = 5000;
    static constexpr unsigned FetchInterval = 300000;

    explicit TFormMsgCount(vcl::TComponent *AOwner);
    ~TFormMsgCount() override;
    VCL_CLASS(TFormMsgCount)

    // Asks for the count when a user is logged in and the URL table has the
    // address.
    void RequestMsgCount();

    vcl::TTimer *TimerDowloadMsgCount = nullptr;
    vcl::TNotifyEvent OnMsgCount;
    uint32_t UserId = 0;
    int32_t MsgCount = 0;

    TGetUrlDataThread *Fetcher() const { return FFetcher.get(); }

    void TimerDowloadMsgCountTimer(vcl::TObject *Sender);
    // The fetched text: a decimal count (surrounding blanks allowed) is
    // taken; an empty text asks again at the next check, any other text
    // is ignored until the next fetch is due.
    void GetMsgCountData(const std::string &Text);

protected:
    void BeforeDestruction() override;

private:
    std::unique_ptr<TGetUrlDataThread> FFetcher;
    bool FFetched = false;
    uint32_t FLastFetchTick = 0;
};

extern TFormMsgCount *FormMsgCount;

// Reads a count: digits only (blanks around them allowed), 0 to INT32_MAX.
bool ParseMsgCount(const std::string &Text, int32_t &Count);

// Lets the main window start the form for its user and hear its counts.
void ConnectMsgCountForm();
