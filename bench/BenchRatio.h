#pragma once
// What the benchmarks share to print a ratio against their floor: the fastest-repetition
// statistic and a console reporter that keeps each benchmark's fastest time.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

inline double Fastest(const std::vector<double>& values)
{
    double best = values.empty() ? 0.0 : values[0];
    for (double v : values)
        best = v < best ? v : best;
    return best;
}

// Register benchmarks with ComputeStatistics("min", Fastest); Time answers that aggregate's real
// time per iteration (0 for a benchmark that did not run).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min")
                m_Times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) const
    {
        auto found = m_Times.find(name);
        return found != m_Times.end() ? found->second : 0.0;
    }

private:
    std::map<std::string, double> m_Times;
};
