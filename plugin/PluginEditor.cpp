#include "PluginEditor.h"

#include "EditorNativeFunctions.h"
#include "PageResources.h"

KadenzoAudioProcessorEditor::KadenzoAudioProcessorEditor (KadenzoAudioProcessor& p)
    : KadenzoAudioProcessorEditor (p, std::make_unique<quodl::HelperBackend>())
{
}

KadenzoAudioProcessorEditor::KadenzoAudioProcessorEditor (KadenzoAudioProcessor& p, std::unique_ptr<quodl::WebViewBackend> backend)
    : AudioProcessorEditor (p),
      kadenzoProcessor (p),
      relays (p.getParameterTable()),
      webView (makeWebViewOptions(), std::move (backend))
{
    addAndMakeVisible (webView);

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

bool KadenzoAudioProcessorEditor::loadSetting (const juce::String&, juce::var&)
{
    return false;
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

    for (auto& [name, function] : EditorNativeFunctions::create (*this))
        options = options.withNativeFunction (name, std::move (function));

    return options.withResourceProvider (&KadenzoAudioProcessorEditor::serveResource,
                                         quodl::WebBrowserComponent::getResourceProviderRoot());
}
