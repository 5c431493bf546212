#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_hashtable_t fluid_settings_t;

// The app's own drum kit: the drum kit of a General MIDI sound font, played
// by FluidSynth, so that the app's audio output carries drums. The sound font
// is read on a thread of its own (the window comes up at once); the audio
// thread plays it only once it is ready. With its thread-safe API off and the
// kit's samples loaded before the first note, FluidSynth's note handling and
// rendering neither lock, allocate nor enter the kernel.
//
// FluidSynth starts notes only between blocks of 64 samples of its own: each
// note starts at the boundary nearest its frame, at most 32 samples early or
// late (0.67 ms at 48 kHz), where the device's blocks are multiples of 64
// samples (JACK's always are); a note late in a block waits for the next one.
// With other block sizes a note just after a block's start, whose nearest
// boundary has passed, starts at the next one, up to 63 samples late.
class DrumKit
{
public:
    enum class State
    {
        loading,
        ready,
        missing, // no General MIDI sound font installed
        failed // one is there and cannot be read
    };

    // Where Debian's General MIDI sound fonts lie: FluidR3 (fluid-soundfont-gm),
    // else the one the system names its default.
    static juce::StringArray installedSoundFonts();
    static constexpr const char* soundFontPackage = "fluid-soundfont-gm";
    static constexpr int drumChannel = 9; // MIDI channel 10
    static constexpr int synthBlock = 64;
    static constexpr int maxQueued = 1024;

    // candidates: sound font files, the first one present is played.
    explicit DrumKit (juce::StringArray candidates = installedSoundFonts());
    // Message thread, once no audio callback can render.
    ~DrumKit();

    // Message thread: starts reading the sound font at sampleRate, once.
    void load (double sampleRate);
    // Message thread, until the kit is ready or failed (tests, measurements).
    bool waitUntilLoaded (int timeoutMs);
    // Message thread, while no audio callback renders: plays at sampleRate.
    void prepare (double sampleRate);

    // Any thread.
    State getState() const noexcept { return state.load(); }
    // Any thread, once ready: the sound font played, and how long reading it took.
    juce::String getSoundFont() const;
    double getLoadMilliseconds() const noexcept { return loadMs.load(); }

    // Any thread: the kit's level, linear; changes glide over one block.
    void setGain (float linearGain) noexcept { targetGain.store (linearGain); }

    // Audio thread: adds the kit's sound for a block's MIDI (channel 10 notes
    // only) to the outputs: channel 0 left, 1 right, a single one mono.
    void render (const juce::MidiBuffer& midi, float* const* outputs, int numOutputs, int numSamples) noexcept;
    // Audio thread: ends every note; they fade as their release says.
    void releaseAll() noexcept;

private:
    struct Event
    {
        std::int64_t time = 0;
        std::uint8_t status = 0, note = 0, velocity = 0;
    };

    void loadOnItsThread (juce::String file, double sampleRate);
    void apply (fluid_synth_t* synth, const Event& event) noexcept;
    void renderPiece (fluid_synth_t* synth, float* const* outputs, int numOutputs, int offset, int length) noexcept;

    const juce::StringArray candidates;
    std::thread loader;
    std::mutex loading; // the loader and the message thread, never the audio thread
    double wantedRate = 48000.0;
    double synthRate = 0.0;
    juce::String soundFont;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;

    std::atomic<fluid_synth_t*> published { nullptr };
    std::atomic<State> state { State::loading };
    std::atomic<double> loadMs { 0.0 };
    std::atomic<float> targetGain { 1.0f };

    // Audio thread only.
    std::int64_t rendered = 0; // samples since the kit began, on FluidSynth's block grid
    std::array<Event, maxQueued> queue {};
    int queued = 0;
    float gain = 1.0f;
    std::array<float, synthBlock> left {}, right {};
};
