#include "EngineTestSupport.h"
#include "DrumCorpus.h"
#include "ModelCheck.h"
#include "ModelEvaluation.h"
#include "TakeSupport.h"
#include "TrieTrainer.h"
#include "VariationGenerator.h"

#include <functional>
#include <set>

using namespace testing_support;

namespace
{
    constexpr int tpq = 96; // 24 ticks a sixteenth

    struct Hit
    {
        double tick;
        int pitch;
    };

    juce::MidiFile midiWith (std::vector<Hit> hits, std::vector<std::pair<double, std::pair<int, int>>> signatures = {})
    {
        juce::MidiMessageSequence track;
        for (auto [tick, sig] : signatures)
            track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (sig.first, sig.second), tick);
        for (auto h : hits)
        {
            track.addEvent (juce::MidiMessage::noteOn (10, h.pitch, (juce::uint8) 100), h.tick);
            track.addEvent (juce::MidiMessage::noteOff (10, h.pitch), h.tick + 10);
        }
        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (tpq);
        file.addTrack (track);
        return file;
    }

    std::vector<int> hitWords (const DrumCorpus::Sequence& s)
    {
        std::vector<int> out;
        for (auto t : s.tokens)
            out.push_back (t & Tokens::hitMask);
        return out;
    }

    DrumCorpus::Sequence sequenceOf (std::vector<int> hits)
    {
        DrumCorpus::Sequence s;
        for (size_t i = 0; i < hits.size(); ++i)
            s.tokens.push_back (token (hits[i], (int) i));
        return s;
    }
}

namespace
{
    const ModelWriter::Node* childWithKey (const ModelWriter::Node& node, StepToken key)
    {
        for (const auto& c : node.children)
            if (c.key == key)
                return &c;
        return nullptr;
    }

    double weightOf (const ModelWriter::Node& node, StepToken next)
    {
        double w = 0.0;
        for (const auto& e : node.entries)
            if (e.nextStep == next)
                w += e.weight;
        return w;
    }

    double restShare (const ModelWriter::Node& node)
    {
        double w = 0.0;
        for (const auto& e : node.entries)
            if ((e.nextStep & Tokens::hitMask) == 0)
                w += e.weight;
        return w;
    }
}

TEST (Training, QuantisesToTheNearestSixteenthInWholeBars)
{
    struct Case
    {
        double tick;
        int step;
    };
    const Case cases[] { { 0, 0 }, { 11.9, 0 }, { 12, 1 }, { 24, 1 }, { 35.9, 1 }, { 36, 2 }, { 383, 16 }, { 371.9, 15 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tick);
        const auto result = DrumCorpus::readMidi (midiWith ({ { c.tick, 36 } }), DrumCorpus::defaultVoiceMap());
        ASSERT_EQ (result.sequences.size(), 1u);
        const auto words = hitWords (result.sequences[0]);
        EXPECT_EQ (words.size() % 16, 0u);
        // Leading empty bars are dropped, so the hit lands in the first bar.
        EXPECT_EQ (std::find (words.begin(), words.end(), 1 << BD) - words.begin(), c.step % 16);
    }

    // Two hits of a voice on one step are one; position classes are set.
    const auto result = DrumCorpus::readMidi (midiWith ({ { 0, 36 }, { 2, 36 }, { 24, 42 }, { 24, 44 }, { 48, 99 } }), DrumCorpus::defaultVoiceMap());
    ASSERT_EQ (result.sequences.size(), 1u);
    const auto& tokens = result.sequences[0].tokens;
    EXPECT_EQ (tokens[0], token (1 << BD, 0));
    EXPECT_EQ (tokens[1], token (1 << CH, 1));
    EXPECT_EQ (tokens[2], token (0, 2));
    EXPECT_EQ (tokens[7], (StepToken) (3 << 11));
    EXPECT_EQ (result.droppedNotes, 1);
}

TEST (Training, UsesOnlyFourFourStretches)
{
    const auto bar44 = 16 * 24.0, bar34 = 12 * 24.0;
    const auto file = midiWith ({ { 0, 38 }, { bar34, 36 }, { bar34 + bar44, 36 }, { bar34 + 2 * bar44, 38 } },
                                { { 0, { 3, 4 } }, { bar34, { 4, 4 } }, { bar34 + 2 * bar44, { 6, 8 } } });
    const auto result = DrumCorpus::readMidi (file, DrumCorpus::defaultVoiceMap());
    EXPECT_EQ (result.skippedNon44Stretches, 2);
    ASSERT_EQ (result.sequences.size(), 1u);
    const auto words = hitWords (result.sequences[0]);
    ASSERT_EQ (words.size(), 32u); // the 4/4 stretch counts its bars from its own start
    EXPECT_EQ (words[0], 1 << BD);
    EXPECT_EQ (words[16], 1 << BD);

    const auto waltz = DrumCorpus::readMidi (midiWith ({ { 0, 36 } }, { { 0, { 3, 4 } } }), DrumCorpus::defaultVoiceMap());
    EXPECT_TRUE (waltz.sequences.empty());
    EXPECT_EQ (waltz.problem, "has no 4/4 part with drum notes");
    EXPECT_EQ (DrumCorpus::readMidi (midiWith ({ { 0, 60 } }), DrumCorpus::defaultVoiceMap()).problem, "has no drum notes");
}

TEST (Training, LongPausesSplitAPerformance)
{
    const auto bar = 16 * 24.0;
    // Four silent bars keep one sequence; five split it; a note far away costs nothing.
    struct Case
    {
        double secondHit;
        size_t sequences;
        size_t firstLength;
    };
    const Case cases[] { { 5 * bar, 1, 96 }, { 6 * bar, 2, 16 }, { 1.0e12, 2, 16 } };
    for (const auto& c : cases)
    {
        const auto result = DrumCorpus::readMidi (midiWith ({ { 0, 36 }, { c.secondHit, 38 } }), DrumCorpus::defaultVoiceMap());
        ASSERT_EQ (result.sequences.size(), c.sequences) << c.secondHit;
        EXPECT_EQ (result.sequences[0].tokens.size(), c.firstLength);
        const auto words = hitWords (result.sequences.back());
        EXPECT_EQ (words.size(), c.sequences == 2 ? 16u : c.firstLength);
        EXPECT_EQ (std::count (words.begin(), words.end(), 1 << SD), 1);
    }
}

