// The network layer's worker thread: created suspended, never freeing
// itself, sleeping in 50 ms slices that end early once the thread should
// stop (asked to, or the network or the application is shutting down).
#pragma once

#include <atomic>
#include <functional>

#include "vcl/Thread.h"

namespace zu {

// Flags every network worker reads in ShouldStop: the network manager's
// "stopping" flag and the application's "terminating" flag. Each is set
// once by its owner (null: none); the flag must outlive the workers.
void SetNetStoppingFlag(const std::atomic<bool> *Flag);
void SetAppTerminatingFlag(const std::atomic<bool> *Flag);

class THvThread : public vcl::TThread
{
public:
    THvThread();

    // True when asked to terminate, or when the network manager is stopping,
    // or when the application is terminating.
    virtual bool ShouldStop();
    // A hook for descendants; does nothing here.
    virtual void Idle() {}

    // Runs Method on the user-interface thread and waits until it ran.
    void DoSynchronize(const std::function<void()> &Method);
    // Ms of 51 or more: Ms div 50 slices of 50 ms, each after a ShouldStop
    // check that ends the sleep; else one sleep of Ms.
    void SleepAwhile(int Ms);

    static constexpr int SleepSliceMs = 50;

protected:
    void Execute() override {}
    // One sleep of SleepAwhile (tests record them instead of sleeping).
    virtual void SleepSlice(int Ms);
};

} // namespace zu
