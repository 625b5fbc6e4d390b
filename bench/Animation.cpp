// The animation timer thread:
//   IdleWakeups: how often the thread wakes in a second while timers exist
//     but none runs (goal: never), against a worker that sleeps in 10 ms
//     steps as a polling timer loop does. Counter wakeups_per_s.
//   TenAnimations: the process's CPU time over one second of ten frame
//     animations at the seat-arranging box's pace (66 ms), each step drawing
//     its frame into a bitmap: ours (the timer thread firing on the main
//     thread, which waits for calls) against a plain loop on the main thread
//     that sleeps 10 ms and steps whichever animation is due. The time
//     reported is CPU time per second of animation; frames_per_s shows that
//     both drew the same frames.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "ZRCSynThreadTimer.h"
#include "vcl/Graphics.h"
#include "vcl/Thread.h"
#include "win/WinTime.h"

namespace {

constexpr int Animations = 10;
constexpr win::DWORD Pace = 66;
constexpr int FrameCount = 15;

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Ten strips of fifteen 80 x 60 frames and the bitmap they are drawn into.
struct TScene
{
    std::vector<std::unique_ptr<vcl::TBitmap>> Frames;
    vcl::TBitmap Target;
    int Index[Animations] = {};
    int Steps = 0;
    TScene()
    {
        for (int f = 0; f < FrameCount; ++f) {
            auto b = std::make_unique<vcl::TBitmap>();
            b->SetPixelFormat(vcl::pf32bit);
            b->SetSize(80, 60);
            b->Canvas()->Brush()->SetColor(vcl::TColor(0x101010 * (f + 1)));
            b->Canvas()->FillRect(vcl::TRect(0, 0, 80, 60));
            Frames.push_back(std::move(b));
        }
        Target.SetPixelFormat(vcl::pf32bit);
        Target.SetSize(800, 60);
    }
    void Step(int A)
    {
        ++Steps;
        Index[A] = (Index[A] + 1) % FrameCount;
        Target.Canvas()->Draw(A * 80, 0, Frames[size_t(Index[A])].get());
    }
};

void IdleWakeups_ours(benchmark::State &State)
{
    vcl::SetMainThread();
    TPluginThreadTimerMgr mgr;
    std::vector<std::unique_ptr<TPluginThreadTimer>> timers;
    for (int i = 0; i < Animations; ++i) {
        timers.push_back(std::make_unique<TPluginThreadTimer>(&mgr));
        timers.back()->SetInterval(Pace);
        timers.back()->SetOnTimer([](vcl::TObject *) {});
    }
    double wakeups = 0;
    for (auto _ : State) {
        const uint64_t before = mgr.WakeUps();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        wakeups += double(mgr.WakeUps() - before);
    }
    State.counters["wakeups_per_s"] = wakeups / double(State.iterations());
}

void IdleWakeups_ref(benchmark::State &State)
{
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> count{0};
    std::thread polling([&] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            count.fetch_add(1);
        }
    });
    double wakeups = 0;
    for (auto _ : State) {
        const uint64_t before = count.load();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        wakeups += double(count.load() - before);
    }
    stop = true;
    polling.join();
    State.counters["wakeups_per_s"] = wakeups / double(State.iterations());
}

void TenAnimations_ours(benchmark::State &State)
{
    vcl::SetMainThread();
    TScene scene;
    TPluginThreadTimerMgr mgr;
    std::vector<std::unique_ptr<TPluginThreadTimer>> timers;
    for (int i = 0; i < Animations; ++i) {
        timers.push_back(std::make_unique<TPluginThreadTimer>(&mgr));
        timers.back()->SetInterval(Pace);
        timers.back()->SetOnTimer([&scene, i](vcl::TObject *) { scene.Step(i); });
        timers.back()->SetEnabled(true);
    }
    for (auto _ : State) {
        const double cpu = CpuSeconds();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        // the main thread sleeps until a firing arrives, as a message loop does
        for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now())
            vcl::CheckSynchronize(
                win::DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1));
        State.SetIterationTime(CpuSeconds() - cpu);
    }
    State.counters["frames_per_s"] = double(scene.Steps) / double(State.iterations());
}

void TenAnimations_ref(benchmark::State &State)
{
    TScene scene;
    win::DWORD last[Animations];
    for (win::DWORD &l : last)
        l = win::GetTickCount();
    for (auto _ : State) {
        const double cpu = CpuSeconds();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const win::DWORD now = win::GetTickCount();
            for (int i = 0; i < Animations; ++i)
                if (now - last[i] >= Pace) {
                    last[i] = now;
                    scene.Step(i);
                }
        }
        State.SetIterationTime(CpuSeconds() - cpu);
    }
    State.counters["frames_per_s"] = double(scene.Steps) / double(State.iterations());
}

} // namespace

BENCHMARK(IdleWakeups_ours)->Name("IdleWakeups/ours")->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(IdleWakeups_ref)->Name("IdleWakeups/ref")->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(TenAnimations_ours)->Name("TenAnimations/ours")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TenAnimations_ref)->Name("TenAnimations/ref")->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

GH_BENCH_MAIN();