TEST (Training, MapsGeneralMidiPitchesToTheVoiceThatPlaysThem)
{
    const auto map = DrumCorpus::defaultVoiceMap();
    const std::vector<std::pair<std::vector<int>, int>> table {
        { { 35, 36 }, BD },
        { { 38, 40 }, SD },
        { { 42, 22, 44 }, CH },
        { { 46, 26 }, OH },
        { { 43, 58, 41 }, LT },
        { { 45, 47 }, MT },
        { { 48, 50 }, HT },
        { { 37 }, RS },
        { { 39 }, CP },
        { { 49, 55, 57, 52 }, CB },
        { { 51, 59, 53 }, CY },
    };
    size_t mapped = 0;
    for (const auto& [pitches, voice] : table)
        for (auto pitch : pitches)
        {
            ASSERT_TRUE (map.count (pitch)) << pitch;
            EXPECT_EQ (map.at (pitch), voice) << pitch;
            ++mapped;
        }
    EXPECT_EQ (map.size(), mapped); // nothing else unless an option maps it
    for (int voice = 0; voice < Voices::count; ++voice)
        EXPECT_EQ (map.at (Voices::defaultPitches[(size_t) voice]), voice); // each default pitch plays its own voice
}

TEST (Training, BuildsTheExactTrieOfATinyCorpus)
{
    TrieTrainer::Options raw;
    raw.maxOrder = 2;
    raw.minContextCount = 1;
    raw.smoothing = false;
    raw.startMarkers = TrieTrainer::StartMarkers::fileStart;
    TrieTrainer trainer (raw);

    // a b a b | a c: tokens carry their position class, so a at 0 and 2 differ.
    const int a = 1 << BD, b = 1 << SD, c = 1 << CH;
    trainer.add (sequenceOf ({ a, b, a, b }));
    trainer.add (sequenceOf ({ a, c }));
    const auto root = trainer.build();

    const auto a0 = token (a, 0), b1 = token (b, 1), a2 = token (a, 2), b3 = token (b, 3), c1 = token (c, 1);
    EXPECT_TRUE (root.entries.empty());
    ASSERT_EQ (root.children.size(), 4u);
    // Frequent contexts first, ties by key: the start marker and a0 were seen twice.
    EXPECT_EQ (root.children[0].key, a0);
    EXPECT_EQ (root.children[1].key, Tokens::startMarker);
    const auto& afterA0 = root.children[0];
    ASSERT_EQ (afterA0.entries.size(), 2u);
    EXPECT_FLOAT_EQ (afterA0.entries[0].weight, 0.5f);
    EXPECT_EQ (std::min (afterA0.entries[0].nextStep, afterA0.entries[1].nextStep), std::min (b1, c1));
    EXPECT_EQ (afterA0.entries[0].nextStep, std::min (b1, c1)); // equal weights: lower token first
    ASSERT_EQ (afterA0.children.size(), 1u);
    EXPECT_EQ (afterA0.children[0].key, Tokens::startMarker);
    EXPECT_TRUE (afterA0.children[0].children.empty()); // order 2 ends here
    std::set<StepToken> keys;
    for (const auto& child : root.children)
        keys.insert (child.key);
    EXPECT_EQ (keys, (std::set<StepToken> { Tokens::startMarker, a0, b1, a2 }));
    (void) b3;

    // Serialised in pre-order: each child's sibling offset is its subtree size.
    const auto bytes = ModelWriter::serialise (root);
    const ModelFile model (bytes.data(), bytes.size());
    const auto structure = ModelCheck::check (model);
    EXPECT_TRUE (structure.ok) << structure.problem;
    EXPECT_EQ (structure.bytesUsed, bytes.size());
    EXPECT_EQ (structure.nodesPerDepth, (std::vector<std::int64_t> { 1, 4, 3 }));
    const auto first = model.firstChild (*model.root());
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (first->offset, 8u);
    EXPECT_EQ (first->nextSiblingOffset, ModelWriter::subtreeSize (root.children[0]));
}

TEST (Training, KnowsWhichPositionClassesCanFollowAContext)
{
    // Keys most recent first; a step's class says where in the half bar it is.
    struct Case
    {
        std::vector<StepToken> keys;
        std::set<int> classes;
    };
    const auto at = [] (int step) { return token (0, step); };
    const Case cases[] {
        { {}, { 0, 1, 2, 3 } }, // the empty context
        { { Tokens::startMarker }, { 0 } }, // a pattern starts on a bar line
        { { at (0) }, { 1 } }, // 0 or 4: then 1 or 5
        { { at (1) }, { 0, 2 } }, // 1, 3 or 5: then 2, 4 or 6
        { { at (3), at (2) }, { 0 } }, // 3, then 4
        { { at (6) }, { 1, 3 } }, // 2 or 6: then 3 or 7
        { { at (7) }, { 0 } },
        { { at (2), at (1), at (0), Tokens::startMarker }, { 1 } },
        { { at (0), at (0) }, { 0, 1, 2, 3 } }, // no position explains it
    };
    for (const auto& c : cases)
    {
        std::set<int> classes;
        for (int k = 0; k < 4; ++k)
            if ((TrieTrainer::followingClasses (c.keys) >> k) & 1)
                classes.insert (k);
        EXPECT_EQ (classes, c.classes) << c.keys.size() << " keys";
    }
}

