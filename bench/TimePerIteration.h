#pragma once
// A console reporter that also keeps each benchmark's real time per
// iteration, in nanoseconds, by its name with its arguments ("Changed/0"):
// the median where repetitions are run, else the one run. main prints its
// ratios from these after RunSpecifiedBenchmarks.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TimePerIteration : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                ns[run.run_name.str()] =
                    run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ns;
};
