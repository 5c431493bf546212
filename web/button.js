/*
 * Buttons: a tab stop each, and Enter clicks them. The browser's own click
 * does the rest; the page listens for it.
 */

export function initialise (button)
{
    if (!button.hasAttribute ("tabindex"))
        button.tabIndex = 0;
}

export function key (button, key)
{
    if (key !== "Enter")
        return false;
    button.click();
    return true;
}