TEST (Training, SmoothingLendsOnlyStepsThatFitThePositionAndSharpeningKeepsTheOrder)
{
    // Kick on every beat, hats between: after a hat at step 3 only a beat can follow.
    std::vector<int> hits;
    for (int s = 0; s < 64; ++s)
        hits.push_back (s % 4 == 0 ? 1 << BD : (s % 2 == 0 ? 1 << OH : 1 << CH));

    auto train = [&] (bool positionAware, double sharpen) {
        TrieTrainer::Options options;
        options.maxOrder = 2;
        options.minContextCount = 1;
        options.minProbability = 0.0;
        options.positionAwareSmoothing = positionAware;
        options.shaping.sharpen = sharpen;
        TrieTrainer trainer (options);
        trainer.add (sequenceOf (hits));
        return trainer.build();
    };
    auto child = [] (const ModelWriter::Node& node, StepToken key) -> const ModelWriter::Node& {
        for (const auto& c : node.children)
            if (c.key == key)
                return c;
        throw std::runtime_error ("no such child");
    };
    auto classesOffered = [] (const ModelWriter::Node& node) {
        std::set<int> classes;
        for (const auto& e : node.entries)
            classes.insert (Step::positionClass (e.nextStep));
        return classes;
    };

    const auto afterHatAt3 = std::vector<StepToken> { token (1 << CH, 3), token (1 << OH, 2) };
    const auto plain = train (false, 1.0);
    const auto aware = train (true, 1.0);
    const auto& plainNode = child (child (plain, afterHatAt3[0]), afterHatAt3[1]);
    const auto& awareNode = child (child (aware, afterHatAt3[0]), afterHatAt3[1]);
    EXPECT_GT (classesOffered (plainNode).size(), 1u); // the root lends every position
    EXPECT_EQ (classesOffered (awareNode), (std::set<int> { 0 })); // only the beat that follows
    EXPECT_GT (awareNode.entries.front().weight, plainNode.entries.front().weight);

    // Sharpening raises each weight to the power and renormalises; order stays.
    const auto sharp = train (true, 2.0);
    const auto& depthOne = child (aware, token (1 << CH, 1));
    const auto& sharpOne = child (sharp, token (1 << CH, 1));
    ASSERT_EQ (depthOne.entries.size(), sharpOne.entries.size());
    ASSERT_GE (depthOne.entries.size(), 2u);
    double sumOfSquares = 0.0;
    for (const auto& e : depthOne.entries)
        sumOfSquares += (double) e.weight * e.weight;
    for (size_t i = 0; i < depthOne.entries.size(); ++i)
    {
        EXPECT_EQ (sharpOne.entries[i].nextStep, depthOne.entries[i].nextStep);
        EXPECT_NEAR (sharpOne.entries[i].weight, (double) depthOne.entries[i].weight * depthOne.entries[i].weight / sumOfSquares, 1e-6);
    }
}

TEST (Training, ShorterContextsLendByHowManyContextsAStepFollows)
{
    // After a snare on the second sixteenth: a closed hat eight times, always
    // after the same kick; an open hat four times, after four different
    // voices; and a ride once, after a rim shot, the one time that context came.
    const int a = 1 << SD, x = 1 << CH, y = 1 << OH, z = 1 << CY;
    std::vector<DrumCorpus::Sequence> takes;
    for (int i = 0; i < 8; ++i)
        takes.push_back (sequenceOf ({ 1 << BD, a, x }));
    for (const int older : { 1 << LT, 1 << MT, 1 << HT, 1 << CB })
        takes.push_back (sequenceOf ({ older, a, y }));
    takes.push_back (sequenceOf ({ 1 << RS, a, z }));

    auto rareContext = [&] (bool continuation) {
        TrieTrainer::Options options;
        options.maxOrder = 2;
        options.minContextCount = 1;
        options.minProbability = 0.0;
        options.continuationCounts = continuation;
        options.startMarkers = TrieTrainer::StartMarkers::fileStart;
        TrieTrainer trainer (options);
        for (const auto& take : takes)
            trainer.add (take);
        const auto root = trainer.build();
        const auto* snare = childWithKey (root, token (a, 1));
        EXPECT_NE (snare, nullptr);
        const auto* rim = snare != nullptr ? childWithKey (*snare, token (1 << RS, 0)) : nullptr;
        EXPECT_NE (rim, nullptr);
        return rim != nullptr ? *rim : ModelWriter::Node {};
    };

    // Heard once, the rim shot's context keeps its ride and borrows the rest.
    // By raw counts the one take repeated eight times lends most; by the
    // contexts each step follows, the open hat that comes after four.
    const auto raw = rareContext (false);
    const auto lent = rareContext (true);
    EXPECT_GT (weightOf (raw, token (x, 2)), weightOf (raw, token (y, 2)));
    EXPECT_GT (weightOf (lent, token (y, 2)), 3.0 * weightOf (lent, token (x, 2)));
    for (const auto* node : { &raw, &lent })
        EXPECT_GT (weightOf (*node, token (z, 2)), 0.5);
}

TEST (Training, PatternsAreLearnedToOpenOnTheOne)
{
    // One take opens with a pickup (rests, then a snare), the other on a kick;
    // each has a second bar that opens on a rest and a third that opens on the one.
    std::vector<int> pickup (48, 0), onTheOne (48, 0);
    pickup[12] = 1 << SD;
    onTheOne[0] = 1 << BD;
    for (auto* take : { &pickup, &onTheOne })
    {
        (*take)[16 + 2] = 1 << CH;
        (*take)[32] = 1 << CY;
    }

    // Every silence learned as a rest: only the openings are under test here.
    TrieTrainer::Options raw;
    raw.maxOrder = 2;
    raw.minContextCount = 1;
    raw.smoothing = false;
    raw.pauseSteps = 0;
    TrieTrainer trainer (raw);
    trainer.add (sequenceOf (pickup));
    trainer.add (sequenceOf (onTheOne));
    const auto root = trainer.build();

    const ModelWriter::Node* start = nullptr;
    for (const auto& child : root.children)
        if (child.key == Tokens::startMarker)
            start = &child;
    ASSERT_NE (start, nullptr);
    std::set<StepToken> openings;
    for (const auto& e : start->entries)
        openings.insert (e.nextStep);
    EXPECT_EQ (openings, (std::set<StepToken> { token (1 << BD, 0), token (1 << CY, 0) }));

    // The take that opens on a rest still teaches everything after its first step.
    EXPECT_EQ (trainer.stepsCounted(), 96);
}

