#include "FixedWebBrowserComponent.h"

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
    keyForwarder.forward (event, getPeerWindow());
}

unsigned long FixedWebBrowserComponent::getPeerWindow() const
{
    auto* peer = getPeer();
    return peer != nullptr ? static_cast<unsigned long> (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle())) : 0;
}
