/*
 * Dropdowns: a trigger showing the selected item's text and a menu of items;
 * data-value is the index of the selected item. The dropdown is open while it
 * has the class `open`; the keyboard highlight is the class `highlighted`. It
 * closes on choosing an item, Escape, another trigger, a click on a control
 * outside it, or the focus leaving it.
 */
import { fire, readInteger } from "./common.js";

// The parts of a dropdown that take the document's events.
export const parts = {
    click: ".dropdown-trigger, .dropdown-item",
    key: ".dropdown, .dropdown-trigger",
    focusOut: ".dropdown.open",
};

export const watched = new Set (["data-value"]);

export function initialise (dropdown)
{
    const trigger = dropdown.querySelector (".dropdown-trigger");
    if (trigger && !trigger.hasAttribute ("tabindex"))
        trigger.tabIndex = 0;
    // Focusable but not a tab stop: pressing on an item keeps the focus inside.
    const menu = dropdown.querySelector (".dropdown-menu");
    if (menu && !menu.hasAttribute ("tabindex"))
        menu.tabIndex = -1;
    if (dropdown.hasAttribute ("data-value"))
        draw (dropdown);
}

function items (dropdown)
{
    const menu = dropdown.querySelector (".dropdown-menu");
    return menu ? Array.from (menu.querySelectorAll (".dropdown-item")) : [];
}

/** Marks the item at data-value selected and shows its text; an index without an item changes nothing. */
export function draw (dropdown)
{
    const all = items (dropdown);
    const text = dropdown.getAttribute ("data-value");
    const index = readInteger (text, -1);
    if (text === null || index < 0 || index >= all.length)
        return;
    all.forEach ((item, i) => item.classList.toggle ("selected", i === index));
    const shown = dropdown.querySelector (".dropdown-selected");
    if (shown)
        shown.textContent = all[index].textContent.trim();
}

function highlight (dropdown, index)
{
    const all = items (dropdown);
    all.forEach ((item, i) => item.classList.toggle ("highlighted", i === index));
    if (all[index])
        all[index].scrollIntoView ({ block: "nearest" });
}

function close (dropdown)
{
    dropdown.classList.remove ("open");
}

function closeAll (except = null)
{
    for (const dropdown of document.querySelectorAll (".dropdown.open"))
        if (dropdown !== except)
            close (dropdown);
}

/** The trigger rule: every other dropdown closes, this one opens or closes; opening highlights the selected item. */
function switchOpen (dropdown)
{
    closeAll (dropdown);
    const opened = dropdown.classList.toggle ("open");
    if (opened)
        highlight (dropdown, readInteger (dropdown.getAttribute ("data-value"), 0));
}

/** The item rule: the item is selected and shown, the dropdown closes (unless told not to) and reports it. */
function choose (dropdown, item, { closing = true, isDefault = false } = {})
{
    const all = items (dropdown);
    const index = all.indexOf (item);
    if (index < 0)
        return;
    for (const other of all)
        other.classList.remove ("selected");
    item.classList.add ("selected");
    const text = item.textContent.trim();
    const shown = dropdown.querySelector (".dropdown-selected");
    if (shown)
        shown.textContent = text;
    dropdown.setAttribute ("data-value", String (index));
    if (closing)
        close (dropdown);
    fire (dropdown, "change", { value: index, itemValue: item.getAttribute ("data-value"), text, isDefault });
}

// ------------------------------------------------------------------- events

export function click (part, event)
{
    const dropdown = part.closest (".dropdown");
    if (!dropdown)
        return;
    if (part.classList.contains ("dropdown-trigger"))
        switchOpen (dropdown);
    else
        choose (dropdown, part);
}

/** A click on any control outside a dropdown closes the open ones. */
export function anyControlClicked (control)
{
    if (!control.closest (".dropdown"))
        closeAll();
}

export function focusOut (dropdown, event)
{
    const next = event.relatedTarget;
    if (!(next instanceof Node) || !dropdown.contains (next))
        close (dropdown);
}

export function key (part, key)
{
    const dropdown = part.closest (".dropdown");
    if (!dropdown)
        return false;
    const all = items (dropdown);
    const isOpen = dropdown.classList.contains ("open");
    const selected = readInteger (dropdown.getAttribute ("data-value"), 0);

    switch (key)
    {
        case "Enter":
            if (!isOpen)
            {
                switchOpen (dropdown);
                return true;
            }
            {
                const highlighted = all.findIndex ((item) => item.classList.contains ("highlighted"));
                const index = highlighted >= 0 ? highlighted : selected;
                if (all[index])
                    choose (dropdown, all[index]);
                else
                    close (dropdown);
            }
            return true;

        case "Escape":
            if (!isOpen)
                return false;
            close (dropdown);
            highlight (dropdown, selected);
            return true;

        case "ArrowUp":
        case "ArrowDown":
        case "Home":
        case "End":
        {
            if (all.length === 0)
                return true;
            const from = isOpen ? all.findIndex ((item) => item.classList.contains ("highlighted")) : selected;
            const current = from >= 0 && from < all.length ? from : (isOpen ? selected : 0);
            let index;
            if (key === "Home")
                index = 0;
            else if (key === "End")
                index = all.length - 1;
            else
                index = (current + (key === "ArrowDown" ? 1 : -1) + all.length) % all.length;

            if (isOpen)
                highlight (dropdown, index);
            else
                choose (dropdown, all[index]);
            return true;
        }
        default:
            return false;
    }
}

/** A double-click selects the item at data-default, without opening or closing the menu. */
export function reset (dropdown)
{
    const index = readInteger (dropdown.getAttribute ("data-default"), -1);
    const all = items (dropdown);
    if (index >= 0 && index < all.length)
        choose (dropdown, all[index], { closing: false, isDefault: true });
}