namespace
{
    // Counts as learned, with the hand chosen on each bar's opening: a
    // context seen only once is pruned.
    TrieTrainer::Options handAtTheOpening()
    {
        TrieTrainer::Options options;
        options.maxOrder = 3;
        options.minContextCount = 2;
        options.smoothing = false;
        options.shaping.handAtOpening = true;
        return options;
    }

    // Kick, snare and toms: neither hand keeps time.
    int toms (int s)
    {
        return (s == 0 || s == 8 ? 1 << BD : 0) | (s == 4 || s == 12 ? 1 << SD : 0) | (s % 4 == 2 ? 1 << LT : 0);
    }
}

TEST (Training, AnOpeningChoosesTheHandWithoutSoundingTheRide)
{
    // A bar that rides, and two takes of two bars that keep the hats with a
    // lone ride hit on the one.
    int (*ride) (int) = [] (int s) { return (s % 2 == 0 ? 1 << CY : 0) | (s == 0 || s == 8 ? 1 << BD : 0) | (s == 4 || s == 12 ? 1 << SD : 0); };
    int (*hats) (int) = [] (int s) { return rockHits (s) | (s == 0 ? 1 << CY : 0); };

    TrieTrainer trainer (handAtTheOpening());
    trainer.add (takeOf (1, ride));
    trainer.add (takeOf (2, hats));
    trainer.add (takeOf (2, hats));
    const auto root = trainer.buildUnshaped();

    // Every bar line opens with the hats in the ride's place; the bar that
    // rides carries the mark.
    const auto marked = token ((1 << BD) | (1 << CH) | GrooveShaper::rideMark, 0);
    const auto plain = token ((1 << BD) | (1 << CH), 0);
    const auto* start = childWithKey (root, Tokens::startMarker);
    ASSERT_NE (start, nullptr);
    ASSERT_EQ (start->entries.size(), 2u);
    EXPECT_NEAR (weightOf (*start, marked), 1.0 / 5.0, 1e-6);
    EXPECT_NEAR (weightOf (*start, plain), 4.0 / 5.0, 1e-6);

    // After the marked opening the bar rides on, after the plain one it keeps
    // the hats. The marked contexts, seen once, are kept until the ride is
    // heard: a level up the bar's choice would be forgotten.
    const auto* fromMark = childWithKey (root, marked);
    ASSERT_NE (fromMark, nullptr);
    const auto* rest = childWithKey (root, token (0, 1));
    ASSERT_NE (rest, nullptr);
    const auto* afterMark = childWithKey (*rest, marked);
    ASSERT_NE (afterMark, nullptr);
    EXPECT_NEAR (weightOf (*afterMark, token (1 << CY, 2)), 1.0, 1e-6);
    // (Mid-bar, the kick and hats on 3 are the same step as the plain opening.)
    const auto* plainMidBar = childWithKey (*rest, plain);
    ASSERT_NE (plainMidBar, nullptr);
    const auto* afterPlain = childWithKey (*plainMidBar, Tokens::startMarker);
    ASSERT_NE (afterPlain, nullptr);
    EXPECT_NEAR (weightOf (*afterPlain, token (1 << CH, 2)), 1.0, 1e-6);

    // Everywhere else the takes are learned as played, the ride on the one included.
    const auto* played = childWithKey (root, token ((1 << BD) | (1 << CH) | (1 << CY), 0));
    ASSERT_NE (played, nullptr);
    EXPECT_NEAR (weightOf (*played, token (0, 1)), 1.0, 1e-6);
    EXPECT_EQ (trainer.stepsCounted(), 15 + 31 + 31);
}

TEST (Training, AnOpeningMarksABarOnNeitherHand)
{
    // A bar of kick, snare and toms, and two takes of two bars on the hats.
    const auto trained = [&] (bool markNoHand) {
        auto options = handAtTheOpening();
        options.shaping.noHandAtOpening = markNoHand;
        TrieTrainer trainer (options);
        trainer.add (takeOf (1, toms));
        trainer.add (takeOf (2, rockHits));
        trainer.add (takeOf (2, rockHits));
        return trainer.buildUnshaped();
    };

    // The bar of toms opens with the mark, the bars on the hats as played.
    const auto marked = token ((1 << BD) | GrooveShaper::noHandMark, 0);
    const auto root = trained (true);
    const auto* start = childWithKey (root, Tokens::startMarker);
    ASSERT_NE (start, nullptr);
    ASSERT_EQ (start->entries.size(), 2u);
    EXPECT_NEAR (weightOf (*start, marked), 1.0 / 5.0, 1e-6);
    EXPECT_NEAR (weightOf (*start, token (rockHits (0), 0)), 4.0 / 5.0, 1e-6);

    // The marked context, seen once, is kept: a level up the choice would be
    // forgotten. After it the toms go on.
    const auto* rest = childWithKey (root, token (0, 1));
    ASSERT_NE (rest, nullptr);
    const auto* afterMark = childWithKey (*rest, marked);
    ASSERT_NE (afterMark, nullptr);
    EXPECT_NEAR (weightOf (*afterMark, token (1 << LT, 2)), 1.0, 1e-6);

    // Without the option the bar opens as played.
    const auto plain = trained (false);
    const auto* plainStart = childWithKey (plain, Tokens::startMarker);
    ASSERT_NE (plainStart, nullptr);
    EXPECT_NEAR (weightOf (*plainStart, token (1 << BD, 0)), 1.0 / 5.0, 1e-6);
    EXPECT_EQ (childWithKey (plain, marked), nullptr);
}

