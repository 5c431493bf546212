/*
 * Provides test doubles for the web layer. FakeBackend writes every call a WebBrowserComponent
 * makes into a Log that is shared by pointer. FakePage builds the component on such a backend,
 * keeps the same Log, and lets a test act as the page. emit and invoke send JSON messages into the
 * component through the Client that start captured. takeEmitted turns the event scripts the
 * component evaluated back into event ids and payloads. The Client pointer stays null until the
 * component has called start, so client() needs that call to have happened first.
 */
#pragma once

#include "WebTestSupport.h"

#include <map>
#include <memory>

namespace web_test
{
    // A web view that records what the component asks of it and lets a test
    // play the page: no helper, no display.
    class FakeBackend : public quodl::WebViewBackend
    {
    public:
        // The component receives its FakeBackend by unique_ptr, so the test reads what happened
        // through this Log, which it holds by shared pointer, rather than through the backend
        // itself.
        struct Log
        {
            // Set by start and never cleared, not even by stop.
            Client* client = nullptr;
            Settings settings;
            juce::StringArray loads;
            std::vector<quodl::NavigationOp> navigations;
            std::vector<std::pair<juce::uint32, juce::String>> evaluations;
            // One entry per answerResource call, in call order; nullopt records a request that was
            // answered without a resource.
            std::vector<std::pair<juce::uint32, std::optional<quodl::WebResource>>> answers;
            std::vector<bool> visibility;
            std::vector<juce::uint32> pointerReleases;
            // Counters rather than flags, so a second start or stop shows up as 2.
            int starts = 0, stops = 0;
            std::vector<juce::Colour> backgrounds;
            std::vector<int> zooms;
        };

        explicit FakeBackend (std::shared_ptr<Log> logToWrite) : log (std::move (logToWrite)) {}

        void start (Client& client, const Settings& settings) override
        {
            log->client = &client;
            log->settings = settings;
            ++log->starts;
        }

        void stop() override { ++log->stops; }

        void load (const juce::String& url) override { log->loads.add (url); }
        void navigate (quodl::NavigationOp op) override { log->navigations.push_back (op); }
        // Every script is kept with its id. takeEmitted only treats id 0 entries as candidates for
        // emitted events.
        void evaluate (juce::uint32 id, const juce::String& script) override { log->evaluations.emplace_back (id, script); }
        void answerResource (juce::uint32 id, const std::optional<quodl::WebResource>& answer) override { log->answers.emplace_back (id, answer); }
        void setVisible (bool visible) override { log->visibility.push_back (visible); }
        void releasePointer (juce::uint32 id) override { log->pointerReleases.push_back (id); }
        void setBackgroundColour (juce::Colour colour) override { log->backgrounds.push_back (colour); }
        void setZoom (int percent) override { log->zooms.push_back (percent); }

    private:
        std::shared_ptr<Log> log;
    };

    // One event the component sent to the page.
    struct EmittedEvent
    {
        juce::String eventId;
        juce::var payload;
    };

    // Reads back a script made by emitEventIfBrowserIsVisible: the call with
    // its two JSON string literals, the second holding the payload's JSON.
    inline std::optional<EmittedEvent> decodeEmitted (const juce::String& script)
    {
        // Only this exact prefix is accepted. Any other script, including one with extra spaces,
        // yields nullopt.
        const juce::String prefix ("window.__JUCE__.backend.emitByBackend(");
        if (! script.startsWith (prefix))
            return std::nullopt;

        const auto arguments = script.substring (prefix.length());
        auto text = arguments.getCharPointer();
        juce::var eventId, payloadText;
        // parseQuotedString advances text past the closing quote, so the checks below read what
        // follows the first argument.
        if (juce::JSON::parseQuotedString (text, eventId).failed())
            return std::nullopt;
        // The separator must be exactly a comma followed by one space. The two post-increments
        // also step over it for the next parse.
        if (*text++ != ',' || *text++ != ' ')
            return std::nullopt;
        if (juce::JSON::parseQuotedString (text, payloadText).failed())
            return std::nullopt;
        // Any tail other than ");" rejects the whole script, even a trailing newline.
        if (juce::String (text) != ");")
            return std::nullopt;

        // The second literal holds JSON as text, so it is parsed again. A literal whose content is
        // {"a":1} gives an object whose property a is 1.
        return EmittedEvent { eventId.toString(), juce::JSON::fromString (payloadText.toString()) };
    }

    // A component on a fake back end, and the means to act as its page.
    class FakePage
    {
    public:
        // This reads log, which works only because log is declared above browser and is therefore
        // already initialised.
        explicit FakePage (const Options& options)
            : browser (std::make_unique<quodl::WebBrowserComponent> (options, std::make_unique<FakeBackend> (log))) {}

        // Dereferences the Client stored by start. The pointer is null until the component has
        // started its backend.
        quodl::WebViewBackend::Client& client() { return *log->client; }

        // Posts a message as the page library's backend.emitEvent does.
        void emit (const juce::String& eventId, const juce::var& payload)
        {
            auto envelope = std::make_unique<juce::DynamicObject>();
            envelope->setProperty ("eventId", eventId);
            envelope->setProperty ("payload", payload);
            // Serialised with allOnOneLine set. release hands the DynamicObject to the
            // reference-counted var.
            client().pageMessageReceived (juce::JSON::toString (juce::var (envelope.release()), true));
        }

        void invoke (const juce::String& name, const juce::Array<juce::var>& params, int resultId)
        {
            auto call = std::make_unique<juce::DynamicObject>();
            call->setProperty ("name", name);
            call->setProperty ("params", params);
            call->setProperty ("resultId", resultId);
            // A native-function call is just an event with the reserved id __juce__invoke whose
            // payload carries the function name, its arguments and a result id.
            emit ("__juce__invoke", call.release());
        }

        // The events sent to the page since the last call.
        std::vector<EmittedEvent> takeEmitted()
        {
            std::vector<EmittedEvent> events;
            // Starts at seen, so each evaluation is examined only once across calls. Scripts with
            // a nonzero id, or that fail to decode, are passed over but still counted as seen.
            for (auto i = seen; i < log->evaluations.size(); ++i)
                if (log->evaluations[i].first == 0)
                    if (auto event = decodeEmitted (log->evaluations[i].second))
                        events.push_back (*event);
            seen = log->evaluations.size();
            return events;
        }

        // Must stay declared before browser, because the constructor's initialiser for browser
        // copies this pointer.
        std::shared_ptr<FakeBackend::Log> log = std::make_shared<FakeBackend::Log>();
        std::unique_ptr<quodl::WebBrowserComponent> browser;

    private:
        // Index of the first entry in log->evaluations that takeEmitted has not yet examined.
        std::size_t seen = 0;
    };

    // Builds an object var from name/value pairs. A repeated name keeps its last value, because
    // setProperty overwrites.
    inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto result = std::make_unique<juce::DynamicObject>();
        for (const auto& [name, value] : properties)
            result->setProperty (name, value);
        return result.release();
    }
}
