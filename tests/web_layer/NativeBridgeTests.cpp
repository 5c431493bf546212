// The component's side of the bridge without a web view: native functions,
// page messages, resources, evaluations and a failing back end.
#include "FakeBackend.h"

#include <gtest/gtest.h>

#include <thread>

using namespace web_test;

namespace
{
    using Completion = quodl::WebBrowserComponent::NativeFunctionCompletion;

    // Drains everything the page has emitted so far and keeps only the "__juce__complete" events.
    // Any other emitted events are thrown away, and each call sees only what was sent since the
    // previous call.
    std::vector<EmittedEvent> completions (FakePage& page)
    {
        std::vector<EmittedEvent> result;
        for (auto& event : page.takeEmitted())
            if (event.eventId == "__juce__complete")
                result.push_back (event);
        return result;
    }
}

TEST (NativeBridge, InvokeIsAnsweredWithThePromiseIdAndTheResult)
{
    // The first argument indexes this table, so invoke i is answered with results[i]. For example,
    // i = 5 answers with the array [1, "two"]. The rows cover strings, numbers, booleans, void,
    // arrays and an object with success and error fields.
    const std::vector<juce::var> results { "text", 42, 2.5, true, juce::var(), juce::Array<juce::var> { 1, "two" },
                                           object ({ { "success", false }, { "error", "Failed to create MIDI file" } }) };

    juce::Array<juce::var> received;
    FakePage page (Options {}.withNativeIntegrationEnabled().withNativeFunction ("answer", [&] (const juce::Array<juce::var>& arguments, Completion completion) {
        received = arguments;
        // The var is turned into an int and then a size_t to pick the row. The "extra" argument is
        // only checked for reaching the function unchanged.
        completion (results[static_cast<std::size_t> (static_cast<int> (arguments[0]))]);
    }));

    for (int i = 0; i < static_cast<int> (results.size()); ++i)
    {
        // Promise ids 100 to 106 differ from the indices 0 to 6, so mixing up the argument and the
        // promise id would fail the checks below.
        page.invoke ("answer", { i, "extra" }, 100 + i);
        EXPECT_EQ (received, (juce::Array<juce::var> { i, "extra" }));

        const auto answers = completions (page);
        ASSERT_EQ (answers.size(), 1u) << i;
        EXPECT_TRUE (answers[0].payload["promiseId"].isInt()) << "the page library looks promises up by number";
        EXPECT_EQ (static_cast<int> (answers[0].payload["promiseId"]), 100 + i);
        // Comparing JSON text compares void, arrays and objects by their content.
        EXPECT_EQ (juce::JSON::toString (answers[0].payload["result"], true), juce::JSON::toString (results[static_cast<std::size_t> (i)], true));
    }
}

TEST (NativeBridge, CompletionsFromOtherThreadsArriveOnTheMessageThreadOnce)
{
    // Holding the completion outside the handler leaves promise 7 unanswered until the test calls
    // it later.
    Completion kept;
    FakePage page (Options {}.withNativeIntegrationEnabled().withNativeFunction ("slow", [&] (const juce::Array<juce::var>&, Completion completion) {
        kept = std::move (completion);
    }));

    page.invoke ("slow", {}, 7);
    ASSERT_NE (kept, nullptr);
    EXPECT_TRUE (completions (page).empty());

    // The thread is joined before the check, so both calls have already happened by then. The
    // answer may only be sent once the message loop runs, which pumpUntil does.
    std::thread ([&] {
        kept ("first");
        kept ("second"); // only the first completion counts
    }).join();
    EXPECT_TRUE (completions (page).empty()) << "nothing is sent from the other thread itself";

    std::vector<EmittedEvent> answers;
    ASSERT_TRUE (pumpUntil ([&] {
        for (auto& answer : completions (page))
            answers.push_back (answer);
        return ! answers.empty();
    }));
    // Pumping for a while after the first answer gives a queued second completion time to arrive,
    // which would then fail the size check below.
    pumpFor (50);
    for (auto& answer : completions (page))
        answers.push_back (answer);

    ASSERT_EQ (answers.size(), 1u);
    EXPECT_EQ (answers[0].payload["result"].toString(), "first");
    EXPECT_EQ (static_cast<int> (answers[0].payload["promiseId"]), 7);
}

