#include "FixedWebBrowserComponent.h"

#include "PageKeyPress.h"

FixedWebBrowserComponent::FixedWebBrowserComponent (const Options& options)
    : quodl::WebBrowserComponent (options)
{
}

FixedWebBrowserComponent::FixedWebBrowserComponent (const Options& options, std::unique_ptr<quodl::WebViewBackend> backendToUse)
    : quodl::WebBrowserComponent (options, std::move (backendToUse))
{
}

FixedWebBrowserComponent::~FixedWebBrowserComponent() = default;

void FixedWebBrowserComponent::resized()
{
    quodl::WebBrowserComponent::resized();
    injectKeyForwardingIfNeeded();
}

void FixedWebBrowserComponent::injectKeyForwardingIfNeeded()
{
    // Before the editor is on screen there is no window to look from; a later attempt will be.
    if (const auto window = getPeerWindow(); window != 0)
        keyForwarder.install (window);
}

void FixedWebBrowserComponent::parentHierarchyChanged()
{
    quodl::WebBrowserComponent::parentHierarchyChanged();
    injectKeyForwardingIfNeeded();
}

void FixedWebBrowserComponent::keyEventNotHandled (const quodl::UnhandledKeyEvent& event)
{
    // A window manager may have taken the window on only since the last attempt.
    injectKeyForwardingIfNeeded();
    const auto window = getPeerWindow();
    if (keyForwarder.forward (event, window))
        return;

    // The standalone app's window is this process's own: there is no host to
    // tell, so the key goes up through the editor's parents as a key that no
    // component took does (the app's transport bar takes the space bar).
    if (event.isPress && keyForwarder.isInOwnWindow (window))
        passToParents (PageKeyPress::fromUnhandledKey (event));
}

bool FixedWebBrowserComponent::passToParents (const juce::KeyPress& key)
{
    if (! key.isValid())
        return false;

    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (parent->keyPressed (key))
            return true;
    return false;
}

unsigned long FixedWebBrowserComponent::getPeerWindow() const
{
    auto* peer = getPeer();
    return peer != nullptr ? static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())) : 0;
}
