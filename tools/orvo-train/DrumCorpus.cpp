/*
 * Turns a standard MIDI file into bar-aligned step sequences and the timed hits behind them.
 * readFile parses the file and hands it to readMidi. readMidi gathers time signatures and mapped
 * note-ons from every track, then cuts the timeline into stretches at each signature. It quantises
 * each 4/4 stretch's hits to sixteenths counted from the stretch's start and splits them into
 * sequences at long silences.
 */
#include "DrumCorpus.h"

#include <cmath>

// Several pitches share one voice; readMidi counts a pitch missing from the map as dropped.
std::map<int, int> DrumCorpus::defaultVoiceMap()
{
    return {
        { 35, BD },
        { 36, BD },
        { 38, SD },
        { 40, SD },
        { 42, CH },
        { 22, CH },
        { 44, CH },
        { 46, OH },
        { 26, OH },
        { 41, LT },
        { 43, LT },
        { 58, LT },
        { 45, MT },
        { 47, MT },
        { 48, HT },
        { 50, HT },
        { 37, RS },
        { 39, CP },
        { 49, CB },
        { 55, CB },
        { 57, CB },
        { 52, CB },
        { 51, CY },
        { 59, CY },
        { 53, CY },
    };
}

// Adding a half before flooring rounds halves up: at 120 ticks per sixteenth, tick 60 gives
// floor(1.0), step 1.
std::int64_t DrumCorpus::nearestSixteenth (double tick, double ticksPerSixteenth)
{
    return static_cast<std::int64_t> (std::floor (tick / ticksPerSixteenth + 0.5));
}

DrumCorpus::FileResult DrumCorpus::readMidi (const juce::MidiFile& file, const std::map<int, int>& voiceMap, int minVelocity)
{
    FileResult result;
    // A negative division marks SMPTE timing, and zero leaves no tick length.
    const auto division = file.getTimeFormat();
    if (division <= 0)
    {
        result.problem = "uses SMPTE time, not musical time";
        return result;
    }

    // The division is ticks per quarter note, so 480 gives 120 ticks per sixteenth; timestamps are
    // read as ticks.
    const auto ticksPerSixteenth = division / 4.0;

    // Time signatures split the file into stretches; none means 4/4 throughout.
    struct Signature
    {
        double tick;
        bool fourFour;
    };
    std::vector<Signature> signatures;
    struct Played
    {
        double tick;
        int voice;
        int velocity;
    };
    std::vector<Played> hits;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        for (const auto* event : *file.getTrack (t))
        {
            const auto& m = event->message;
            if (m.isTimeSignatureMetaEvent())
            {
                int numerator = 0, denominator = 0;
                m.getTimeSignatureInfo (numerator, denominator);
                signatures.push_back ({ m.getTimeStamp(), numerator == 4 && denominator == 4 });
            }
            else if (m.isNoteOn() && m.getVelocity() >= minVelocity)
            {
                if (const auto found = voiceMap.find (m.getNoteNumber()); found != voiceMap.end())
                    hits.push_back ({ m.getTimeStamp(), found->second, m.getVelocity() });
                else
                    ++result.droppedNotes;
            }
        }
    }

    // The sort is stable, so signatures on one tick keep their order, and only the last of them
    // governs because the earlier ones end where they start and are skipped below.
    std::stable_sort (signatures.begin(), signatures.end(), [] (auto& a, auto& b) { return a.tick < b.tick; });
    if (signatures.empty() || signatures.front().tick > 0.0)
        signatures.insert (signatures.begin(), { 0.0, true });

    for (size_t s = 0; s < signatures.size(); ++s)
    {
        const auto start = signatures[s].tick;
        const auto end = s + 1 < signatures.size() ? signatures[s + 1].tick : std::numeric_limits<double>::max();
        if (end <= start)
            continue;

        std::vector<std::pair<std::int64_t, int>> stepHits;
        std::map<std::pair<std::int64_t, int>, TimedHit> timed; // by step and voice
        for (const auto& [tick, voice, velocity] : hits)
        {
            if (tick < start || tick >= end)
                continue;
            // Steps count from the stretch's start, taken as a bar line, so step % 16 is the bar
            // position.
            const auto step = nearestSixteenth (tick - start, ticksPerSixteenth);
            stepHits.emplace_back (step, voice);
            // The offset is what rounding removed, in sixteenths: tick 130 at 120 per sixteenth is
            // 1.083, step 1, offset +0.083.
            const TimedHit hit { voice, static_cast<int> (step % 16), (tick - start) / ticksPerSixteenth - static_cast<double> (step), velocity };
            if (auto [at, added] = timed.try_emplace ({ step, voice }, hit); ! added && velocity > at->second.velocity)
                at->second = hit;
        }

        if (stepHits.empty())
            continue;

        // Stretches without hits were passed over above, so only stretches that had hits count as
        // skipped.
        if (! signatures[s].fourFour)
        {
            ++result.skippedNon44Stretches;
            continue;
        }

        for (const auto& entry : timed)
            result.timedHits.push_back (entry.second);

        // Whole bars, from the bar of the first hit to the bar of the last: the
        // silence before a performance starts is not part of the groove, and a
        // long pause splits it in two (which also bounds what a file can cost).
        std::sort (stepHits.begin(), stepHits.end());
        std::size_t begin = 0;
        while (begin < stepHits.size())
        {
            auto past = begin + 1;
            // The gap is the count of whole bars strictly between two hit bars: bars 2 and 7 leave
            // 4 and stay together, while bars 2 and 8 leave 5 and split.
            while (past < stepHits.size() && stepHits[past].first / 16 - stepHits[past - 1].first / 16 - 1 <= maxSilentBars)
                ++past;

            const auto firstBar = stepHits[begin].first / 16;
            // First hit at step 35 (bar 2) and last at step 50 (bar 3) give (3 + 1 - 2) * 16 = 32
            // steps, indexed by step - 32.
            const auto length = (stepHits[past - 1].first / 16 + 1 - firstBar) * 16;
            std::vector<int> words (static_cast<size_t> (length), 0);
            for (auto h = begin; h < past; ++h)
                words[static_cast<size_t> (stepHits[h].first - firstBar * 16)] |= 1 << stepHits[h].second;

            Sequence sequence;
            sequence.tokens.reserve (words.size());
            for (size_t i = 0; i < words.size(); ++i)
                sequence.tokens.push_back (Step::contextToken (words[i], static_cast<int> (i)));
            result.sequences.push_back (std::move (sequence));
            begin = past;
        }
    }

    if (result.sequences.empty())
        result.problem = hits.empty() ? "has no drum notes" : "has no 4/4 part with drum notes";

    return result;
}

DrumCorpus::FileResult DrumCorpus::readFile (const juce::File& file, const std::map<int, int>& voiceMap, int minVelocity)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    if (! in.openedOk() || ! midi.readFrom (in, false))
    {
        FileResult result;
        result.problem = "is not a MIDI file";
        return result;
    }
    return readMidi (midi, voiceMap, minVelocity);
}
