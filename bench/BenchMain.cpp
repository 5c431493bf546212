#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// The framework is set up for the benchmarks and shut down before main
// returns: an initialiser at namespace scope would be destroyed after the
// framework's own statics, and crash on the way out.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
