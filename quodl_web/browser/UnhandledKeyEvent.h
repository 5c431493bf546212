#pragma once

namespace quodl
{
    // A key press or release that the page left unhandled, as X11 describes
    // it, for whoever passes keys on to the host's window. A release is
    // reported for every press that was.
    struct UnhandledKeyEvent
    {
        bool isPress = true;
        juce::uint32 keySymbol = 0; // X key symbol (GDK key value)
        juce::uint32 keyCode = 0; // X hardware key code
        juce::uint32 modifierState = 0; // X modifier and button mask
        juce::uint32 time = 0; // X server time of the event
    };
}
