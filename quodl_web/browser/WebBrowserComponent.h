#pragma once

#include "OptionsBuilder.h"
#include "UnhandledKeyEvent.h"
#include "WebViewBackend.h"
#include "XErrorGuard.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quodl
{
    class WebBrowserComponent;

    // Told when a web browser component is created and destroyed; the relays
    // learn this way which browser carries their events.
    class WebViewLifetimeListener
    {
    public:
        virtual ~WebViewLifetimeListener() = default;

        // Message thread, from the browser's constructor and destructor.
        virtual void webViewConstructed (WebBrowserComponent* browser) = 0;
        virtual void webViewDestructed (WebBrowserComponent* browser) = 0;

        // Message thread: the page that was shown is gone and will send
        // nothing more (the helper died or its link closed, the web view was
        // released while hidden, or another page replaced it), so whatever it
        // had begun, a drag above all, will never be ended by it.
        virtual void webViewPageGone (WebBrowserComponent*) {}
    };

    // JUCE 8's web browser component, for JUCE 7 on Linux: a web page served
    // from bytes in the plug-in, with native functions, events both ways and a
    // resource provider. The page runs in WebKitGTK inside a helper process of
    // its own, embedded here as an X11 window, so that GTK never runs in the
    // host. If the helper cannot start or dies, the component shows a short
    // message instead of the page and everything else carries on; hidden and
    // shown again, it tries once more.
    class WebBrowserComponent : public juce::Component,
                                private WebViewBackend::Client
    {
    public:
        class Options;

        using Resource = WebResource;
        using ResourceProvider = std::function<std::optional<Resource> (const juce::String& path)>;
        using NativeFunctionCompletion = std::function<void (juce::var)>;
        using NativeFunction = std::function<void (const juce::Array<juce::var>& arguments, NativeFunctionCompletion completion)>;
        using NativeEventListener = std::function<void (juce::var)>;

        class EvaluationResult
        {
        public:
            struct Error
            {
                enum class Type
                {
                    javascriptException,
                    unsupportedReturnType,
                    unknown
                };

                Type type = Type::unknown;
                juce::String message;
            };

            explicit EvaluationResult (const juce::var& result) : value (result) {}
            explicit EvaluationResult (const Error& error) : value (error) {}

            const juce::var* getResult() const noexcept { return std::get_if<juce::var> (&value); }
            const Error* getError() const noexcept { return std::get_if<Error> (&value); }

        private:
            std::variant<juce::var, Error> value;
        };

        using EvaluationCallback = std::function<void (EvaluationResult)>;

        // Message thread. The web view starts at once; goToURL says what it shows.
        WebBrowserComponent();
        explicit WebBrowserComponent (const Options& options);

        // Message thread. With a back end of the caller's choosing (a test's stand-in).
        WebBrowserComponent (const Options& options, std::unique_ptr<WebViewBackend> backend);

        // Message thread. Ends the helper process without waiting long for it.
        ~WebBrowserComponent() override;

        // Message thread. Headers and post data are ignored: pages come from the resource provider.
        void goToURL (const juce::String& url, const juce::StringArray* headers = nullptr, const juce::MemoryBlock* postData = nullptr);
        void stop();
        void goBack();
        void goForward();
        void refresh();

        // Message thread. The callback, if any, runs later on the message thread
        // with the script's result as JSON would carry it, or with an error.
        void evaluateJavascript (const juce::String& script, EvaluationCallback callback = nullptr);

        // Message thread. Hands the object to the page's listeners for this
        // event id, while a page is shown (not while it is blanked for hiding).
        void emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object);

        // Any thread: the address under which the resource provider serves.
        static juce::String getResourceProviderRoot();

        // Any thread. The WebView2 back end exists only on Windows.
        static bool areOptionsSupported (const Options& options);

        // Message thread. A mouse button pressed in the page gives the page's
        // window (another X client) the pointer until the button goes up, so
        // nothing in this process can grab it meanwhile: an external drag
        // started from the page's gesture would fail. This asks the window to
        // let go; whenReleased runs on the message thread once it has, at once
        // when no page is shown, and not at all if the component goes first.
        void releasePointer (std::function<void()> whenReleased);

        // Message thread: why no page can be shown, or empty while one can.
        juce::String getUnavailableReason() const { return unavailableReason; }

        // Message thread. How long the web view (on Linux the helper process,
        // some hundred megabytes with WebKit's own) lives on while the
        // component cannot be seen, with its page blanked; then it ends, and
        // starts again with the page from the last URL when the component is
        // shown. Negative: as long as the component. Not while the page is
        // kept loaded when hidden.
        void setHiddenWebViewLifetime (int milliseconds);
        static constexpr int defaultHiddenWebViewLifetimeMs = 30000;

        // Message thread. What the component and the web view show where the
        // page has not painted: before it loads, and while a blank page stands
        // in for a hidden one. The options' WebView2 background colour sets it
        // first (on Linux too); unset, nothing is painted there.
        void setBackgroundColour (juce::Colour colour);

        // Message thread. The page's zoom in percent (clamped to 25..400), kept
        // for every page it loads and every helper it starts: the page is laid
        // out for the component's size divided by it, and drawn crisply at it.
        void setPageZoom (int percent);
        int getPageZoom() const noexcept { return backendSettings.zoomPercent; }

        // Message thread: the component is shown again and its page is about to
        // come back (it was blanked, or its web view released, while hidden):
        // what changed meanwhile, such as the background colour, can be set
        // here, before the web view starts again or loads the page. Also from
        // every paint while the page is away, since a host's showing of its
        // window brings one before the component notices it is shown: what
        // this sets must repaint nothing when nothing changed.
        std::function<void()> onPageReturning;

        // Message thread: a page, its own or any other, finished loading.
        virtual void pageFinishedLoading (const juce::String& url);

        // Message thread: a key the page did not handle, for passing it on to the host.
        virtual void keyEventNotHandled (const UnhandledKeyEvent& event);

        void paint (juce::Graphics& g) override;
        void resized() override;

    private:
        class VisibilityWatcher;
        class ReleaseTimer;

        void backendReady (unsigned long windowToEmbed) override;
        void pageMessageReceived (const juce::String& text) override;
        void resourceRequested (juce::uint32 requestId, const juce::String& path) override;
        void evaluationFinished (juce::uint32 requestId, EvaluationStatus status, const juce::String& text) override;
        void pageLoadChanged (LoadStage stage, const juce::String& url) override;
        void keyNotHandled (const UnhandledKeyEvent& event) override;
        void pointerReleased (juce::uint32 requestId) override;
        void backendFailed (const juce::String& reason) override;

        void invokeNativeFunction (const juce::var& payload);
        void completeInvocation (const juce::var& resultId, const juce::var& result, int generation);
        void updateVisibility();
        bool isOnScreen();
        void updateEmbedding();
        void releaseEmbed();
        void releaseWebView();
        void answerEverythingPending (const juce::String& reason);
        void tellPageGone();
        void askWhatThePageReturnsTo();
        bool canShowPage() const noexcept { return backend != nullptr && unavailableReason.isEmpty() && ! webViewReleased; }

        std::map<juce::String, NativeFunction> nativeFunctions;
        std::map<juce::String, std::vector<NativeEventListener>> eventListeners;
        ResourceProvider resourceProvider;
        std::vector<WebViewLifetimeListener*> lifetimeListeners;
        bool nativeIntegrationEnabled = false;
        bool keepPageLoadedWhenHidden = false;

        std::shared_ptr<XErrorGuard> xErrorGuard;
        std::unique_ptr<WebViewBackend> backend;
        WebViewBackend::Settings backendSettings; // for starting the web view again
        std::unique_ptr<juce::XEmbedComponent> embed;
        std::unique_ptr<VisibilityWatcher> visibilityWatcher;
        std::unique_ptr<ReleaseTimer> releaseTimer;
        int hiddenWebViewLifetimeMs = defaultHiddenWebViewLifetimeMs;
        bool webViewReleased = false;

        std::map<juce::uint32, EvaluationCallback> pendingEvaluations;
        juce::uint32 lastEvaluationId = 0;

        std::map<juce::uint32, std::function<void()>> pendingPointerReleases;
        juce::uint32 lastPointerRequestId = 0;

        juce::String lastURL;
        juce::String unavailableReason;
        int pageGeneration = 0; // counts committed loads; a completion meant for an older page is dropped
        bool pageIsBlank = false;
        bool isShown = false;
        bool hasBeenShown = false;
        unsigned long watchedWindow = 0; // the peer's X window whose viewability counts
        bool watchedWindowWasViewable = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowserComponent)
    };

    // The immutable settings of a web browser component: every with... call
    // returns a changed copy. Message thread.
    class WebBrowserComponent::Options
    {
    public:
        enum class Backend
        {
            defaultBackend,
            ie,
            webview2
        };

        // Windows settings, kept so that the same code builds everywhere; Linux ignores them.
        class WinWebView2
        {
        public:
            WinWebView2 withDLLLocation (const juce::File& location) const { return with (&WinWebView2::dllLocation, location); }
            WinWebView2 withUserDataFolder (const juce::File& folder) const { return with (&WinWebView2::userDataFolder, folder); }
            WinWebView2 withStatusBarDisabled() const { return with (&WinWebView2::statusBarDisabled, true); }
            WinWebView2 withBuiltInErrorPageDisabled() const { return with (&WinWebView2::builtInErrorPageDisabled, true); }
            WinWebView2 withBackgroundColour (const juce::Colour& colour) const { return with (&WinWebView2::backgroundColour, colour); }

            juce::File getDLLLocation() const { return dllLocation; }
            juce::File getUserDataFolder() const { return userDataFolder; }
            bool getIsStatusBarDisabled() const noexcept { return statusBarDisabled; }
            bool getIsBuiltInErrorPageDisabled() const noexcept { return builtInErrorPageDisabled; }
            std::optional<juce::Colour> getBackgroundColour() const { return backgroundColour; }

        private:
            template<typename Member, typename Value>
            WinWebView2 with (Member member, Value&& value) const
            {
                auto copy = *this;
                copy.*member = std::forward<Value> (value);
                return copy;
            }

            juce::File dllLocation, userDataFolder;
            bool statusBarDisabled = false, builtInErrorPageDisabled = false;
            std::optional<juce::Colour> backgroundColour;
        };

        Options withBackend (Backend backend) const;
        Options withWinWebView2Options (const WinWebView2& options) const;
        Options withKeepPageLoadedWhenBrowserIsHidden() const;
        Options withUserAgent (juce::String userAgent) const;
        Options withNativeIntegrationEnabled (bool enabled = true) const;
        Options withNativeFunction (const juce::Identifier& name, NativeFunction function) const;
        Options withEventListener (const juce::Identifier& eventId, NativeEventListener listener) const;
        Options withUserScript (juce::StringRef script) const;
        Options withInitialisationData (juce::StringRef name, const juce::var& value) const;
        Options withResourceProvider (ResourceProvider provider, std::optional<juce::String> allowedOrigin = std::nullopt) const;
        Options withOptionsFrom (OptionsBuilder<Options>& builder) const;
        Options withWebViewLifetimeListener (WebViewLifetimeListener* listener) const;

        Backend getBackend() const noexcept { return backend; }
        const WinWebView2& getWinWebView2BackendOptions() const noexcept { return winWebView2; }
        bool keepsPageLoadedWhenBrowserIsHidden() const noexcept { return keepPageLoaded; }
        const juce::String& getUserAgent() const noexcept { return userAgent; }
        bool getNativeIntegrationsEnabled() const noexcept { return nativeIntegrationEnabled; }
        const auto& getNativeFunctions() const noexcept { return nativeFunctions; }
        const auto& getEventListeners() const noexcept { return eventListeners; }
        const juce::StringArray& getUserScripts() const noexcept { return userScripts; }
        const auto& getInitialisationData() const noexcept { return initialisationData; }
        const ResourceProvider& getResourceProvider() const noexcept { return resourceProvider; }
        const std::optional<juce::String>& getAllowedOrigin() const noexcept { return allowedOrigin; }
        const auto& getLifetimeListeners() const noexcept { return lifetimeListeners; }

    private:
        Backend backend = Backend::defaultBackend;
        WinWebView2 winWebView2;
        bool keepPageLoaded = false;
        juce::String userAgent;
        bool nativeIntegrationEnabled = false;
        std::vector<std::pair<juce::Identifier, NativeFunction>> nativeFunctions;
        std::vector<std::pair<juce::Identifier, NativeEventListener>> eventListeners;
        juce::StringArray userScripts;
        std::vector<std::pair<juce::String, juce::var>> initialisationData;
        ResourceProvider resourceProvider;
        std::optional<juce::String> allowedOrigin;
        std::vector<WebViewLifetimeListener*> lifetimeListeners;
    };
}
