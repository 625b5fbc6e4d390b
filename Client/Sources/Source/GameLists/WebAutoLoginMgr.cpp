#include "WebAutoLoginMgr.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "ClientUtils.h"
#include "ZnNetBusiness.h"
#include "ZnNetManager.h"
#include "ZuBuildKeys.h"
#include "ZuDebug.h"
#include "ZuEncrypt.h"
#include "vcl/SysUtils.h"
#include "vcl/Thread.h"

namespace {

constexpr char RandomIdTag[] = "{RandomID}";
constexpr char UserIdTag[] = "{UserID}";
constexpr char PasswordTag[] = "{Password}";
constexpr char ArrayMark[] = "<!-DATA-!>";
constexpr size_t ArrayAnswerSize = 410;
// The random array is 410 bytes; anything much larger is not one.
constexpr int64_t MaxArrayAnswerBytes = 64 * 1024;
// A fetch that trickles in never holds an expansion longer than this.
constexpr auto FetchDeadline = std::chrono::seconds(60);

char LowerAscii(char C)
{
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

size_t FindNoCase(const std::string &Text, std::string_view Tag)
{
    if (Tag.size() > Text.size())
        return std::string::npos;
    for (size_t i = 0; i + Tag.size() <= Text.size(); ++i) {
        size_t k = 0;
        while (k < Tag.size() && LowerAscii(Text[i + k]) == LowerAscii(Tag[k]))
            ++k;
        if (k == Tag.size())
            return i;
    }
    return std::string::npos;
}

void ReplaceFirstNoCase(std::string &Text, std::string_view Tag, const std::string &By)
{
    if (size_t at = FindNoCase(Text, Tag); at != std::string::npos)
        Text.replace(at, Tag.size(), By);
}

bool IsHttpsAddress(const std::string &Url)
{
    return FindNoCase(Url, "https://") == 0;
}

// Program-wide count of expansion threads, for the bounded shut-down wait.
std::mutex GThreadsLock;
std::condition_variable GThreadsDone;
int GThreads = 0;

// Reads a whole answer through Connection (so the manager can abort it).
bool FetchText(web::THttpConnection &Connection, const std::string &Url, std::string &Data)
{
    Data.clear();
    if (Connection.Open(Url) != web::THttpResult::Ok)
        return false;
    const int64_t length = Connection.ContentLength();
    if (length < 0 || length > MaxArrayAnswerBytes) {
        Connection.Close();
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + FetchDeadline;
    char buffer[4096];
    for (;;) {
        const int64_t n = Connection.Read(buffer, sizeof buffer);
        if (n < 0 || std::chrono::steady_clock::now() > deadline) {
            Connection.Close();
            Data.clear();
            return false;
        }
        if (n == 0)
            break;
        Data.append(buffer, static_cast<size_t>(n));
        if (static_cast<int64_t>(Data.size()) > length)
            break;
    }
    Connection.Close();
    if (static_cast<int64_t>(Data.size()) != length) {
        Data.clear();
        return false;
    }
    return true;
}

TAutoLoginAccount SessionAccount()
{
    TAutoLoginAccount account;
    zu::THvNetBusiness *gateway = zu::NetManager ? zu::NetManager->Business.get() : nullptr;
    if (gateway && gateway->SelfInfo) {
        account.UserId = gateway->SelfInfo->GetUserID();
        account.PasswordDigest = gateway->SelfInfo->PasswordDigest;
    }
    return account;
}

} // namespace

std::string PickRandomId(const std::string &Answer, const std::string &PickRule)
{
    if (Answer.rfind(ArrayMark, 0) != 0 && Answer.size() != ArrayAnswerSize)
        return {};
    std::string id;
    size_t start = 0;
    for (;;) {
        const size_t comma = PickRule.find(',', start);
        const std::string item = PickRule.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item.empty() || item.size() > 4 || item.find_first_not_of("0123456789") != std::string::npos)
            return {};
        const size_t at = static_cast<size_t>(std::stoi(item)) + 10;
        if (at < 11 || at > ArrayAnswerSize || at > Answer.size())
            return {};
        id += Answer[at - 1];
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return id;
}

bool CarriesAutoLoginCredentials(const std::string &Url)
{
    return FindNoCase(Url, UserIdTag) != std::string::npos || FindNoCase(Url, PasswordTag) != std::string::npos;
}

std::string ExpandAutoLoginUrl(const std::string &Url, const std::string &PickRule, const TAutoLoginAccount &Account,
                               const TAutoLoginFetch &Fetch, std::string *RandomId)
{
    if (RandomId)
        RandomId->clear();
    std::string result = vcl::Trim(Url);
    // the credentials go only into an address nobody on the way can read
    const bool credentials = CarriesAutoLoginCredentials(result);
    if (credentials && !IsHttpsAddress(result)) {
        zu::DebugLogText("web auto-login: credentials refused for an address that is not https");
        return {};
    }
    std::string id;
    if (FindNoCase(result, RandomIdTag) != std::string::npos) {
        const std::string fetchUrl = result.substr(0, result.find('?'));
        std::string answer;
        if (Fetch && Fetch(fetchUrl, answer))
            id = PickRandomId(answer, PickRule);
        if (id.empty()) {
            zu::DebugLogText("web auto-login: no random id");
            return {};
        }
        ReplaceFirstNoCase(result, RandomIdTag, id);
    }
    const std::string user = std::to_string(Account.UserId);
    ReplaceFirstNoCase(result, UserIdTag, id.empty() ? user : zu::EncryptToHex(user, id));
    ReplaceFirstNoCase(result, PasswordTag,
                       id.empty() ? Account.PasswordDigest : zu::EncryptToHex(Account.PasswordDigest, id));
    if (RandomId)
        *RandomId = id;
    return result;
}

// ------------------------------------------------------------- the manager

// The fetches a manager's threads run: the manager aborts those still
// registered when it goes, under Lock.
struct TWebAutoLoginMgr::TFetches
{
    std::mutex Lock;
    std::set<std::shared_ptr<web::THttpConnection>> Running;
};

namespace {

void ThreadEnded()
{
    std::lock_guard lk(GThreadsLock);
    --GThreads;
    GThreadsDone.notify_all();
}

class TAutoLoginExecuteThread : public vcl::TThread
{
public:
    // Made on the user-interface thread by a living manager, which counts
    // it in GThreads first.
    TAutoLoginExecuteThread(TWebAutoLoginMgr *Manager, std::shared_ptr<TWebAutoLoginMgr::TFetches> Fetches,
                            std::string Url, std::string PickRule, TAutoLoginAccount Account,
                            const web::THttpOptions &Options)
        : vcl::TThread(true), FManager(Manager), FManagerTracker(Manager), FFetches(std::move(Fetches)),
          FUrl(std::move(Url)), FPickRule(std::move(PickRule)), FAccount(std::move(Account)),
          FConnection(std::make_shared<web::THttpConnection>(Options))
    {
        FreeOnTerminate = true;
        // The count ends once the whole object is deleted, its base and
        // members too, not in this class's destructor: the shut-down's wait
        // lets the program exit as soon as the count is zero, and a thread
        // still freeing its connection or leaving the thread queue then
        // races the program's own ending.
        AfterFree = ThreadEnded;
        std::lock_guard lk(FFetches->Lock);
        FFetches->Running.insert(FConnection);
    }

    ~TAutoLoginExecuteThread() override
    {
        std::lock_guard lk(FFetches->Lock);
        FFetches->Running.erase(FConnection);
    }

protected:
    void Execute() override
    {
        Result = ExpandAutoLoginUrl(FUrl, FPickRule, FAccount, [this](const std::string &Url, std::string &Data) {
            return FetchText(*FConnection, Url, Data);
        });
        // Queued, not synchronised: the thread never waits for the
        // user-interface thread. The call is dropped there when the manager
        // is gone by then; the manager is only touched there.
        vcl::TThread::Queue(FManagerTracker, [manager = FManager, result = Result] {
            if (auto done = manager->OnDone)
                done(result);
        });
    }

private:
    TWebAutoLoginMgr *FManager;
    const vcl::TTracker FManagerTracker;
    std::shared_ptr<TWebAutoLoginMgr::TFetches> FFetches;
    std::string FUrl;
    std::string FPickRule;
    TAutoLoginAccount FAccount;
    std::shared_ptr<web::THttpConnection> FConnection;
    std::string Result;
};

} // namespace

TWebAutoLoginMgr::TWebAutoLoginMgr(vcl::TComponent *AOwner)
    : vcl::TComponent(AOwner), PickRule(zu::BuildKeys::AutoLoginPickRule), Account(SessionAccount),
      HttpOptions(HttpTextOptions()), FFetches(std::make_shared<TFetches>())
{
}

TWebAutoLoginMgr::~TWebAutoLoginMgr()
{
    std::lock_guard lk(FFetches->Lock);
    for (const auto &fetch : FFetches->Running)
        fetch->Abort();
}

int TWebAutoLoginMgr::Running() const
{
    std::lock_guard lk(FFetches->Lock);
    return static_cast<int>(FFetches->Running.size());
}

void TWebAutoLoginMgr::ExpandUrl(const std::string &Url, int, std::string &Result, bool &Failed)
{
    const TAutoLoginAccount account = Account ? Account() : TAutoLoginAccount{};
    if (FindNoCase(Url, RandomIdTag) != std::string::npos) {
        {
            std::lock_guard lk(GThreadsLock);
            ++GThreads;
        }
        TAutoLoginExecuteThread *thread = nullptr;
        try {
            thread = new TAutoLoginExecuteThread(this, FFetches, Url, PickRule, account, HttpOptions);
            thread->Start();
            return;
        } catch (const std::exception &e) {
            // no thread runs: the expansion fails as a failed fetch does
            zu::DebugLogText(std::string("web auto-login: no expansion thread: ") + e.what());
            delete thread;
            ThreadEnded();
        }
        Result.clear();
        Failed = true;
        if (OnDone) {
            auto done = OnDone;
            done(Result);
        }
        return;
    }
    Result = ExpandAutoLoginUrl(Url, PickRule, account, nullptr);
    Failed = Result.empty() && !vcl::Trim(Url).empty();
    if (OnDone) {
        auto done = OnDone;
        done(Result);
    }
}

int WebAutoLoginThreads()
{
    std::lock_guard lk(GThreadsLock);
    return GThreads;
}

bool WaitForWebAutoLogins(uint32_t TimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        if (WebAutoLoginThreads() == 0)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // wakes as soon as a thread queues its result or ends
        if (vcl::IsMainThread())
            vcl::CheckSynchronize(static_cast<win::DWORD>(std::min<long long>(left, 50)));
        else {
            std::unique_lock lk(GThreadsLock);
            GThreadsDone.wait_for(lk, std::chrono::milliseconds(std::min<long long>(left, 50)),
                                  [] { return GThreads == 0; });
        }
    }
}
