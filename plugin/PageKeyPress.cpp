/*
 * Turns a key press the page left unhandled, given as an X key symbol and modifier state, into the
 * framework's KeyPress so the window's components can act on it. Printable Latin-1 symbols become
 * their own characters, and a fixed table gives the editing and navigation keys. Anything else
 * yields an invalid KeyPress.
 */
#include "PageKeyPress.h"

#include <X11/keysym.h>

#include <utility>

juce::KeyPress PageKeyPress::fromUnhandledKey (const quodl::UnhandledKeyEvent& event)
{
    if (! event.isPress)
        return {};

    // X's modifier bits of the core protocol.
    static constexpr juce::uint32 shiftMask = 1u << 0, controlMask = 1u << 2, mod1Mask = 1u << 3;
    int flags = 0;
    // Only Shift, Control and Mod1 carry over and other bits are dropped, so a state of 0x7
    // (Shift, Lock, Control) gives Shift+Ctrl.
    if ((event.modifierState & shiftMask) != 0)
        flags |= juce::ModifierKeys::shiftModifier;
    if ((event.modifierState & controlMask) != 0)
        flags |= juce::ModifierKeys::ctrlModifier;
    if ((event.modifierState & mod1Mask) != 0)
        flags |= juce::ModifierKeys::altModifier;
    const juce::ModifierKeys modifiers (flags);

    // Latin-1 key symbols are their characters.
    const auto symbol = event.keySymbol;
    // The symbol is both key code and character, so 0x61 gives 'a'; symbols 0x7f to 0x9f fall
    // through to the table.
    if ((symbol >= 0x20 && symbol <= 0x7e) || (symbol >= 0xa0 && symbol <= 0xff))
        return { static_cast<int> (symbol), modifiers, static_cast<juce::juce_wchar> (symbol) };

    static const std::pair<juce::uint32, int> named[] {
        { XK_Return, juce::KeyPress::returnKey },
        { XK_KP_Enter, juce::KeyPress::returnKey },
        { XK_Escape, juce::KeyPress::escapeKey },
        { XK_Tab, juce::KeyPress::tabKey },
        { XK_BackSpace, juce::KeyPress::backspaceKey },
        { XK_Delete, juce::KeyPress::deleteKey },
        { XK_Insert, juce::KeyPress::insertKey },
        { XK_Left, juce::KeyPress::leftKey },
        { XK_Right, juce::KeyPress::rightKey },
        { XK_Up, juce::KeyPress::upKey },
        { XK_Down, juce::KeyPress::downKey },
        { XK_Home, juce::KeyPress::homeKey },
        { XK_End, juce::KeyPress::endKey },
        { XK_Page_Up, juce::KeyPress::pageUpKey },
        { XK_Page_Down, juce::KeyPress::pageDownKey },
    };
    // Named keys carry no character, and keypad Enter counts as Return.
    for (const auto& [keySymbol, keyCode] : named)
        if (keySymbol == symbol)
            return { keyCode, modifiers, 0 };

    return {};
}
