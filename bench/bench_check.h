#pragma once

// A check made inside a benchmark's loop. A skip there ends the repetition before its count of
// iterations, and the library then stops the whole program when it sums up the repetitions
// (their counts must agree). The first failure is kept instead, and reported as the
// repetition's error once its loop has run to its end: the line fails with its reason, and the
// other benchmarks of the program are measured all the same.

#include <benchmark/benchmark.h>

#include <string>

namespace mirvanto::bench {

class LoopCheck
{
public:
    explicit LoopCheck(benchmark::State &state)
        : m_state(state)
    {}
    ~LoopCheck() { report(); }
    LoopCheck(const LoopCheck &) = delete;
    LoopCheck &operator=(const LoopCheck &) = delete;

    // Keeps the reason of the first failure; the loop goes on.
    void fail(const std::string &why)
    {
        if (m_why.empty()) m_why = why.empty() ? std::string("failed") : why;
    }
    // Fails with `why` unless `ok` holds; returns `ok`.
    bool expect(bool ok, const std::string &why)
    {
        if (!ok) fail(why);
        return ok;
    }
    bool failed() const { return !m_why.empty(); }

    // Reports the failure kept, if any (the destructor does it otherwise): call it after the
    // loop, never inside it.
    void report()
    {
        if (m_why.empty() || m_reported) return;
        m_reported = true;
        m_state.SkipWithError(m_why.c_str());
    }

private:
    benchmark::State &m_state;
    std::string m_why;
    bool m_reported = false;
};

} // namespace mirvanto::bench
