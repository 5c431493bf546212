/*
 * Shows a web page on Linux through a WebViewBackend, by default HelperBackend, whose X window is
 * embedded in an XEmbedComponent. The constructor gathers the options into backendSettings,
 * including the interop script that lists native functions and event ids, and then starts the
 * backend. The backend calls back when its window is ready, when the page posts a message or asks
 * for a resource, when a script or a pointer release finishes, when a load commits, and when it
 * fails. Requests made of the page wait in maps keyed by non-zero ids until they are answered, or
 * until the view fails or is released. VisibilityWatcher drives updateVisibility, which blanks a
 * hidden page, arms ReleaseTimer to stop the backend later, and reloads lastURL when the component
 * is shown again.
 */
namespace quodl
{
    namespace
    {
        // Reserved ids of the page library's native function protocol: the page emits
        // invokeEventId to call a function and receives completeEventId carrying the result.
        constexpr const char* invokeEventId = "__juce__invoke";
        constexpr const char* completeEventId = "__juce__complete";
        // Loaded in place of a hidden page; lastURL keeps the real page so it can come back.
        constexpr const char* blankPage = "about:blank";

        // A provider that names no type still gets its scripts run as modules.
        juce::String guessMimeType (const juce::String& path)
        {
            const auto extension = path.fromLastOccurrenceOf (".", false, false).toLowerCase();
            if (extension == "js" || extension == "mjs")
                return "text/javascript";
            if (extension == "html" || extension == "htm")
                return "text/html";
            if (extension == "css")
                return "text/css";
            // Unknown extensions get an empty type, just as the provider gave it.
            return {};
        }
    }

    // Follows whether the component can be seen, its parents' visibility
    // included, and looks now and then whether the window it is in can be: a
    // host that hides that window tells the framework nothing.
    class WebBrowserComponent::VisibilityWatcher : public juce::ComponentMovementWatcher,
                                                   private juce::Timer
    {
    public:
        explicit VisibilityWatcher (WebBrowserComponent& browserToWatch)
            : juce::ComponentMovementWatcher (&browserToWatch), browser (browserToWatch)
        {
            // The 250 ms poll is what catches a host hiding its window; peer and visibility
            // changes are handled at once by the overrides below.
            startTimer (250);
        }

        // Moving or resizing does not change whether the page can be seen; resized() keeps the
        // embed's bounds.
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override { browser.updateVisibility(); }
        void componentVisibilityChanged() override { browser.updateVisibility(); }

        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;

    private:
        void timerCallback() override { browser.updateVisibility(); }

        WebBrowserComponent& browser;
    };

    class WebBrowserComponent::ReleaseTimer : public juce::Timer
    {
    public:
        explicit ReleaseTimer (WebBrowserComponent& browserToRelease) : browser (browserToRelease) {}

        void timerCallback() override
        {
            // Stopped first so the release fires once; releaseWebView itself rechecks that the
            // component is still hidden.
            stopTimer();
            browser.releaseWebView();
        }

    private:
        WebBrowserComponent& browser;
    };

    WebBrowserComponent::WebBrowserComponent()
        : WebBrowserComponent (Options {}) {}

    WebBrowserComponent::WebBrowserComponent (const Options& options)
        : WebBrowserComponent (options, std::make_unique<HelperBackend>()) {}

