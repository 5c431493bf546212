#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Tells the host every parameter's value once more, on the message thread.
// An LV2 host holds a value of its own in each parameter's control port and
// hears the plug-in's values only from its window, which hands on what the
// processor's listeners report: a new instance's values and those of a
// restored state that the ports do not hold reach the host this way while
// the window is open. Each value told is the parameter's own, so nothing
// changes but what the host knows.
class HostValueAnnouncer : private juce::AsyncUpdater
{
public:
    // The thread that makes the processor.
    explicit HostValueAnnouncer (juce::AudioProcessor& processorToAnnounce) : processor (processorToAnnounce) {}
    ~HostValueAnnouncer() override { cancelPendingUpdate(); }

    // Any thread but the audio thread: the values go out soon after, on the
    // message thread, once however often this is asked before they do.
    void announce() { triggerAsyncUpdate(); }

    // Message thread: what announce asks for, now.
    void announceNow();

private:
    void handleAsyncUpdate() override { announceNow(); }

    juce::AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (HostValueAnnouncer)
};
