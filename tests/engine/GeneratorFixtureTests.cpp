// Every shipped model at a table of settings and seeds, against the outputs
// recorded in tests/fixtures/generator-outputs.txt: a rewrite of the generator
// must keep every pattern, velocity class, rank and context byte for byte.
//
// After retraining the models (or an intended change of the generator's
// output), record the table again and say why in the commit:
//   ORVO_RECORD_GENERATOR_FIXTURE=1 build/tests/engine/orvo_engine_tests --gtest_filter='GeneratorFixture.*'
#include "Generation.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
    // FNV-1a: the same value on every machine, field by field, independent of
    // the structures' layout in memory.
    class Fingerprint
    {
    public:
        // FNV-1a over the low bytes of value, lowest first: each byte is XORed into the hash,
        // which is then multiplied by the 64-bit FNV prime. Feeding a fixed width per field keeps
        // the result independent of the sizes of the integer types.
        void add (std::uint64_t value, int bytes)
        {
            for (int i = 0; i < bytes; ++i)
            {
                hash ^= (value >> (8 * i)) & 0xFF;
                hash *= 0x100000001B3ULL;
            }
        }

        // This covers every step of every variation, then the thinning ranks, then each context
        // history. Each context's length goes in before its tokens, so contexts [a b][c] and [a][b
        // c] give different fingerprints.
        void add (const PatternSnapshot& pattern, const Generation::Contexts& contexts)
        {
            for (int v = 0; v < Pattern::numVariations; ++v)
                for (int s = 0; s < Pattern::numSteps; ++s)
                {
                    const auto& step = pattern.step (v, s);
                    add (static_cast<std::uint32_t> (step.hits), 4);
                    add (static_cast<std::uint32_t> (step.position), 1);
                    add (static_cast<std::uint32_t> (step.numVelocityClasses), 1);
                    for (auto c : step.velocityClasses)
                        add (static_cast<std::uint8_t> (c), 1);
                }

            for (const auto& variation : pattern.thinningRanks)
                for (const auto& voice : variation)
                    for (auto rank : voice)
                        add (static_cast<std::uint32_t> (rank), 1);

            for (const auto& context : contexts)
            {
                add (context.size(), 4);
                for (auto token : context)
                    add (token, 2);
            }
        }

        // Hashes a model file byte by byte, so any change to its bytes shows in that model's bytes
        // line.
        void add (const juce::MemoryBlock& bytes)
        {
            for (std::size_t i = 0; i < bytes.getSize(); ++i)
                add (static_cast<std::uint8_t> (bytes[i]), 1);
        }

        // Zero-padded to sixteen hex digits, so every fingerprint in the fixture file has the same
        // width.
        juce::String text() const { return juce::String::toHexString (static_cast<juce::int64> (hash)).paddedLeft ('0', 16); }

    private:
        // This is FNV-1a's 64-bit offset basis.
        std::uint64_t hash = 0xCBF29CE484222325ULL;
    };

    // Sets each value, its min and its max to the same number, so the row exercises that one
    // value.
    GeneratorSettings flat (float temperature, float topp, int context)
    {
        GeneratorSettings s;
        s.temperature = s.temperatureMin = s.temperatureMax = temperature;
        s.topp = s.toppMin = s.toppMax = topp;
        s.maxContext = s.maxContextMin = s.maxContextMax = context;
        return s;
    }

    // Takes the settings by value, so callers can start from defaults or from the locked settings.
    // It sets variationType to 1 and the continue step count.
    GeneratorSettings beam (GeneratorSettings s, int continueSteps = 0)
    {
        s.variationType = 1;
        s.continueSteps = continueSteps;
        return s;
    }

    // One row: the generations a seed goes through, each as (settings, voice).
    struct Row
    {
        juce::String name;
        std::vector<std::pair<GeneratorSettings, int>> generations;
    };

    std::vector<Row> rows()
    {
        const GeneratorSettings defaults;
        // Row order matters: fingerprintRow seeds from the row's index. Inserting or reordering
        // rows therefore changes the seeds of every later row and needs a new recording, while
        // appending rows leaves earlier ones as they are.
        std::vector<Row> table {
            { "defaults", { { defaults, -1 }, { defaults, -1 } } },
            { "temperature-0.1", { { flat (0.1f, 1.0f, 8), -1 } } },
            { "temperature-2.0", { { flat (2.0f, 1.0f, 8), -1 } } },
            { "top-p-0.1", { { flat (1.0f, 0.1f, 8), -1 } } },
            { "top-p-1.0-sharp", { { flat (0.5f, 1.0f, 8), -1 } } },
            { "beam", { { beam (defaults), -1 }, { beam (defaults), -1 } } },
            { "beam-continue-8", { { beam (defaults), -1 }, { beam (defaults, 8), -1 }, { beam (defaults, 8), -1 } } },
        };

        auto reversed = defaults;
        // Each min is set above its max, so the recorded outputs also cover reversed ranges.
        reversed.temperatureMin = 1.5f;
        reversed.temperatureMax = 0.5f;
        reversed.toppMin = 1.0f;
        reversed.toppMax = 0.3f;
        reversed.maxContextMin = 10;
        reversed.maxContextMax = 5;
        table.push_back ({ "ranges-reversed", { { reversed, -1 } } });

        auto continuing = defaults;
        continuing.continueSteps = 4;
        table.push_back ({ "continue-4", { { defaults, -1 }, { continuing, -1 }, { continuing, -1 } } });

        auto locked = defaults;
        locked.locked[SD] = locked.locked[CH] = true;
        // The last two generations pass a voice: OH, which is not locked, then SD, which is.
        table.push_back ({ "locked-SD-CH", { { defaults, -1 }, { locked, -1 }, { locked, OH }, { locked, SD } } });

        auto beamLocked = beam (locked, 2);
        table.push_back ({ "beam-locked-continue-2", { { beam (defaults), -1 }, { beamLocked, -1 } } });

        // Sixteen rows, with context lengths 1 to 16, all at the same temperature and top-p.
        for (int context = 1; context <= 16; ++context)
            table.push_back ({ "context-" + juce::String (context), { { flat (0.9f, 0.95f, context), -1 } } });

        return table;
    }

    constexpr int seedsPerRow = 16;

    juce::String fingerprintRow (const juce::MemoryBlock& model, const Row& row, int rowIndex)
    {
        Fingerprint print;
        Generation generation;
        generation.seed (1000 * rowIndex - 1, true); // the load generates too
        generation.loadModel (model, GeneratorSettings {});

        for (int seed = 0; seed < seedsPerRow; ++seed)
        {
            // The same Generation is kept across seeds, so each seed's patterns also depend on the
            // seeds before it; the row's fingerprint covers the whole run in order.
            generation.seed (1000 * rowIndex + seed, true);

            for (const auto& [settings, voice] : row.generations)
            {
                generation.generate (settings, voice, false);
                // Every generation in the sequence is fingerprinted, not only the last one.
                print.add (generation.getPatternBank().copy(), generation.getContextHistories());
            }
        }

        return print.text();
    }

    const juce::File fixtureFile { ORVO_GENERATOR_FIXTURE };

    std::map<juce::String, juce::String> recordedLines()
    {
        std::map<juce::String, juce::String> lines;
        juce::StringArray text;
        text.addLines (fixtureFile.loadFileAsString());

        // A line holds the model, the row and then the fingerprint. The key is everything up to
        // the last space, because keys themselves contain a space.
        for (const auto& line : text)
            if (line.isNotEmpty() && ! line.startsWith ("#"))
                lines[line.upToLastOccurrenceOf (" ", false, false)] = line.fromLastOccurrenceOf (" ", false, false);

        return lines;
    }
}