    // backendSettings must be complete before start, because updateVisibility passes the same
    // settings again to restart a released backend.
    WebBrowserComponent::WebBrowserComponent (const Options& options, std::unique_ptr<WebViewBackend> backendToUse)
        : resourceProvider (options.getResourceProvider()),
          lifetimeListeners (options.getLifetimeListeners()),
          nativeIntegrationEnabled (options.getNativeIntegrationsEnabled()),
          keepPageLoadedWhenHidden (options.keepsPageLoadedWhenBrowserIsHidden()),
          backend (std::move (backendToUse))
    {
        // Until the page's window is there, whatever is behind the component
        // shows, or the background colour when there is one.
        setOpaque (false);

        // A function name given twice ends up as one entry, while every listener given for an
        // event id is kept.
        for (const auto& [name, function] : options.getNativeFunctions())
            nativeFunctions[name.toString()] = function;
        for (const auto& [eventId, listener] : options.getEventListeners())
            eventListeners[eventId.toString()].push_back (listener);

        auto& settings = backendSettings;
        // An absent allowed origin is stored as an empty string.
        settings.allowedOrigin = options.getAllowedOrigin().value_or (juce::String());
        settings.userAgent = options.getUserAgent();
        settings.backgroundColour = options.getWinWebView2BackendOptions().getBackgroundColour();
        // The component becomes opaque only when the colour has full alpha.
        if (settings.backgroundColour.has_value())
            setOpaque (settings.backgroundColour->isOpaque());

        // The interop script gets one functions entry per native function and one event id entry
        // per event with listeners, followed by the caller's own initialisation data; with
        // integration off, no interop script is added.
        if (nativeIntegrationEnabled)
        {
            std::vector<std::pair<juce::String, juce::var>> data;
            data.emplace_back (InteropScript::platformKey, "linux");
            for (const auto& [name, function] : nativeFunctions)
                data.emplace_back (InteropScript::functionsKey, name);
            for (const auto& [eventId, listeners] : eventListeners)
                data.emplace_back (InteropScript::eventIdsKey, eventId);
            for (const auto& entry : options.getInitialisationData())
                data.push_back (entry);

            settings.userScripts.add (InteropScript::build (data));
        }
        settings.userScripts.addArray (options.getUserScripts());

        // Both exist before the backend starts; the rest of the class uses releaseTimer without
        // checking it for null.
        visibilityWatcher = std::make_unique<VisibilityWatcher> (*this);
        releaseTimer = std::make_unique<ReleaseTimer> (*this);

        // A null backend is accepted here and is not started.
        if (backend != nullptr)
            backend->start (*this, settings);

        for (auto* listener : lifetimeListeners)
            listener->webViewConstructed (this);
    }

    WebBrowserComponent::~WebBrowserComponent()
    {
        // Listeners hear of the destruction first. The watcher and timer go next, so neither calls
        // into a half-destroyed component. The embed is then retired, and the backend is destroyed
        // last.
        for (auto* listener : lifetimeListeners)
            listener->webViewDestructed (this);

        visibilityWatcher.reset();
        releaseTimer.reset();
        releaseEmbed();
        backend.reset();
    }

    void WebBrowserComponent::goToURL (const juce::String& url, const juce::StringArray*, const juce::MemoryBlock*)
    {
        // Remembered even when it cannot be loaded now, so a page blanked for hiding reloads it
        // when shown; the header and post data arguments are ignored.
        lastURL = url;
        if (canShowPage() && ! pageIsBlank)
            backend->load (url);
    }

    void WebBrowserComponent::stop()
    {
        // Like the other navigation calls, does nothing while the page is blanked, because it
        // would act on about:blank rather than on the remembered page.
        if (canShowPage() && ! pageIsBlank)
            backend->navigate (NavigationOp::stop);
    }

    void WebBrowserComponent::goBack()
    {
        if (canShowPage() && ! pageIsBlank)
            backend->navigate (NavigationOp::back);
    }

    void WebBrowserComponent::goForward()
    {
        if (canShowPage() && ! pageIsBlank)
            backend->navigate (NavigationOp::forward);
    }

    void WebBrowserComponent::refresh()
    {
        if (canShowPage() && ! pageIsBlank)
            backend->navigate (NavigationOp::reload);
    }

    void WebBrowserComponent::evaluateJavascript (const juce::String& script, EvaluationCallback callback)
    {
        // Without a page the callback still gets an error, but later on the message loop, so it is
        // never run from inside this call.
        if (! canShowPage())
        {
            if (callback != nullptr)
                juce::MessageManager::callAsync ([callback = std::move (callback)] {
                    callback (EvaluationResult (EvaluationResult::Error { EvaluationResult::Error::Type::unknown, "No page is shown." }));
                });
            return;
        }

        // Id 0 means no answer is wanted; the counter skips 0 when it wraps, so every awaited
        // evaluation has a key that evaluationFinished can find.
        juce::uint32 id = 0;
        if (callback != nullptr)
        {
            if (++lastEvaluationId == 0)
                ++lastEvaluationId;
            id = lastEvaluationId;
            pendingEvaluations[id] = std::move (callback);
        }
        backend->evaluate (id, script);
    }

    void WebBrowserComponent::releasePointer (std::function<void()> whenReleased)
    {
        // With no page nothing holds the pointer, so the callback runs at once, inside this call,
        // unlike evaluateJavascript's error.
        if (! canShowPage())
        {
            if (whenReleased != nullptr)
                whenReleased();
            return;
        }

        // A null whenReleased is still recorded and skipped later, so the backend's reply always
        // finds its id.
        if (++lastPointerRequestId == 0)
            ++lastPointerRequestId;
        pendingPointerReleases[lastPointerRequestId] = std::move (whenReleased);
        backend->releasePointer (lastPointerRequestId);
    }

