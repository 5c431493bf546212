/*
 * Runs the web view in a separate helper process and talks to it only in frames. start launches
 * the helper, wraps its socket in a HelperConnection and queues init, then any colour and zoom.
 * Each public call encodes one frame with FrameWriter and passes it to send. Frames coming back go
 * through HelperFrames::dispatch to the client. A failed launch, a nonsense frame, a reported web
 * view failure and a closed socket all end in fail, which shuts the helper down before telling the
 * client.
 */
namespace quodl
{
    namespace
    {
        const juce::String closeAndReopen = "Close the window and open it again to restart it.";
        const juce::String sentNonsense = "The window's web view sent something it should not have.\n" + closeAndReopen;
    }

    HelperBackend::HelperBackend()
        : HelperBackend (HelperLocator::locate()) {}

    HelperBackend::HelperBackend (juce::File helperExecutable)
        : executable (std::move (helperExecutable)) {}

    HelperBackend::~HelperBackend()
    {
        shutDown();
    }

    void HelperBackend::start (Client& clientToTell, const Settings& settings)
    {
        // Stored before the launch so that fail can tell the client even when the helper never
        // starts.
        client = &clientToTell;

        juce::String error;
        process = HelperProcess::launch (executable, error);
        if (process == nullptr)
        {
            fail ("The window cannot show its page: " + error + ".\nInstalling the plug-in again may help.");
            return;
        }

        connection = std::make_unique<HelperConnection> (process->takeSocket(), static_cast<HelperConnection::Listener&> (*this));

        FrameWriter init (FrameType::init);
        init.text (settings.allowedOrigin.toStdString())
            .text (settings.userAgent.toStdString())
            .u32 (static_cast<std::uint32_t> (settings.userScripts.size()));
        for (const auto& script : settings.userScripts)
            init.text (script.toStdString());
        send (init.finish());

        // Before the helper's window is ever drawn: the frames wait in the socket until it reads them.
        if (settings.backgroundColour.has_value())
            setBackgroundColour (*settings.backgroundColour);
        // At 100 percent no zoom frame goes out; setZoom itself sends any value.
        if (settings.zoomPercent != 100)
            setZoom (settings.zoomPercent);
    }

    void HelperBackend::stop()
    {
        shutDown();
    }

    void HelperBackend::load (const juce::String& url)
    {
        send (FrameWriter (FrameType::load).text (url.toStdString()).finish());
    }

    void HelperBackend::navigate (NavigationOp op)
    {
        send (FrameWriter (FrameType::navigate).u8 (static_cast<std::uint8_t> (op)).finish());
    }

    void HelperBackend::evaluate (juce::uint32 requestId, const juce::String& script)
    {
        FrameWriter frame (FrameType::evaluate);
        frame.u32 (requestId).text (script.toStdString());
        // A script too large for one frame is dropped without a frame, so the helper never sees
        // its request id.
        if (frame.fits())
            send (frame.finish());
    }

    void HelperBackend::answerResource (juce::uint32 requestId, const std::optional<WebResource>& answer)
    {
        // With no answer, the frame carries found 0, an empty MIME type and zero data bytes. With
        // 64 MiB of data, the body is 1 + 4 + 1 + (4 + MIME length) + 4 + 67108864 bytes, which is
        // over maxBodySize, so the 14-byte fallback below goes out instead.
        FrameWriter frame (FrameType::resourceAnswer);
        frame.u32 (requestId)
            .u8 (answer.has_value() ? 1 : 0)
            .text (answer.has_value() ? answer->mimeType.toStdString() : std::string())
            .data (answer.has_value() ? answer->data.data() : nullptr, answer.has_value() ? answer->data.size() : 0);

        if (frame.fits())
        {
            send (frame.finish());
            return;
        }

        // Too large for one frame: the page gets a 404 rather than nothing.
        send (FrameWriter (FrameType::resourceAnswer).u32 (requestId).u8 (0).text ("").text ("").finish());
    }

    void HelperBackend::setVisible (bool shouldBeVisible)
    {
        send (FrameWriter (shouldBeVisible ? FrameType::show : FrameType::hide).finish());
    }

    void HelperBackend::releasePointer (juce::uint32 requestId)
    {
        send (FrameWriter (FrameType::releasePointer).u32 (requestId).finish());
    }

    void HelperBackend::setBackgroundColour (juce::Colour colour)
    {
        send (FrameWriter (FrameType::background).u32 (colour.getARGB()).finish());
    }

    void HelperBackend::setZoom (int percent)
    {
        send (FrameWriter (FrameType::zoom).u32 (static_cast<std::uint32_t> (percent)).finish());
    }

    void HelperBackend::send (std::vector<std::uint8_t> frame)
    {
        // Before start, after a failed launch, and after stop or fail, there is no connection and
        // frames are dropped.
        if (connection != nullptr)
            connection->send (std::move (frame));
    }

    // When fail runs from here, it destroys the connection in the middle of its inbox's delivery.
    // The posted delivery keeps the inbox alive, and the detached listener stops it before the
    // next frame.
    void HelperBackend::frameReceived (const Frame& frame)
    {
        const auto outcome = HelperFrames::dispatch (frame, *client);
        if (! outcome.valid)
            fail (sentNonsense);
        else if (outcome.webViewFailure.has_value())
            fail ("The window cannot show its page: " + *outcome.webViewFailure + "\n" + closeAndReopen);
    }

    void HelperBackend::connectionClosed (bool helperSentNonsense)
    {
        fail (helperSentNonsense ? sentNonsense : "The window's web view stopped unexpectedly.\n" + closeAndReopen);
    }

    void HelperBackend::fail (const juce::String& reason)
    {
        // Shutting down first detaches the inbox, so no frame or close queued behind this one can
        // call fail again.
        shutDown();
        if (client != nullptr)
            client->backendFailed (reason);
    }

    void HelperBackend::shutDown()
    {
        // A second call finds both pointers null. Quit is queued before the reset because the
        // stopping socket thread makes one last write of what is queued.
        if (connection != nullptr)
        {
            connection->send (FrameWriter (FrameType::quit).finish());
            connection.reset(); // stops the socket thread and closes the socket: the helper sees the end
        }
        process.reset(); // reaps the helper, ending it if it does not go by itself
    }
}
