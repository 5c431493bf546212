#pragma once

#include "EngineTestSupport.h"
#include "ParameterValue.h"
#include "PluginProcessor.h"

#include <map>
#include <memory>

namespace testing_support
{
    inline std::unique_ptr<KadenzoAudioProcessor> makeProcessor (const juce::File& folder,
                                                                 std::optional<juce::PluginHostType::HostType> host = juce::PluginHostType::UnknownHost)
    {
        return std::make_unique<KadenzoAudioProcessor> (folder, host);
    }

    inline juce::RangedAudioParameter& parameter (KadenzoAudioProcessor& p, const juce::String& id)
    {
        const auto* entry = p.getParameterTable().find (id);
        if (entry == nullptr)
            throw std::runtime_error ("no parameter " + id.toStdString());
        return entry->parameter();
    }

    // Sets a plain value the way the editor does: normalised, then notify.
    inline void set (KadenzoAudioProcessor& p, const juce::String& id, float plain)
    {
        auto& param = parameter (p, id);
        param.setValueNotifyingHost (param.convertTo0to1 (plain));
    }

    inline float get (KadenzoAudioProcessor& p, const juce::String& id)
    {
        return ParameterValue::plain (parameter (p, id));
    }

    // Lets the message thread catch up, then has every listener react to what
    // other threads changed, as its timer would at the next tick: a test that
    // waited a fixed time instead failed on a loaded machine.
    inline void deliverReactionsFromOtherThreads()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        quodl::ChangeHandOff::deliverMarked();
    }

    // What a host hears of each parameter, in order: the processor's gesture and
    // change callbacks, which the VST3 wrapper turns into beginEdit, performEdit
    // and endEdit. The changes must come on the message thread.
    class HostEar : private juce::AudioProcessorListener
    {
    public:
        explicit HostEar (KadenzoAudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~HostEar() override { processor.removeListener (this); }

        // "begin", "value" and "end", in the order heard.
        juce::StringArray of (const juce::String& id) const
        {
            juce::StringArray kinds;
            if (const auto found = heard.find (id); found != heard.end())
                for (const auto& edit : found->second)
                    kinds.add (edit.kind);
            return kinds;
        }

        // The plain values heard, in order.
        std::vector<float> valuesOf (const juce::String& id) const
        {
            std::vector<float> values;
            if (const auto found = heard.find (id); found != heard.end())
                for (const auto& edit : found->second)
                    if (edit.kind == "value")
                        values.push_back (edit.plain);
            return values;
        }

    private:
        struct Edit
        {
            juce::String kind;
            float plain;
        };

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { hear (index, "value", value); }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { hear (index, "begin", 0.0f); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { hear (index, "end", 0.0f); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        void hear (int index, const char* kind, float normalised)
        {
            const auto& parameter = *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
            heard[parameter.getParameterID()].push_back ({ kind, parameter.convertFrom0to1 (normalised) });
        }

        KadenzoAudioProcessor& processor;
        std::map<juce::String, std::vector<Edit>> heard;
    };

    inline void flip (KadenzoAudioProcessor& p, const juce::String& id)
    {
        set (p, id, get (p, id) >= 0.5f ? 0.0f : 1.0f);
    }

    // Runs playing blocks from sample `start`, collecting what process() emits.
    inline std::vector<TimedEvent> runBlocks (KadenzoAudioProcessor& p, TestPlayHead& head, juce::int64 start,
                                              int blockSize, juce::int64 numSamples, int* blocksRun = nullptr)
    {
        std::vector<TimedEvent> events;
        juce::MidiBuffer midi;
        midi.ensureSize (8192);
        int blocks = 0;
        for (auto t = start; t < start + numSamples; t += blockSize, ++blocks)
        {
            head.timeInSamples = t;
            p.hooks().process (midi, blockSize);
            for (const auto metadata : midi)
            {
                const auto* d = metadata.data;
                events.push_back ({ t + metadata.samplePosition, d[0], d[1], d[2] });
            }
        }
        if (blocksRun != nullptr)
            *blocksRun = blocks;
        return events;
    }

    inline void preparePlayback (KadenzoAudioProcessor& p, TestPlayHead& head, double sampleRate, int blockSize)
    {
        p.setPlayHead (&head);
        p.setRateAndBufferSizeDetails (sampleRate, blockSize);
        p.prepareToPlay (sampleRate, blockSize);
    }
}
