/*
 * Radio groups: buttons of which one is chosen; the group's data-value is the
 * chosen button's data-value, compared as text. The group is one tab stop;
 * the arrows and the wheel move between its buttons.
 */
import { fire } from "./common.js";

// The parts of a group that take the document's clicks.
export const parts = { click: ".radio-btn" };

export const watched = new Set (["data-value"]);

export function initialise (group)
{
    if (!group.hasAttribute ("tabindex"))
        group.tabIndex = 0;
    // One tab stop per group: the arrows move between its buttons.
    for (const button of group.querySelectorAll (".radio-btn"))
        if (!button.hasAttribute ("tabindex"))
            button.tabIndex = -1;
    draw (group);
}

function buttons (group)
{
    return Array.from (group.querySelectorAll (".radio-btn")).filter ((b) => b.closest (".radio-group") === group);
}

function current (group)
{
    const value = group.getAttribute ("data-value");
    return buttons (group).find ((b) => b.getAttribute ("data-value") === value) || null;
}

/** Marks selected exactly the buttons whose data-value is the group's. */
export function draw (group)
{
    const value = group.getAttribute ("data-value");
    for (const button of buttons (group))
        button.classList.toggle ("selected", value !== null && button.getAttribute ("data-value") === value);
}

/** The radio rule: the button is chosen, its value becomes the group's, and the group reports it. */
function choose (group, button, isDefault = false)
{
    const all = buttons (group);
    for (const other of all)
        other.classList.remove ("selected");
    button.classList.add ("selected");
    const value = button.getAttribute ("data-value") ?? "";
    group.setAttribute ("data-value", value);
    fire (group, "change", { value, index: all.indexOf (button), text: button.textContent.trim(), isDefault });
}

function chooseIfChanged (group, button)
{
    if (button !== current (group))
        choose (group, button);
}

/** The next (offset 1) or previous (-1) button, wrapping; with none chosen, the first or last. */
function step (group, offset, alwaysChoose)
{
    const all = buttons (group);
    if (all.length === 0)
        return;
    const index = all.indexOf (current (group));
    const start = index < 0 ? (offset > 0 ? -1 : 0) : index;
    const next = all[(start + offset + all.length) % all.length];
    if (alwaysChoose)
        choose (group, next);
    else
        chooseIfChanged (group, next);
}

// ------------------------------------------------------------------- events

export function click (button, event)
{
    event.preventDefault();
    const group = button.closest (".radio-group");
    if (group)
        choose (group, button);
}

export function key (group, key)
{
    const all = buttons (group);
    if (all.length === 0)
        return false;
    switch (key)
    {
        case "ArrowLeft":
        case "ArrowUp": step (group, -1, false); return true;
        case "ArrowRight":
        case "ArrowDown": step (group, 1, false); return true;
        case "Home": chooseIfChanged (group, all[0]); return true;
        case "End": chooseIfChanged (group, all[all.length - 1]); return true;
        case "Enter":
        {
            // Chosen again: the group reports it even though nothing changed.
            const chosen = current (group);
            if (chosen)
                choose (group, chosen);
            return true;
        }
        default: return false;
    }
}

/** Scrolling down chooses the next button, up the previous one, wrapping; always reported. */
export function wheel (group, direction)
{
    step (group, -direction, true);
}

export function reset (group)
{
    const fallback = group.getAttribute ("data-default");
    const button = buttons (group).find ((b) => b.getAttribute ("data-value") === fallback);
    if (button)
        choose (group, button, true);
}
