/*
 * What the widget modules share: numbers read from data attributes, the grid
 * a value snaps to, the value text with its display template or unit, the
 * events a widget fires, and the value rules of the single-value widgets
 * (sliders and knobs).
 */

const DECIMAL_PATTERN = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

// Page Up and Page Down move a value by this many steps.
const PAGE_STEPS = 10;

// ------------------------------------------------------------------ numbers

/** Reads a numeric attribute; missing, empty or unreadable text gives the fallback. */
export function readNumber (element, name, fallback)
{
    const text = element.getAttribute (name);
    if (text === null || !DECIMAL_PATTERN.test (text.trim()))
        return fallback;
    const number = Number (text.trim());
    return Number.isFinite (number) ? number : fallback;
}

/** Reads an integer attribute (base 10; a decimal is cut to its whole part). */
export function readInteger (text, fallback)
{
    if (text === null || text === undefined || !DECIMAL_PATTERN.test (String (text).trim()))
        return fallback;
    const number = Math.trunc (Number (String (text).trim()));
    return Number.isFinite (number) ? number : fallback;
}

/** Decimal places of a number as written: 1 has none, 0.1 one, 1e-3 three. */
function decimalsOf (number)
{
    const text = String (number).toLowerCase();
    const exponent = text.indexOf ("e");
    const mantissa = exponent < 0 ? text : text.slice (0, exponent);
    const point = mantissa.indexOf (".");
    const places = point < 0 ? 0 : mantissa.length - point - 1;
    const shift = exponent < 0 ? 0 : Number (text.slice (exponent + 1));
    return Math.max (0, places - shift);
}

export function clamp (value, low, high)
{
    return Math.min (Math.max (value, low), high);
}

/** Rounds away binary noise (0.30000000000000004) at the step's precision. */
export function tidy (value, range)
{
    const places = Math.min (12, Math.max (decimalsOf (range.step), decimalsOf (range.min)));
    return Number (value.toFixed (places));
}

export function snap (value, range)
{
    if (!(range.step > 0))
        return tidy (clamp (value, range.min, range.max), range);
    // Math.round rounds halves upwards, as the grid wants.
    const snapped = Math.round ((value - range.min) / range.step) * range.step + range.min;
    return tidy (clamp (snapped, range.min, range.max), range);
}

export function formatValue (value, range)
{
    return value.toFixed (Math.min (20, decimalsOf (range.step)));
}

export function percentageOf (value, range)
{
    const span = range.max - range.min;
    return span > 0 ? (value - range.min) / span * 100 : 0;
}

export function readRange (element)
{
    return {
        min: readNumber (element, "data-min", 0),
        max: readNumber (element, "data-max", 100),
        step: readNumber (element, "data-step", 1),
    };
}

// ---------------------------------------------------------------- templates

const compiledTemplates = new Map();

function compileTemplate (template, names)
{
    const key = names.join (",") + "\u0000" + template;
    if (!compiledTemplates.has (key))
        compiledTemplates.set (key, new Function (...names, "return `" + template + "`;"));
    return compiledTemplates.get (key);
}

/** A template's text, or null (after a warning) when it does not evaluate. */
function evaluateTemplate (template, variables)
{
    const names = Object.keys (variables);
    try
    {
        const result = compileTemplate (template, names) (...names.map ((name) => variables[name]));
        return String (result);
    }
    catch (error)
    {
        console.warn ("Template evaluation failed:", error);
        return null;
    }
}

/** Keeps what the value text shows besides the number ("%", " dB") after the new value. */
function withUnit (element, formatted)
{
    const unit = (element.textContent || "").replace (/[0-9.\-]/g, "");
    return formatted + unit;
}

/** Writes a value text: the template evaluated over the variables, else the formatted value with its unit. */
export function writeValueText (element, template, variables)
{
    if (!element)
        return;
    const text = template !== null ? evaluateTemplate (template, variables) : null;
    element.textContent = text !== null ? text : withUnit (element, variables.value);
}

// ------------------------------------------------------------------- events

/** Reports a user change on the widget's own element; the event does not bubble. */
export function fire (element, type, detail)
{
    element.dispatchEvent (new CustomEvent (type, { detail, bubbles: false }));
}

// ------------------------------------------------------------------ changes

// The controls whose change is in progress: a drag, from its press to its release.
const changing = new WeakSet();

/**
 * A user's change of a control begins: `changestart` on the control, before its
 * first `change`. The change ends with endChange; until then every `change`
 * of the control belongs to it. A change already in progress goes on.
 */
export function beginChange (control)
{
    if (changing.has (control))
        return;
    changing.add (control);
    fire (control, "changestart", {});
}

/** The change in progress ends: `changeend` on the control, after its last `change`. */
export function endChange (control)
{
    if (changing.delete (control))
        fire (control, "changeend", {});
}

/**
 * Reports one value of a control: a change of its own (`changestart`,
 * `change`, `changeend`), or, while a drag changes the control, a part of that.
 */
export function reportChange (control, detail)
{
    const ownChange = !changing.has (control);
    if (ownChange)
        beginChange (control);
    fire (control, "change", detail);
    if (ownChange)
        endChange (control);
}

export function isInside (element, selector)
{
    return element instanceof Element && element.closest (selector) !== null;
}

// ------------------------------------------------------- single-value widgets

/** Stores a slider's or knob's value, redraws it and reports it. */
export function commitValue (control, value, draw, isDefault = false)
{
    const range = readRange (control);
    control.setAttribute ("data-value", String (value));
    draw (control);
    reportChange (control, { value, min: range.min, max: range.max, step: range.step, isDefault });
}

/** The value an arrow, Home, End or page key asks for, on the grid; null for any other key. */
export function valueForKey (control, key)
{
    const range = readRange (control);
    const value = readNumber (control, "data-value", 0);
    const targets = {
        ArrowLeft: value - range.step,
        ArrowDown: value - range.step,
        ArrowRight: value + range.step,
        ArrowUp: value + range.step,
        Home: range.min,
        End: range.max,
        PageUp: value + PAGE_STEPS * range.step,
        PageDown: value - PAGE_STEPS * range.step,
    };
    return key in targets ? snap (targets[key], range) : null;
}

/** One wheel event's value: one step up (direction 1) or down (-1), on the grid. */
export function valueForWheel (control, direction)
{
    const range = readRange (control);
    return snap (readNumber (control, "data-value", 0) + direction * range.step, range);
}

/** The double-click default, on the grid. */
export function defaultValue (control)
{
    const range = readRange (control);
    return snap (readNumber (control, "data-default", range.min), range);
}
