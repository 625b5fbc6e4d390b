/*
 * Queues calls and posts one message for each to a window made on first use.
 */
#include "PostedCalls.h"

#include "vcl/ExtCtrls.h"

namespace kit {

void PostedCalls::Later(std::function<void()> Fn)
{
    if (!FPoster)
        FPoster = vcl::AllocateHWnd([this](vcl::TMessage &M) {
            if (M.Msg == win::WM_USER && !FCalls.empty()) {
                // Taken off the queue before it runs, so a loop inside fn goes on with the next
                // call.
                auto fn = FCalls.front();
                FCalls.erase(FCalls.begin());
                fn();
            }
        });
    FCalls.push_back(std::move(Fn));
    win::PostMessageA(FPoster, win::WM_USER, 0, 0);
}

void PostedCalls::Reset()
{
    if (FPoster)
        vcl::DeallocateHWnd(FPoster);
    FPoster = nullptr;
    FCalls.clear();
}

} // namespace kit
