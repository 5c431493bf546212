#pragma once

#include "HostKeyForwarder.h"

#include <quodl_web.h>

// The editor's web browser component: keys that the page leaves alone go on
// to the host's window, so that the host's shortcuts, above all the space bar
// for its transport, still work while the plug-in window has the keyboard
// focus. The host's window is looked for once per X window the component is
// shown in: at every resize and whenever the component is attached to a
// window, until it is found, and at the latest with the first key. In a
// window of this process's own (the standalone app's) a key press goes to
// the component's parents instead, the nearest first, until one takes it.
class FixedWebBrowserComponent : public quodl::WebBrowserComponent
{
public:
    // Message thread.
    explicit FixedWebBrowserComponent (const Options& options);

    // Message thread. With a web view back end of the caller's choosing (a test's stand-in).
    FixedWebBrowserComponent (const Options& options, std::unique_ptr<quodl::WebViewBackend> backend);

    // Message thread.
    ~FixedWebBrowserComponent() override;

    // Message thread: resizes the web view as the base class does, then tries
    // the key forwarding once more.
    void resized() override;

    // Message thread: finds the host's window for the X window this component
    // is shown in, unless that is done already. Nothing happens while the
    // component is not on screen.
    void injectKeyForwardingIfNeeded();

    // Message thread: the host's window that keys go to, 0 while none is known.
    unsigned long getKeyTarget() const noexcept { return keyForwarder.getTarget(); }

private:
    void parentHierarchyChanged() override;
    void keyEventNotHandled (const quodl::UnhandledKeyEvent& event) override;

    unsigned long getPeerWindow() const;

    // Offers a key to the parents' keyPressed, the nearest first; true when one took it.
    bool passToParents (const juce::KeyPress& key);

    HostKeyForwarder keyForwarder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixedWebBrowserComponent)
};
