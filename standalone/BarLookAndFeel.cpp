/*
 * Gives the bar its look. The embedded font files are turned into typefaces once, on first use,
 * and serve both font() and any framework text drawn in the default sans-serif face. setTheme
 * copies a theme and pushes its colours into the framework's colour scheme and colour ids, so
 * components that only read colours follow it too. The menu background and tooltips are drawn
 * here. drawValueField is static, so a field can call it from its own paint with whatever look it
 * carries.
 */
#include "BarLookAndFeel.h"

#include "StandaloneFonts.h"

namespace
{
    // Null tells the caller to fall back to a system font.
    juce::Typeface::Ptr loadTypeface (const char* data, int size)
    {
        auto typeface = juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
        // A font file the font engine cannot read gives a face without glyphs.
        if (typeface == nullptr || typeface->getStringWidth ("Tempo") <= 0.0f)
            return nullptr;
        return typeface;
    }

    juce::Typeface::Ptr interFace (bool semiBold)
    {
        // Function-local statics: each file is read once, on the first call, and the result is
        // kept, null included, for the life of the process. Their first initialisation is
        // thread-safe by the language's rules.
        static const auto medium = loadTypeface (StandaloneFonts::InterMedium_woff2, StandaloneFonts::InterMedium_woff2Size);
        static const auto bold = loadTypeface (StandaloneFonts::InterSemiBold_woff2, StandaloneFonts::InterSemiBold_woff2Size);
        return semiBold ? bold : medium;
    }
}

BarLookAndFeel::BarLookAndFeel()
{
    setTheme (BarTheme::forDarkMode (true));
}

juce::Font BarLookAndFeel::font (float height, bool semiBold)
{
    // Without the embedded face, the default face is used at the same height, with bold standing
    // in for semibold.
    if (auto face = interFace (semiBold))
        return juce::Font (face).withHeight (height);
    return juce::Font (height, semiBold ? juce::Font::bold : juce::Font::plain);
}

juce::Typeface::Ptr BarLookAndFeel::getTypefaceForFont (const juce::Font& f)
{
    // Only text in the default sans-serif face switches to the embedded font, bold mapping to
    // semibold. A named face, or any face when the embedded font could not be read, goes to the
    // base class.
    if (f.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        if (auto face = interFace (f.isBold()))
            return face;
    return LookAndFeel_V4::getTypefaceForFont (f);
}

void BarLookAndFeel::setTheme (const BarTheme& newTheme)
{
    theme = newTheme;

    // Everything the framework draws with this look (the settings window's
    // lists, boxes and buttons, alerts, file dialogs) in the theme's colours.
    setColourScheme ({ theme.background, theme.control, theme.control, theme.border, theme.text, theme.accent, juce::Colours::white, theme.accent,
                       theme.text });

    // These come after the scheme because applying a scheme sets these same ids from its own
    // entries; set earlier, they would be overwritten.
    setColour (juce::ResizableWindow::backgroundColourId, theme.background);
    setColour (juce::PopupMenu::backgroundColourId, theme.control);
    setColour (juce::PopupMenu::textColourId, theme.text);
    setColour (juce::PopupMenu::headerTextColourId, theme.textSecondary);
    // A highlighted menu item shows white text on the accent.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme.accent);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    setColour (juce::TooltipWindow::backgroundColourId, theme.control);
    setColour (juce::TooltipWindow::textColourId, theme.text);
    setColour (juce::TooltipWindow::outlineColourId, theme.border);
    setColour (juce::TextEditor::backgroundColourId, theme.control);
    setColour (juce::TextEditor::textColourId, theme.text);
    // Selected text keeps its own colour over a half-transparent accent.
    setColour (juce::TextEditor::highlightColourId, theme.accent.withAlpha (0.5f));
    setColour (juce::TextEditor::highlightedTextColourId, theme.text);
    setColour (juce::TextEditor::outlineColourId, theme.accent);
    setColour (juce::TextEditor::focusedOutlineColourId, theme.accent);
    setColour (juce::CaretComponent::caretColourId, theme.text);
}

void BarLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The whole menu is filled with the control grey and outlined by one pixel in the border
    // colour, with square corners.
    g.fillAll (theme.control);
    g.setColour (theme.border);
    g.drawRect (0, 0, width, height);
}

void BarLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // Reads the colours that setTheme stored under the tooltip ids.
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    // Laid out as the framework measures it for the window's size.
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, juce::Font (13.0f, juce::Font::bold), findColour (juce::TooltipWindow::textColourId));
    juce::TextLayout layout;
    // Lines are balanced over at most 400 pixels, and the layout is centred in the whole window.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    layout.draw (g, { static_cast<float> (width), static_cast<float> (height) });
}

void BarLookAndFeel::drawValueField (juce::Graphics& g, const juce::Component& field, double proportion, bool focused,
                                     const juce::String& label, const juce::String& valueText)
{
    const auto* look = dynamic_cast<BarLookAndFeel*> (&field.getLookAndFeel());
    const auto theme = look != nullptr ? look->getTheme() : BarTheme::forDarkMode (true);
    const auto area = field.getLocalBounds().toFloat().reduced (borderWidth * 0.5f);

    // A disabled field is dimmed to 55% as one layer.
    if (! field.isEnabled())
        g.beginTransparencyLayer (0.55f);

    g.setColour (theme.control);
    g.fillRoundedRectangle (area, cornerRadius);

    {
        // The accent uses the same rounded shape clipped to the filled part, so the fill keeps the
        // left corners and ends in a straight edge. With proportion 0.5 the clip is half the
        // area's width. The saved state restores the clip before the border is drawn.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (area.withWidth (static_cast<float> (area.getWidth() * proportion)).toNearestInt());
        g.setColour (theme.accent);
        g.fillRoundedRectangle (area, cornerRadius);
    }

    // The border turns to the accent while the field has the focus.
    g.setColour (focused ? theme.accent : theme.border);
    g.drawRoundedRectangle (area, cornerRadius, borderWidth);

    // An empty label hides the value text as well.
    if (label.isNotEmpty())
    {
        // Both texts share one rectangle inset 10 pixels: the label in medium on the left, the
        // value in semibold on the right.
        const auto text = area.reduced (10.0f, 0.0f).toNearestInt();
        g.setColour (theme.text);
        g.setFont (font (13.0f));
        g.drawText (label, text, juce::Justification::centredLeft, false);
        g.setFont (font (13.0f, true));
        g.drawText (valueText, text, juce::Justification::centredRight, false);
    }

    if (! field.isEnabled())
        g.endTransparencyLayer();
}
