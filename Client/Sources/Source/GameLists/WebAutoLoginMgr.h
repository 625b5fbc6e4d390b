// Web auto-login: the platform's pages log the player in by themselves when
// the address they are opened with carries the player's credentials. The
// manager expands the placeholders "{RandomID}", "{UserID}" and "{Password}"
// of an address from the URL table (each compared without regard to case,
// only the first of each replaced).
//
// Without "{RandomID}" the decimal user id and the password digest go into
// the address as they are, at once. With it, a worker thread first fetches
// the web server's random array from the address's part before "?", picks a
// 20-character id out of it with the pick rule and puts the user id and the
// digest in encrypted with that id; the result comes back on the
// user-interface thread.
//
// The credentials are a bearer secret, so they only ever go into an https
// address: an address with "{UserID}" or "{Password}" that is not https
// expands to empty text, the same result as a failed random id. Expanded
// addresses are never logged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vcl/Component.h"
#include "web/WebHttp.h"

// What the expansion puts into an address.
struct TAutoLoginAccount
{
    uint32_t UserId = 0;
    std::string PasswordDigest;
};

// A GET of Url into Data; False on any failure.
using TAutoLoginFetch = std::function<bool(const std::string &Url, std::string &Data)>;

// The 20 characters PickRule's positions pick out of a random-array answer
// (position p is character p + 10 of the answer, counting from 1). Empty
// when the answer is not accepted (it must begin with "<!-DATA-!>" or be
// exactly 410 characters long) or a position is not a decimal number or
// lies outside 11 to 410 or beyond the answer.
std::string PickRandomId(const std::string &Answer, const std::string &PickRule);

// The whole expansion of Url (on any thread): the trimmed address with its
// placeholders replaced. Fetch is asked for the random array when the
// address holds "{RandomID}". Empty text on failure. RandomId, when given,
// receives the id the expansion used ('' without one).
// True when the address template holds the user id or the password digest
// ("{UserID}", "{Password}", letter case ignored): once expanded it opens
// only inside the client, never on another program's command line.
bool CarriesAutoLoginCredentials(const std::string &Url);

std::string ExpandAutoLoginUrl(const std::string &Url, const std::string &PickRule, const TAutoLoginAccount &Account,
                               const TAutoLoginFetch &Fetch, std::string *RandomId = nullptr);

class TWebAutoLoginMgr : public vcl::TComponent
{
public:
    explicit TWebAutoLoginMgr(vcl::TComponent *AOwner);
    // Cuts every running expansion off this manager (its result is dropped,
    // its fetch aborted); the threads end by themselves.
    ~TWebAutoLoginMgr() override;
    VCL_CLASS(TWebAutoLoginMgr)

    // Positions of the random id: 20 decimal numbers from 1 to 400,
    // comma-separated (the build's list unless changed).
    std::string PickRule;
    // Runs on the user-interface thread with the expanded address ('' when
    // the expansion failed).
    std::function<void(const std::string &Url)> OnDone;
    // Where the user id and digest come from; by default the logged-in
    // session of the network gateway. Read on the calling thread.
    std::function<TAutoLoginAccount()> Account;
    // The random-array fetch's options (agent, time-outs, size cap, CAs).
    web::THttpOptions HttpOptions;

    // With "{RandomID}" in Url: the expansion starts on a thread and
    // returns at once, leaving Result and Failed alone; OnDone follows on
    // the user-interface thread. Otherwise Result is the expansion, Failed
    // is True when it gave empty text for a non-blank address, and OnDone
    // runs before the return.
    void ExpandUrl(const std::string &Url, int Unused, std::string &Result, bool &Failed);

    // Expansions of this manager still running on threads.
    int Running() const;

    // The fetches the manager's threads run, shared with them (a thread
    // touches the manager itself only in its result's call, queued with the
    // manager's tracker).
    struct TFetches;

private:
    std::shared_ptr<TFetches> FFetches;
};

// Expansion threads of the whole program that have not ended.
int WebAutoLoginThreads();
// Waits until no expansion thread runs any more, at most TimeoutMs, serving
// the calls queued for the user-interface thread meanwhile (call it there).
// True when none is left. The program's shut-down calls it after its pages
// are gone.
bool WaitForWebAutoLogins(uint32_t TimeoutMs);
