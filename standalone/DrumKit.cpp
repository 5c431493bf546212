/*
 * Plays the drum channel through FluidSynth. load picks the first sound font that exists, then a
 * thread of its own builds the synth with the General MIDI drum kit. It publishes the synth
 * through an atomic pointer and sets the state to ready, missing or failed. On the audio thread,
 * render queues the block's drum-channel notes and renders in pieces that never cross a block
 * boundary, starting each note on a boundary and adding the sound into the outputs with a gain
 * ramp. prepare follows rate changes under the same mutex as the loader's hand-over, before or
 * after the synth exists. The destructor joins the loader before freeing anything.
 */
#include "DrumKit.h"

#include <fluidsynth.h>

#include <cmath>

namespace
{
    // A kit at full volume leaves headroom with every voice sounding at once.
    constexpr double synthGain = 0.5;
    // Eleven voices, some of them of two samples, with the tails of the step before.
    constexpr int polyphony = 64;

    // FluidSynth logs to stderr by default; the app says what matters itself.
    void quietLogs()
    {
        for (const auto level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
            fluid_set_log_function (level, nullptr, nullptr);
    }

    // Rounds to the nearest multiple of the block, halves rounding up: were synthBlock 64, 95
    // would go to 64 and 96 to 128.
    std::int64_t nearestBoundary (std::int64_t time) noexcept
    {
        const auto block = static_cast<std::int64_t> (DrumKit::synthBlock);
        return (time + block / 2) / block * block;
    }
}

juce::StringArray DrumKit::installedSoundFonts()
{
    // Tried in this order; load takes the first that exists as a file.
    return { "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3" };
}

DrumKit::DrumKit (juce::StringArray soundFonts) : candidates (std::move (soundFonts)) {}

DrumKit::~DrumKit()
{
    // The loader is joined first, so it cannot publish a synth that is being freed. The published
    // pointer is cleared before the synth is deleted.
    if (loader.joinable())
        loader.join();
    published.store (nullptr);
    if (synth != nullptr)
        delete_fluid_synth (synth);
    if (settings != nullptr)
        delete_fluid_settings (settings);
}

void DrumKit::load (double sampleRate)
{
    // Once a loader thread has started, or a synth exists, further calls return at once. Only a
    // missing sound font lets a later call search again.
    if (loader.joinable() || synth != nullptr)
        return;

    juce::String file;
    for (const auto& candidate : candidates)
        if (juce::File (candidate).existsAsFile())
        {
            file = candidate;
            break;
        }

    if (file.isEmpty())
    {
        state.store (State::missing);
        return;
    }

    {
        const std::lock_guard<std::mutex> guard (loading);
        // A rate of zero or less falls back to 48 kHz. The loader builds at this rate and checks
        // it again when it hands over.
        wantedRate = sampleRate > 0.0 ? sampleRate : 48000.0;
    }
    loader = std::thread ([this, file] { loadOnItsThread (file, wantedRate); });
}

void DrumKit::loadOnItsThread (juce::String file, double sampleRate)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    quietLogs();

