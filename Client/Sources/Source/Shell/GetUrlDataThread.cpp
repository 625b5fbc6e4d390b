/*
 * Runs a loop on a worker thread that sleeps until Request leaves an address, downloads it and
 * passes the text to OnData. FLock guards the address, the busy flag and the pointer to the
 * running connection, which TerminatedSet uses to cut a download short. The thread is created
 * suspended, so its owner has to start it.
 */
#include "GetUrlDataThread.h"

#include "ClientUtils.h"
#include "ZuDebug.h"

TGetUrlDataThread::TGetUrlDataThread(int64_t MaxBytes) : TThread(true), FMaxBytes(MaxBytes) {}

TGetUrlDataThread::~TGetUrlDataThread()
{
    // Waits here because Execute uses members that are destroyed once this body ends.
    TerminateAndWait();
}

bool TGetUrlDataThread::Request(const std::string &Url)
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

bool TGetUrlDataThread::Busy()
{
    std::lock_guard<std::mutex> lock(FLock);
    return FBusy;
}

void TGetUrlDataThread::TerminatedSet()
{
    std::lock_guard<std::mutex> lock(FLock);
    // Under the lock the connection cannot go away during Abort: Execute clears the pointer under
    // the same lock before the object ends.
    if (FConnection)
        FConnection->Abort();
    FWake.notify_all();
}

void TGetUrlDataThread::Execute()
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
        options.MaxBytes = FMaxBytes;
        web::THttpConnection connection(options);
        {
            std::lock_guard<std::mutex> lock(FLock);
            FConnection = &connection;
            // told to end before the connection was there to cut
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
            zu::Swallowed("TGetUrlDataThread::Execute");
            result = web::THttpResult::Cancelled;
        }
        {
            std::lock_guard<std::mutex> lock(FLock);
            FConnection = nullptr;
        }
        // Part of an answer is never handed on.
        if (result != web::THttpResult::Ok)
            data.clear();
        if (Terminated())
            return;
        try {
            // Synchronize returns after the handler has run, so data may be captured by reference.
            Synchronize([this, &data] {
                if (OnData)
                    OnData(data);
            });
        } catch (const std::exception &) {
            zu::Swallowed("TGetUrlDataThread::Execute");
        }
        // FBusy is still set while OnData runs, so a Request made from inside it is refused.
        std::lock_guard<std::mutex> lock(FLock);
        FBusy = false;
        FUrl.clear();
    }
}
