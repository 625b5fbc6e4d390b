// Calls that a test posts to the user-interface thread's queue, to run when a
// message loop (a modal loop, a tracking loop) reaches them.
#pragma once

#include <functional>
#include <vector>

#include "win/WinUser.h"

namespace kit {

class PostedCalls
{
public:
    PostedCalls() = default;
    ~PostedCalls() { Reset(); }
    PostedCalls(const PostedCalls &) = delete;
    PostedCalls &operator=(const PostedCalls &) = delete;

    // Fn runs when a loop dispatches the message posted for it, in order.
    void Later(std::function<void()> Fn);
    // Frees the window that receives the posts and forgets calls not yet run;
    // call it before the test's windows are reset.
    void Reset();

private:
    std::vector<std::function<void()>> FCalls;
    win::HWND FPoster = nullptr;
};

} // namespace kit
