// The web view layer in a real window, with the real helper and WebKitGTK:
// run under an X display, for example xvfb-run -a build/bench/quodl_web_bench.
//   - from creating the component to the page's first request for an initial update
//   - a native function's round trip, page to native to page: the median of
//     20 batches of 10 calls, per call, as the page's clock measures it
//   - the resident memory of the helper and its WebKit processes
#include "ProcessTree.h"
#include "WebViewSession.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

using namespace web_test;

namespace
{
    bool anyInitialUpdate (const WebViewSession& session)
    {
        for (const auto& [name, count] : session.initialUpdates.counts())
            if (count > 0)
                return true;
        return false;
    }

    void BM_CreationToFirstInitialUpdateRequest (benchmark::State& state)
    {
        double teardownMs = 0.0;
        for (auto _ : state)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            auto session = std::make_unique<WebViewSession>();
            if (! pumpUntil ([&] { return anyInitialUpdate (*session); }, 15000))
            {
                state.SkipWithError ("the page never asked for an initial update");
                break;
            }
            state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);

            const auto closing = juce::Time::getMillisecondCounterHiRes();
            session = nullptr;
            teardownMs += juce::Time::getMillisecondCounterHiRes() - closing;
        }
        state.counters["teardown_ms"] = benchmark::Counter (teardownMs, benchmark::Counter::kAvgIterations);
    }

    void BM_NativeFunctionRoundTrip (benchmark::State& state)
    {
        WebViewSession session;
        if (! session.waitForReady())
        {
            state.SkipWithError ("the page did not load");
            return;
        }

        double medianMs = 0.0;
        for (auto _ : state)
        {
            const auto before = session.countReports ("roundTrips");
            session.command (WebViewSession::makeCommand ("roundTrips", { { "count", 200 } }));
            if (! pumpUntil ([&] { return session.countReports ("roundTrips") > before; }, 30000))
            {
                state.SkipWithError ("the page did not finish its round trips");
                break;
            }
            medianMs = static_cast<double> (session.lastReport ("roundTrips")->arguments[0]);
            state.SetIterationTime (medianMs / 1000.0);
        }
        state.counters["median_ms"] = medianMs;
    }

    void BM_HelperResidentMemory (benchmark::State& state)
    {
        WebViewSession session;
        if (! session.waitForReady())
        {
            state.SkipWithError ("the page did not load");
            return;
        }
        pumpFor (1000); // let the page settle

        juce::int64 rss = 0, pss = 0;
        std::size_t processes = 0;
        for (auto _ : state)
        {
            const auto tree = processTree (session.helper->getHelperProcessId());
            rss = pss = 0;
            for (const auto pid : tree)
            {
                rss += memoryKiB (pid, "status", "VmRSS:");
                pss += memoryKiB (pid, "smaps_rollup", "Pss:");
            }
            processes = tree.size();
        }
        state.counters["processes"] = static_cast<double> (processes);
        state.counters["rss_MiB"] = static_cast<double> (rss) / 1024.0;
        state.counters["pss_MiB"] = static_cast<double> (pss) / 1024.0;
    }

    int ignoreXError (Display*, XErrorEvent*) { return 0; }
}

BENCHMARK (BM_CreationToFirstInitialUpdateRequest)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (8);
BENCHMARK (BM_NativeFunctionRoundTrip)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_HelperResidentMemory)->Iterations (1);

int main (int argc, char** argv)
{
    // A bare X server has no window manager; like a host, note X errors and carry on.
    XSetErrorHandler (ignoreXError);
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
