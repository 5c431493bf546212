/*
 * Holds the relay's number, set natively and sent to the page, or taken from a page event that
 * carries an integer or double.
 */
namespace quodl
{
    void WebNumberRelay::setValue (float newValue)
    {
        value = newValue;
        emitEvent (makeValueChangedEvent (newValue));
    }

    bool WebNumberRelay::takeValueFrom (const juce::var& event)
    {
        const auto& newValue = event["value"];
        if (! (newValue.isDouble() || newValue.isInt() || newValue.isInt64()))
            return false;
        // Doubles narrow to float here.
        value = static_cast<float> (static_cast<double> (newValue));
        return true;
    }
}
