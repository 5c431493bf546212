/*
 * Times pattern generation and model loading on synthetic and shipped tries. Each generation
 * benchmark copies one model into a fresh folder as 0.bin, constructs a processor on that folder
 * and sets its parameters. It then calls generate repeatedly inside the timed loop, so
 * construction and setup stay out of the timing. Synthetic tries are serialised once per name into
 * a shared temporary folder and reused by later benchmarks.
 */
#include "BenchSupport.h"
#include "ModelIndex.h"
#include "ModelReader.h"

#include <benchmark/benchmark.h>

using namespace bench_support;

namespace
{
    enum Mode
    {
        parallel,
        beam,
        beamContinue
    };

    // Every context limit is pinned to 16, the depth of the worst-case trie, so generation may
    // follow its chain to the end. Only beamContinue sets continue, to 8.
    void configure (KadenzoAudioProcessor& p, Mode mode)
    {
        set (p, "variationtype", mode == parallel ? 0.0f : 1.0f);
        set (p, "continue", mode == beamContinue ? 8.0f : 0.0f);
        set (p, "maxcontext", 16);
        set (p, "maxcontextmin", 16);
        set (p, "maxcontextmax", 16);
    }

    void generateOn (benchmark::State& state, const juce::File& model, Mode mode, bool realistic)
    {
        Folder folder;
        model.copyFileTo (folder.folder.getChildFile ("0.bin"));
        KadenzoAudioProcessor p (folder.folder, juce::PluginHostType::UnknownHost);
        // Shipped models keep every parameter at its default apart from the variation type.
        if (! realistic)
            configure (p, mode);
        else
            set (p, "variationtype", mode == parallel ? 0.0f : 1.0f);
        for (auto _ : state)
            p.generate (-1, false);
        // The label names the model and its size, so results from different shipped models can be
        // told apart.
        state.SetLabel (model.getFileName().toStdString() + " " + std::to_string (model.getSize()) + " bytes");
    }

    juce::File trieFile (const char* name, const ModelWriter::Node& root)
    {
        // Static: the folder lives until the program exits, so a file written once is found by
        // every later call with the same name. The tree argument is still built on each call.
        static Folder folder;
        const auto file = folder.folder.getChildFile (name);
        if (! file.existsAsFile())
        {
            const auto bytes = ModelWriter::serialise (root);
            file.replaceWithData (bytes.data(), bytes.size());
        }
        return file;
    }

    juce::File worstCaseFile() { return trieFile ("worst.bin", worstCaseTrie()); }
    juce::File realisticFile() { return trieFile ("realistic.bin", realisticTrie()); }
}

static void GenerateWorstCaseParallel (benchmark::State& s) { generateOn (s, worstCaseFile(), parallel, false); }
static void GenerateWorstCaseBeam (benchmark::State& s) { generateOn (s, worstCaseFile(), beam, false); }
static void GenerateWorstCaseBeamContinue (benchmark::State& s) { generateOn (s, worstCaseFile(), beamContinue, false); }
static void GenerateShippedParallel (benchmark::State& s) { generateOn (s, largestShippedModel(), parallel, true); }
static void GenerateShippedBeam (benchmark::State& s) { generateOn (s, largestShippedModel(), beam, true); }

// Every variation at temperature 1, the parameter's default: no powers to take.
static void generateAtTemperatureOne (benchmark::State& state, const juce::File& model)
{
    Folder folder;
    model.copyFileTo (folder.folder.getChildFile ("0.bin"));
    KadenzoAudioProcessor p (folder.folder, juce::PluginHostType::UnknownHost);
    set (p, "temperaturemin", 1.0f);
    set (p, "temperaturemax", 1.0f);
    for (auto _ : state)
        p.generate (-1, false);
}

// As a user has it: the shipped model with its feel file, whose draws every
// publication of a pattern carries.
static void GenerateShippedParallelWithFeel (benchmark::State& state)
{
    Folder folder;
    const auto model = largestShippedModel();
    model.copyFileTo (folder.folder.getChildFile ("0.bin"));
    // The feel file sits beside the model under the same name with a .feel extension, and is
    // copied under the matching 0.feel name.
    model.withFileExtension ("feel").copyFileTo (folder.folder.getChildFile ("0.feel"));
    KadenzoAudioProcessor p (folder.folder, juce::PluginHostType::UnknownHost);
    for (auto _ : state)
        p.generate (-1, false);
    state.SetLabel (model.getFileName().toStdString() + " and its feel");
}

BENCHMARK (GenerateShippedParallelWithFeel)->Unit (benchmark::kMicrosecond);

static void GenerateRealisticParallel (benchmark::State& s) { generateAtTemperatureOne (s, realisticFile()); }
static void GenerateShippedParallelTemperatureOne (benchmark::State& s) { generateAtTemperatureOne (s, largestShippedModel()); }
BENCHMARK (GenerateRealisticParallel)->Unit (benchmark::kMicrosecond);
BENCHMARK (GenerateShippedParallelTemperatureOne)->Unit (benchmark::kMicrosecond);

// What a user waits for when choosing a model, before its first generation:
// one read of the whole file, the check of the whole tree, and the index that
// generation walks, as the plug-in loads a model.
static void LoadLargestShippedModel (benchmark::State& state)
{
    const auto file = largestShippedModel();
    for (auto _ : state)
    {
        auto read = ModelReader::read (file);
        const ModelIndex index (ModelFile (read.bytes->getData(), read.bytes->getSize()));
        // DoNotOptimize on a result of the index keeps the compiler from dropping its
        // construction.
        benchmark::DoNotOptimize (index.hasChildIndex());
    }
    state.SetLabel (std::to_string (file.getSize()) + " bytes");
}

BENCHMARK (GenerateWorstCaseParallel)->Unit (benchmark::kMicrosecond);
BENCHMARK (GenerateWorstCaseBeam)->Unit (benchmark::kMicrosecond);
BENCHMARK (GenerateWorstCaseBeamContinue)->Unit (benchmark::kMicrosecond);
BENCHMARK (GenerateShippedParallel)->Unit (benchmark::kMicrosecond);
BENCHMARK (GenerateShippedBeam)->Unit (benchmark::kMicrosecond);
BENCHMARK (LoadLargestShippedModel)->Unit (benchmark::kMillisecond);
