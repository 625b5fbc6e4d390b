// A worker that fetches one address at a time with the HTTP time-outs and
// hands the answer's text to the interface thread: the forms that poll a
// small web text (the tips script, the message count) give it the address
// and take the answer, so a dead or slow server never holds the interface
// up. Freeing it cuts a fetch that is still waiting and ends the thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "vcl/Thread.h"
#include "web/WebHttp.h"

class TGetUrlDataThread : public vcl::TThread
{
public:
    // MaxBytes: the longest answer taken; a longer one counts as failed.
    explicit TGetUrlDataThread(int64_t MaxBytes);
    ~TGetUrlDataThread() override;

    // The text, on the interface thread (empty when the fetch failed).
    std::function<void(const std::string &Text)> OnData;
    // Starts fetching Url unless a fetch is under way (then False).
    bool Request(const std::string &Url);
    // True from a Request until its answer was handed over.
    bool Busy();

protected:
    void Execute() override;
    void TerminatedSet() override;

private:
    const int64_t FMaxBytes;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FBusy = false;
    std::string FUrl;
    // the running fetch's connection, cut when the thread is told to end
    web::THttpConnection *FConnection = nullptr;
};