TEST (Training, ABarOnNeitherHandIsCarriedForTheStepsGiven)
{
    // The bar of toms, seen once, and two takes of two bars on the hats:
    // past the steps given, the contexts that reach back to the toms' mark
    // are pruned as any other context seen once, which keeps a model of many
    // such bars within its size.
    struct Case
    {
        int keptSteps;
        bool oneStepAfter, twoStepsAfter;
    };
    for (const auto& c : { Case { 0, false, false }, Case { 1, true, false }, Case { 2, true, true }, Case { 16, true, true } })
    {
        SCOPED_TRACE (c.keptSteps);
        auto options = handAtTheOpening();
        options.shaping.noHandAtOpening = true;
        options.noHandKeptSteps = c.keptSteps;
        TrieTrainer trainer (options);
        trainer.add (takeOf (1, toms));
        trainer.add (takeOf (2, rockHits));
        trainer.add (takeOf (2, rockHits));
        const auto root = trainer.buildUnshaped();

        const auto marked = token ((1 << BD) | GrooveShaper::noHandMark, 0);
        const auto rest = token (0, 1);
        // The opening itself is a single step, kept as every single step is.
        EXPECT_NE (childWithKey (root, marked), nullptr);
        const auto* afterRest = childWithKey (root, rest);
        ASSERT_NE (afterRest, nullptr);
        EXPECT_EQ (childWithKey (*afterRest, marked) != nullptr, c.oneStepAfter);
        const auto* tom = childWithKey (root, token (1 << LT, 2));
        ASSERT_NE (tom, nullptr);
        const auto* tomAfterRest = childWithKey (*tom, rest);
        ASSERT_NE (tomAfterRest, nullptr);
        EXPECT_EQ (childWithKey (*tomAfterRest, marked) != nullptr, c.twoStepsAfter);
    }
}

TEST (Training, ABarOnTheRideIsCarriedFromItsLastHitForTheStepsGiven)
{
    // A bar on the ride, seen once, with a skip note after beat 3, and two
    // takes of two bars on the hats. A context that reaches back exactly to
    // the ride's last hit is kept for the steps given, however rare: pruned
    // to a shorter one, it would forget the ride and take the hats.
    int (*ride) (int) = [] (int s) {
        return (s % 4 == 0 || s == 9 ? 1 << CY : 0) | (s == 0 || s == 8 ? 1 << BD : 0) | (s == 4 || s == 12 ? 1 << SD : 0);
    };
    struct Case
    {
        int keptSteps;
        bool oneStepAfter, twoStepsAfter;
    };
    for (const auto& c : { Case { 0, false, false }, Case { 1, true, false }, Case { 2, true, true }, Case { 16, true, true } })
    {
        SCOPED_TRACE (c.keptSteps);
        auto options = handAtTheOpening();
        options.rideKeptSteps = c.keptSteps;
        TrieTrainer trainer (options);
        trainer.add (takeOf (1, ride));
        trainer.add (takeOf (2, rockHits));
        trainer.add (takeOf (2, rockHits));
        const auto root = trainer.buildUnshaped();

        const auto skip = token (1 << CY, 9);
        const auto* rest10 = childWithKey (root, token (0, 10));
        ASSERT_NE (rest10, nullptr);
        const auto* oneAfter = childWithKey (*rest10, skip);
        EXPECT_EQ (oneAfter != nullptr, c.oneStepAfter);

        const auto* rest11 = childWithKey (root, token (0, 11));
        ASSERT_NE (rest11, nullptr);
        const auto* rest11After10 = childWithKey (*rest11, token (0, 10));
        ASSERT_NE (rest11After10, nullptr);
        const auto* twoAfter = childWithKey (*rest11After10, skip);
        EXPECT_EQ (twoAfter != nullptr, c.twoStepsAfter);
        // Kept, the context goes on to the ride on beat 4.
        if (twoAfter != nullptr)
        {
            EXPECT_NEAR (weightOf (*twoAfter, token ((1 << CY) | (1 << SD), 12)), 1.0, 1e-6);
        }

        // A context that has heard the ride since its oldest key is pruned as
        // any other: the hit it reaches back to is not the last.
        const auto* afterSkip = childWithKey (*rest10, skip);
        if (afterSkip != nullptr)
        {
            EXPECT_EQ (childWithKey (*afterSkip, token ((1 << CY) | (1 << BD), 8)), nullptr);
        }
    }
}

TEST (Training, ABarThatChoseTheRideIsCarriedFromItsMarkForTheStepsGiven)
{
    // A bar on the ride, seen once, and two takes of two bars on the hats.
    // Once the ride has played, a context that reaches back to the opening's
    // mark is kept for the steps given, however rare: pruned to a shorter
    // one, the first ride hit with the opening's hats before it reads as a
    // stray, and the background's hats take the hand.
    int (*ride) (int) = [] (int s) { return (s % 2 == 0 ? 1 << CY : 0) | (s == 0 || s == 8 ? 1 << BD : 0) | (s == 4 || s == 12 ? 1 << SD : 0); };
    struct Case
    {
        int keptSteps;
        bool heardAfterTwoSteps;
    };
    for (const auto& c : { Case { 0, false }, Case { 1, false }, Case { 2, true }, Case { 16, true } })
    {
        SCOPED_TRACE (c.keptSteps);
        auto options = handAtTheOpening();
        options.rideChoiceKeptSteps = c.keptSteps;
        TrieTrainer trainer (options);
        trainer.add (takeOf (1, ride));
        trainer.add (takeOf (2, rockHits));
        trainer.add (takeOf (2, rockHits));
        const auto root = trainer.buildUnshaped();

        const auto marked = token ((1 << BD) | (1 << CH) | GrooveShaper::rideMark, 0);
        // Before the ride is heard the mark's contexts are kept whatever the steps.
        const auto* rest = childWithKey (root, token (0, 1));
        ASSERT_NE (rest, nullptr);
        EXPECT_NE (childWithKey (*rest, marked), nullptr);

        const auto* firstRide = childWithKey (root, token (1 << CY, 2));
        ASSERT_NE (firstRide, nullptr);
        const auto* restBefore = childWithKey (*firstRide, token (0, 1));
        const auto* heard = restBefore != nullptr ? childWithKey (*restBefore, marked) : nullptr;
        EXPECT_EQ (heard != nullptr, c.heardAfterTwoSteps);
        // Kept, the context goes on with the bar as it was played.
        if (heard != nullptr)
        {
            EXPECT_NEAR (weightOf (*heard, token (0, 3)), 1.0, 1e-6);
        }
    }
}