TEST (NativeBridge, CompletionsForAPageThatIsGoneGoNowhere)
{
    Completion kept;
    FakePage page (Options {}.withNativeIntegrationEnabled().withNativeFunction ("slow", [&] (const juce::Array<juce::var>&, Completion completion) {
        kept = std::move (completion);
    }));

    // The page that asked was replaced (reloaded): its successor has a promise 0 of its own.
    page.invoke ("slow", {}, 0);
    // A committed load, even of the same back-end URL, counts as a new page. The old page's
    // completion must not reach it, or it would settle the new page's promise 0.
    page.client().pageLoadChanged (quodl::LoadStage::committed, "juce://juce.backend/");
    kept ("stale");
    EXPECT_TRUE (completions (page).empty());

    // The component itself is gone when a late completion comes from another thread.
    page.invoke ("slow", {}, 1);
    // The component is destroyed while a completion is still held. The test makes no assertions:
    // it passes if the late call from another thread and the pumping afterwards do nothing
    // harmful.
    page.browser = nullptr;
    std::thread ([&] { kept ("late"); }).join();
    pumpFor (50);
}

TEST (NativeBridge, PageMessagesThatAreNotTheProtocolAreIgnored)
{
    int calls = 0, events = 0;
    FakePage page (Options {}
                       .withNativeIntegrationEnabled()
                       .withNativeFunction ("f", [&] (const juce::Array<juce::var>&, Completion completion) {
                           ++calls;
                           completion ({});
                       })
                       .withEventListener ("custom", [&] (const juce::var&) { ++events; }));

    // Each message must be dropped without calling f, without firing the custom listener and
    // without emitting anything. The cases are empty text, invalid JSON, non-object JSON, a
    // missing, numeric or empty eventId, and invoke payloads that are not objects or lack name or
    // resultId. Also included are a string resultId, unknown names, a NUL inside a custom payload,
    // 100000 unclosed brackets, 5000 balanced nested brackets and an unterminated string.
    const juce::StringArray messages {
        "",
        "not json",
        "[1, 2, 3]",
        "{}",
        R"({"eventId": 5, "payload": {}})",
        R"({"eventId": "", "payload": {}})",
        R"({"eventId": "__juce__invoke", "payload": "f"})",
        R"({"eventId": "__juce__invoke", "payload": {"params": [], "resultId": 1}})",
        R"({"eventId": "__juce__invoke", "payload": {"name": "f", "params": []}})",
        R"({"eventId": "__juce__invoke", "payload": {"name": "f", "params": [], "resultId": "1"}})",
        R"({"eventId": "__juce__invoke", "payload": {"name": "unknown", "params": [], "resultId": 1}})",
        R"({"eventId": "unknown", "payload": 1})",
        R"({"eventId": "custom", "payload": {"a": "\u0000"}})",
        juce::String::repeatedString ("[", 100000),
        "{\"eventId\": \"custom\", \"payload\": " + juce::String::repeatedString ("[", 5000) + juce::String::repeatedString ("]", 5000) + "}",
        R"({"eventId": "custom", "payload": "unterminated)",
    };

    // Messages go straight to the client, as the web view would hand them over.
    for (const auto& message : messages)
        page.client().pageMessageReceived (message);

    EXPECT_EQ (calls, 0);
    EXPECT_EQ (events, 0);
    EXPECT_TRUE (page.takeEmitted().empty());

    // Parameters that are not an array are no arguments; the call still happens.
    page.client().pageMessageReceived (R"({"eventId": "__juce__invoke", "payload": {"name": "f", "params": 3, "resultId": 2}})");
    // A params value of 3 is treated as no arguments, and f is still called once.
    EXPECT_EQ (calls, 1);
    page.client().pageMessageReceived (R"({"eventId": "custom", "payload": {"a": [1]}})");
    EXPECT_EQ (events, 1);
}

