#include "VariationGenerator.h"
#include "RandomDraws.h"
#include "VelocityDraws.h"
#include "VelocityTables.h"

#include <algorithm>
#include <cmath>

namespace
{
    void keepLast (VariationGenerator::Context& context, int count)
    {
        const auto keep = static_cast<std::size_t> (std::max (0, count));

        if (context.size() > keep)
            context.erase (context.begin(), context.end() - static_cast<std::ptrdiff_t> (keep));
    }

    // floor (d * range / 2^32) for a fresh 32-bit draw d; range may be negative.
    int drawOffset (juce::Random& random, int range)
    {
        const auto d = static_cast<std::int64_t> (static_cast<std::uint32_t> (random.nextInt()));
        return static_cast<int> ((d * range) >> 32);
    }
}

// The beam's walks one level at a time across the variations: each walk is a
// chain of lookups that wait on each other, but the chains do not.
void VariationGenerator::descendSideBySide (const ModelFile& model, std::array<Walk, Pattern::numVariations>& walks) noexcept
{
    for (auto going = true; going;)
    {
        going = false;

        for (auto& walk : walks)
        {
            if (! walk.node.has_value() || walk.depth >= walk.length || walk.depth >= ModelFile::maxPathDepth
                || ! walk.node->hasChildren || walk.finished)
                continue;

            const auto child = model.findChild (*walk.node, walk.context[walk.length - 1 - walk.depth]);
            if (! child.has_value())
            {
                walk.finished = true;
                continue;
            }

            walk.node = child;
            ++walk.depth;
            going = true;
        }
    }
}

VariationGenerator::VariationGenerator()
{
    for (auto& context : contextHistories)
    {
        context.reserve (64);
        context.assign (1, startToken);
    }
}

void VariationGenerator::restoreContexts (const Contexts& contexts)
{
    contextHistories = contexts;
    contextPerVariation = false;
}

void VariationGenerator::restartContexts()
{
    for (auto& context : contextHistories)
        context.assign (1, startToken);
}

void VariationGenerator::seed (juce::int64 stepSeed, juce::int64 velocitySeed)
{
    generatorRandom.setSeed (stepSeed);
    velocityRandom.setSeed (velocitySeed);
}

void VariationGenerator::prepareContexts (int continueSteps, bool multi)
{
    const auto used = multi ? Pattern::numVariations : 1;

    for (int j = 0; j < used; ++j)
    {
        auto& context = contextHistories[static_cast<std::size_t> (j)];

        if (continueSteps != 0)
            keepLast (context, continueSteps);
        else if (! multi)
            context.assign (1, startToken);
        else if (j != 0)
            context = contextHistories[0];
    }
}

std::array<VariationGenerator::VariationSettings, Pattern::numVariations>
VariationGenerator::drawVariationSettings (const GeneratorSettings& s)
{
    std::array<VariationSettings, Pattern::numVariations> result {};
    result[0] = { juce::jlimit (0.1f, 2.0f, s.temperature), juce::jlimit (0.1f, 1.0f, s.topp), s.maxContext };

    const auto tMin = juce::jlimit (0.1f, 2.0f, s.temperatureMin);
    const auto tMax = juce::jlimit (0.1f, 2.0f, s.temperatureMax);
    const auto pMin = juce::jlimit (0.1f, 1.0f, s.toppMin);
    const auto pMax = juce::jlimit (0.1f, 1.0f, s.toppMax);
    const auto cMin = juce::jlimit (1, 16, s.maxContextMin);
    const auto cMax = juce::jlimit (1, 16, s.maxContextMax);

    for (std::size_t v = 1; v < result.size(); ++v)
    {
        const auto t = tMin + (tMax - tMin) * generatorRandom.nextFloat();
        const auto p = pMin + (pMax - pMin) * generatorRandom.nextFloat();
        const auto c = cMin + drawOffset (generatorRandom, cMax - cMin + 1);
        result[v] = { t, p, c };
    }

    return result;
}

int VariationGenerator::sampleEntry (const ModelFile& model, const ModelFile::TrieNode& node, double temperature, double topp)
{
    return sampler.sample (model, node, temperature, topp, generatorRandom);
}

void VariationGenerator::followEdit (int variation, int step, int hits)
{
    if (variation < 0 || variation >= Pattern::numVariations || step < 0 || step >= Pattern::numSteps)
        return;

    auto& context = contextHistories[static_cast<std::size_t> (contextPerVariation ? variation : 0)];
    if (! contextPerVariation && variation != 0)
        return;

    // A generation appends every step in order, so the context ends with step
    // 31; it is shorter than the pattern, so only the last steps are in it.
    const auto fromEnd = static_cast<std::size_t> (Pattern::numSteps - 1 - step);
    if (fromEnd >= context.size())
        return;

    auto& token = context[context.size() - 1 - fromEnd];
    if (token != startToken) // no generation has run yet
        token = Step::contextToken (hits, step);
}

VariationGenerator::Regenerated VariationGenerator::regeneratedVoices (int voice, const std::array<bool, Voices::count>& locked) noexcept
{
    Regenerated result;
    for (int i = 0; i < Voices::count; ++i)
    {
        if (i == voice || (voice == -1 && ! locked[static_cast<std::size_t> (i)]))
        {
            result.mask |= 1u << i;
            result.voices[static_cast<std::size_t> (result.count++)] = static_cast<std::uint8_t> (i);
        }
    }
    return result;
}

