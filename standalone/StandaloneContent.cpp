/*
 * Builds the window's content from the host's transport bar and an editor for the processor: its
 * own editor, or a generic one when it has none. The editor's size drives the layout. A resize of
 * the editor reaches componentMovedOrResized, and fitToEditor then sizes the content to the editor
 * plus the bar's height. The fitting flag stops resized from pushing the old size back onto the
 * editor. Theme changes go through applyTheme to the bar, the tooltips and the app's other open
 * windows.
 */
#include "StandaloneContent.h"

StandaloneContent::StandaloneContent (StandaloneHost& hostToShow, juce::File themeFolder)
    : host (hostToShow), bar (hostToShow), theme (std::move (themeFolder))
{
    auto& processor = host.getProcessor();
    editor.reset (processor.hasEditor() ? processor.createEditorIfNeeded() : new juce::GenericAudioProcessorEditor (processor));

    addAndMakeVisible (bar);
    if (editor != nullptr)
    {
        addAndMakeVisible (*editor);
        // Listened to so that a resize the editor makes itself reaches fitToEditor.
        editor->addComponentListener (this);
    }

    setWantsKeyboardFocus (true);
    // Reset to null in the destructor, before the bar goes.
    juce::LookAndFeel::setDefaultLookAndFeel (&bar.getLookAndFeel());
    theme.onChange = [this] (bool dark) { applyTheme (dark); };
    applyTheme (theme.isDark());
    fitToEditor();
}

StandaloneContent::~StandaloneContent()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // The processor is told before the editor is deleted, as the framework expects of an
        // editor's owner.
        host.getProcessor().editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

void StandaloneContent::applyTheme (bool dark)
{
    const auto colours = BarTheme::forDarkMode (dark);
    background = colours.background;
    bar.setTheme (colours);
    tooltips.setLookAndFeel (&bar.getLookAndFeel());
    repaint();

    // The app's other windows, open now, in the new colours.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || window == getTopLevelComponent())
            continue;
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (window))
            dialog->setBackgroundColour (colours.background);
        window->sendLookAndFeelChange();
        window->repaint();
    }
}

bool StandaloneContent::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::spaceKey)
    {
        bar.togglePlayback();
        return true;
    }
    return false;
}

void StandaloneContent::paint (juce::Graphics& g)
{
    g.fillAll (background);
}

void StandaloneContent::resized()
{
    auto area = getLocalBounds();
    bar.setBounds (area.removeFromTop (TransportBar::height));

    // The editor decides its own size: the content then follows it.
    if (editor != nullptr && ! fitting)
        editor->setBoundsConstrained (area);
}

void StandaloneContent::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        fitToEditor();
}

void StandaloneContent::fitToEditor()
{
    if (editor == nullptr || fitting)
        return;

    // Example: an editor of 800 by 600 makes the content 800 wide and 600 plus the bar's height
    // tall. The resized call this triggers sees fitting set and leaves the editor alone.
    const juce::ScopedValueSetter<bool> guard (fitting, true);
    setSize (editor->getWidth(), editor->getHeight() + TransportBar::height);
    editor->setTopLeftPosition (0, TransportBar::height);
}