    void WebBrowserComponent::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object)
    {
        // Sent with id 0, so no result is awaited; while the page is blank or missing, the event
        // is dropped, not queued.
        if (canShowPage() && ! pageIsBlank)
            backend->evaluate (0, InteropScript::emitEvent (eventId.toString(), object));
    }

    juce::String WebBrowserComponent::getResourceProviderRoot()
    {
        return BridgeNames::resourceRoot;
    }

    bool WebBrowserComponent::areOptionsSupported (const Options& options)
    {
        return options.getBackend() == Options::Backend::defaultBackend;
    }

    void WebBrowserComponent::setBackgroundColour (juce::Colour colour)
    {
        // An unset colour compares unequal to any colour, so the first call always applies.
        if (backendSettings.backgroundColour == colour)
            return;

        backendSettings.backgroundColour = colour;
        // A failure message paints the whole area itself, so the component stays opaque while
        // unavailableReason is set.
        setOpaque (colour.isOpaque() || unavailableReason.isNotEmpty());
        if (canShowPage())
            backend->setBackgroundColour (colour);
        repaint();
    }

    void WebBrowserComponent::setPageZoom (int percent)
    {
        // Clamped, so 10 becomes 25 and 1000 becomes 400; the value is stored even with no page,
        // and the next start receives it through backendSettings.
        percent = juce::jlimit (25, 400, percent);
        if (backendSettings.zoomPercent == percent)
            return;

        backendSettings.zoomPercent = percent;
        if (canShowPage())
            backend->setZoom (percent);
    }

    void WebBrowserComponent::setHiddenWebViewLifetime (int milliseconds)
    {
        hiddenWebViewLifetimeMs = milliseconds;
        // Only a release that is already counting down is rescheduled: a negative lifetime cancels
        // it, and 0 becomes a 1 ms delay.
        if (releaseTimer->isTimerRunning())
        {
            releaseTimer->stopTimer();
            if (milliseconds >= 0)
                releaseTimer->startTimer (juce::jmax (1, milliseconds));
        }
    }

    // Does nothing here; pageLoadChanged calls it for every stage other than a commit.
    void WebBrowserComponent::pageFinishedLoading (const juce::String&) {}

    // keyNotHandled forwards every unhandled key here, and this class does nothing with it.
    void WebBrowserComponent::keyEventNotHandled (const UnhandledKeyEvent&) {}

    void WebBrowserComponent::paint (juce::Graphics& g)
    {
        if (unavailableReason.isEmpty())
        {
            // Painted while the page is away: perhaps the window was shown
            // again (the host mapped it), and this frame comes before that is
            // noticed. Rare while hidden, and over once the page loads again.
            if (pageIsBlank)
                askWhatThePageReturnsTo();

            // Without a background colour nothing is painted, and since the component is then not
            // opaque, whatever is behind it shows.
            if (backendSettings.backgroundColour.has_value())
                g.fillAll (*backendSettings.backgroundColour);
            return;
        }

        g.fillAll (juce::Colour (0xff1e1f22));
        g.setColour (juce::Colour (0xffd8d8d8));
        g.setFont (15.0f);
        // The reason is drawn centred, inset 32 pixels on each side, and wrapped to at most 8
        // lines.
        g.drawFittedText (unavailableReason, getLocalBounds().reduced (32), juce::Justification::centred, 8);
    }

    void WebBrowserComponent::resized()
    {
        if (embed != nullptr)
            embed->setBounds (getLocalBounds());
    }

    void WebBrowserComponent::backendReady (unsigned long windowToEmbed)
    {
        // Ignored when no page can be shown or an embed already exists, so a repeated report keeps
        // the first window.
        if (! canShowPage() || embed != nullptr)
            return;

        // X errors about the embedded window are ignored from now on, because the backend may
        // destroy it at any moment; the guard is acquired once and reused.
        if (xErrorGuard == nullptr)
            xErrorGuard = XErrorGuard::acquire();
        xErrorGuard->ignoreErrorsAbout (windowToEmbed);

        embed = std::make_unique<juce::XEmbedComponent> (windowToEmbed, true, false);
        // Whether the embed joins the hierarchy now or waits until the component is shown is left
        // to updateEmbedding.
        updateEmbedding();
    }

    void WebBrowserComponent::pageMessageReceived (const juce::String& text)
    {
        // With integration off the page never got the interop script, so its messages are dropped.
        if (! nativeIntegrationEnabled)
            return;

        const auto message = PageMessage::parse (text);
        if (! message.has_value())
            return;

        // Native function calls share the message channel with events, under a reserved event id.
        if (message->eventId == invokeEventId)
        {
            invokeNativeFunction (message->payload);
            return;
        }

        const auto listeners = eventListeners.find (message->eventId);
        if (listeners == eventListeners.end())
            return;

        // A listener may delete this component; the SafePointer notices, and the loop stops before
        // reading the freed listener map.
        juce::Component::SafePointer<WebBrowserComponent> alive (this);
        for (const auto& listener : listeners->second)
        {
            listener (message->payload);
            if (alive == nullptr)
                return; // a listener closed the window
        }
    }

    void WebBrowserComponent::resourceRequested (juce::uint32 requestId, const juce::String& path)
    {
        std::optional<Resource> resource;

        if (resourceProvider != nullptr)
        {
            try
            {
                resource = resourceProvider (path);
            }
            catch (...)
            {
                resource.reset(); // a throwing provider serves nothing, and the host lives on
            }
        }

        // A type is guessed only for a non-empty body with no type given.
        if (resource.has_value() && resource->mimeType.isEmpty() && ! resource->data.empty())
            resource->mimeType = guessMimeType (path);

        // Each request is answered, with an empty optional when nothing is served.
        if (backend != nullptr)
            backend->answerResource (requestId, resource);
    }

    void WebBrowserComponent::evaluationFinished (juce::uint32 requestId, EvaluationStatus status, const juce::String& text)
    {
        // Unknown ids are ignored. They include 0 for scripts sent without a callback and ids
        // already answered by answerEverythingPending.
        const auto pending = pendingEvaluations.find (requestId);
        if (pending == pendingEvaluations.end())
            return;

        // Removed from the map before the call, so a callback that evaluates again, or that causes
        // a failure, cannot be answered twice.
        auto callback = std::move (pending->second);
        pendingEvaluations.erase (pending);

        using Error = EvaluationResult::Error;

        if (status == EvaluationStatus::exception)
        {
            callback (EvaluationResult (Error { Error::Type::javascriptException, text }));
            return;
        }

        // An ok status whose text is not a JSON value falls through to unsupportedReturnType, as
        // does any other status; the text goes with the error.
        if (status == EvaluationStatus::ok)
        {
            if (const auto value = JsonText::parseValue (text); value.has_value())
            {
                callback (EvaluationResult (*value));
                return;
            }
        }

        callback (EvaluationResult (Error { Error::Type::unsupportedReturnType, text }));
    }

    void WebBrowserComponent::pageLoadChanged (LoadStage stage, const juce::String& url)
    {
        // A commit means a new page replaced the old one: bumping the generation makes completions
        // of the old page's native calls be dropped.
        if (stage == LoadStage::committed)
        {
            ++pageGeneration;
            tellPageGone();
        }
        else
        {
            pageFinishedLoading (url);
        }
    }

    void WebBrowserComponent::keyNotHandled (const UnhandledKeyEvent& event)
    {
        keyEventNotHandled (event);
    }

    void WebBrowserComponent::pointerReleased (juce::uint32 requestId)
    {
        // Unknown ids are ignored, including ids already answered by answerEverythingPending.
        const auto pending = pendingPointerReleases.find (requestId);
        if (pending == pendingPointerReleases.end())
            return;

        auto callback = std::move (pending->second);
        pendingPointerReleases.erase (pending);
        if (callback != nullptr)
            callback();
    }

    void WebBrowserComponent::backendFailed (const juce::String& reason)
    {
        // Only the first failure counts until updateVisibility clears unavailableReason when the
        // component is hidden.
        if (unavailableReason.isNotEmpty())
            return;

        // An empty reason is replaced because the failure state is recognised by a non-empty
        // unavailableReason throughout the class.
        unavailableReason = reason.isNotEmpty() ? reason : juce::String ("The window cannot show its page.");
        setOpaque (true);
        releaseEmbed();
        answerEverythingPending (unavailableReason);
        repaint();
        tellPageGone();
    }

    void WebBrowserComponent::tellPageGone()
    {
        // A listener may end a gesture, and the host act on it at once.
        juce::Component::SafePointer<WebBrowserComponent> alive (this);
        for (auto* listener : lifetimeListeners)
        {
            listener->webViewPageGone (this);
            if (alive == nullptr)
                return;
        }
    }

    void WebBrowserComponent::answerEverythingPending (const juce::String& reason)
    {
        // The maps are moved out first, so callbacks that make new requests add them to the now
        // empty maps instead of this batch; clear makes the moved-from maps certainly empty.
        auto unanswered = std::move (pendingEvaluations);
        pendingEvaluations.clear();
        for (auto& [id, callback] : unanswered)
            callback (EvaluationResult (EvaluationResult::Error { EvaluationResult::Error::Type::unknown, reason }));

        // A window that is gone holds no pointer.
        auto released = std::move (pendingPointerReleases);
        pendingPointerReleases.clear();
        for (auto& [id, callback] : released)
            if (callback != nullptr)
                callback();
    }

    void WebBrowserComponent::invokeNativeFunction (const juce::var& payload)
    {
        const auto* call = payload.getDynamicObject();
        if (call == nullptr)
            return;

        const auto& name = call->getProperty ("name");
        const auto& resultId = call->getProperty ("resultId");
        // resultId may arrive as an int or a double depending on how the number was parsed; it is
        // sent back unchanged as the promise id.
        if (! name.isString() || ! (resultId.isInt() || resultId.isInt64() || resultId.isDouble()))
            return;

        const auto function = nativeFunctions.find (name.toString());
        if (function == nativeFunctions.end())
            return; // as the framework does: an unknown function's promise stays pending

        juce::Array<juce::var> arguments;
        // Missing or non-array params give an empty argument list.
        if (const auto* params = call->getProperty ("params").getArray())
            arguments = *params;

        // The completion may be called from any thread, at most once counts.
        auto completed = std::make_shared<std::atomic<bool>> (false);
        juce::Component::SafePointer<WebBrowserComponent> browser (this);
        // Captured so completeInvocation can drop a result that arrives after the page has
        // navigated.
        const auto generation = pageGeneration;

        NativeFunctionCompletion completion = [browser, resultId, generation, completed] (juce::var result) {
            // exchange lets only the first call through, even when two threads race.
            if (completed->exchange (true))
                return;

            // On the message thread the result goes out at once; elsewhere it is posted, and the
            // SafePointer is only read once the posted call runs on the message thread.
            if (juce::MessageManager::existsAndIsCurrentThread())
            {
                if (auto* component = browser.getComponent())
                    component->completeInvocation (resultId, result, generation);
                return;
            }

            juce::MessageManager::callAsync ([browser, resultId, generation, result] {
                if (auto* component = browser.getComponent())
                    component->completeInvocation (resultId, result, generation);
            });
        };

        try
        {
            function->second (arguments, std::move (completion));
        }
        catch (...)
        {
            jassertfalse; // a native function must not throw; the page's promise stays pending
        }
    }

    // The reply goes out as the completeEventId event with promiseId and result; it is dropped if
    // the page is blank or missing.
    void WebBrowserComponent::completeInvocation (const juce::var& resultId, const juce::var& result, int generation)
    {
        if (generation != pageGeneration)
            return; // the page that asked is gone; its successor has promises of the same ids

        auto answer = std::make_unique<juce::DynamicObject>();
        answer->setProperty ("promiseId", resultId);
        answer->setProperty ("result", result);
        emitEventIfBrowserIsVisible (completeEventId, juce::var (answer.release()));
    }

    void WebBrowserComponent::updateVisibility()
    {
        const auto showing = isOnScreen();
        // Acts only on a change, so the timer's repeated polls cost a single isOnScreen check
        // each.
        if (showing == isShown)
            return;

        isShown = showing;

        if (showing)
        {
            releaseTimer->stopTimer();
            // onPageReturning is asked before the page comes back, whether the view was released
            // or only blanked.
            if (webViewReleased || pageIsBlank)
                askWhatThePageReturnsTo();
            // A released view is restarted with the current settings, so zoom and colour changes
            // made meanwhile apply.
            if (webViewReleased && backend != nullptr)
            {
                webViewReleased = false;
                backend->start (*this, backendSettings);
            }
        }

        if (canShowPage())
            backend->setVisible (showing);

        // Embedding follows isShown, so the X window is mapped only while the component is shown.
        updateEmbedding();

        if (showing)
        {
            hasBeenShown = true;
            // Clearing pageIsBlank re-enables navigation; the remembered URL is reloaded, or
            // nothing is loaded if none was ever set.
            if (pageIsBlank)
            {
                pageIsBlank = false;
                if (canShowPage() && lastURL.isNotEmpty())
                    backend->load (lastURL);
            }
        }
        else if (hasBeenShown && ! keepPageLoadedWhenHidden && ! pageIsBlank && canShowPage())
        {
            // A hidden page costs memory and time; it comes back from lastURL when
            // shown. The web view itself goes after a while.
            pageIsBlank = true;
            // hasBeenShown keeps a page that was never shown from being blanked by the first hide.
            backend->load (blankPage);
            // A negative lifetime keeps the hidden view alive indefinitely.
            if (hiddenWebViewLifetimeMs >= 0)
                releaseTimer->startTimer (juce::jmax (1, hiddenWebViewLifetimeMs));
        }
        else if (unavailableReason.isNotEmpty() && backend != nullptr)
        {
            // The failure's message asks for the window to be closed and opened
            // again; a host that only hides it (Ardour) gets the same: the web
            // view starts anew with the page when the window is shown.
            unavailableReason.clear();
            // Opaque again only for an opaque background colour, as in the constructor.
            setOpaque (backendSettings.backgroundColour.has_value() && backendSettings.backgroundColour->isOpaque());
            // Marking the view as released and blank makes the next show restart the backend and
            // reload lastURL.
            webViewReleased = true;
            pageIsBlank = true;
        }
    }

    void WebBrowserComponent::askWhatThePageReturnsTo()
    {
        if (onPageReturning != nullptr)
            onPageReturning();
    }

    bool WebBrowserComponent::isOnScreen()
    {
        if (! isShowing())
            return false;

        auto* peer = getPeer();
        // The peer's native handle is the X window id; without a peer it is 0, and the component
        // is taken as shown.
        const auto window = peer != nullptr ? static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())) : 0ul;
        if (window == 0)
            return true;

        // A new window starts a fresh history, so the grace period before the first viewable check
        // applies again.
        if (window != watchedWindow)
        {
            watchedWindow = window;
            watchedWindowWasViewable = false;
            if (xErrorGuard == nullptr)
                xErrorGuard = XErrorGuard::acquire();
            xErrorGuard->ignoreErrorsAbout (window); // the host may destroy it before the framework hears of it
        }

        // Not hidden before the window has been seen on screen once: a host
        // maps its window only after the plug-in's is in it.
        const auto viewable = WindowViewability::isViewable (window);
        // Before the window has ever been viewable, it counts as shown; checks returning
        // unviewable, viewable, unviewable give shown, shown, hidden.
        watchedWindowWasViewable = watchedWindowWasViewable || viewable;
        return viewable || ! watchedWindowWasViewable;
    }

    void WebBrowserComponent::releaseWebView()
    {
        // The timer may fire after the component was shown again or failed; these checks make such
        // a late firing do nothing.
        if (isShown || webViewReleased || ! canShowPage())
            return;

        // The embed is released before the backend stops; pending callbacks then get an error, and
        // listeners hear that the page is gone.
        releaseEmbed();
        backend->stop();
        webViewReleased = true;
        answerEverythingPending ("No page is shown.");
        tellPageGone();
    }

    void WebBrowserComponent::updateEmbedding()
    {
        if (embed == nullptr)
            return;

        // XEmbedComponent keeps its X window on screen while merely invisible;
        // only taking it out of the hierarchy unmaps it.
        if (isShown && embed->getParentComponent() != this)
        {
            // Adding the embed back maps its X window; its bounds are set again because resizes
            // while it was detached were not passed on.
            addAndMakeVisible (*embed);
            embed->setBounds (getLocalBounds());
        }
        else if (! isShown && embed->getParentComponent() == this)
        {
            removeChildComponent (embed.get());
        }
    }

    void WebBrowserComponent::releaseEmbed()
    {
        if (embed == nullptr)
            return;

        removeChildComponent (embed.get());
        // The client window is detached while the embed still exists, before the embed is handed
        // to the message loop.
        embed->removeClient();

        // XEmbedComponent may have queued a resize of itself on the message
        // loop; it is deleted only after whatever is already queued.
        std::shared_ptr<juce::XEmbedComponent> retired (std::move (embed));
        // The lambda keeps the embed and a copy of the error guard until queued work has run, so X
        // errors from the embed's teardown stay ignored even if this component is gone by then.
        juce::MessageManager::callAsync ([retired, guard = xErrorGuard]() mutable {
            retired = nullptr; // before the guard goes
        });
    }
}
