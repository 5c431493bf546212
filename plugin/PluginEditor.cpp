#include "PluginEditor.h"

#include "NativeFunctions.h"
#include "PageResources.h"
#include "SettingsStore.h"

KadenzoAudioProcessorEditor::KadenzoAudioProcessorEditor (KadenzoAudioProcessor& p)
    : KadenzoAudioProcessorEditor (p, std::make_unique<quodl::HelperBackend>())
{
}

KadenzoAudioProcessorEditor::KadenzoAudioProcessorEditor (KadenzoAudioProcessor& p, std::unique_ptr<quodl::WebViewBackend> backend)
    : AudioProcessorEditor (p),
      kadenzoProcessor (p),
      relays (p.getParameterTable()),
      gridBridge (p.getPatternGrid()),
      webView (makeWebViewOptions(), std::move (backend))
{
    addAndMakeVisible (webView);
    gridBridge.start (webView);

    // A fixed size: the page is laid out for it. Host resizing stays off, as the base class starts.
    setSize (width, height);

    webView.goToURL (quodl::WebBrowserComponent::getResourceProviderRoot());
}

KadenzoAudioProcessorEditor::~KadenzoAudioProcessorEditor()
{
    // The save dialog first, then the members in reverse: the web view, the attachments, the relays.
    saveDialog.reset();
}

void KadenzoAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Shows only until the page has painted.
    g.fillAll (juce::Colours::black);
}

void KadenzoAudioProcessorEditor::resized()
{
    webView.setBounds (getLocalBounds());
}

bool KadenzoAudioProcessorEditor::loadSetting (const juce::String& name, juce::var& value)
{
    return SettingsStore().load (name, value);
}

std::optional<quodl::WebResource> KadenzoAudioProcessorEditor::serveResource (const juce::String& path)
{
    return PageResources::serve (path, [] {
        return PageResources::isDarkTheme (&KadenzoAudioProcessorEditor::loadSetting,
                                           [] { return juce::Desktop::getInstance().isDarkModeActive(); });
    });
}

quodl::WebBrowserComponent::Options KadenzoAudioProcessorEditor::makeWebViewOptions()
{
    using Options = quodl::WebBrowserComponent::Options;

    auto options = Options {}
                       .withBackend (Options::Backend::webview2)
                       .withWinWebView2Options (Options::WinWebView2 {}.withUserDataFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)))
                       .withNativeIntegrationEnabled();

    options = relays.addTo (options);

    NativeFunctions::Context context (kadenzoProcessor, *this, saveDialog);
    // The page's drag holds the pointer in the web view's window until that lets go.
    context.releasePointer = [this] (std::function<void()> then) { webView.releasePointer (std::move (then)); };

    for (auto& [name, function] : NativeFunctions::create (std::move (context)))
        options = options.withNativeFunction (name, std::move (function));

    for (auto& [name, function] : gridBridge.functions())
        options = options.withNativeFunction (name, std::move (function));

    return options.withResourceProvider (&KadenzoAudioProcessorEditor::serveResource,
                                         quodl::WebBrowserComponent::getResourceProviderRoot());
}
