/*
 * Registers a relay with a browser through its options and carries events both ways. Page events
 * reach handleEvent only when they are objects. Native events go out through the browser that the
 * lifetime callbacks reported last. The pointer is cleared, and pageGone called, only for that
 * same browser, so callbacks from another browser leave the relay alone.
 */
namespace quodl
{
    WebRelay::WebRelay (juce::StringRef relayName, const char* eventIdPrefix, const char* initialisationKey)
        : name (relayName), eventId (juce::String (eventIdPrefix) + relayName), key (initialisationKey) {}

    WebRelay::~WebRelay() = default;

    WebBrowserComponent::Options WebRelay::buildOptions (const WebBrowserComponent::Options& initialOptions)
    {
        return initialOptions
            .withEventListener (eventId, [this] (const juce::var& event) {
                if (event.isObject())
                    handleEvent (event);
            })
            .withInitialisationData (key, name)
            .withWebViewLifetimeListener (this);
    }

    void WebRelay::emitEvent (const juce::var& event)
    {
        // Before construction or after destruction there is no browser, and the event is dropped.
        if (browser != nullptr)
            browser->emitEventIfBrowserIsVisible (eventId, event);
    }

    juce::String WebRelay::getEventType (const juce::var& event)
    {
        const auto& type = event[eventTypeKey];
        return type.isString() ? type.toString() : juce::String();
    }

    juce::var WebRelay::makeValueChangedEvent (const juce::var& value)
    {
        auto event = std::make_unique<juce::DynamicObject>();
        event->setProperty (eventTypeKey, valueChangedType);
        event->setProperty ("value", value);
        // release hands the object to the var, which then owns it.
        return event.release();
    }

    void WebRelay::webViewConstructed (WebBrowserComponent* newBrowser)
    {
        browser = newBrowser;
    }

    void WebRelay::webViewDestructed (WebBrowserComponent* oldBrowser)
    {
        if (browser == oldBrowser)
            browser = nullptr;
    }

    void WebRelay::webViewPageGone (WebBrowserComponent* pageBrowser)
    {
        if (browser == pageBrowser)
            pageGone();
    }
}
