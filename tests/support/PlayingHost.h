#pragma once

#include "HostTransport.h"
#include "PluginProcessor.h"

#include <atomic>
#include <chrono>
#include <thread>

// A host's audio thread playing the processor in real time, at 120 BPM and
// 48 kHz in blocks of 512 samples, with a transport its owner starts and stops
// from any thread. Needs no test framework: the window's CPU measure uses it too.
class PlayingHost
{
public:
    explicit PlayingHost (KadenzoAudioProcessor& p) : processor (p)
    {
        processor.setPlayHead (&transport);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~PlayingHost()
    {
        running = false;
        thread.join();
    }

    std::atomic<bool> playing { false };

private:
    void run()
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            transport.playing = playing.load();
            processor.processBlock (audio, midi);
            if (transport.playing)
                transport.time += blockSize;
            next += std::chrono::microseconds (blockSize * 1000000 / static_cast<int> (sampleRate));
            std::this_thread::sleep_until (next);
        }
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    KadenzoAudioProcessor& processor;
    HostTransport transport; // the audio thread's alone once it runs
    std::atomic<bool> running { true };
    std::thread thread;
};
