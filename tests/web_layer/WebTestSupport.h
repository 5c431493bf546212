/*
 * Provides the shared fixtures for the web layer tests. TestProcessor holds four parameters in a
 * value tree state. Relays binds each of them to a web relay through an attachment and hands the
 * relays' options on to the browser's options. GestureCounter listens to one parameter for begin
 * and end gestures. pumpUntil, pumpFor and xdotool drive the message loop and the X display from
 * the test's thread.
 */
#pragma once

#include <quodl_web.h>

#include <functional>
#include <memory>
#include <vector>

namespace web_test
{
    using Options = quodl::WebBrowserComponent::Options;

    // A processor with one parameter of each kind the relays serve, and nothing else.
    class TestProcessor : public juce::AudioProcessor
    {
    public:
        // The state member is built here with this processor as its owner and the layout from
        // createLayout, so every instance has the same four parameters.
        TestProcessor()
            : AudioProcessor (BusesProperties()), state (*this, nullptr, "state", createLayout()) {}

        static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            // Interval and skew both matter to the page's slider arithmetic.
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                                     juce::NormalisableRange<float> (0.0f, 10.0f, 0.5f, 0.5f), 2.0f,
                                                                     juce::AudioParameterFloatAttributes().withLabel ("dB")));
            // Plain values run from 1 to 32 with a default of 16.
            layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "steps", 1 }, "Steps", 1, 32, 16));
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "enabled", 1 }, "Enabled", false));
            // The plain value is the choice index, 0 to 2, starting at "Parallel".
            layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                                      juce::StringArray { "Parallel", "Beam", "Spiral" }, 0));
            return layout;
        }

        // The id must be one of the four given in createLayout.
        juce::RangedAudioParameter& parameter (const juce::String& id) { return *state.getParameter (id); }

        // Maps the stored normalised value back through the parameter's range. For gain, 0.6
        // undoes the 0.5 skew to 10 * 0.6^2 = 3.6, which snaps to the 0.5 interval as 3.5.
        float plain (const juce::String& id)
        {
            auto& p = parameter (id);
            return p.convertFrom0to1 (p.getValue());
        }

        // As host automation does it: store, then tell the listeners.
        static void setPlainNotifying (juce::RangedAudioParameter& p, float plainValue)
        {
            // For steps, a plain 5 becomes (5 - 1) / 31, about 0.129.
            const auto normalised = p.convertTo0to1 (plainValue);
            // setValue only stores the value, so the listeners are called by hand on the next
            // line, on whatever thread is calling.
            p.setValue (normalised);
            p.sendValueChangedMessageToListeners (normalised);
        }

        void setPlainNotifying (const juce::String& id, float plainValue) { setPlainNotifying (parameter (id), plainValue); }

        const juce::String getName() const override { return "web layer test"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        using juce::AudioProcessor::processBlock;
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        double getTailLengthSeconds() const override { return 0.0; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::AudioProcessorValueTreeState state;
    };

    // Relays and attachments for the test processor, declared as an editor
    // declares them: relays first, attachments after, the browser last.
    struct Relays
    {
        // Each attachment refers to a relay declared above it. Members are built in declaration
        // order, so the relays exist before any attachment and outlive them all on destruction.
        explicit Relays (TestProcessor& processor)
            : gainAttachment (processor.parameter ("gain"), gain, nullptr),
              stepsAttachment (processor.parameter ("steps"), steps, nullptr),
              enabledAttachment (processor.parameter ("enabled"), enabled, nullptr),
              modeAttachment (processor.parameter ("mode"), mode, nullptr) {}

        Options addTo (const Options& options)
        {
            // Chains every relay's options onto a copy of the given options. The result is what
            // the browser must be built with for the page to reach these relays.
            return options.withOptionsFrom (gain).withOptionsFrom (steps).withOptionsFrom (enabled).withOptionsFrom (mode);
        }

        quodl::WebSliderRelay gain { "gain" };
        quodl::WebSliderRelay steps { "steps" };
        quodl::WebToggleButtonRelay enabled { "enabled" };
        quodl::WebComboBoxRelay mode { "mode" };

        quodl::WebSliderParameterAttachment gainAttachment;
        quodl::WebSliderParameterAttachment stepsAttachment;
        quodl::WebToggleButtonParameterAttachment enabledAttachment;
        quodl::WebComboBoxParameterAttachment modeAttachment;
    };

    // Counts the gestures a host would see.
    class GestureCounter : private juce::AudioProcessorParameter::Listener
    {
    public:
        // Registers in the constructor and unregisters in the destructor, so the watched parameter
        // must outlive the counter.
        explicit GestureCounter (juce::AudioProcessorParameter& parameterToWatch) : parameter (parameterToWatch) { parameter.addListener (this); }
        ~GestureCounter() override { parameter.removeListener (this); }

        int begun = 0, ended = 0;

    private:
        void parameterValueChanged (int, float) override {}
        // Counts are bumped on whichever thread reports the gesture.
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

        juce::AudioProcessorParameter& parameter;
    };

    // Runs the message loop until the condition holds or the time is up.
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        // Checks the condition before pumping, so a condition that already holds returns true
        // without running the loop.
        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;
            // Runs the loop in 5 ms slices so the condition and the deadline are checked often. A
            // timeout of 5000 gives up once more than 5000 ms have passed since the start.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        return true;
    }

    // Runs xdotool against the test's display, as a user's mouse and keyboard.
    inline bool xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        juce::ChildProcess process;
        // Short-circuits: a process that cannot start, runs past 5000 ms or exits non-zero gives
        // false.
        return process.start (command) && process.waitForProcessToFinish (5000) && process.getExitCode() == 0;
    }

    inline void pumpFor (int milliseconds)
    {
        // Pumps for the whole time with no early exit. It lets stray or late messages arrive
        // before counts are checked.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }
}
