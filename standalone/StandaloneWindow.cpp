/*
 * Opens a window with the native title bar around a StandaloneContent, which it owns, and sizes it
 * to the content. When the editor is resizable, the editor's limits, each height taller by the
 * bar's height, bound the window. placeOnScreen puts the window back where the destructor saved
 * it, kept on its display, or centres it on the primary display when no place was saved.
 */
#include "StandaloneWindow.h"

StandaloneWindow::StandaloneWindow (StandaloneHost& host, juce::PropertySet& settingsToUse, juce::File themeFolder)
    : juce::DocumentWindow (host.getProcessor().getName(), juce::Colours::black, juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      settings (settingsToUse),
      content (new StandaloneContent (host, std::move (themeFolder)))
{
    setUsingNativeTitleBar (true);
    setContentOwned (content, true);

    if (auto* editor = content->getEditor(); editor != nullptr && editor->isResizable())
    {
        setResizable (true, false);
        if (auto* limits = editor->getConstrainer())
            setResizeLimits (limits->getMinimumWidth(), limits->getMinimumHeight() + TransportBar::height,
                             limits->getMaximumWidth(), limits->getMaximumHeight() + TransportBar::height);
    }
    else
    {
        setResizable (false, false);
    }

    placeOnScreen();
}

StandaloneWindow::~StandaloneWindow()
{
    settings.setValue (xKey, getX());
    settings.setValue (yKey, getY());
    clearContentComponent();
}

void StandaloneWindow::placeOnScreen()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto width = getWidth();
    const auto height = getHeight();

    // A sentinel far from any real position, since 0 and negative coordinates are valid across
    // several screens.
    constexpr int unset = std::numeric_limits<int>::min();
    const auto x = settings.getIntValue (xKey, unset);
    const auto y = settings.getIntValue (yKey, unset);

    if (x != unset && y != unset)
    {
        if (const auto* display = displays.getDisplayForRect ({ x, y, width, height }))
        {
            const auto screen = display->userArea;
            // Kept on the screen: with a user area from 0 to 1920 and a width of 800, a saved x of
            // 1500 becomes 1120. A window wider than the area starts at its left edge.
            setBounds (juce::jlimit (screen.getX(), juce::jmax (screen.getX(), screen.getRight() - width), x),
                       juce::jlimit (screen.getY(), juce::jmax (screen.getY(), screen.getBottom() - height), y), width, height);
            return;
        }
    }

    if (const auto* display = displays.getPrimaryDisplay())
        setBounds (display->userArea.withSizeKeepingCentre (width, height));
}

void StandaloneWindow::closeButtonPressed()
{
    if (onClose != nullptr)
        onClose();
}

bool StandaloneWindow::keyPressed (const juce::KeyPress& key)
{
    // The space bar first; other keys fall to the window's default handling.
    return content->keyPressed (key) || juce::DocumentWindow::keyPressed (key);
}
