// Shared harness of the benchmark programs: every benchmark is registered in
// pairs named "<case>/ours..." and "<case>/ref..." (same arguments after
// that), and the program prints, after Google Benchmark's own table, the
// ratio of our time to the reference's time for every pair. A pair whose
// runs carry a "PeakBytes" counter (memory benchmarks) is compared by that
// counter instead, and its line says so.
//
// A program uses it with GH_BENCH_MAIN() in place of benchmark_main.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace ghbench {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &Runs) override
    {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run &r : Runs) {
            if (r.error_occurred)
                continue;
            const std::string Name = r.run_name.str();
            const auto Peak = r.counters.find("PeakBytes");
            const bool Bytes = Peak != r.counters.end();
            if (Bytes)
                FBytes[Name] = true;
            const double Value = Bytes ? Peak->second.value : ReportedTime(r);
            if (r.run_type == Run::RT_Iteration && !FMedian.count(Name))
                FTimes[Name] = Value;
            else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                FTimes[Name] = Value;
                FMedian[Name] = true;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-40s %12s\n", "ratio (our time / reference time)", "ratio");
        for (const auto &[Name, Ours] : FTimes) {
            const size_t At = Name.find("/ours");
            if (At == std::string::npos)
                continue;
            std::string Ref = Name;
            Ref.replace(At, 5, "/ref");
            const auto It = FTimes.find(Ref);
            if (It == FTimes.end() || It->second <= 0)
                continue;
            std::string Case = Name;
            Case.erase(At, 5);
            if (FBytes.count(Name))
                Case += " (peak bytes)";
            std::printf("%-40s %12.2f\n", Case.c_str(), Ours / It->second);
        }
        std::fflush(stdout);
    }

private:
    // The time the benchmark is measured by: real (or manual) time where it
    // asks for it (latency benchmarks wait, which costs no CPU), else CPU.
    static double ReportedTime(const Run &R)
    {
        return R.run_name.time_type.empty() ? R.GetAdjustedCPUTime() : R.GetAdjustedRealTime();
    }

    std::map<std::string, double> FTimes;
    std::map<std::string, bool> FMedian;
    std::map<std::string, bool> FBytes;
};

} // namespace ghbench

#define GH_BENCH_MAIN()                                                                                                \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        benchmark::Initialize(&argc, argv);                                                                            \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                                        \
            return 1;                                                                                                  \
        ghbench::RatioReporter Reporter;                                                                               \
        benchmark::RunSpecifiedBenchmarks(&Reporter);                                                                  \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
