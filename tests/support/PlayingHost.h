#pragma once

#include "PluginProcessor.h"

#include <atomic>
#include <chrono>
#include <thread>

// A host's audio thread playing the processor in real time, at 120 BPM and
// 48 kHz in blocks of 512 samples, with a transport its owner starts and stops
// from any thread. Needs no test framework: the window's CPU measure uses it too.
class PlayingHost : private juce::AudioPlayHead
{
public:
    explicit PlayingHost (KadenzoAudioProcessor& p) : processor (p)
    {
        processor.setPlayHead (this);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~PlayingHost() override
    {
        running = false;
        thread.join();
    }

    std::atomic<bool> playing { false };

private:
    // Audio thread: the position of the block being processed.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playingNow);
        info.setTimeInSamples (time);
        info.setBpm (120.0);
        return info;
    }

    void run()
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            playingNow = playing.load();
            processor.processBlock (audio, midi);
            if (playingNow)
                time += blockSize;
            next += std::chrono::microseconds (blockSize * 1000000 / static_cast<int> (sampleRate));
            std::this_thread::sleep_until (next);
        }
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    KadenzoAudioProcessor& processor;
    // The audio thread's alone once it runs.
    bool playingNow = false;
    juce::int64 time = 0;
    std::atomic<bool> running { true };
    std::thread thread;
};
