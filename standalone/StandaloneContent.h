#pragma once

#include "StandaloneHost.h"
#include "ThemeWatcher.h"
#include "TransportBar.h"

// The standalone window's content: the transport bar on top of the
// processor's own editor, unchanged. The content is as wide as the editor
// and the bar's height taller, and follows the editor when it resizes.
// The space bar toggles play wherever the keyboard focus is in the window.
// While it lives, the bar's look, in the page's theme, is the app's look, so
// that the app's own windows (settings, alerts, file dialogs) follow the
// theme too. Message thread only.
class StandaloneContent : public juce::Component, private juce::ComponentListener
{
public:
    // themeFolder: where the settings store keeps the page's theme.
    explicit StandaloneContent (StandaloneHost& host,
                                juce::File themeFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    ~StandaloneContent() override;

    TransportBar& getTransportBar() noexcept { return bar; }
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    // The space bar toggles play. Public: the editor's web view hands on here
    // the keys its page left unhandled, since this window has no host to take them.
    bool keyPressed (const juce::KeyPress& key) override;

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void fitToEditor();
    void applyTheme (bool dark);

    StandaloneHost& host;
    TransportBar bar;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    ThemeWatcher theme;
    // On the desktop: the page's window covers everything below the bar.
    juce::TooltipWindow tooltips { nullptr, 600 };
    juce::Colour background;
    bool fitting = false;
};
