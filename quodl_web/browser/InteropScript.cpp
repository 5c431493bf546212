/*
 * Builds the script that gives a page its window.__JUCE__ object. That object holds initialisation
 * data grouped by name and embedded as JSON text, a postMessage that passes text to the page's
 * message handler, and a backend holding per-event listener maps. emitEvent builds the call that
 * delivers a native event to those listeners.
 */
namespace quodl
{
    juce::String InteropScript::build (const std::vector<std::pair<juce::String, juce::var>>& initialisationData)
    {
        auto data = std::make_unique<juce::DynamicObject>();
        // The six fixed keys start as empty arrays, so the page finds them even when no entry
        // names them.
        for (const auto* key : { platformKey, functionsKey, slidersKey, togglesKey, comboBoxesKey, eventIdsKey })
            data->setProperty (key, juce::Array<juce::var>());

        for (const auto& [name, value] : initialisationData)
        {
            if (name.isEmpty())
                continue;
            // Entries sharing a name collect into one array in input order; entries with empty
            // names are dropped.
            if (! data->hasProperty (name))
                data->setProperty (name, juce::Array<juce::var>());
            data->getProperties().getVarPointer (name)->append (value);
        }

        const auto dataJson = JsonText::write (juce::var (data.release()));

        // The JSON is quoted once more and parsed on the page by JSON.parse, so the data is read
        // as text rather than run as script.
        return juce::String (R"js((function () {
    "use strict";
    const handler = window.webkit.messageHandlers.)js")
             + BridgeNames::messageHandler
             + R"js(;
    const listeners = new Map();
    let nextListenerId = 0;

    window.__JUCE__ = {
        initialisationData: JSON.parse()js"
             + JsonText::quote (dataJson)
             + R"js(),

        postMessage: function (text) {
            handler.postMessage(String(text));
        },

        backend: {
            addEventListener: function (eventId, fn) {
                if (!listeners.has(eventId))
                    listeners.set(eventId, new Map());
                const id = nextListenerId++;
                listeners.get(eventId).set(id, fn);
                return [eventId, id];
            },

            removeEventListener: function (token) {
                const forEvent = listeners.get(token[0]);
                if (forEvent !== undefined)
                    forEvent.delete(token[1]);
            },

            emitEvent: function (eventId, object) {
                window.__JUCE__.postMessage(JSON.stringify({ eventId: eventId, payload: object }));
            },

            emitByBackend: function (eventId, text) {
                const forEvent = listeners.get(eventId);
                if (forEvent === undefined)
                    return;
                const payload = JSON.parse(text);
                for (const fn of Array.from(forEvent.values()))
                    fn(payload);
            },
        },
    };
})();
)js";
    }

    juce::String InteropScript::emitEvent (const juce::String& eventId, const juce::var& payload)
    {
        // The payload's JSON goes in as a quoted string; emitByBackend parses it and calls
        // listeners from a copied array, so a listener may remove itself.
        return "window.__JUCE__.backend.emitByBackend(" + JsonText::quote (eventId) + ", "
             + JsonText::quote (JsonText::write (payload)) + ");";
    }
}
