/*
 * Range sliders: two ends, data-value-min and data-value-max, between
 * data-min and data-max, never crossing: the min end stays at least one step
 * below the max end. A press on a handle moves that handle's end; a press on
 * the slider's body moves the nearer end.
 */
import { beginChange, clamp, endChange, formatValue, isInside, percentageOf, readNumber, readRange, reportChange, snap, tidy,
         writeValueText } from "./common.js";
import { placeFill, switchCornerToggle, valueAt } from "./slider.js";

// A wheel within this distance of a handle's centre moves that handle's end.
const WHEEL_HANDLE_REACH_PX = 20;

export const watched = new Set (["data-value-min", "data-value-max", "data-min", "data-max", "data-step",
                                 "data-template", "data-template-min", "data-template-max"]);

export function initialise (slider)
{
    if (!slider.hasAttribute ("tabindex"))
        slider.tabIndex = 0;
    draw (slider);
}

function readEnds (slider, range)
{
    return {
        low: readNumber (slider, "data-value-min", range.min),
        high: readNumber (slider, "data-value-max", range.max),
    };
}

// ------------------------------------------------------------------ drawing

export function draw (slider)
{
    const range = readRange (slider);
    const { low, high } = readEnds (slider, range);
    const lowPercentage = percentageOf (low, range);
    const highPercentage = percentageOf (high, range);
    const left = clamp (lowPercentage, 0, 100);
    const right = clamp (highPercentage, 0, 100);

    const fill = slider.querySelector (".slider-fill");
    if (fill)
        placeFill (slider, fill, left, Math.max (left, right));
    const minHandle = slider.querySelector (".min-handle");
    const maxHandle = slider.querySelector (".max-handle");
    if (minHandle)
        minHandle.style.left = left + "%";
    if (maxHandle)
        maxHandle.style.left = right + "%";

    const template = slider.getAttribute ("data-template");
    const minTemplate = slider.getAttribute ("data-template-min") ?? template;
    const maxTemplate = slider.getAttribute ("data-template-max") ?? template;
    const lowText = formatValue (low, range);
    const highText = formatValue (high, range);
    const common = { min: range.min, max: range.max, step: range.step };

    writeValueText (slider.querySelector (".slider-min-value"), minTemplate, {
        value: lowText, rawValue: low, ...common, percentage: lowPercentage.toFixed (1),
        otherValue: highText, otherRawValue: high,
    });
    writeValueText (slider.querySelector (".slider-max-value"), maxTemplate, {
        value: highText, rawValue: high, ...common, percentage: highPercentage.toFixed (1),
        otherValue: lowText, otherRawValue: low,
    });
}

// ------------------------------------------------------------ value changes

/** Stores both ends, redraws and reports both. */
function commit (slider, low, high, isDefault = false)
{
    const range = readRange (slider);
    slider.setAttribute ("data-value-min", String (low));
    slider.setAttribute ("data-value-max", String (high));
    draw (slider);
    reportChange (slider, { valueMin: low, valueMax: high, min: range.min, max: range.max, step: range.step, isDefault });
}

/** The min end moved to a wanted value: on the grid, inside the range, a step below the max end. */
function clampLowEnd (wanted, high, range)
{
    return tidy (Math.max (range.min, Math.min (snap (wanted, range), high - range.step)), range);
}

/** The max end moved to a wanted value: on the grid, inside the range, a step above the min end. */
function clampHighEnd (wanted, low, range)
{
    return tidy (Math.min (range.max, Math.max (snap (wanted, range), low + range.step)), range);
}

// ------------------------------------------------------------------ pointer

