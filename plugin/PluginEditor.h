#pragma once

#include "FixedWebBrowserComponent.h"
#include "ModelStatusEvents.h"
#include "ParameterRelays.h"
#include "PatternGridBridge.h"
#include "PluginProcessor.h"

#include <quodl_web.h>

#include <memory>

// The plug-in's window: one web view showing the page, which reaches the
// processor through a relay per parameter, the native functions and the
// resources served from inside the plug-in. It draws nothing but the theme's
// background, until the page paints, and keeps no state but the save dialog,
// the theme last decided and the scale (its size: the design's at that scale). Opened and closed by the host on the message
// thread; every entry point below runs there.
class KadenzoAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::DragAndDropContainer
{
public:
    // The design's size, the window's at a scale of 100 %.
    static constexpr int width = 832;
    static constexpr int height = 785;

    explicit KadenzoAudioProcessorEditor (KadenzoAudioProcessor& processor);

    // Tests: with a web view back end of the caller's choosing.
    KadenzoAudioProcessorEditor (KadenzoAudioProcessor& processor, std::unique_ptr<quodl::WebViewBackend> backend);

    ~KadenzoAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // What the native functions work through.
    KadenzoAudioProcessor& getProcessor() const noexcept { return kadenzoProcessor; }
    std::unique_ptr<juce::FileChooser>& getSaveDialog() noexcept { return saveDialog; }
    juce::DragAndDropContainer& getDragSource() noexcept { return *this; }

    // Message thread, no editor needed: a user setting by name from the
    // settings store; false, and value untouched, when it is not stored (the
    // theme then follows the desktop).
    static bool loadSetting (const juce::String& name, juce::var& value);

    // Message thread, the resource provider: a request path's answer, the
    // theme decided afresh each time the page is served.
    static std::optional<quodl::WebResource> serveResource (const juce::String& path);

    // Message thread: the theme the page is served in now, from the settings
    // or the desktop.
    static bool isDarkThemeNow();

    // Message thread: the window's scale in percent, from the settings.
    static int windowScaleNow();

    // Message thread: the window and its page at a scale (one of
    // WindowScale::choices); the page keeps its layout, only its size changes.
    void setWindowScale (int percent);
    int getWindowScale() const noexcept { return webView.getPageZoom(); }

    // The web view's options, in their order: the back end and its Windows
    // settings (ignored here), native integration, every relay's own options,
    // the native functions (the pattern grid's last), the resource provider
    // with its root as the allowed origin.
    quodl::WebBrowserComponent::Options makeWebViewOptions();

    const ParameterRelays& getRelays() const noexcept { return relays; }
    FixedWebBrowserComponent& getWebView() noexcept { return webView; }
    PatternGridBridge& getGridBridge() noexcept { return gridBridge; }

private:
    // Message thread: the window's background follows the theme the page is in.
    void showTheme (bool dark);

    KadenzoAudioProcessor& kadenzoProcessor;
    bool darkTheme = isDarkThemeNow(); // before the web view, whose first frame shows it
    ParameterRelays relays; // relays, then their attachments
    PatternGridBridge gridBridge; // outlives the web view whose functions call it
    FixedWebBrowserComponent webView;
    ModelStatusEvents modelStatusEvents { kadenzoProcessor, webView };
    std::unique_ptr<juce::FileChooser> saveDialog; // made by each MIDI save

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KadenzoAudioProcessorEditor)
};
