/*
 * Sliders, plain and marquee: one value between data-min and data-max on a
 * grid of data-step. A plain slider fills up to its value; a marquee slider
 * lights only the cell of its value. Sliders are absolute: the value under
 * the pointer is taken.
 */
import { beginChange, clamp, commitValue, defaultValue, endChange, formatValue, percentageOf, readNumber, readRange, snap, valueForKey,
         valueForWheel, writeValueText } from "./common.js";

export const watched = new Set (["data-value", "data-min", "data-max", "data-step", "data-template"]);

export function initialise (slider)
{
    if (!slider.hasAttribute ("tabindex"))
        slider.tabIndex = 0;
    draw (slider);
}

// ------------------------------------------------------------------ drawing

export function draw (slider)
{
    const range = readRange (slider);
    const value = readNumber (slider, "data-value", 0);
    const percentage = percentageOf (value, range);
    const fill = slider.querySelector (".slider-fill");

    if (fill)
    {
        const span = range.max - range.min;
        if (slider.classList.contains ("marquee") && span > 0 && range.step > 0)
        {
            // One equal cell per possible value; only the current one lights.
            const cellCount = span + range.step;
            const cell = clamp (Math.floor ((value - range.min) / range.step + 1e-9), 0, Math.round (span / range.step));
            const left = (cell * range.step) / cellCount * 100;
            placeFill (slider, fill, left, left + range.step / cellCount * 100);
        }
        else
            placeFill (slider, fill, 0, clamp (percentage, 0, 100));
    }

    writeValueText (slider.querySelector (".slider-value"), slider.getAttribute ("data-template"), {
        value: formatValue (value, range),
        rawValue: value,
        min: range.min,
        max: range.max,
        step: range.step,
        percentage: percentage.toFixed (1),
    });
}

/** Places the fill between two percentages; the texts change colour at the same edges. */
export function placeFill (slider, fill, start, end)
{
    fill.style.left = start + "%";
    fill.style.width = end - start + "%";
    slider.style.setProperty ("--fill-start", start + "%");
    slider.style.setProperty ("--fill-end", end + "%");
}

function commit (slider, value, isDefault = false)
{
    commitValue (slider, value, draw, isDefault);
}

// ------------------------------------------------------------------ pointer

/** The value under a pointer at x, on the grid. */
export function valueAt (slider, x)
{
    const range = readRange (slider);
    const box = slider.getBoundingClientRect();
    const fraction = box.width > 0 ? clamp ((x - box.left) / box.width, 0, 1) : 0;
    return snap (range.min + (range.max - range.min) * fraction, range);
}

/** A press starts a drag, one change until the release; the value under it is taken at once.
    Returns what the drag keeps. */
export function dragStart (slider, target, point)
{
    beginChange (slider);
    commit (slider, valueAt (slider, point.x));
    return {};
}

export function dragMove (slider, drag, point)
{
    commit (slider, valueAt (slider, point.x));
}

export function dragEnd (slider, drag)
{
    endChange (slider);
}

/** The click that ends a press takes the value under it once more. */
export function click (slider, event, press)
{
    commit (slider, valueAt (slider, event.clientX));
}

// --------------------------------------------------------- keys, wheel, reset

/** Enter on a slider switches the toggle in its corner (its lock), if it has one. */
export function switchCornerToggle (slider)
{
    const toggle = Array.from (slider.querySelectorAll (".toggle-btn")).find ((t) => t.closest (".slider") === slider);
    if (toggle)
        toggle.click();
}

export function key (slider, key)
{
    if (key === "Enter")
    {
        switchCornerToggle (slider);
        return true;
    }
    const value = valueForKey (slider, key);
    if (value === null)
        return false;
    commit (slider, value);
    return true;
}

export function wheel (slider, direction)
{
    commit (slider, valueForWheel (slider, direction));
}

export function reset (slider)
{
    commit (slider, defaultValue (slider), true);
}
