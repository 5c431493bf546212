// What an open plug-in window costs: the CPU time of this process (a host
// with an audio thread playing in real time at 120 BPM, 48 kHz, blocks of
// 512) plus the web view's helper and its WebKit processes, as a share of one
// core, over a stretch of wall time. Run under an X display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/orvo_window_cpu [seconds]
// Scenarios: no window; the window with its panels, stopped and playing; the
// window with the pattern grid, stopped and playing; the grid hidden again.
// And how long an edit takes from the page's call to the pattern published
// (and the answer back in the page): playback plays it at the next step.
#include "PlayingHost.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "ProcessTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <map>

#include <unistd.h>

// Last: X11's macros must not reach the framework's headers.
#include <X11/Xlib.h>

namespace
{
    // User and system time of a process, its threads included, in clock ticks.
    long long cpuTicks (pid_t pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
        // After the name: state is field 3, utime 14 and stime 15 (1-based, counting pid and name).
        return fields.size() > 13 ? fields[11].getLargeIntValue() + fields[12].getLargeIntValue() : 0;
    }

    void pump (double seconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
        while (juce::Time::getMillisecondCounterHiRes() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    struct Share
    {
        double total = 0.0;
        juce::String parts; // per process, by name
    };

    // The share of one core used by the process tree over the next stretch, in per cent.
    Share measure (double seconds)
    {
        pump (2.0); // settle
        const auto pids = web_test::processTree (getpid()); // the helper and its WebKit processes too
        std::map<pid_t, long long> before;
        for (auto pid : pids)
            before[pid] = cpuTicks (pid);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        pump (seconds);
        const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        const auto percent = [&] (long long ticks) { return 100.0 * static_cast<double> (ticks) / static_cast<double> (sysconf (_SC_CLK_TCK)) / elapsed; };
        Share share;
        for (auto pid : pids)
        {
            const auto ticks = cpuTicks (pid) - before[pid];
            share.total += percent (ticks);
            const auto name = juce::File ("/proc/" + juce::String (pid) + "/comm").loadFileAsString().trim();
            share.parts << (share.parts.isEmpty() ? "" : ", ") << name << " " << juce::String (percent (ticks), 2);
        }
        return share;
    }

    juce::var run (KadenzoAudioProcessorEditor& editor, const juce::String& script)
    {
        bool done = false;
        juce::var result;
        editor.getWebView().evaluateJavascript (script, [&] (quodl::WebBrowserComponent::EvaluationResult r) {
            if (r.getResult() != nullptr)
                result = *r.getResult();
            done = true;
        });
        const auto end = juce::Time::getMillisecondCounterHiRes() + 5000.0;
        while (! done && juce::Time::getMillisecondCounterHiRes() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return result;
    }

    bool evaluate (KadenzoAudioProcessorEditor& editor, const juce::String& script)
    {
        return static_cast<bool> (run (editor, script));
    }

    bool waitFor (KadenzoAudioProcessorEditor& editor, const juce::String& script)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + 20000.0;
        while (juce::Time::getMillisecondCounterHiRes() < end)
            if (evaluate (editor, script))
                return true;
        return false;
    }
}

// Like a host, this keeps its own X error handler: a bare X server has no
// window manager, so JUCE's requests about its properties fail there.
int main (int argc, char** argv)
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    const auto seconds = argc > 1 ? juce::jmax (2.0, juce::String (argv[1]).getDoubleValue()) : 20.0;
    juce::ScopedJuceInitialiser_GUI gui;

    KadenzoAudioProcessor processor (juce::File (ORVO_MODELS_DIR));
    PlayingHost host (processor);

    std::printf ("%-40s %s\n", "scenario", "CPU, % of one core (by process)");
    const auto report = [] (const char* scenario, const Share& share) {
        std::printf ("%-40s %5.2f  (%s)\n", scenario, share.total, share.parts.toRawUTF8());
        std::fflush (stdout);
    };

    host.playing = true;
    report ("no window, playing", measure (seconds));
    host.playing = false;
    report ("no window, stopped", measure (seconds));

    auto editor = std::make_unique<KadenzoAudioProcessorEditor> (processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    if (! waitFor (*editor, "document.fonts.status === 'loaded' && window.__JUCE__ !== undefined"))
    {
        std::fprintf (stderr, "the page did not load: %s\n", editor->getWebView().getUnavailableReason().toRawUTF8());
        return 1;
    }

    pump (5.0); // the page's first seconds: fonts, the first drawing
    report ("window (panels), stopped", measure (seconds));
    host.playing = true;
    report ("window (panels), playing at 120 BPM", measure (seconds));

    // The grid, as a click on its toggle shows it.
    host.playing = false;
    const auto hasGrid = evaluate (*editor, "document.getElementById ('patternView') !== null");
    if (hasGrid)
    {
        evaluate (*editor, "document.getElementById ('patternView').click(); true");
        if (! waitFor (*editor, "document.getElementById ('pattern-grid').hasAttribute ('data-pattern')"))
        {
            std::fprintf (stderr, "the grid did not show\n");
            return 1;
        }
        report ("window (grid), stopped", measure (seconds));

        // Edits as the grid sends them, one after the other, timed by the page's clock.
        evaluate (*editor, R"(import ('./index.js').then (async (juce) => {
                                  const edit = juce.getNativeFunction ('editPattern');
                                  const times = [];
                                  for (let i = 0; i < 100; ++i) {
                                      const start = performance.now();
                                      await edit ({ variation: 0, voice: 4, step: i % 16, hit: i % 32 < 16, velocityClass: 1, stroke: 5000 + i });
                                      times.push (performance.now() - start);
                                  }
                                  times.sort ((a, b) => a - b);
                                  window.editTimes = [times[50], times[95], times[99]].map ((t) => t.toFixed (1)).join (' / ');
                              }); true)");
        waitFor (*editor, "window.editTimes !== undefined");
        std::printf ("an edit, page to published and answered: median / 95th percentile / largest %s ms\n",
                     run (*editor, "window.editTimes").toString().toRawUTF8());
        host.playing = true;
        report ("window (grid), playing at 120 BPM", measure (seconds));
        evaluate (*editor, "document.getElementById ('patternView').click(); true");
        report ("window (grid hidden again), playing", measure (seconds));
        host.playing = false;
    }

    editor = nullptr;
    return 0;
}
