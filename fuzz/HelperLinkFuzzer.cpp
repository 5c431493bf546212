// Arbitrary bytes as the stream a helper process sends the component, cut
// into arbitrary reads: through the frame decoder, the frame checks and into
// a stand-in component that does with each text what the real one does.
// Built with libFuzzer and AddressSanitizer: a crash, a read out of bounds or
// a failed check below is a finding. The helper is not trusted; the host
// process it talks to must survive whatever it sends.
#include <juce_core/juce_core.h>

#include <fuzzer/FuzzedDataProvider.h>

#include "frames/FrameDecoder.h"
#include "helper/HelperFrames.h"
#include "browser/JsonText.h"
#include "browser/PageMessage.h"
#include "browser/WebViewClient.h"

#include "helper/HelperFrames.cpp"
#include "browser/JsonText.cpp"
#include "browser/PageMessage.cpp"

namespace
{
    void check (bool condition)
    {
        if (! condition)
            __builtin_trap();
    }

    // Every text walked to its end, as the component's own uses of it do.
    void walk (const juce::String& text)
    {
        juce::juce_wchar sum = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            sum += *p;
        check (static_cast<int> (text.getNumBytesAsUTF8()) >= text.length());
        check (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8())));
    }

    // The web browser component's reactions, without a window.
    struct StandInComponent : quodl::WebViewClient
    {
        void backendReady (unsigned long window) override { check (window != 0); }

        void pageMessageReceived (const juce::String& text) override
        {
            walk (text);
            if (const auto message = quodl::PageMessage::parse (text))
            {
                walk (message->eventId);
                walk (quodl::JsonText::write (message->payload));
            }
        }

        void resourceRequested (juce::uint32, const juce::String& path) override
        {
            walk (path);
            // As the page's resource provider names what it serves: the path
            // as it came, never unescaped into bytes that need not be UTF-8.
            walk (path.upToFirstOccurrenceOf ("?", false, false).fromFirstOccurrenceOf ("/", false, false));
        }

        void evaluationFinished (juce::uint32, quodl::EvaluationStatus status, const juce::String& text) override
        {
            walk (text);
            check (status <= quodl::EvaluationStatus::unsupportedResult);
            if (const auto value = quodl::JsonText::parseValue (text))
                walk (quodl::JsonText::write (*value));
        }

        void pageLoadChanged (quodl::LoadStage stage, const juce::String& url) override
        {
            check (stage <= quodl::LoadStage::finished);
            walk (url);
            walk (juce::URL (url).getDomain());
        }

        void keyNotHandled (const quodl::UnhandledKeyEvent&) override {}
        void pointerReleased (juce::uint32) override {}
        void backendFailed (const juce::String& reason) override { walk (reason); }
    };
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input (data, size);
    quodl::FrameDecoder decoder;
    StandInComponent component;

    // The socket hands over the stream in pieces of any size; the decoder
    // must cut the same frames out of it whatever the pieces.
    while (input.remaining_bytes() > 0)
    {
        const auto piece = input.ConsumeBytes<std::uint8_t> (input.ConsumeIntegralInRange<std::size_t> (1, 4096));
        decoder.append (piece.data(), piece.size());

        quodl::Frame frame;
        for (;;)
        {
            const auto status = decoder.next (frame);
            if (status == quodl::FrameDecoder::Status::needMore)
                break;
            if (status == quodl::FrameDecoder::Status::malformed)
                return 0; // the component ends such a helper

            check (frame.fields.size() < quodl::FrameLimits::maxBodySize);
            const auto outcome = quodl::HelperFrames::dispatch (frame, component);
            if (! outcome.valid)
                return 0; // so too one that sent nonsense
            if (outcome.webViewFailure.has_value())
            {
                component.backendFailed (*outcome.webViewFailure);
                return 0;
            }
            frame = {};
        }
    }
    return 0;
}