/** Takes the value under x for the end the press holds ("min", "max"), or for the nearer end (null). */
function applyPosition (slider, x, handle)
{
    const range = readRange (slider);
    const value = valueAt (slider, x);
    const { low, high } = readEnds (slider, range);

    let moveLow;
    if (handle === "min")
        moveLow = true;
    else if (handle === "max")
        moveLow = false;
    else
        moveLow = Math.abs (value - low) < Math.abs (value - high) || (low === high && value < low);

    // The ends never cross and never leave the range; after End has put both at the
    // minimum, the min end has nowhere to go and stays there.
    if (moveLow)
        commit (slider, tidy (clamp (Math.min (value, high - range.step), range.min, range.max), range), high);
    else
        commit (slider, low, tidy (clamp (Math.max (value, low + range.step), range.min, range.max), range));
}

/** A press starts a drag, one change until the release, holding the handle it is on, if any;
    the value under it is taken at once. */
export function dragStart (slider, target, point)
{
    beginChange (slider);
    let handle = null;
    if (isInside (target, ".min-handle"))
        handle = "min";
    else if (isInside (target, ".max-handle"))
        handle = "max";
    applyPosition (slider, point.x, handle);
    return { handle };
}

export function dragMove (slider, drag, point)
{
    applyPosition (slider, point.x, drag.handle);
}

export function dragEnd (slider, drag)
{
    endChange (slider);
}

/** The click that ends a press applies its position once more with the handle the press held,
    so a released min handle never hands the position to the max end. */
export function click (slider, event, press)
{
    applyPosition (slider, event.clientX, press ? press.handle : null);
}

// --------------------------------------------------------- keys, wheel, reset

export function key (slider, key)
{
    if (key === "Enter")
    {
        switchCornerToggle (slider);
        return true;
    }

    const range = readRange (slider);
    const { low, high } = readEnds (slider, range);
    const step = range.step;
    let newLow = low;
    let newHigh = high;

    switch (key)
    {
        case "ArrowLeft": newLow = clampLowEnd (low - step, high, range); break;
        case "ArrowRight": newLow = clampLowEnd (low + step, high, range); break;
        case "ArrowUp": newHigh = clampHighEnd (high + step, low, range); break;
        case "ArrowDown": newHigh = clampHighEnd (high - step, low, range); break;
        case "Home": newLow = range.min; newHigh = range.max; break;
        case "End": newLow = range.min; newHigh = range.min; break;
        case "PageUp":
            newLow = clampLowEnd (low - step, high, range);
            newHigh = clampHighEnd (high + step, newLow, range);
            break;
        case "PageDown":
            newLow = clampLowEnd (low + step, high, range);
            newHigh = clampHighEnd (high - step, newLow, range);
            break;
        default: return false;
    }
    commit (slider, newLow, newHigh);
    return true;
}

/** One step of the end on the pointer's side, or of the handle the pointer is near. */
export function wheel (slider, direction, event)
{
    const x = event.clientX;
    const range = readRange (slider);
    const { low, high } = readEnds (slider, range);
    const box = slider.getBoundingClientRect();
    let moveLow = x < box.left + box.width / 2;

    // Near a handle, that handle's end moves whichever half the pointer is in.
    const centreOf = (selector) => {
        const handle = slider.querySelector (selector);
        if (!handle)
            return null;
        const handleBox = handle.getBoundingClientRect();
        return handleBox.left + handleBox.width / 2;
    };
    const lowCentre = centreOf (".min-handle");
    const highCentre = centreOf (".max-handle");
    const lowDistance = lowCentre === null ? Infinity : Math.abs (x - lowCentre);
    const highDistance = highCentre === null ? Infinity : Math.abs (x - highCentre);
    if (lowDistance < WHEEL_HANDLE_REACH_PX && lowDistance < highDistance)
        moveLow = true;
    else if (highDistance < WHEEL_HANDLE_REACH_PX && highDistance < lowDistance)
        moveLow = false;

    if (moveLow)
        commit (slider, clampLowEnd (low + direction * range.step, high, range), high);
    else
        commit (slider, low, clampHighEnd (high + direction * range.step, low, range));
}

/** A double-click opens the full range, whatever data-default says. */
export function reset (slider)
{
    const range = readRange (slider);
    commit (slider, range.min, range.max, true);
}
