#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Tells the host every parameter's value once more, on the message thread.
// The framework's LV2 wrapper publishes the parameters as LV2 patch
// properties and sends a value only when it changes, so a host such as
// Ardour never hears the values a new instance or a restored state starts
// with: its automation lanes read 0 and enabling one writes that 0 back.
// Each value told is the parameter's own, so nothing changes but what the
// host knows.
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