TEST (NativeBridge, WithoutNativeIntegrationThePageHasNoBridge)
{
    int calls = 0;
    // Native integration is not enabled here, although a native function and a user script are
    // both given.
    FakePage page (Options {}.withUserScript ("window.mine = 1;").withNativeFunction ("f", [&] (const juce::Array<juce::var>&, Completion) { ++calls; }));

    // Only the user's own script is installed; no bridge script is added alongside it.
    EXPECT_EQ (page.log->settings.userScripts, juce::StringArray { "window.mine = 1;" });
    page.invoke ("f", {}, 1);
    // The invoke reaches nothing, because without the bridge the function is never registered for
    // the page.
    EXPECT_EQ (calls, 0);
}

TEST (NativeBridge, ResourcesAreAnsweredAsTheProviderSays)
{
    // Copies the text without its terminator, so sizes are strlen: 13 bytes for "<html></html>"
    // and 9 for "export {}".
    const auto bytes = [] (const char* text) {
        const auto* first = reinterpret_cast<const std::byte*> (text);
        return std::vector<std::byte> (first, first + std::strlen (text));
    };

    juce::StringArray asked;
    FakePage page (Options {}.withResourceProvider ([&] (const juce::String& path) -> std::optional<quodl::WebResource> {
        asked.add (path);
        if (path == "/index.html")
            return quodl::WebResource { bytes ("<html></html>"), "text/html" };
        if (path == "/app.js")
            return quodl::WebResource { bytes ("export {}"), "" };
        if (path == "/throws")
            throw std::runtime_error ("provider failure");
        if (path == "/missing.png")
            return std::nullopt;
        return quodl::WebResource {}; // the empty answer
    }));

    // Columns are path, whether an answer is present, expected MIME type and expected byte count.
    // A script given no type is answered as text/javascript. A throwing provider gets no answer,
    // just like nullopt. An empty WebResource still counts as found, with an empty type and no
    // bytes.
    const std::vector<std::tuple<const char*, bool, const char*, std::size_t>> table {
        { "/index.html", true, "text/html", 13 },
        { "/app.js", true, "text/javascript", 9 }, // no type given: scripts still load as modules
        { "/missing.png", false, "", 0 },
        { "/throws", false, "", 0 },
        { "/folder/orvo.js", true, "", 0 },
    };

    // Pre-increment makes the first request id 41, and each answer must carry the id of its own
    // request.
    juce::uint32 id = 40;
    for (const auto& [path, found, mimeType, size] : table)
    {
        page.client().resourceRequested (++id, path);
        ASSERT_FALSE (page.log->answers.empty());
        const auto& [answeredId, answer] = page.log->answers.back();
        EXPECT_EQ (answeredId, id) << path;
        EXPECT_EQ (answer.has_value(), found) << path;
        if (answer.has_value())
        {
            EXPECT_EQ (answer->mimeType, mimeType) << path;
            EXPECT_EQ (answer->data.size(), size) << path;
        }
    }
    // The provider is asked exactly once per request, including the request that throws.
    EXPECT_EQ (asked.size(), static_cast<int> (table.size()));
}

