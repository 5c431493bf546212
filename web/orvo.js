/*
 * The page's component framework. Controls are plain elements with a
 * component class whose state lives in data attributes; a fixed set of
 * document-level listeners operates them, a mutation observer redraws a
 * control whenever anybody writes its attributes, and the control reports
 * user changes as custom `change` or `toggle` events on its own element.
 * Only note inputs carry listeners of their own (their text input's editing
 * events do not reach the document in a useful form).
 *
 * Everything here runs on the page's script thread.
 */

const NOTE_NAMES_SHARP = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
const NOTE_NAMES_FLAT = ["C", "DB", "D", "EB", "E", "F", "GB", "G", "AB", "A", "BB", "B"];
const NOTE_NAME_PATTERN = /^([A-G])([#B]?)(-?\d+)$/;
const DECIMAL_PATTERN = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

const DEFAULT_NOTE = 60;
const LOWEST_NOTE = 0;
const HIGHEST_NOTE = 127;
const SEMITONES_PER_OCTAVE = 12;
const PAGE_STEPS = 10;
const WHEEL_HANDLE_REACH_PX = 20;
const KNOB_START_DEGREES = 225;
const KNOB_SPAN_DEGREES = 270;
const KNOB_RADIUS_INSET = 8;
const DIALOG_REMOVE_DELAY_MS = 300;

const WATCHED_ATTRIBUTES = ["data-toggle", "data-value", "data-value-min", "data-value-max", "data-min",
                            "data-max", "data-step", "data-template", "data-template-min", "data-template-max"];
const SLIDER_ATTRIBUTES = new Set(["data-value", "data-min", "data-max", "data-step", "data-template"]);
const RANGE_ATTRIBUTES = new Set(["data-value-min", "data-value-max", "data-min", "data-max", "data-step",
                                  "data-template", "data-template-min", "data-template-max"]);

const DRAGGABLE = ".slider, .knob";
const CLICKABLE = ".toggle-btn, .slider, .knob, .dropdown-trigger, .dropdown-item, .radio-btn";
const KEYABLE = ".toggle-btn, .btn, .slider, .knob, .dropdown-trigger, .dropdown, .radio-group";
const WHEELABLE = ".slider, .knob, .radio-group";
const RESETTABLE = ".slider, .knob, .dropdown, .radio-group, .midi-note-input";
const FOCUSABLE = "button, input, textarea, select, [tabindex]:not([tabindex='-1'])";

// ------------------------------------------------------------------ numbers

/** Reads a numeric attribute; missing, empty or unreadable text gives the fallback. */
function readNumber (element, name, fallback)
{
    const text = element.getAttribute (name);
    if (text === null || !DECIMAL_PATTERN.test (text.trim()))
        return fallback;
    const number = Number (text.trim());
    return Number.isFinite (number) ? number : fallback;
}

/** Reads an integer attribute (base 10; a decimal is cut to its whole part). */
function readInteger (text, fallback)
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

function clamp (value, low, high)
{
    return Math.min (Math.max (value, low), high);
}

/** Rounds away binary noise (0.30000000000000004) at the step's precision. */
function tidy (value, range)
{
    const places = Math.min (12, Math.max (decimalsOf (range.step), decimalsOf (range.min)));
    return Number (value.toFixed (places));
}

function snap (value, range)
{
    if (!(range.step > 0))
        return tidy (clamp (value, range.min, range.max), range);
    // Math.round rounds halves upwards, as the grid wants.
    const snapped = Math.round ((value - range.min) / range.step) * range.step + range.min;
    return tidy (clamp (snapped, range.min, range.max), range);
}

function formatValue (value, range)
{
    return value.toFixed (Math.min (20, decimalsOf (range.step)));
}

function percentageOf (value, range)
{
    const span = range.max - range.min;
    return span > 0 ? (value - range.min) / span * 100 : 0;
}

function readRange (element)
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

function writeValueText (element, template, variables)
{
    if (!element)
        return;
    const text = template !== null ? evaluateTemplate (template, variables) : null;
    element.textContent = text !== null ? text : withUnit (element, variables.value);
}

// ------------------------------------------------------------------- events

function fire (element, type, detail)
{
    element.dispatchEvent (new CustomEvent (type, { detail, bubbles: false }));
}

function isInside (element, selector)
{
    return element instanceof Element && element.closest (selector) !== null;
}

// --------------------------------------------------------------- note names

function midiNoteToName (number)
{
    const note = Math.round (Number (number));
    if (!Number.isFinite (note))
        return "";
    const clamped = clamp (note, LOWEST_NOTE, HIGHEST_NOTE);
    return NOTE_NAMES_SHARP[clamped % SEMITONES_PER_OCTAVE] + (Math.floor (clamped / SEMITONES_PER_OCTAVE) - 2);
}

/** The note number of a name such as "C#3", "Db3" or "C-2"; null when it is no note. */
function midiNameToNote (text)
{
    const match = NOTE_NAME_PATTERN.exec (String (text ?? "").trim().toUpperCase());
    if (!match)
        return null;
    const name = match[1] + match[2];
    let position = NOTE_NAMES_SHARP.indexOf (name);
    if (position < 0)
        position = NOTE_NAMES_FLAT.indexOf (name);
    if (position < 0)
        return null;
    const number = (Number (match[3]) + 2) * SEMITONES_PER_OCTAVE + position;
    return number >= LOWEST_NOTE && number <= HIGHEST_NOTE ? number : null;
}

function readNote (text)
{
    return clamp (readInteger (text, DEFAULT_NOTE), LOWEST_NOTE, HIGHEST_NOTE);
}

// ------------------------------------------------------------------- knobs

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

function knobGeometry (knob)
{
    const svg = knob.querySelector (".knob-svg");
    const box = svg && svg.viewBox && svg.viewBox.baseVal;
    const width = box && box.width > 0 ? box.width : 100;
    const height = box && box.height > 0 ? box.height : 100;
    return { cx: width / 2, cy: height / 2, radius: Math.max (0, Math.min (width, height) / 2 - KNOB_RADIUS_INSET) };
}

// ---------------------------------------------------------------- framework

class UIFramework
{
    /** Sets up the listeners, the watchers and every control already in the document. */
    constructor()
    {
        this.dragState = { isDragging: false, element: null, kind: null, handle: null, source: null };
        // The handle a press held, kept for the click that ends the same press.
        this.releasedPress = { element: null, handle: null };
        this.noteInputs = new WeakSet();
        this.escapeHandlers = new Map();
        this.returnFocus = new Map();
        // How a dialog made here answers its close sign and Escape (an alert also removes itself).
        this.dismissers = new WeakMap();
        this.dialogCount = 0;

        this.setupEventListeners();
        this.setupDataWatchers();
        this.initializeExistingElements();
    }

    // ------------------------------------------------------------ set-up

    setupEventListeners()
    {
        const options = { passive: false };
        document.addEventListener ("mousedown", (e) => this.onMouseDown (e));
        document.addEventListener ("mousemove", (e) => this.onMouseMove (e));
        document.addEventListener ("mouseup", () => this.endDrag());
        document.addEventListener ("touchstart", (e) => this.onTouchStart (e), options);
        document.addEventListener ("touchmove", (e) => this.onTouchMove (e), options);
        document.addEventListener ("touchend", () => this.endDrag());
        document.addEventListener ("touchcancel", () => this.endDrag());
        document.addEventListener ("wheel", (e) => this.onWheel (e), options);
        document.addEventListener ("keydown", (e) => this.onKeyDown (e));
        document.addEventListener ("click", (e) => this.onClick (e));
        document.addEventListener ("dblclick", (e) => this.onDoubleClick (e));
        document.addEventListener ("focusout", (e) => this.onFocusOut (e));
    }

    setupDataWatchers()
    {
        this.observer = new MutationObserver ((records) => this.onMutations (records));
        this.observer.observe (document.body, {
            subtree: true,
            childList: true,
            attributes: true,
            attributeFilter: WATCHED_ATTRIBUTES,
        });
    }

    initializeExistingElements()
    {
        this.initializeWithin (document.body);
    }

    /** Tab stops, first drawing and note-input listeners for every control in and under root. */
    initializeWithin (root)
    {
        const all = (selector) => {
            const found = Array.from (root.querySelectorAll (selector));
            if (root.matches && root.matches (selector))
                found.unshift (root);
            return found;
        };

        for (const button of all (".btn, .toggle-btn"))
        {
            if (button.classList.contains ("toggle-btn") && button.parentElement && button.parentElement.closest (".slider"))
                button.tabIndex = -1; // focus stays on the slider; Enter there switches its lock
            else if (!button.hasAttribute ("tabindex"))
                button.tabIndex = 0;
            if (button.classList.contains ("toggle-btn") && button.hasAttribute ("data-toggle"))
                this.drawToggle (button);
        }

        for (const slider of all (".slider"))
        {
            if (!slider.hasAttribute ("tabindex"))
                slider.tabIndex = 0;
            this.drawSlider (slider);
        }

        for (const knob of all (".knob"))
        {
            if (!knob.hasAttribute ("tabindex"))
                knob.tabIndex = 0;
            this.initializeKnob (knob);
        }

        for (const dropdown of all (".dropdown"))
        {
            const trigger = dropdown.querySelector (".dropdown-trigger");
            if (trigger && !trigger.hasAttribute ("tabindex"))
                trigger.tabIndex = 0;
            // Focusable but not a tab stop: pressing on an item keeps the focus inside.
            const menu = dropdown.querySelector (".dropdown-menu");
            if (menu && !menu.hasAttribute ("tabindex"))
                menu.tabIndex = -1;
            if (dropdown.hasAttribute ("data-value"))
                this.showDropdownSelection (dropdown);
        }

        for (const group of all (".radio-group"))
        {
            if (!group.hasAttribute ("tabindex"))
                group.tabIndex = 0;
            // One tab stop per group: the arrows move between its buttons.
            for (const button of group.querySelectorAll (".radio-btn"))
                if (!button.hasAttribute ("tabindex"))
                    button.tabIndex = -1;
            this.showRadioSelection (group);
        }

        for (const noteInput of all (".midi-note-input"))
            this.initializeNoteInput (noteInput);
    }

    // ----------------------------------------------------------- watchers

    onMutations (records)
    {
        for (const record of records)
        {
            if (record.type === "childList")
            {
                for (const node of record.addedNodes)
                    if (node.nodeType === Node.ELEMENT_NODE && node.isConnected)
                        this.initializeWithin (node);
                continue;
            }

            const element = record.target;
            const name = record.attributeName;
            const classes = element.classList;

            if (classes.contains ("toggle-btn") && name === "data-toggle")
                this.drawToggle (element);

            if (classes.contains ("slider"))
            {
                const watched = classes.contains ("range") ? RANGE_ATTRIBUTES : SLIDER_ATTRIBUTES;
                if (watched.has (name))
                    this.drawSlider (element);
            }
            else if (classes.contains ("knob") && SLIDER_ATTRIBUTES.has (name))
                this.drawKnob (element);
            else if (classes.contains ("dropdown") && name === "data-value")
                this.showDropdownSelection (element);
            else if (classes.contains ("radio-group") && name === "data-value")
                this.showRadioSelection (element);
            else if (classes.contains ("midi-note-input") && name === "data-value")
                this.showNote (element);
        }
    }

    // ------------------------------------------------------------ drawing

    drawToggle (toggle)
    {
        const on = toggle.getAttribute ("data-toggle") === "true";
        toggle.classList.toggle ("enabled", on);
        toggle.classList.toggle ("disabled", !on);
    }

    drawSlider (slider)
    {
        if (slider.classList.contains ("range"))
            this.drawRangeSlider (slider);
        else
            this.drawSingleSlider (slider);
    }

    drawSingleSlider (slider)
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
                this.placeFill (slider, fill, left, left + range.step / cellCount * 100);
            }
            else
                this.placeFill (slider, fill, 0, clamp (percentage, 0, 100));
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
    placeFill (slider, fill, start, end)
    {
        fill.style.left = start + "%";
        fill.style.width = end - start + "%";
        slider.style.setProperty ("--fill-start", start + "%");
        slider.style.setProperty ("--fill-end", end + "%");
    }

    readRangeEnds (slider, range)
    {
        return {
            low: readNumber (slider, "data-value-min", range.min),
            high: readNumber (slider, "data-value-max", range.max),
        };
    }

    drawRangeSlider (slider)
    {
        const range = readRange (slider);
        const { low, high } = this.readRangeEnds (slider, range);
        const lowPercentage = percentageOf (low, range);
        const highPercentage = percentageOf (high, range);
        const left = clamp (lowPercentage, 0, 100);
        const right = clamp (highPercentage, 0, 100);

        const fill = slider.querySelector (".slider-fill");
        if (fill)
            this.placeFill (slider, fill, left, Math.max (left, right));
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

    initializeKnob (knob)
    {
        const track = knob.querySelector (".knob-track");
        if (track)
        {
            const { cx, cy, radius } = knobGeometry (knob);
            track.setAttribute ("d", arcPath (cx, cy, radius, KNOB_START_DEGREES, KNOB_START_DEGREES + KNOB_SPAN_DEGREES));
        }
        this.drawKnob (knob);
    }

    drawKnob (knob)
    {
        const range = readRange (knob);
        const value = readNumber (knob, "data-value", 0);
        const fraction = clamp (percentageOf (value, range) / 100, 0, 1);
        const progress = knob.querySelector (".knob-progress");

        if (progress)
        {
            if (fraction > 0)
            {
                const { cx, cy, radius } = knobGeometry (knob);
                progress.setAttribute ("d", arcPath (cx, cy, radius, KNOB_START_DEGREES, KNOB_START_DEGREES + KNOB_SPAN_DEGREES * fraction));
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

    // ------------------------------------------------------ value changes

    /** Stores a single value (slider or knob), redraws and reports it. */
    commitValue (control, value, isDefault = false)
    {
        const range = readRange (control);
        control.setAttribute ("data-value", String (value));
        if (control.classList.contains ("knob"))
            this.drawKnob (control);
        else
            this.drawSlider (control);
        fire (control, "change", { value, min: range.min, max: range.max, step: range.step, isDefault });
    }

    /** Stores both ends of a range slider, redraws and reports both. */
    commitRange (slider, low, high, isDefault = false)
    {
        const range = readRange (slider);
        slider.setAttribute ("data-value-min", String (low));
        slider.setAttribute ("data-value-max", String (high));
        this.drawRangeSlider (slider);
        fire (slider, "change", { valueMin: low, valueMax: high, min: range.min, max: range.max, step: range.step, isDefault });
    }

    /** The min end moved to a wanted value: on the grid, inside the range, a step below the max end. */
    clampLowEnd (wanted, high, range)
    {
        return tidy (Math.max (range.min, Math.min (snap (wanted, range), high - range.step)), range);
    }

    /** The max end moved to a wanted value: on the grid, inside the range, a step above the min end. */
    clampHighEnd (wanted, low, range)
    {
        return tidy (Math.min (range.max, Math.max (snap (wanted, range), low + range.step)), range);
    }

    // ------------------------------------------------------------ pointer

    onMouseDown (event)
    {
        if (event.button !== 0 || !(event.target instanceof Element))
            return;
        const control = event.target.closest (DRAGGABLE);
        if (!control || isInside (event.target, ".toggle-btn"))
            return;
        // The default stays: the browser focuses the control as a mouse focus (no
        // keyboard ring), and the control's texts are unselectable anyway.
        this.startDrag (control, event.target, event.clientX, event.clientY, "mouse");
    }

    onMouseMove (event)
    {
        if (!this.dragState.isDragging || this.dragState.source !== "mouse")
            return;
        // A release outside the web view sends no mouseup here: the first move without the button ends the drag.
        if ((event.buttons & 1) === 0)
        {
            this.endDrag();
            return;
        }
        this.applyPosition (this.dragState.element, event.clientX, event.clientY, this.dragState.handle);
    }

    onTouchStart (event)
    {
        if (!(event.target instanceof Element))
            return;
        const control = event.target.closest (DRAGGABLE);
        if (!control || isInside (event.target, ".toggle-btn") || event.touches.length === 0)
            return;
        event.preventDefault();
        const touch = event.touches[0];
        this.startDrag (control, event.target, touch.clientX, touch.clientY, "touch");
    }

    onTouchMove (event)
    {
        if (!this.dragState.isDragging || event.touches.length === 0)
            return;
        event.preventDefault();
        const touch = event.touches[0];
        this.applyPosition (this.dragState.element, touch.clientX, touch.clientY, this.dragState.handle);
    }

    startDrag (control, target, x, y, source)
    {
        let handle = null;
        if (control.classList.contains ("range"))
        {
            if (isInside (target, ".min-handle"))
                handle = "min";
            else if (isInside (target, ".max-handle"))
                handle = "max";
        }
        this.dragState = {
            isDragging: true,
            element: control,
            kind: control.classList.contains ("knob") ? "knob" : "slider",
            handle,
            source,
        };
        this.releasedPress = { element: null, handle: null };
        document.documentElement.classList.add ("ui-dragging");
        this.applyPosition (control, x, y, handle);
    }

    endDrag()
    {
        if (!this.dragState.isDragging)
            return;
        this.releasedPress = { element: this.dragState.element, handle: this.dragState.handle };
        this.dragState = { isDragging: false, element: null, kind: null, handle: null, source: null };
        document.documentElement.classList.remove ("ui-dragging");
    }

    applyPosition (control, x, y, handle)
    {
        if (control.classList.contains ("knob"))
            this.applyKnobPosition (control, x, y);
        else if (control.classList.contains ("range"))
            this.applyRangePosition (control, x, handle);
        else
            this.applySliderPosition (control, x);
    }

    valueAt (control, x)
    {
        const range = readRange (control);
        const box = control.getBoundingClientRect();
        const fraction = box.width > 0 ? clamp ((x - box.left) / box.width, 0, 1) : 0;
        return snap (range.min + (range.max - range.min) * fraction, range);
    }

    applySliderPosition (slider, x)
    {
        this.commitValue (slider, this.valueAt (slider, x));
    }

    applyRangePosition (slider, x, handle)
    {
        const range = readRange (slider);
        const value = this.valueAt (slider, x);
        const { low, high } = this.readRangeEnds (slider, range);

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
            this.commitRange (slider, tidy (clamp (Math.min (value, high - range.step), range.min, range.max), range), high);
        else
            this.commitRange (slider, low, tidy (clamp (Math.max (value, low + range.step), range.min, range.max), range));
    }

    applyKnobPosition (knob, x, y)
    {
        const box = knob.getBoundingClientRect();
        const dx = x - (box.left + box.width / 2);
        const dy = y - (box.top + box.height / 2);
        // Clockwise on screen from three o'clock; the gap of the arc is at the bottom.
        const angle = (Math.atan2 (dy, dx) * 180 / Math.PI + 360) % 360;
        let fraction;
        if (angle >= 135)
            fraction = (angle - 135) / KNOB_SPAN_DEGREES;
        else if (angle <= 45)
            fraction = (225 + angle) / KNOB_SPAN_DEGREES;
        else
            fraction = angle > 90 ? 0 : 1;

        const range = readRange (knob);
        this.commitValue (knob, snap (range.min + (range.max - range.min) * clamp (fraction, 0, 1), range));
    }

    // -------------------------------------------------------------- wheel

    onWheel (event)
    {
        if (!(event.target instanceof Element))
            return;
        const control = event.target.closest (WHEELABLE);
        if (!control || !(control.matches (":hover") || control.contains (document.activeElement)))
            return;
        event.preventDefault();
        const direction = event.deltaY > 0 ? -1 : 1;

        if (control.classList.contains ("radio-group"))
            this.stepRadio (control, -direction, true);
        else if (control.classList.contains ("range"))
            this.wheelRange (control, event.clientX, direction);
        else
        {
            const range = readRange (control);
            this.commitValue (control, snap (readNumber (control, "data-value", 0) + direction * range.step, range));
        }
    }

    wheelRange (slider, x, direction)
    {
        const range = readRange (slider);
        const { low, high } = this.readRangeEnds (slider, range);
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
            this.commitRange (slider, this.clampLowEnd (low + direction * range.step, high, range), high);
        else
            this.commitRange (slider, low, this.clampHighEnd (high + direction * range.step, low, range));
    }

    // ----------------------------------------------------------- keyboard

    onKeyDown (event)
    {
        if (!(event.target instanceof Element))
            return;

        if (event.key === "Escape" && this.closeTopDialogWithoutHandler())
        {
            event.preventDefault();
            return;
        }

        const control = event.target.closest (KEYABLE);
        if (!control)
            return;

        let handled = false;
        if (control.classList.contains ("dropdown-trigger") || control.classList.contains ("dropdown"))
            handled = this.dropdownKey (control.closest (".dropdown"), event.key);
        else if (control.classList.contains ("toggle-btn") || control.classList.contains ("btn"))
            handled = this.buttonKey (control, event.key);
        else if (control.classList.contains ("slider") && control.classList.contains ("range"))
            handled = this.rangeKey (control, event.key);
        else if (control.classList.contains ("slider") || control.classList.contains ("knob"))
            handled = this.valueKey (control, event.key);
        else if (control.classList.contains ("radio-group"))
            handled = this.radioKey (control, event.key);

        if (handled)
            event.preventDefault();
    }

    buttonKey (button, key)
    {
        if (key !== "Enter")
            return false;
        // A click runs the same path as the mouse (the toggle rule for toggles), so a
        // page's own click handling of a toggle applies to the keyboard as well.
        button.click();
        return true;
    }

    cornerToggleKey (control, key)
    {
        if (key !== "Enter")
            return false;
        const toggle = Array.from (control.querySelectorAll (".toggle-btn")).find ((t) => t.closest (".slider") === control);
        if (toggle)
            toggle.click();
        return true;
    }

    valueKey (control, key)
    {
        if (key === "Enter" && control.classList.contains ("slider"))
            return this.cornerToggleKey (control, key);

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
        if (!(key in targets))
            return false;
        this.commitValue (control, snap (targets[key], range));
        return true;
    }

    rangeKey (slider, key)
    {
        if (key === "Enter")
            return this.cornerToggleKey (slider, key);

        const range = readRange (slider);
        const { low, high } = this.readRangeEnds (slider, range);
        const step = range.step;
        let newLow = low;
        let newHigh = high;

        switch (key)
        {
            case "ArrowLeft": newLow = this.clampLowEnd (low - step, high, range); break;
            case "ArrowRight": newLow = this.clampLowEnd (low + step, high, range); break;
            case "ArrowUp": newHigh = this.clampHighEnd (high + step, low, range); break;
            case "ArrowDown": newHigh = this.clampHighEnd (high - step, low, range); break;
            case "Home": newLow = range.min; newHigh = range.max; break;
            case "End": newLow = range.min; newHigh = range.min; break;
            case "PageUp":
                newLow = this.clampLowEnd (low - step, high, range);
                newHigh = this.clampHighEnd (high + step, newLow, range);
                break;
            case "PageDown":
                newLow = this.clampLowEnd (low + step, high, range);
                newHigh = this.clampHighEnd (high - step, newLow, range);
                break;
            default: return false;
        }
        this.commitRange (slider, newLow, newHigh);
        return true;
    }

    radioKey (group, key)
    {
        const buttons = this.radioButtons (group);
        if (buttons.length === 0)
            return false;
        switch (key)
        {
            case "ArrowLeft":
            case "ArrowUp": this.stepRadio (group, -1, false); return true;
            case "ArrowRight":
            case "ArrowDown": this.stepRadio (group, 1, false); return true;
            case "Home": this.chooseRadioIfChanged (group, buttons[0]); return true;
            case "End": this.chooseRadioIfChanged (group, buttons[buttons.length - 1]); return true;
            case "Enter":
            {
                const current = this.currentRadio (group);
                if (current)
                    this.chooseRadio (group, current);
                return true;
            }
            default: return false;
        }
    }

    dropdownKey (dropdown, key)
    {
        if (!dropdown)
            return false;
        const items = this.dropdownItems (dropdown);
        const isOpen = dropdown.classList.contains ("open");
        const selected = readInteger (dropdown.getAttribute ("data-value"), 0);

        switch (key)
        {
            case "Enter":
                if (!isOpen)
                {
                    this.switchDropdown (dropdown);
                    return true;
                }
                {
                    const highlighted = items.findIndex ((item) => item.classList.contains ("highlighted"));
                    const index = highlighted >= 0 ? highlighted : selected;
                    if (items[index])
                        this.chooseItem (dropdown, items[index]);
                    else
                        this.closeDropdown (dropdown);
                }
                return true;

            case "Escape":
                if (!isOpen)
                    return false;
                this.closeDropdown (dropdown);
                this.highlightItem (dropdown, selected);
                return true;

            case "ArrowUp":
            case "ArrowDown":
            case "Home":
            case "End":
            {
                if (items.length === 0)
                    return true;
                const from = isOpen ? items.findIndex ((item) => item.classList.contains ("highlighted")) : selected;
                const current = from >= 0 && from < items.length ? from : (isOpen ? selected : 0);
                let index;
                if (key === "Home")
                    index = 0;
                else if (key === "End")
                    index = items.length - 1;
                else
                    index = (current + (key === "ArrowDown" ? 1 : -1) + items.length) % items.length;

                if (isOpen)
                    this.highlightItem (dropdown, index);
                else
                    this.chooseItem (dropdown, items[index]);
                return true;
            }
            default:
                return false;
        }
    }

    // -------------------------------------------------------------- clicks

    onClick (event)
    {
        if (!(event.target instanceof Element))
            return;
        if (this.dialogClick (event))
            return;

        const control = event.target.closest (CLICKABLE);
        const press = this.releasedPress;
        this.releasedPress = { element: null, handle: null };
        if (!control)
            return;

        if (control.classList.contains ("toggle-btn"))
        {
            event.preventDefault();
            this.switchToggle (control);
        }
        else if (control.classList.contains ("radio-btn"))
        {
            event.preventDefault();
            const group = control.closest (".radio-group");
            if (group)
                this.chooseRadio (group, control);
        }
        else if (control.classList.contains ("dropdown-trigger"))
        {
            const dropdown = control.closest (".dropdown");
            if (dropdown)
                this.switchDropdown (dropdown);
        }
        else if (control.classList.contains ("dropdown-item"))
        {
            const dropdown = control.closest (".dropdown");
            if (dropdown)
                this.chooseItem (dropdown, control);
        }
        else if (!this.dragState.isDragging)
        {
            // The click that ends a press re-applies its position with the handle it held,
            // so a released min handle never hands the position to the max end.
            const handle = press.element === control ? press.handle : null;
            this.applyPosition (control, event.clientX, event.clientY, handle);
        }

        if (!control.closest (".dropdown"))
            this.closeAllDropdowns();
    }

    // --------------------------------------------------------------- rules

    /** The toggle rule: user operation switches it and reports the new state. */
    switchToggle (toggle)
    {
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

    radioButtons (group)
    {
        return Array.from (group.querySelectorAll (".radio-btn")).filter ((b) => b.closest (".radio-group") === group);
    }

    currentRadio (group)
    {
        const value = group.getAttribute ("data-value");
        return this.radioButtons (group).find ((b) => b.getAttribute ("data-value") === value) || null;
    }

    showRadioSelection (group)
    {
        const value = group.getAttribute ("data-value");
        for (const button of this.radioButtons (group))
            button.classList.toggle ("selected", value !== null && button.getAttribute ("data-value") === value);
    }

    /** The radio rule. */
    chooseRadio (group, button, isDefault = false)
    {
        const buttons = this.radioButtons (group);
        for (const other of buttons)
            other.classList.remove ("selected");
        button.classList.add ("selected");
        const value = button.getAttribute ("data-value") ?? "";
        group.setAttribute ("data-value", value);
        fire (group, "change", { value, index: buttons.indexOf (button), text: button.textContent.trim(), isDefault });
    }

    chooseRadioIfChanged (group, button)
    {
        if (button !== this.currentRadio (group))
            this.chooseRadio (group, button);
    }

    stepRadio (group, offset, alwaysChoose)
    {
        const buttons = this.radioButtons (group);
        if (buttons.length === 0)
            return;
        const current = buttons.indexOf (this.currentRadio (group));
        const start = current < 0 ? (offset > 0 ? -1 : 0) : current;
        const next = buttons[(start + offset + buttons.length) % buttons.length];
        if (alwaysChoose)
            this.chooseRadio (group, next);
        else
            this.chooseRadioIfChanged (group, next);
    }

    dropdownItems (dropdown)
    {
        const menu = dropdown.querySelector (".dropdown-menu");
        return menu ? Array.from (menu.querySelectorAll (".dropdown-item")) : [];
    }

    /** Marks the item at data-value selected and shows its text; an index without an item changes nothing. */
    showDropdownSelection (dropdown)
    {
        const items = this.dropdownItems (dropdown);
        const text = dropdown.getAttribute ("data-value");
        const index = readInteger (text, -1);
        if (text === null || index < 0 || index >= items.length)
            return;
        items.forEach ((item, i) => item.classList.toggle ("selected", i === index));
        const shown = dropdown.querySelector (".dropdown-selected");
        if (shown)
            shown.textContent = items[index].textContent.trim();
    }

    highlightItem (dropdown, index)
    {
        const items = this.dropdownItems (dropdown);
        items.forEach ((item, i) => item.classList.toggle ("highlighted", i === index));
        if (items[index])
            items[index].scrollIntoView ({ block: "nearest" });
    }

    /** The trigger rule. */
    switchDropdown (dropdown)
    {
        this.closeAllDropdowns (dropdown);
        const opened = dropdown.classList.toggle ("open");
        if (opened)
            this.highlightItem (dropdown, readInteger (dropdown.getAttribute ("data-value"), 0));
    }

    /** The item rule. */
    chooseItem (dropdown, item, { close = true, isDefault = false } = {})
    {
        const items = this.dropdownItems (dropdown);
        const index = items.indexOf (item);
        if (index < 0)
            return;
        for (const other of items)
            other.classList.remove ("selected");
        item.classList.add ("selected");
        const text = item.textContent.trim();
        const shown = dropdown.querySelector (".dropdown-selected");
        if (shown)
            shown.textContent = text;
        dropdown.setAttribute ("data-value", String (index));
        if (close)
            this.closeDropdown (dropdown);
        fire (dropdown, "change", { value: index, itemValue: item.getAttribute ("data-value"), text, isDefault });
    }

    closeDropdown (dropdown)
    {
        dropdown.classList.remove ("open");
    }

    closeAllDropdowns (except = null)
    {
        for (const dropdown of document.querySelectorAll (".dropdown.open"))
            if (dropdown !== except)
                this.closeDropdown (dropdown);
    }

    onFocusOut (event)
    {
        if (!(event.target instanceof Element))
            return;
        const dropdown = event.target.closest (".dropdown.open");
        if (!dropdown)
            return;
        const next = event.relatedTarget;
        if (!(next instanceof Node) || !dropdown.contains (next))
            this.closeDropdown (dropdown);
    }

    // ------------------------------------------------------ double-click

    onDoubleClick (event)
    {
        if (!(event.target instanceof Element))
            return;
        const control = event.target.closest (RESETTABLE) || event.target;
        if (!control.hasAttribute ("data-default"))
            return;
        event.preventDefault();
        event.stopPropagation();
        const fallback = control.getAttribute ("data-default");
        const classes = control.classList;

        if (classes.contains ("slider") && classes.contains ("range"))
        {
            const range = readRange (control);
            this.commitRange (control, range.min, range.max, true);
        }
        else if (classes.contains ("slider") || classes.contains ("knob"))
        {
            const range = readRange (control);
            this.commitValue (control, snap (readNumber (control, "data-default", range.min), range), true);
        }
        else if (classes.contains ("midi-note-input"))
            this.commitNote (control, readNote (fallback), true);
        else if (classes.contains ("dropdown"))
        {
            const index = readInteger (fallback, -1);
            const items = this.dropdownItems (control);
            if (index >= 0 && index < items.length)
                this.chooseItem (control, items[index], { close: false, isDefault: true });
        }
        else if (classes.contains ("radio-group"))
        {
            const button = this.radioButtons (control).find ((b) => b.getAttribute ("data-value") === fallback);
            if (button)
                this.chooseRadio (control, button, true);
        }
        else if (control.matches ("input, textarea, select"))
        {
            control.value = fallback;
            control.dispatchEvent (new Event ("input", { bubbles: true }));
            control.dispatchEvent (new Event ("change", { bubbles: true }));
            fire (control, "defaultReset", { value: fallback, isDefault: true });
        }
    }

    // --------------------------------------------------------- note inputs

    noteTextInput (noteInput)
    {
        return noteInput.querySelector ("input");
    }

    initializeNoteInput (noteInput)
    {
        const input = this.noteTextInput (noteInput);
        if (!input)
            return;
        const stored = noteInput.getAttribute ("data-value");
        const number = stored !== null && stored.trim() !== "" ? readNote (stored)
                                                               : (midiNameToNote (input.value) ?? readNote (input.value));
        if (stored !== String (number))
            noteInput.setAttribute ("data-value", String (number));
        input.value = midiNoteToName (number);
        input.classList.remove ("invalid");

        if (this.noteInputs.has (noteInput))
            return;
        this.noteInputs.add (noteInput);
        input.addEventListener ("input", () => this.onNoteTyped (noteInput, input));
        input.addEventListener ("blur", () => this.onNoteLeft (noteInput, input));
        input.addEventListener ("keydown", (e) => this.onNoteKey (noteInput, input, e));
        input.addEventListener ("wheel", (e) => this.onNoteWheel (noteInput, input, e), { passive: false });
        // The text input's own change event would reach the control's listeners without a detail.
        input.addEventListener ("change", (e) => e.stopPropagation());
    }

    showNote (noteInput)
    {
        const input = this.noteTextInput (noteInput);
        if (!input)
            return;
        input.value = midiNoteToName (readNote (noteInput.getAttribute ("data-value")));
        input.classList.remove ("invalid");
    }

    commitNote (noteInput, number, isDefault = false)
    {
        noteInput.setAttribute ("data-value", String (number));
        this.showNote (noteInput);
        fire (noteInput, "change", { value: number, noteName: midiNoteToName (number), isDefault });
    }

    onNoteTyped (noteInput, input)
    {
        const text = input.value.trim();
        const number = midiNameToNote (text);
        if (number !== null)
        {
            // The watcher then writes the canonical name: db3 reads C#3 at once.
            noteInput.setAttribute ("data-value", String (number));
            input.classList.remove ("invalid");
        }
        else
            input.classList.toggle ("invalid", text !== "");
    }

    onNoteLeft (noteInput, input)
    {
        const number = midiNameToNote (input.value);
        if (number !== null)
            this.commitNote (noteInput, number);
        else
            this.showNote (noteInput);
    }

    onNoteKey (noteInput, input, event)
    {
        if (event.key === "Enter")
        {
            event.preventDefault();
            input.blur();
            return;
        }
        if (event.key !== "ArrowUp" && event.key !== "ArrowDown")
            return;
        event.preventDefault();
        const interval = event.shiftKey ? SEMITONES_PER_OCTAVE : 1;
        this.moveNote (noteInput, event.key === "ArrowUp" ? interval : -interval);
    }

    onNoteWheel (noteInput, input, event)
    {
        if (!(input.matches (":hover") || document.activeElement === input))
            return;
        event.preventDefault();
        // Shift turns a wheel into horizontal scrolling on Linux; its sign then says the direction.
        const delta = event.deltaY !== 0 ? event.deltaY : (event.shiftKey ? event.deltaX : 0);
        const interval = event.shiftKey ? SEMITONES_PER_OCTAVE : 1;
        this.moveNote (noteInput, delta > 0 ? -interval : interval);
    }

    moveNote (noteInput, offset)
    {
        const current = readNote (noteInput.getAttribute ("data-value"));
        this.commitNote (noteInput, clamp (current + offset, LOWEST_NOTE, HIGHEST_NOTE));
    }

    // ------------------------------------------------------------- dialogs

    /** Shows a dialog overlay, focuses its first control and lets Escape close it. */
    openModal (id)
    {
        const overlay = document.getElementById (id);
        if (!overlay)
            return;
        if (!overlay.classList.contains ("active") && document.activeElement instanceof HTMLElement)
            this.returnFocus.set (id, document.activeElement);
        overlay.classList.add ("active");

        const first = Array.from (overlay.querySelectorAll (FOCUSABLE)).find ((e) => !e.disabled);
        if (first)
            first.focus ({ preventScroll: true });

        if (!this.escapeHandlers.has (id))
        {
            const handler = (event) => {
                if (event.key !== "Escape")
                    return;
                event.preventDefault();
                this.removeEscapeHandler (id);
                this.dismiss (overlay);
            };
            this.escapeHandlers.set (id, handler);
            document.addEventListener ("keydown", handler);
        }
        overlay.dataset.escHandler = "registered";
    }

    /** Hides a dialog overlay and clears the error texts of its forms. */
    closeModal (id)
    {
        const overlay = document.getElementById (id);
        this.removeEscapeHandler (id);
        if (!overlay)
            return;
        overlay.classList.remove ("active");
        for (const error of overlay.querySelectorAll (".form-error"))
            error.textContent = "";

        const previous = this.returnFocus.get (id);
        this.returnFocus.delete (id);
        if (previous && previous.isConnected && overlay.contains (document.activeElement))
            previous.focus ({ preventScroll: true });
    }

    removeEscapeHandler (id)
    {
        const handler = this.escapeHandlers.get (id);
        if (handler)
            document.removeEventListener ("keydown", handler);
        this.escapeHandlers.delete (id);
        const overlay = document.getElementById (id);
        if (overlay)
            delete overlay.dataset.escHandler;
    }

    /** Escape on a dialog opened without openModal (the page's own about box). */
    closeTopDialogWithoutHandler()
    {
        const open = Array.from (document.querySelectorAll (".modal-overlay.active"))
                         .filter ((overlay) => overlay.dataset.escHandler !== "registered");
        const top = open[open.length - 1];
        if (!top || !top.id)
            return false;
        this.closeModal (top.id);
        return true;
    }

    /** The close sign and the backdrop of dialogs; true when the click belonged to one. */
    dialogClick (event)
    {
        const target = event.target;
        const close = target.closest (".modal-close, [data-modal-close]");
        if (close)
        {
            const overlay = close.closest (".modal-overlay");
            if (!overlay)
                return false;
            event.preventDefault();
            this.dismiss (overlay);
            return true;
        }
        if (target.classList.contains ("modal-overlay") && target.dataset.closeOnOverlay === "true")
        {
            this.dismiss (target);
            return true;
        }
        return false;
    }

    dismiss (overlay)
    {
        const dismisser = this.dismissers.get (overlay);
        if (dismisser)
            dismisser();
        else if (overlay.id)
            this.closeModal (overlay.id);
    }

    /** Builds a dialog overlay, appends it to the body (hidden) and returns it. */
    createModal (options = {})
    {
        const {
            id = this.newDialogId(),
            title = "Modal",
            body = "",
            buttons = [],
            size = "md",
            closeOnOverlayClick = true,
        } = options;
        const sizeClass = ["sm", "md", "lg"].includes (size) ? "modal-" + size : "modal-md";

        const overlay = document.createElement ("div");
        overlay.className = "modal-overlay";
        overlay.id = id;
        if (closeOnOverlayClick)
            overlay.dataset.closeOnOverlay = "true";

        const modal = document.createElement ("div");
        modal.className = "modal " + sizeClass;
        modal.setAttribute ("role", "dialog");
        modal.setAttribute ("aria-modal", "true");

        const header = document.createElement ("div");
        header.className = "modal-header";
        const heading = document.createElement ("h3");
        heading.className = "modal-title";
        heading.textContent = title;
        const close = document.createElement ("button");
        close.type = "button";
        close.className = "modal-close";
        close.dataset.modalClose = id;
        close.setAttribute ("aria-label", "Close");
        close.textContent = "\u00d7";
        header.append (heading, close);

        const content = document.createElement ("div");
        content.className = "modal-body";
        content.innerHTML = body;
        modal.append (header, content);

        if (buttons.length > 0)
        {
            const footer = document.createElement ("div");
            footer.className = "modal-footer";
            for (const wanted of buttons)
            {
                const button = document.createElement ("button");
                button.type = "button";
                button.className = ["btn", wanted.class || wanted.className || ""].join (" ").trim();
                button.textContent = wanted.label ?? "";
                if (wanted.action)
                    button.dataset.modalAction = wanted.action;
                if (wanted.primary)
                    button.dataset.primary = "true";
                footer.append (button);
            }
            modal.append (footer);
        }

        overlay.append (modal);
        document.body.append (overlay);
        return overlay;
    }

    /** "modal-" and the time; a counter keeps two dialogs of one millisecond apart. */
    newDialogId()
    {
        const base = "modal-" + Date.now();
        return document.getElementById (base) ? base + "-" + ++this.dialogCount : base;
    }

    /** Closes a dialog made here and removes it once its fade-out has run. */
    dismissAndRemove (overlay)
    {
        this.closeModal (overlay.id);
        setTimeout (() => overlay.remove(), DIALOG_REMOVE_DELAY_MS);
    }

    /** A small dialog with a message box of the given type and one button that closes it. */
    showAlert (options = {})
    {
        const { title = "Alert", message = "", type = "info", buttonLabel = "OK" } = options;
        const kind = ["info", "success", "warning", "error"].includes (type) ? type : "info";
        const overlay = this.createModal ({
            title,
            size: "sm",
            buttons: [{ label: buttonLabel, action: "ok", primary: true }],
        });
        overlay.querySelector (".modal-body").append (this.alertBox (kind, message));

        const dismiss = () => this.dismissAndRemove (overlay);
        this.dismissers.set (overlay, dismiss);
        overlay.querySelector ("[data-modal-action='ok']").addEventListener ("click", dismiss);
        this.openModal (overlay.id);
        return overlay;
    }

    /** A small dialog asking a question; answers true for confirm, false for cancel, the close sign or Escape. */
    showConfirm (options = {})
    {
        const { title = "Confirm", message = "", confirmLabel = "OK", cancelLabel = "Cancel" } = options;
        return new Promise ((resolve) => {
            const overlay = this.createModal ({
                title,
                size: "sm",
                closeOnOverlayClick: false,
                buttons: [
                    { label: cancelLabel, action: "cancel" },
                    { label: confirmLabel, action: "confirm", primary: true },
                ],
            });
            overlay.querySelector (".modal-body").append (this.alertBox ("info", message));

            let answered = false;
            const answer = (result) => {
                if (answered)
                    return;
                answered = true;
                this.dismissAndRemove (overlay);
                resolve (result);
            };
            this.dismissers.set (overlay, () => answer (false));
            overlay.querySelector ("[data-modal-action='confirm']").addEventListener ("click", () => answer (true));
            overlay.querySelector ("[data-modal-action='cancel']").addEventListener ("click", () => answer (false));
            this.openModal (overlay.id);
        });
    }

    alertBox (kind, message)
    {
        const box = document.createElement ("div");
        box.className = "alert alert-" + kind;
        box.textContent = String (message);
        return box;
    }

    // ---------------------------------------------------------- note names

    midiNoteToName (number)
    {
        return midiNoteToName (number);
    }

    midiNameToNote (text)
    {
        return midiNameToNote (text);
    }
}

const UI = new UIFramework();
export default UI;
