#pragma once

#include "StandaloneContent.h"

#include <functional>

// The standalone app's window: the transport bar and the processor's editor
// under the desktop's own title bar, where it was last time. Resizable only
// when the editor is. Message thread only.
class StandaloneWindow : public juce::DocumentWindow
{
public:
    // Keys of the window's place in the standalone's properties file (the
    // framework's standalone wrapper's).
    static constexpr const char* xKey = "windowX";
    static constexpr const char* yKey = "windowY";

    // themeFolder: where the settings store keeps the page's theme.
    StandaloneWindow (StandaloneHost& host, juce::PropertySet& settings,
                      juce::File themeFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    ~StandaloneWindow() override;

    StandaloneContent& getContent() noexcept { return *content; }

    // Called when the user closes the window: the app quits.
    std::function<void()> onClose;

    void closeButtonPressed() override;
    // Keys that reach the window itself (nothing inside has the focus).
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void placeOnScreen();

    juce::PropertySet& settings;
    StandaloneContent* content;
};