TEST (NativeBridge, EvaluationsAnswerTheirCallbacksEvenWhenTheWebViewFails)
{
    FakePage page (Options {});
    std::vector<quodl::WebBrowserComponent::EvaluationResult> results;
    const auto keep = [&] (auto result) { results.push_back (result); };

    // Four evaluations with callbacks and one without, all of which reach the back end's log.
    for (int i = 0; i < 4; ++i)
        page.browser->evaluateJavascript ("script " + juce::String (i), keep);
    page.browser->evaluateJavascript ("no reply wanted");

    ASSERT_EQ (page.log->evaluations.size(), 5u);
    // The evaluation with no callback is logged with id 0, since no reply is wanted for it.
    EXPECT_EQ (page.log->evaluations[4].first, 0u);
    const auto idOf = [&] (int i) { return page.log->evaluations[static_cast<std::size_t> (i)].first; };

    using Status = quodl::EvaluationStatus;
    // Answers arrive out of order, with evaluation 1 before evaluation 0. Each answer must reach
    // its own callback, in the order the answers come in.
    page.client().evaluationFinished (idOf (1), Status::ok, R"({"a": [1, "b"]})");
    page.client().evaluationFinished (idOf (0), Status::exception, "ReferenceError: x is not defined");
    // A second answer for an id and an id never issued are both ignored; results stays at two
    // entries.
    page.client().evaluationFinished (idOf (0), Status::ok, "1"); // answered already
    page.client().evaluationFinished (9999, Status::ok, "1"); // never asked
    // The failure answers the still-pending evaluations 2 and 3 with errors, bringing results to
    // four.
    page.client().backendFailed ("The window's web view stopped unexpectedly.");

    ASSERT_EQ (results.size(), 4u);
    ASSERT_NE (results[0].getResult(), nullptr);
    EXPECT_EQ (juce::JSON::toString (*results[0].getResult(), true), R"({"a": [1, "b"]})");
    ASSERT_NE (results[1].getError(), nullptr);
    EXPECT_EQ (results[1].getError()->type, quodl::WebBrowserComponent::EvaluationResult::Error::Type::javascriptException);
    for (int i = 2; i < 4; ++i)
        EXPECT_NE (results[static_cast<std::size_t> (i)].getError(), nullptr) << "left unanswered by a web view that is gone";

    // Once failed, the component says why and asks nothing more of the back end.
    EXPECT_EQ (page.browser->getUnavailableReason(), "The window's web view stopped unexpectedly.");
    // After the failure, navigation and events are dropped. A new evaluation never reaches the
    // log, and its callback gets an error later through the message loop.
    page.browser->goToURL ("juce://juce.backend/");
    page.browser->emitEventIfBrowserIsVisible ("anything", 1);
    page.browser->evaluateJavascript ("1", keep);
    EXPECT_TRUE (page.log->loads.isEmpty());
    EXPECT_EQ (page.log->evaluations.size(), 5u);
    ASSERT_TRUE (pumpUntil ([&] { return results.size() == 5; }));
    EXPECT_NE (results[4].getError(), nullptr);
}

TEST (NativeBridge, APointerReleaseAnswersItsOwnRequestOnceAndAFailedWebViewAllOfThem)
{
    FakePage page (Options {});
    std::vector<int> released;
    // Each callback records its own index, which shows the order in which releases are answered.
    for (int i = 0; i < 3; ++i)
        page.browser->releasePointer ([&, i] { released.push_back (i); });

    ASSERT_EQ (page.log->pointerReleases.size(), 3u);
    const auto idOf = [&] (int i) { return page.log->pointerReleases[static_cast<std::size_t> (i)]; };
    EXPECT_TRUE (released.empty()); // only once the web view has let go

    // Releasing the second request answers only that one. A repeated id and an unknown id change
    // nothing.
    page.client().pointerReleased (idOf (1));
    page.client().pointerReleased (idOf (1)); // answered already
    page.client().pointerReleased (9999); // never asked
    EXPECT_EQ (released, std::vector<int> { 1 });

    // A web view that is gone holds no pointer: the others go ahead.
    page.client().backendFailed ("The window's web view stopped unexpectedly.");
    // The failure answers the remaining requests in the order they were made, 0 then 2, after the
    // 1 already answered.
    EXPECT_EQ (released, (std::vector<int> { 1, 0, 2 }));

    // From now on at once, without asking the back end.
    page.browser->releasePointer ([&] { released.push_back (3); });
    EXPECT_EQ (released.back(), 3);
    EXPECT_EQ (page.log->pointerReleases.size(), 3u);
}