    auto* newSettings = new_fluid_settings();
    fluid_settings_setnum (newSettings, "synth.sample-rate", sampleRate);
    fluid_settings_setnum (newSettings, "synth.gain", synthGain);
    fluid_settings_setint (newSettings, "synth.polyphony", polyphony);
    // Only the audio thread calls the synth once it is published: no mutex.
    fluid_settings_setint (newSettings, "synth.threadsafe-api", 0);
    fluid_settings_setint (newSettings, "synth.cpu-cores", 1);
    // Only the drum kit's samples are read, when its preset is chosen here.
    fluid_settings_setint (newSettings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint (newSettings, "synth.reverb.active", 0);
    fluid_settings_setint (newSettings, "synth.chorus.active", 0);

    auto* newSynth = new_fluid_synth (newSettings);
    const auto font = newSynth != nullptr ? fluid_synth_sfload (newSynth, file.toRawUTF8(), 0) : FLUID_FAILED;
    // General MIDI's drum kits are bank 128; the standard kit is its program 0.
    const auto selected = font != FLUID_FAILED && fluid_synth_bank_select (newSynth, drumChannel, 128) == FLUID_OK
                       && fluid_synth_program_select (newSynth, drumChannel, font, 128, 0) == FLUID_OK;

    // The slow build runs without the lock. The hand-over takes it so that prepare cannot change
    // the rate or the synth in between.
    const std::lock_guard<std::mutex> guard (loading);
    if (! selected)
    {
        if (newSynth != nullptr)
            delete_fluid_synth (newSynth);
        delete_fluid_settings (newSettings);
        state.store (State::failed);
        return;
    }

    // prepare may have changed the rate during the build, so the rate is set now, before
    // publishing. For example, a synth built at 48000 after prepare gave 44100 is switched to
    // 44100 here.
    if (wantedRate != sampleRate)
        fluid_synth_set_sample_rate (newSynth, static_cast<float> (wantedRate));
    synthRate = wantedRate;
    settings = newSettings;
    synth = newSynth;
    soundFont = file;
    loadMs.store (juce::Time::getMillisecondCounterHiRes() - start);
    // Published only after the synth and settings are stored, so an audio thread that sees the
    // pointer finds a complete synth.
    published.store (synth);
    state.store (State::ready);
}

bool DrumKit::waitUntilLoaded (int timeoutMs)
{
    // Polls every 5 ms. It returns false on timeout and when the state is missing or failed.
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (getState() == State::loading && juce::Time::getMillisecondCounterHiRes() < end)
        juce::Thread::sleep (5);
    return getState() == State::ready;
}

void DrumKit::prepare (double sampleRate)
{
    const std::lock_guard<std::mutex> guard (loading);
    // A rate that is zero, negative or NaN is ignored, and the last rate is kept.
    if (! (sampleRate > 0.0))
        return;
    wantedRate = sampleRate;
    // Changing a built synth's rate also cuts all sound on every channel (-1).
    if (synth != nullptr && synthRate != sampleRate)
    {
        fluid_synth_set_sample_rate (synth, static_cast<float> (sampleRate));
        fluid_synth_all_sounds_off (synth, -1);
        synthRate = sampleRate;
    }
    // Notes still waiting for a boundary are dropped.
    queued = 0;
}

juce::String DrumKit::getSoundFont() const
{
    return getState() == State::ready ? soundFont : juce::String();
}

void DrumKit::releaseAll() noexcept
{
    // Sends note-offs on the drum channel only, so the notes end through their release; queued
    // notes are dropped.
    if (auto* s = published.load (std::memory_order_acquire))
        fluid_synth_all_notes_off (s, drumChannel);
    queued = 0;
}

void DrumKit::apply (fluid_synth_t* s, const Event& event) noexcept
{
    // The status with its channel masked off. A note-on with velocity zero counts as a note-off,
    // as MIDI allows.
    const auto kind = event.status & 0xf0;
    if (kind == 0x90 && event.velocity > 0)
        fluid_synth_noteon (s, drumChannel, event.note, event.velocity);
    else if (kind == 0x80 || kind == 0x90)
        fluid_synth_noteoff (s, drumChannel, event.note);
}

void DrumKit::render (const juce::MidiBuffer& midi, float* const* outputs, int numOutputs, int numSamples) noexcept
{
    auto* s = published.load (std::memory_order_acquire);
    if (s == nullptr || numSamples <= 0)
        return;

    // Queued behind the notes a block before still waits for.
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        // Only three-byte note-ons and note-offs on the drum channel are kept. Once the queue is
        // full, the rest of the block's events are dropped. Each event is stamped with its
        // absolute frame: rendered plus its position in the block.
        const auto kind = metadata.numBytes == 3 ? (data[0] & 0xf0) : 0;
        if ((kind != 0x90 && kind != 0x80) || (data[0] & 0x0f) != drumChannel || queued >= maxQueued)
            continue;
        queue[static_cast<size_t> (queued++)] = { rendered + metadata.samplePosition, data[0], data[1], data[2] };
    }

    const auto end = rendered + numSamples;
    int next = 0;
    while (true)
    {
        // Notes start on FluidSynth's block boundaries, each at the nearest one
        // that has not passed.
        if (rendered % synthBlock == 0)
            while (next < queued && nearestBoundary (queue[static_cast<size_t> (next)].time) <= rendered)
                apply (s, queue[static_cast<size_t> (next++)]);

        // The boundary check comes before the end check, so notes due exactly at the block's end
        // are applied now, not a block later.
        if (rendered >= end)
            break;

        // Each piece runs to the next boundary or to the block's end, whichever comes first. With
        // boundaries every 64 frames, rendered at 100 and end at 300, the pieces are 28, 64, 64
        // and 44 frames long.
        const auto length = static_cast<int> (juce::jmin (end - rendered, synthBlock - rendered % synthBlock));
        // The offset into the outputs is rendered minus the block's first frame.
        renderPiece (s, outputs, numOutputs, static_cast<int> (rendered - (end - numSamples)), length);
        rendered += length;
    }

    // What waits for the next block moves to the front.
    std::copy (queue.begin() + next, queue.begin() + queued, queue.begin());
    // Events not yet applied keep their order, and the count drops by the number applied.
    queued -= next;
}

void DrumKit::renderPiece (fluid_synth_t* s, float* const* outputs, int numOutputs, int offset, int length) noexcept
{
    // FluidSynth renders the piece into the two scratch buffers, and the loop adds it into the
    // outputs.
    fluid_synth_write_float (s, length, left.data(), 0, 1, right.data(), 0, 1);

    const auto target = targetGain.load (std::memory_order_relaxed);
    // The gain moves linearly from the previous piece's gain to the target and reaches the target
    // on the last sample: from 0 to 1 over 4 samples gives 0.25, 0.5, 0.75 and 1.
    const auto step = (target - gain) / static_cast<float> (length);
    for (int i = 0; i < length; ++i)
    {
        const auto g = gain + step * static_cast<float> (i + 1);
        const auto l = left[static_cast<size_t> (i)] * g;
        const auto r = right[static_cast<size_t> (i)] * g;
        // Sound is added into the outputs, never written over them. A single output gets half of
        // each side, two or more get left and right in the first two, and with no outputs nothing
        // is written, yet the gain still moves on.
        if (numOutputs == 1)
        {
            if (outputs[0] != nullptr)
                outputs[0][offset + i] += 0.5f * (l + r);
        }
        else if (numOutputs >= 2)
        {
            if (outputs[0] != nullptr)
                outputs[0][offset + i] += l;
            if (outputs[1] != nullptr)
                outputs[1][offset + i] += r;
        }
    }
    gain = target;
}