TEST (Training, EveryStepOfABarOnTheRideIsMarkedWhereAsked)
{
    // Bars counted from the start of the sequence; only a phrase's own steps
    // count, and mark, where it starts or ends within a bar.
    struct Case
    {
        const char* what;
        std::vector<int> rideSteps;
        std::size_t begin, end;
        std::vector<bool> barsMarked; // the sequence's two bars
    };
    const Case cases[] {
        { "four ride hits keep time", { 0, 4, 8, 12 }, 0, 32, { true, false } },
        { "three are strays", { 0, 4, 8 }, 0, 32, { false, false } },
        { "each bar by its own hits", { 0, 4, 8, 20, 24, 28, 30 }, 0, 32, { false, true } },
        { "the phrase's steps alone", { 2, 4, 8, 12 }, 3, 32, { false, false } },
        { "a phrase that starts mid-bar", { 4, 8, 12, 14 }, 3, 20, { true, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<int> hits (32, 1 << BD);
        for (auto s : c.rideSteps)
            hits[(size_t) s] |= 1 << CY;
        auto tokens = sequenceOf (hits).tokens;
        GrooveShaper::markRideBars (tokens, c.begin, c.end);
        for (std::size_t i = 0; i < tokens.size(); ++i)
        {
            const auto inPhrase = i >= c.begin && i < c.end;
            EXPECT_EQ ((tokens[i] & GrooveShaper::rideMark) != 0, inPhrase && c.barsMarked[i / 16]) << "step " << i;
            EXPECT_EQ (tokens[i] & ~GrooveShaper::rideMark, token (hits[i], (int) i)) << "step " << i;
        }
    }

    // Two takes on the ride and two on the hats, smoothed: every context
    // knows its bar's hand, and neither learns nor is lent a step of the
    // other's, which would switch hands mid-bar. Without the option only the
    // opening carries the mark.
    for (const auto marked : { false, true })
    {
        SCOPED_TRACE (marked);
        TrieTrainer::Options options;
        options.maxOrder = 3;
        options.minContextCount = 1;
        options.shaping.handAtOpening = true;
        options.shaping.rideBarsMarked = marked;
        TrieTrainer trainer (options);
        int (*rideBeat) (int) = [] (int s) {
            const auto hits = rockHits (s);
            return (hits & (1 << CH)) != 0 ? (hits & ~(1 << CH)) | (1 << CY) : hits;
        };
        for (int t = 0; t < 2; ++t)
        {
            trainer.add (takeOf (2, rideBeat));
            trainer.add (takeOf (2, rockHits));
        }
        const auto root = trainer.buildUnshaped();

        const auto ridden = token (rideBeat (6), 6);
        EXPECT_EQ (childWithKey (root, ridden) != nullptr, ! marked);
        EXPECT_EQ (childWithKey (root, ridden | GrooveShaper::rideMark) != nullptr, marked);

        int mixed = 0;
        std::function<void (const ModelWriter::Node&, int)> walk = [&] (const ModelWriter::Node& node, int depth) {
            if (depth == 1 && node.key != Tokens::startMarker)
                for (const auto& e : node.entries)
                    mixed += GrooveShaper::barMark (e.nextStep) != GrooveShaper::barMark (node.key) ? 1 : 0;
            for (const auto& child : node.children)
                walk (child, depth + 1);
        };
        walk (root, 0);
        if (marked)
            EXPECT_EQ (mixed, 0);
        else
            EXPECT_GT (mixed, 0); // the openings' marks are followed by unmarked steps
    }
}

TEST (Training, SilenceAtTheEdgesAndAcrossAPauseIsNotLearned)
{
    // A phrase runs from a hit to the last hit before a pause or the end.
    struct Case
    {
        std::vector<int> hitSteps;
        int length, pause;
        std::vector<std::pair<std::size_t, std::size_t>> phrases;
    };
    const Case cases[] {
        { {}, 32, 16, {} },
        { { 3, 9 }, 32, 16, { { 3, 10 } } }, // the silence before and after is dropped
        { { 0, 16 }, 32, 16, { { 0, 17 } } }, // a rest of 15 steps is still a rest
        { { 0, 17 }, 32, 16, { { 0, 1 }, { 17, 18 } } }, // one of 16 is a pause
        { { 0, 4, 30 }, 32, 8, { { 0, 5 }, { 30, 31 } } },
        { { 3 }, 32, 0, { { 0, 32 } } }, // no pauses: the whole sequence
    };
    for (const auto& c : cases)
    {
        std::vector<int> hits ((size_t) c.length, 0);
        for (auto s : c.hitSteps)
            hits[(size_t) s] = 1 << SD;
        EXPECT_EQ (TrieTrainer::phrases (sequenceOf (hits).tokens, c.pause), c.phrases) << c.hitSteps.size() << " hits, pause " << c.pause;
    }

    // A bar of eighth-note hats, a pause of three bars, a bar that opens on a
    // kick and one that opens on an off-beat hat, then silence to the end.
    std::vector<int> take (8 * 16, 0);
    for (int s = 0; s < 16; s += 2)
        take[(size_t) s] = 1 << CH;
    take[64] = 1 << BD;
    take[66] = 1 << CH;
    take[98] = 1 << CH;

    TrieTrainer::Options raw;
    raw.maxOrder = 3;
    raw.minContextCount = 1;
    raw.smoothing = false;
    raw.shaping.longRest = 0;
    raw.startMarkers = TrieTrainer::StartMarkers::fileStart;
    TrieTrainer trainer (raw);
    trainer.add (sequenceOf (take));
    const auto root = trainer.build();

    // Learned: the first bar up to its last hat, then 64 to 66 and 98 alone.
    EXPECT_EQ (trainer.stepsCounted(), 15 + 3 + 1);
    // No context learns more than one empty step in a row: the rests between hats.
    const auto rest = [] (int step) { return token (0, step); };
    for (int s = 0; s < 8; ++s)
    {
        if (const auto* once = childWithKey (root, rest (s)))
        {
            EXPECT_EQ (childWithKey (*once, rest (s + 7)), nullptr) << s;
        }
    }
    // A phrase after a pause opens a pattern when it starts on a bar line.
    const auto* start = childWithKey (root, Tokens::startMarker);
    ASSERT_NE (start, nullptr);
    std::set<StepToken> openings;
    for (const auto& e : start->entries)
        openings.insert (e.nextStep);
    EXPECT_EQ (openings, (std::set<StepToken> { token (1 << CH, 0), token (1 << BD, 0) }));
}

TEST (Training, ALongRestGoesOnOnlyRarely)
{
    // Six bars of kicks on the beats with a hat after each, where rests last
    // two steps, and two bars of half notes, where they last seven.
    std::vector<int> hits;
    for (int bar = 0; bar < 8; ++bar)
        for (int s = 0; s < 16; ++s)
            hits.push_back (bar < 6 ? (s % 4 == 0 ? 1 << BD : (s % 4 == 1 ? 1 << CH : 0)) : (s % 8 == 0 ? 1 << BD : 0));

    auto train = [&] (int longRest) {
        TrieTrainer::Options options;
        options.maxOrder = 6;
        options.minContextCount = 50; // rarer than any context of rests
        options.minProbability = 0.0;
        options.shaping.longRest = longRest;
        options.shaping.longRestChance = 0.2;
        TrieTrainer trainer (options);
        trainer.add (sequenceOf (hits));
        return trainer.build();
    };
    const auto limited = train (4);
    const auto free = train (0);

    // Rests on steps 1 to 4, most recent first: only the half notes have them,
    // and there the rest always went on.
    const auto rests = std::vector<StepToken> { token (0, 4), token (0, 3), token (0, 2), token (0, 1) };
    const ModelWriter::Node* node = &limited;
    for (auto key : rests)
    {
        node = childWithKey (*node, key);
        ASSERT_NE (node, nullptr) << "a context of rests keeps its node, however rare";
    }
    EXPECT_NEAR (restShare (*node), 0.2, 1e-6);

    // Three rests go on as the recordings have them, minus what smoothing lends.
    const auto* three = childWithKey (*childWithKey (*childWithKey (limited, rests[1]), rests[2]), rests[3]);
    ASSERT_NE (three, nullptr);
    EXPECT_GT (restShare (*three), 0.5);

    // Without the limit, so rare a context is left to its one-step suffix.
    const auto* once = childWithKey (free, rests[0]);
    ASSERT_NE (once, nullptr);
    EXPECT_EQ (childWithKey (*once, rests[1]), nullptr);
}

TEST (Training, ABackgroundCountsAsItsShare)
{
    struct Case
    {
        double share;
        std::int64_t own, background;
        double weight;
    };
    const Case cases[] { { 0.25, 300, 900, 1.0 / 9.0 }, { 0.5, 100, 400, 0.25 }, { 0.0, 100, 400, 0.0 }, { 1.0, 100, 400, 0.0 }, { 0.25, 100, 0, 0.0 }, { 0.25, 0, 100, 0.0 } };
    for (const auto& c : cases)
        EXPECT_NEAR (TrieTrainer::backgroundWeight (c.share, c.own, c.background), c.weight, 1e-12) << c.share;

    // Raw counts: the style's takes go BD, SD and SD, CH four times each; the
    // background's BD, CH twice at a weight of 1/4 counts as half a time.
    const int a = 1 << BD, b = 1 << SD, c = 1 << CH;
    auto model = [&] (bool smoothing) {
        TrieTrainer::Options options;
        options.maxOrder = 1;
        options.minContextCount = 1;
        options.minProbability = 0.0;
        options.smoothing = smoothing;
        options.continuationCounts = false; // the root lends its counts, to follow them by hand
        options.startMarkers = TrieTrainer::StartMarkers::fileStart;
        TrieTrainer trainer (options);
        for (int i = 0; i < 4; ++i)
        {
            trainer.add (sequenceOf ({ a, b }));
            trainer.add (sequenceOf ({ b, c }));
        }
        for (int i = 0; i < 2; ++i)
            trainer.add (sequenceOf ({ a, c }), 0.25);
        return trainer.build();
    };
    const auto raw = model (false);
    const auto* afterKick = childWithKey (raw, token (a, 0));
    ASSERT_NE (afterKick, nullptr);
    EXPECT_NEAR (weightOf (*afterKick, token (b, 1)), 4.0 / 4.5, 1e-6);
    EXPECT_NEAR (weightOf (*afterKick, token (c, 1)), 0.5 / 4.5, 1e-6);

    // Smoothed, the hat only the background plays after the kick counts as
    // half a type: the context keeps 4.5 / (4.5 + 1.5) of its own counts and
    // borrows the rest from the root's steps that can follow it (snares 4 and
    // hats 4.5 of 17 steps).
    const auto smoothed = model (true);
    const auto* kick = childWithKey (smoothed, token (a, 0));
    ASSERT_NE (kick, nullptr);
    const auto kept = 4.5 / (4.5 + 1.5);
    const auto snare = kept * 4.0 / 4.5 + (1 - kept) * 4.0 / 17.0;
    const auto hat = kept * 0.5 / 4.5 + (1 - kept) * 4.5 / 17.0;
    EXPECT_NEAR (weightOf (*kick, token (b, 1)), snare / (snare + hat), 1e-6);
}

TEST (Training, SameInputGivesTheSameBytes)
{
    auto train = [] {
        TrieTrainer trainer ({});
        for (int i = 0; i < 20; ++i)
        {
            std::vector<int> hits;
            for (int s = 0; s < 32; ++s)
                hits.push_back (rockHits (s) ^ ((s * 7 + i) % 5 == 0 ? 1 << OH : 0));
            trainer.add (sequenceOf (hits));
        }
        return ModelWriter::serialise (trainer.build());
    };
    EXPECT_EQ (train(), train());
}

TEST (Training, GenerationOnlyProducesStepsSeenAfterTheContextOrASuffix)
{
    // A small corpus of a few rhythms; the smoothed model may offer steps its
    // suffixes saw, but never a step the corpus did not have after them.
    std::vector<DrumCorpus::Sequence> corpus;
    for (int variant = 0; variant < 4; ++variant)
    {
        std::vector<int> hits;
        for (int s = 0; s < 48; ++s)
            hits.push_back (rockHits (s) | ((s + variant) % 6 == 0 ? 1 << OH : 0) | (variant == 3 && s % 16 == 15 ? 1 << HT : 0));
        corpus.push_back (sequenceOf (hits));
    }

    for (bool smoothing : { false, true })
    {
        SCOPED_TRACE (smoothing);
        TrieTrainer::Options options;
        options.maxOrder = 4;
        options.minContextCount = 1;
        options.smoothing = smoothing;
        options.minProbability = 0.0;
        TrieTrainer trainer (options);
        for (const auto& s : corpus)
            trainer.add (s);
        const auto bytes = ModelWriter::serialise (trainer.build());
        const ModelFile model (bytes.data(), bytes.size());

        // (context suffix, next) pairs of the corpus, the start marker included;
        // every bar line may start a pattern too.
        std::set<std::pair<std::vector<StepToken>, StepToken>> seen;
        for (const auto& s : corpus)
        {
            std::vector<StepToken> h { Tokens::startMarker };
            h.insert (h.end(), s.tokens.begin(), s.tokens.end());
            for (size_t i = 1; i < h.size(); ++i)
                for (size_t len = 0; len <= 4 && len <= i; ++len)
                    seen.insert ({ std::vector<StepToken> (h.begin() + (long) (i - len), h.begin() + (long) i), h[i] });
            for (size_t bar = 16; bar < s.tokens.size(); bar += 16)
                for (size_t i = bar; i < bar + 4; ++i)
                {
                    std::vector<StepToken> ctx { Tokens::startMarker };
                    ctx.insert (ctx.end(), s.tokens.begin() + (long) bar, s.tokens.begin() + (long) i);
                    seen.insert ({ ctx, s.tokens[i] });
                }
        }

        GeneratorSettings settings;
        settings.maxContext = settings.maxContextMin = settings.maxContextMax = 4;
        settings.temperatureMin = settings.temperatureMax = 1.0f;
        settings.toppMin = settings.toppMax = 1.0f;
        VariationGenerator generator;
        generator.seed (5, 6);
        int checked = 0;
        for (int run = 0; run < 30; ++run)
        {
            PatternSnapshot pattern;
            generator.generate (model, settings, -1, false, pattern);
            std::vector<StepToken> context { Tokens::startMarker };
            for (int s = 0; s < 32; ++s)
            {
                const auto next = (StepToken) pattern.step (0, s).hits;
                const auto depth = model.descend (context.data(), (int) context.size()).depth;
                if (depth == 0)
                {
                    // A context the model does not know: the generator's own empty step.
                    EXPECT_EQ (next, 0);
                    context.push_back (Step::contextToken (next, s));
                    if (context.size() > 4)
                        context.erase (context.begin());
                    continue;
                }
                bool found = false;
                const auto shortest = smoothing ? 0 : depth; // raw counts: the reached context itself
                for (int len = std::min<int> (depth, (int) context.size()); len >= shortest && ! found; --len)
                    found = seen.count ({ std::vector<StepToken> (context.end() - len, context.end()), next }) > 0;
                EXPECT_TRUE (found) << "step " << s;
                context.push_back (Step::contextToken (next, s));
                if (context.size() > 4)
                    context.erase (context.begin());
                ++checked;
            }
        }
        EXPECT_GT (checked, 30 * 16);
    }
}

TEST (Training, EvaluationCountsCoverageAndBits)
{
    ModelWriter::Node root;
    ModelWriter::Node start;
    start.key = Tokens::startMarker;
    start.entries = { { 3.0f, token (1 << BD, 0) }, { 1.0f, token (1 << SD, 0) } };
    root.children.push_back (start);
    const auto bytes = ModelWriter::serialise (root);
    const ModelFile model (bytes.data(), bytes.size());

    // First step: BD has p = 3/4; second step: context unknown, a miss.
    const auto score = ModelEvaluation::evaluate (model, { sequenceOf ({ 1 << BD, 1 << SD }) }, 8);
    EXPECT_EQ (score.steps, 2);
    EXPECT_EQ (score.covered, 1);
    EXPECT_NEAR (score.bits, -std::log2 (0.75) + ModelEvaluation::missBits, 1e-9);
}
