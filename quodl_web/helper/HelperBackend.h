#pragma once

#include "HelperConnection.h"
#include "HelperProcess.h"
#include "../browser/WebViewBackend.h"

namespace quodl
{
    // The Linux web view: WebKitGTK in the helper process, reached over the
    // helper's socket. Every frame from the helper is checked field by field
    // (HelperFrames); a helper that sends nonsense is ended like one that
    // crashed. Message thread only.
    class HelperBackend : public WebViewBackend,
                          private HelperConnection::Listener
    {
    public:
        HelperBackend();

        // With a helper of the caller's choosing instead of the one next to the binary.
        explicit HelperBackend (juce::File helperExecutable);

        ~HelperBackend() override;

        void start (Client& client, const Settings& settings) override;
        void stop() override;
        void load (const juce::String& url) override;
        void navigate (NavigationOp op) override;
        void evaluate (juce::uint32 requestId, const juce::String& script) override;
        void answerResource (juce::uint32 requestId, const std::optional<WebResource>& answer) override;
        void setVisible (bool shouldBeVisible) override;
        void releasePointer (juce::uint32 requestId) override;
        void setBackgroundColour (juce::Colour colour) override;
        void setZoom (int percent) override;

        // The running helper's process id, or 0.
        pid_t getHelperProcessId() const noexcept { return process != nullptr ? process->getProcessId() : 0; }

    private:
        void frameReceived (const Frame& frame) override;
        void connectionClosed (bool helperSentNonsense) override;

        void send (std::vector<std::uint8_t> frame);
        void fail (const juce::String& reason);
        void shutDown();

        juce::File executable;
        Client* client = nullptr;
        std::unique_ptr<HelperProcess> process;
        std::unique_ptr<HelperConnection> connection;
    };
}