void VariationGenerator::addStep (PatternSnapshot& pattern, int variation, int step, int token, const Regenerated& regenerated,
                                  const VelocityDraws::AllVoices& allVoices, std::uint64_t& velocitySeed) noexcept
{
    const auto position = static_cast<std::size_t> (step % Pattern::barPositions);
    auto& stored = pattern.step (variation, step);

    const auto kept = static_cast<int> (~regenerated.mask & Tokens::hitMask);
    stored.hits = (token & ~kept) | (stored.hits & kept);

    // One draw per regenerated voice, in voice order; nextDouble would be the
    // draw over 2^32, so the class is decided on the integer.
    if (regenerated.count == Voices::count)
    {
        // Every voice drawn, the k-th draw for voice k: the old classes matter to none.
        velocitySeed = allVoices (velocitySeed, position, stored.velocityClasses.data());
    }
    else
    {
        std::array<std::uint32_t, Voices::count> draws {};
        velocitySeed = RandomDraws::nextInts (velocitySeed, draws.data(), regenerated.count);

        std::array<std::int8_t, Voices::count> classes {};
        for (std::size_t i = 0; i < Voices::count; ++i)
            classes[i] = static_cast<std::int8_t> (stored.velocityClass (static_cast<int> (i)));

        for (std::size_t k = 0; k < static_cast<std::size_t> (regenerated.count); ++k)
        {
            const auto i = regenerated.voices[k];
            classes[i] = static_cast<std::int8_t> (Velocity::classForDraw (draws[k], Velocity::drawLimits[i][position]));
        }

        stored.velocityClasses = classes;
    }

    stored.position = static_cast<std::int32_t> (position);
    stored.numVelocityClasses = Voices::count;
}

void VariationGenerator::generate (const ModelFile& model, const GeneratorSettings& settings, int voice, bool firstPass,
                                   PatternSnapshot& pattern)
{
    const auto beam = settings.variationType == 1;

    if (beam && ! firstPass && settings.continueSteps == 0)
        generate (model, settings, voice, true, pattern);

    const auto multi = beam && ! firstPass;
    prepareContexts (settings.continueSteps, multi);

    const auto variations = drawVariationSettings (settings);
    const auto regenerated = regeneratedVoices (voice, settings.locked);

    // Held here for the whole generation and handed back at its end.
    auto velocitySeed = static_cast<std::uint64_t> (velocityRandom.getSeed());
    const VelocityDraws::AllVoices allVoices;

    for (int s = 0; s < Pattern::numSteps; ++s)
    {
        // Every variation's node first, so that the memory they live in is
        // fetched side by side rather than one miss after another. Sampling
        // changes no context, so the order of the draws is as if each
        // variation were cut, walked and sampled in turn.
        std::array<std::optional<ModelFile::TrieNode>, Pattern::numVariations> nodes;

        if (multi)
        {
            std::array<Walk, Pattern::numVariations> walks;
            for (std::size_t v = 0; v < walks.size(); ++v)
            {
                auto& context = contextHistories[v];
                keepLast (context, variations[v].contextLength);
                walks[v] = { context.data(), static_cast<int> (context.size()), model.root(), 0 };
            }

            descendSideBySide (model, walks);

            for (std::size_t v = 0; v < walks.size(); ++v)
                if (walks[v].depth > 0)
                    nodes[v] = walks[v].node;
        }
        else
        {
            // The variations after the first only cut the shared context
            // shorter, so its walk is done once and followed part of the way.
            auto& context = contextHistories[0];
            int walked = -1;

            for (std::size_t v = 0; v < nodes.size(); ++v)
            {
                keepLast (context, variations[v].contextLength);
                const auto length = static_cast<int> (context.size());

                if (walked < 0)
                    walked = model.descendPath (context.data(), length, path);

                const auto depth = std::min (walked, length);
                if (depth > 0)
                    nodes[v] = path[static_cast<std::size_t> (depth)];
            }
        }

        // Variations mostly share their node: each node is asked for once.
        for (std::size_t v = 0; v < nodes.size(); ++v)
        {
            const auto sameAsBefore = v > 0 && nodes[v].has_value() && nodes[v - 1].has_value()
                                   && nodes[v]->offset == nodes[v - 1]->offset
                                   && (variations[v].temperature == 1.0f) == (variations[v - 1].temperature == 1.0f);
            if (nodes[v].has_value() && ! sameAsBefore)
                sampler.prefetch (model, *nodes[v], variations[v].temperature);
        }

        for (int v = 0; v < Pattern::numVariations; ++v)
        {
            const auto& node = nodes[static_cast<std::size_t> (v)];
            const auto& vs = variations[static_cast<std::size_t> (v)];

            if (! node.has_value() || node->entryCount == 0)
            {
                addStep (pattern, v, s, Tokens::emptyStep, regenerated, allVoices, velocitySeed);
                continue;
            }

            const auto picked = sampleEntry (model, *node, vs.temperature, vs.topp);

            if (picked >= 0)
                addStep (pattern, v, s, model.entry (*node, picked).nextStep, regenerated, allVoices, velocitySeed);
        }

        if (multi)
        {
            for (int v = 0; v < Pattern::numVariations; ++v)
                contextHistories[static_cast<std::size_t> (v)].push_back (Step::contextToken (pattern.step (v, s).hits, s));
        }
        else
        {
            contextHistories[0].push_back (Step::contextToken (pattern.step (0, s).hits, s));
        }
    }

    velocityRandom.setSeed (static_cast<juce::int64> (velocitySeed));
    contextPerVariation = multi;
    PatternRanks::rebuild (pattern, settings.patternLength);
}
