/*
 * Rotary knobs: one value like a slider's, drawn as an arc of 270 degrees
 * open at the bottom, and set by the direction from the knob's centre to the
 * pointer. The page has none; the framework offers them.
 */
import { beginChange, clamp, commitValue, defaultValue, endChange, formatValue, percentageOf, readNumber, readRange, snap, valueForKey,
         valueForWheel, writeValueText } from "./common.js";

const START_DEGREES = 225;
const SPAN_DEGREES = 270;
const RADIUS_INSET = 8;

export const watched = new Set (["data-value", "data-min", "data-max", "data-step", "data-template"]);

// ------------------------------------------------------------------ drawing

function pointOnCircle (cx, cy, radius, degrees)
{
    const radians = (degrees - 90) * Math.PI / 180;
    return { x: cx + radius * Math.cos (radians), y: cy + radius * Math.sin (radians) };
}

/** An arc path from the end angle back to the start angle (clockwise from twelve o'clock). */
function arcPath (cx, cy, radius, startDegrees, endDegrees)
{
    const start = pointOnCircle (cx, cy, radius, startDegrees);
    const end = pointOnCircle (cx, cy, radius, endDegrees);
    const largeArc = endDegrees - startDegrees > 180 ? 1 : 0;
    const f = (n) => Number (n.toFixed (3));
    return `M ${f (end.x)} ${f (end.y)} A ${f (radius)} ${f (radius)} 0 ${largeArc} 0 ${f (start.x)} ${f (start.y)}`;
}

function geometry (knob)
{
    const svg = knob.querySelector (".knob-svg");
    const box = svg && svg.viewBox && svg.viewBox.baseVal;
    const width = box && box.width > 0 ? box.width : 100;
    const height = box && box.height > 0 ? box.height : 100;
    return { cx: width / 2, cy: height / 2, radius: Math.max (0, Math.min (width, height) / 2 - RADIUS_INSET) };
}

/** A tab stop; the track is drawn once, the progress whenever the value changes. */
export function initialise (knob)
{
    if (!knob.hasAttribute ("tabindex"))
        knob.tabIndex = 0;
    const track = knob.querySelector (".knob-track");
    if (track)
    {
        const { cx, cy, radius } = geometry (knob);
        track.setAttribute ("d", arcPath (cx, cy, radius, START_DEGREES, START_DEGREES + SPAN_DEGREES));
    }
    draw (knob);
}

export function draw (knob)
{
    const range = readRange (knob);
    const value = readNumber (knob, "data-value", 0);
    const fraction = clamp (percentageOf (value, range) / 100, 0, 1);
    const progress = knob.querySelector (".knob-progress");

    if (progress)
    {
        if (fraction > 0)
        {
            const { cx, cy, radius } = geometry (knob);
            progress.setAttribute ("d", arcPath (cx, cy, radius, START_DEGREES, START_DEGREES + SPAN_DEGREES * fraction));
            progress.style.display = "";
        }
        else
        {
            progress.setAttribute ("d", "");
            progress.style.display = "none";
        }
    }

    writeValueText (knob.querySelector (".knob-center"), knob.getAttribute ("data-template"), {
        value: formatValue (value, range),
        rawValue: value,
        min: range.min,
        max: range.max,
        step: range.step,
        percentage: (fraction * 100).toFixed (1),
    });
}

function commit (knob, value, isDefault = false)
{
    commitValue (knob, value, draw, isDefault);
}

// ------------------------------------------------------------------ pointer

/** Takes the value in the pointer's direction from the centre. */
function applyPosition (knob, point)
{
    const box = knob.getBoundingClientRect();
    const dx = point.x - (box.left + box.width / 2);
    const dy = point.y - (box.top + box.height / 2);
    // Clockwise on screen from three o'clock; the gap of the arc is at the bottom.
    const angle = (Math.atan2 (dy, dx) * 180 / Math.PI + 360) % 360;
    let fraction;
    if (angle >= 135)
        fraction = (angle - 135) / SPAN_DEGREES;
    else if (angle <= 45)
        fraction = (225 + angle) / SPAN_DEGREES;
    else
        fraction = angle > 90 ? 0 : 1;

    const range = readRange (knob);
    commit (knob, snap (range.min + (range.max - range.min) * clamp (fraction, 0, 1), range));
}

/** A press starts a drag, one change until the release; the value in its direction is taken at once.
    Returns what the drag keeps. */
export function dragStart (knob, target, point)
{
    beginChange (knob);
    applyPosition (knob, point);
    return {};
}

export function dragMove (knob, drag, point)
{
    applyPosition (knob, point);
}

export function dragEnd (knob, drag)
{
    endChange (knob);
}

/** The click that ends a press takes the value in its direction once more. */
export function click (knob, event, press)
{
    applyPosition (knob, { x: event.clientX, y: event.clientY });
}

// --------------------------------------------------------- keys, wheel, reset

export function key (knob, key)
{
    const value = valueForKey (knob, key);
    if (value === null)
        return false;
    commit (knob, value);
    return true;
}

export function wheel (knob, direction)
{
    commit (knob, valueForWheel (knob, direction));
}

export function reset (knob)
{
    commit (knob, defaultValue (knob), true);
}
