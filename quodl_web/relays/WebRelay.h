#pragma once

#include "../browser/WebBrowserComponent.h"

namespace quodl
{
    // What the three relays share: a name, the event id the page library
    // derives from it, the browser that carries the events, and the options
    // that register the relay with that browser. Message thread only.
    class WebRelay : public OptionsBuilder<WebBrowserComponent::Options>,
                     private WebViewLifetimeListener
    {
    public:
        ~WebRelay() override;

        WebRelay (const WebRelay&) = delete;
        WebRelay& operator= (const WebRelay&) = delete;

        // The options given, with this relay's event listener, name and lifetime listener added.
        WebBrowserComponent::Options buildOptions (const WebBrowserComponent::Options& initialOptions) override;

        // Sends an event object to the page's state of this relay, if a page is shown.
        void emitEvent (const juce::var& event);

        const juce::String& getName() const noexcept { return name; }
        const juce::Identifier& getEventId() const noexcept { return eventId; }

        // The events the page library sends and understands.
        static constexpr const char* eventTypeKey = "eventType";
        static constexpr const char* requestInitialUpdateType = "requestInitialUpdate";
        static constexpr const char* valueChangedType = "valueChanged";
        static constexpr const char* propertiesChangedType = "propertiesChanged";
        static constexpr const char* sliderDragStartedType = "sliderDragStarted";
        static constexpr const char* sliderDragEndedType = "sliderDragEnded";

        // The event's type, or empty for anything that is not an event object.
        static juce::String getEventType (const juce::var& event);

        // {eventType: "valueChanged", value: value}.
        static juce::var makeValueChangedEvent (const juce::var& value);

    protected:
        WebRelay (juce::StringRef relayName, const char* eventIdPrefix, const char* initialisationKey);

        // An event from the page, already known to be an object.
        virtual void handleEvent (const juce::var& event) = 0;

        // The page of this relay's browser is gone: what it began it will not end.
        virtual void pageGone() {}

    private:
        void webViewConstructed (WebBrowserComponent* browser) override;
        void webViewDestructed (WebBrowserComponent* browser) override;
        void webViewPageGone (WebBrowserComponent* browser) override;

        juce::String name;
        juce::Identifier eventId;
        const char* key;
        WebBrowserComponent* browser = nullptr;
    };
}