TEST (GeneratorFixture, EveryShippedModelGivesTheRecordedPatterns)
{
    const auto models = juce::File (ORVO_MODELS_DIR).findChildFiles (juce::File::findFiles, false, "*.bin");
    ASSERT_FALSE (models.isEmpty());

    const auto recording = juce::SystemStats::getEnvironmentVariable ("ORVO_RECORD_GENERATOR_FIXTURE", {}).isNotEmpty();
    // Nothing is compared when recording, so the old file is not read.
    const auto recorded = recording ? std::map<juce::String, juce::String> {} : recordedLines();
    const auto table = rows();
    juce::StringArray output { "# model file, then (model, row) fingerprints of " + juce::String (seedsPerRow) + " seeds each" };

    // Sorted so that the recorded file comes out in the same order on every machine.
    auto sorted = models;
    sorted.sort();
    for (const auto& file : sorted)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto name = file.getFileName();

        Fingerprint modelPrint;
        modelPrint.add (bytes);
        output.add (name + " bytes " + modelPrint.text());

        // A model whose recorded bytes differ is failed once and its rows are skipped. A model
        // with no bytes line at all goes on, and fails on its first unrecorded row.
        if (! recording && recorded.count (name + " bytes") != 0 && recorded.at (name + " bytes") != modelPrint.text())
        {
            ADD_FAILURE() << name << " is not the model the outputs were recorded with: after retraining, record them again (see "
                          << __FILE__ << ")";
            continue;
        }

        for (std::size_t r = 0; r < table.size(); ++r)
        {
            const auto key = name + " " + table[r].name;
            const auto print = fingerprintRow (bytes, table[r], static_cast<int> (r));
            output.add (key + " " + print);

            if (! recording)
            {
                // ASSERT stops the whole test at the first missing key rather than reporting every
                // row.
                ASSERT_EQ (recorded.count (key), 1u) << key << " was not recorded";
                EXPECT_EQ (print, recorded.at (key)) << key;
            }
        }
    }

    if (recording)
    {
        // The file is written only when recording, and is replaced whole by every line built
        // above.
        ASSERT_TRUE (fixtureFile.replaceWithText (output.joinIntoString ("\n") + "\n"));
    }
}
