/*
 * Builder methods for a web browser component's options: each copies the current options, changes
 * one setting in the copy and returns it, so the original never changes and calls can be chained.
 * Settings that hold lists grow by appending: native functions, event listeners, user scripts,
 * initialisation data and lifetime listeners. Repeated calls therefore add up in call order, and
 * duplicates are kept.
 */
namespace quodl
{
    using Options = WebBrowserComponent::Options;

    Options Options::withBackend (Backend newBackend) const
    {
        auto copy = *this;
        copy.backend = newBackend;
        return copy;
    }

    Options Options::withWinWebView2Options (const WinWebView2& options) const
    {
        auto copy = *this;
        copy.winWebView2 = options;
        return copy;
    }

    Options Options::withKeepPageLoadedWhenBrowserIsHidden() const
    {
        auto copy = *this;
        copy.keepPageLoaded = true;
        return copy;
    }

    Options Options::withUserAgent (juce::String newUserAgent) const
    {
        auto copy = *this;
        copy.userAgent = std::move (newUserAgent);
        return copy;
    }

    Options Options::withNativeIntegrationEnabled (bool enabled) const
    {
        auto copy = *this;
        copy.nativeIntegrationEnabled = enabled;
        return copy;
    }

    Options Options::withNativeFunction (const juce::Identifier& name, NativeFunction function) const
    {
        auto copy = *this;
        // Appends rather than replaces: a second function under the same name stays in the list
        // beside the first.
        copy.nativeFunctions.emplace_back (name, std::move (function));
        return copy;
    }

    Options Options::withEventListener (const juce::Identifier& eventId, NativeEventListener listener) const
    {
        auto copy = *this;
        copy.eventListeners.emplace_back (eventId, std::move (listener));
        return copy;
    }

    Options Options::withUserScript (juce::StringRef script) const
    {
        auto copy = *this;
        copy.userScripts.add (script);
        return copy;
    }

    Options Options::withInitialisationData (juce::StringRef name, const juce::var& value) const
    {
        auto copy = *this;
        copy.initialisationData.emplace_back (name, value);
        return copy;
    }

    Options Options::withResourceProvider (ResourceProvider provider, std::optional<juce::String> origin) const
    {
        auto copy = *this;
        copy.resourceProvider = std::move (provider);
        // The origin is replaced with the provider. A call that gives no origin clears one set by
        // an earlier call.
        copy.allowedOrigin = std::move (origin);
        return copy;
    }

    Options Options::withOptionsFrom (OptionsBuilder<Options>& builder) const
    {
        // The builder starts from these options, not from defaults, so settings made before this
        // call reach it.
        return builder.buildOptions (*this);
    }

    Options Options::withWebViewLifetimeListener (WebViewLifetimeListener* listener) const
    {
        auto copy = *this;
        // A null listener is skipped, so the list holds no null pointers.
        if (listener != nullptr)
            copy.lifetimeListeners.push_back (listener);
        return copy;
    }
}
