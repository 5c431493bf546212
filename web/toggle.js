/*
 * Toggles: buttons whose state is data-toggle ("true" is on), shown as the
 * class enabled or disabled. Only the user's operation reports a change: a
 * click or Enter switches the toggle and fires `toggle`; writing data-toggle
 * from script only redraws it.
 */
import { fire } from "./common.js";

export const watched = new Set (["data-toggle"]);

export function initialise (toggle)
{
    if (toggle.parentElement && toggle.parentElement.closest (".slider"))
        toggle.tabIndex = -1; // focus stays on the slider; Enter there switches its lock
    else if (!toggle.hasAttribute ("tabindex"))
        toggle.tabIndex = 0;
    if (toggle.hasAttribute ("data-toggle"))
        draw (toggle);
}

export function draw (toggle)
{
    const on = toggle.getAttribute ("data-toggle") === "true";
    toggle.classList.toggle ("enabled", on);
    toggle.classList.toggle ("disabled", !on);
}

/** The toggle rule: the state flips and is reported; lfoSettings also switches the page's display mode. */
export function click (toggle, event)
{
    event.preventDefault();
    const on = toggle.getAttribute ("data-toggle") !== "true";
    toggle.setAttribute ("data-toggle", on ? "true" : "false");
    toggle.classList.toggle ("enabled", on);
    toggle.classList.toggle ("disabled", !on);
    if (toggle.id === "lfoSettings")
    {
        const container = document.querySelector (".container");
        if (container)
            container.classList.toggle ("lfo", on);
    }
    fire (toggle, "toggle", { enabled: on });
}

/** Enter clicks, so that a page's own click handling of a toggle applies to the keyboard as well. */
export function key (toggle, key)
{
    if (key !== "Enter")
        return false;
    toggle.click();
    return true;
}
