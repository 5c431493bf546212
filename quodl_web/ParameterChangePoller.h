#pragma once

#include <vector>

namespace quodl
{
    class RealtimeParameterAttachment;

    // One message-thread timer for every attachment in the process: it hands on
    // the parameter changes that other threads could only flag. Shared through
    // a juce::SharedResourcePointer. Message thread only.
    class ParameterChangePoller : private juce::Timer
    {
    public:
        ParameterChangePoller() = default;
        ~ParameterChangePoller() override;

        void add (RealtimeParameterAttachment& attachment);
        void remove (RealtimeParameterAttachment& attachment);

        // About 60 times a second: fast enough to follow automation by eye.
        static constexpr int intervalMs = 16;

    private:
        void timerCallback() override;

        std::vector<RealtimeParameterAttachment*> attachments;
        int visiting = -1; // index being handed on, kept right when the list changes under it
    };
}
