/*
 * Scores a model on token sequences by replaying each one through a sliding context window, asking
 * the model for its deepest matching node, and turning that node's entry weights into a
 * probability for the actual next token. Steps with nonzero probability count as covered and add
 * their negative log2 probability in bits; the rest add a fixed miss penalty.
 */
#include "ModelEvaluation.h"

#include <cmath>

ModelEvaluation::Score ModelEvaluation::evaluate (const ModelFile& model, const std::vector<DrumCorpus::Sequence>& sequences, int maxContext)
{
    Score score;
    std::vector<StepToken> context;

    for (const auto& sequence : sequences)
    {
        // Each sequence restarts from the start marker alone, so context never carries over
        // between sequences.
        context.assign (1, Tokens::startMarker);
        for (const auto actual : sequence.tokens)
        {
            // Keep only the newest maxContext tokens; with maxContext 3 and 4 tokens held, the
            // oldest is dropped.
            if (context.size() > static_cast<std::size_t> (maxContext))
                context.erase (context.begin(), context.end() - maxContext);

            const auto d = model.descend (context.data(), static_cast<int> (context.size()));
            double p = 0.0;

            // Depth 0 means no context token matched, so p stays 0 and the step is a miss.
            if (d.depth > 0 && d.node.has_value())
            {
                double total = 0.0, mine = 0.0;
                for (int i = 0; i < d.node->entryCount; ++i)
                {
                    const auto e = model.entry (*d.node, i);
                    total += e.weight;
                    if (e.nextStep == actual)
                        mine += e.weight;
                }
                // With weights 3 and 1 and actual matching the 1, p is 0.25, adding 2 bits below.
                p = total > 0.0 ? mine / total : 0.0;
            }

            ++score.steps;
            if (p > 0.0)
            {
                ++score.covered;
                score.bits += -std::log2 (p);
            }
            else
            {
                score.bits += missBits;
            }
            context.push_back (actual);
        }
    }
    return score;
}
