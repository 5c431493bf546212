#include "PluginEditor.h"

#include "NativeFunctions.h"
#include "PageResources.h"
#include "SettingsStore.h"
#include "WindowScale.h"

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

    // Another instance may have switched the theme while this window was
    // hidden: the page that comes back opens in the theme's background.
    webView.onPageReturning = [this] { showTheme (isDarkThemeNow()); };

    // A fixed size at the user's scale: the page is laid out for the design's.
    // Host resizing stays off, as the base class starts.
    setWindowScale (windowScaleNow());

    webView.goToURL (quodl::WebBrowserComponent::getResourceProviderRoot());
}

KadenzoAudioProcessorEditor::~KadenzoAudioProcessorEditor()
{
    // The save dialog first, then the members in reverse: the web view, the attachments, the relays.
    saveDialog.reset();
}

void KadenzoAudioProcessorEditor::paint (juce::Graphics& g)
{
    // Shows only until the page has painted: the page's own background, not a flash of another colour.
    g.fillAll (PageResources::backgroundColour (darkTheme));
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
    return PageResources::serve (path, &KadenzoAudioProcessorEditor::isDarkThemeNow);
}

bool KadenzoAudioProcessorEditor::isDarkThemeNow()
{
    return PageResources::isDarkTheme (&KadenzoAudioProcessorEditor::loadSetting, [] { return juce::Desktop::getInstance().isDarkModeActive(); });
}

int KadenzoAudioProcessorEditor::windowScaleNow()
{
    juce::var stored;
    return loadSetting (WindowScale::settingName, stored) ? WindowScale::fromSetting (stored) : WindowScale::standard;
}

void KadenzoAudioProcessorEditor::setWindowScale (int percent)
{
    // The zoom first: the page is never laid out for a size it was not made for.
    webView.setPageZoom (percent);
    setSize (WindowScale::scaled (width, percent), WindowScale::scaled (height, percent));
}

void KadenzoAudioProcessorEditor::showTheme (bool dark)
{
    // Also called from the web view's paint while its page is away: a repaint here would paint again.
    if (dark == darkTheme)
        return;

    darkTheme = dark;
    webView.setBackgroundColour (PageResources::backgroundColour (dark));
    repaint();
}

quodl::WebBrowserComponent::Options KadenzoAudioProcessorEditor::makeWebViewOptions()
{
    using Options = quodl::WebBrowserComponent::Options;

    // The page's background from the web view's first frame (WebView2's option, honoured on Linux too).
    const auto webView2 = Options::WinWebView2 {}
                              .withUserDataFolder (juce::File::getSpecialLocation (juce::File::tempDirectory))
                              .withBackgroundColour (PageResources::backgroundColour (darkTheme));
    auto options = Options {}
                       .withBackend (Options::Backend::webview2)
                       .withWinWebView2Options (webView2)
                       .withNativeIntegrationEnabled();

    options = relays.addTo (options);

    NativeFunctions::Context context (kadenzoProcessor, *this, saveDialog);
    // The page's drag holds the pointer in the web view's window until that lets go.
    context.releasePointer = [this] (std::function<void()> then) { webView.releasePointer (std::move (then)); };

    for (auto& [name, function] : NativeFunctions::create (std::move (context)))
    {
        // A theme chosen in the page is the background of the next page load (and of the blank page
        // before it); a scale chosen there is the window's at once.
        if (name == juce::Identifier ("saveSetting"))
            function = [this, save = std::move (function)] (const juce::Array<juce::var>& arguments, NativeFunctions::Completion completion) {
                save (arguments, std::move (completion));
                const auto setting = arguments.size() >= 2 ? arguments[0].toString() : juce::String();
                if (setting == "theme")
                    showTheme (isDarkThemeNow());
                else if (setting == WindowScale::settingName)
                    setWindowScale (WindowScale::fromSetting (arguments[1]));
            };
        options = options.withNativeFunction (name, std::move (function));
    }

    for (auto& [name, function] : gridBridge.functions())
        options = options.withNativeFunction (name, std::move (function));

    // Each time the page is served its theme is decided anew; the window's background follows.
    auto serve = [this] (const juce::String& path) {
        return PageResources::serve (path, [this] {
            const auto dark = isDarkThemeNow();
            showTheme (dark);
            return dark;
        });
    };
    return options.withResourceProvider (std::move (serve), quodl::WebBrowserComponent::getResourceProviderRoot());
}
