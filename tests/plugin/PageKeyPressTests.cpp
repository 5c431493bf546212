/*
 * Checks how PageKeyPress::fromUnhandledKey turns an X key press that no component took into a
 * juce::KeyPress. Printable and Latin-1 symbols and named keys become the framework's own codes.
 * Shift, Control and Mod1 become shift, ctrl and alt, while Num Lock's Mod2 is dropped. A release,
 * a bare modifier, a function key, a control character or a symbol past Latin-1 each gives an
 * invalid press.
 */
#include "PageKeyPress.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace
{
    // X's modifier bits (X.h itself names an event KeyPress).
    constexpr unsigned ShiftMask = 1u << 0, ControlMask = 1u << 2, Mod1Mask = 1u << 3, Mod2Mask = 1u << 4;
}

TEST (PageKeyPress, TranslatesPressesAsTheFrameworksOwnKeyEvents)
{
    struct Case
    {
        const char* what;
        unsigned keySymbol, state;
        juce::KeyPress expected;
    };
    const Case cases[] {
        { "space", XK_space, 0, juce::KeyPress (juce::KeyPress::spaceKey) },
        { "space with Num Lock on", XK_space, Mod2Mask, juce::KeyPress (juce::KeyPress::spaceKey) },
        { "shift and T", XK_T, ShiftMask, juce::KeyPress ('T', juce::ModifierKeys::shiftModifier, 'T') },
        { "ctrl and alt", XK_s, ControlMask | Mod1Mask, juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, 's') },
        { "Latin-1 letter", XK_eacute, 0, juce::KeyPress (0xe9, {}, 0xe9) },
        { "return", XK_Return, 0, juce::KeyPress (juce::KeyPress::returnKey) },
        { "keypad enter", XK_KP_Enter, 0, juce::KeyPress (juce::KeyPress::returnKey) },
        { "escape", XK_Escape, 0, juce::KeyPress (juce::KeyPress::escapeKey) },
        { "arrow with shift", XK_Left, ShiftMask, juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0) },
        { "page down", XK_Page_Down, 0, juce::KeyPress (juce::KeyPress::pageDownKey) },
    };
    for (const auto& c : cases)
    {
        // Only the first field (true for a press, false for the release below), the symbol and the
        // state vary; 65 and 1000 stay fixed in every call.
        const auto key = PageKeyPress::fromUnhandledKey ({ true, c.keySymbol, 65, c.state, 1000 });
        EXPECT_EQ (key, c.expected) << c.what << ": " << key.getTextDescription();
        // Modifiers are compared on their own as well, so a failure there is reported apart from
        // the code and character.
        EXPECT_EQ (key.getModifiers(), c.expected.getModifiers()) << c.what;
    }

    // What no component could take: nothing.
    EXPECT_FALSE (PageKeyPress::fromUnhandledKey ({ false, XK_space, 65, 0, 1000 }).isValid()) << "a release";
    // Each must be invalid: 0, 0x1f and 0x7f are ASCII control characters, Shift_L is a bare
    // modifier, F5 is a function key, the euro sign lies past Latin-1, and 0xffffffff is past
    // every symbol.
    for (const unsigned symbol : { 0u, 0x1fu, 0x7fu, static_cast<unsigned> (XK_Shift_L), static_cast<unsigned> (XK_F5), 0x20acu /* euro sign */, 0xffffffffu })
        EXPECT_FALSE (PageKeyPress::fromUnhandledKey ({ true, symbol, 65, 0, 1000 }).isValid()) << symbol;
}
