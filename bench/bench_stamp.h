#pragma once

// When a repetition ended, as the counter "ended_at_s": seconds since the program's first stamp
// (only the stamps of one program are compared).
// The library runs the repetitions of a program's benchmarks in a random order, and this host's
// speed drifts within a program's run (by half, over seconds): two benchmarks whose ratio is a
// figure may have most of their repetitions in different spells. With the stamps, the report
// sets each repetition beside the other side's nearest in time and takes the median of those
// ratios.
//
// Put it first in the benchmark, before whatever the benchmark sets up: the stamp is taken when
// the benchmark returns.

#include <benchmark/benchmark.h>

#include <chrono>

namespace mirvanto::bench {

class RepetitionStamp
{
public:
    explicit RepetitionStamp(benchmark::State &state)
        : m_state(state)
    {}
    ~RepetitionStamp()
    {
        const std::chrono::duration<double> since = Clock::now() - programStart();
        m_state.counters["ended_at_s"] = benchmark::Counter(since.count());
    }
    RepetitionStamp(const RepetitionStamp &) = delete;
    RepetitionStamp &operator=(const RepetitionStamp &) = delete;

private:
    using Clock = std::chrono::steady_clock;
    static Clock::time_point programStart()
    {
        static const Clock::time_point start = Clock::now();
        return start;
    }

    benchmark::State &m_state;
};

} // namespace mirvanto::bench
