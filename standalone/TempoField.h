#pragma once

#include "BarLookAndFeel.h"

#include <functional>

// The tempo, drawn as the page draws a value: a bar filled in proportion
// across the tempo range, "Tempo" on its left and the BPM on its right. Drag
// up or to the right for faster (with shift in tenths), turn the wheel or use
// the arrow keys (page keys for tens); a double-click or Return types a value.
class TempoField : public juce::Component, public juce::SettableTooltipClient
{
public:
    static constexpr double pixelsPerBpm = 3.0;

    TempoField();
    ~TempoField() override;

    // Message thread: shows bpm, limited to the transport's range.
    void setValue (double bpm);
    double getValue() const noexcept { return value; }

    // Message thread: the user set a new tempo.
    std::function<void (double bpm)> onChange;

    // Message thread: opens the text entry; Return sets, Escape keeps.
    void showTextEntry();
    bool isShowingTextEntry() const noexcept { return entry != nullptr; }

    static juce::String toText (double bpm);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void enablementChanged() override;

private:
    void change (double bpm);
    void finishTextEntry (bool apply);

    double value;
    double dragStart = 0.0;
    std::unique_ptr<juce::TextEditor> entry;
};
