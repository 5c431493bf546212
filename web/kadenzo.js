/*
 * The plug-in window's application script. It binds every control of the page
 * to its plug-in parameter through the interop library's relays (both ways),
 * fills the model menu, wires the action buttons to the native functions, runs
 * the about box with the theme switch and the window's size, opens external
 * links in the system browser, hands the space bar to the host on Windows, and
 * shows help texts in the status bar. The controls show once they hold the
 * plug-in's values. The pattern grid's part is in kadenzo-pattern.js.
 *
 * It talks to the component framework only through data attributes and the
 * framework's events (`change`, `toggle`, and `changestart` and `changeend`
 * around a control's changes, which reach the host as gestures). Everything
 * here runs on the page's script thread, once per page load; native answers
 * and relay updates arrive later, between user actions.
 */
import * as Juce from "./index.js";
import "./orvo.js";
import { bindPatternGrid } from "./kadenzo-pattern.js";

const VOICES = ["BD", "SD", "CH", "OH", "LT", "MT", "HT", "RS", "CP", "CB", "CY"];

const perVoice = (prefix) => VOICES.map ((code) => prefix + code);

// The single-value sliders. Their bounds (data-min, data-max) and their
// double-click defaults (data-default) are the markup's: the page converts
// with its own bounds, not the parameters'.
const SLIDERS = ["patternlength", "swing", "maxcontext", "temperature", "topp", "continue", "velocityMain", "densityMain",
                 ...perVoice ("velocity"), ...perVoice ("density"), ...perVoice ("shift"), "variation"];

// A note input spans every MIDI note; its default is the markup's data-default.
const MIDI_NOTES = { min: 0, max: 127 };

const TOGGLES = ["fourfloor", "forceoh", "forcesd", "lfo", ...perVoice ("enabled"),
                 ...[0, 1, 2, 3, 4, 5, 6, 7].map ((i) => "enabledVariation" + i)];

const LOCKS = ["lockTemperature", "lockTopp", "lockMaxContext", "lockModel",
               ...VOICES.flatMap ((code) => ["lockVelocity" + code, "lockDensity" + code, "lock" + code])];

// Range sliders: the element and the two parameters of its ends.
const RANGES = [
    ["temperatureMinMax", "temperaturemin", "temperaturemax"],
    ["toppMinMax", "toppmin", "toppmax"],
    ["maxcontextMinMax", "maxcontextmin", "maxcontextmax"],
    ...VOICES.flatMap ((code) => [["velocityMinMax" + code, "velocitymin" + code, "velocitymax" + code],
                                  ["densityMinMax" + code, "densitymin" + code, "densitymax" + code]]),
];

const GENERATE_BUTTONS = ["generate", ...perVoice ("generate")];

// ------------------------------------------------------------- conversions

/** Drops binary noise (0.30000000000000004) far below anything the page shows. */
function tidy (value)
{
    return Math.round (value * 1e6) / 1e6;
}

function toPageValue (normalised, bounds)
{
    return tidy (normalised * (bounds.max - bounds.min) + bounds.min);
}

function toNormalised (value, bounds)
{
    return (value - bounds.min) / (bounds.max - bounds.min);
}

/** The page's own bounds of a control, from its markup. */
function markupBounds (element)
{
    return { min: Number (element.getAttribute ("data-min")), max: Number (element.getAttribute ("data-max")) };
}

/** Writes a number attribute; a value the relay could not give (NaN) leaves it as it is. */
function writeNumber (element, name, value)
{
    if (Number.isFinite (value))
        element.setAttribute (name, String (value));
}

/** A numeric field of a framework event's detail, or null. The text input inside a
    note input fires the browser's own `change`, which has no detail. */
function detailNumber (event, field)
{
    const value = event instanceof CustomEvent && event.detail ? Number (event.detail[field]) : NaN;
    return Number.isFinite (value) ? value : null;
}

function detailIndex (event)
{
    const value = event instanceof CustomEvent && event.detail ? Number.parseInt (event.detail.value, 10) : NaN;
    return Number.isInteger (value) ? value : null;
}

/**
 * Whether a relay has heard from the plug-in. The page asks every relay for its
 * value when the interop library loads and the answers arrive later; until then a
 * relay holds the library's placeholder (0, off), and the markup's value stays.
 */
function hasAnswered (state)
{
    return state.properties.parameterIndex >= 0;
}

// --------------------------------------------------------- showing the page

/**
 * The page's controls stay hidden (the markup's class on the root) until every
 * relay has given the plug-in's value and the model list is in: a window that
 * opens shows its controls with their values, never the markup's placeholders
 * first. Should an answer never come, the controls show all the same after a
 * moment rather than leave the window empty.
 */
const SHOW_ANYWAY_MS = 2000;
const awaited = new Set();

function showPage()
{
    awaited.clear();
    document.documentElement.classList.remove ("awaiting-values");
}

/** Marks something the page waits for; the returned function says it has come. */
function awaitAnswer (key)
{
    awaited.add (key);
    return () => {
        if (awaited.delete (key) && awaited.size === 0)
            showPage();
    };
}

/** Shows a relay's value now if it has one, and whenever it changes. */
function follow (state, show)
{
    const answered = awaitAnswer (state);
    const showAnswer = () => {
        show();
        if (hasAnswered (state))
            answered();
    };
    if (hasAnswered (state))
        showAnswer();
    state.valueChangedEvent.addListener (showAnswer);
}

// --------------------------------------------------------------- gestures

/**
 * One slider relay's gesture while the user changes a control: the interop
 * library's sliderDragStarted before the first value that moves the parameter,
 * sliderDragEnded when the control's change (a drag from press to release, or
 * one wheel step, key, reset or note) ends; the plug-in turns them into the
 * parameter's begin and end of gesture, which hosts group undo by and record
 * touch and latch automation between. A change that leaves the parameter as it
 * was is no gesture, so that the end of a range slider the user did not move
 * never takes its automation over.
 */
class RelayGesture
{
    constructor (state)
    {
        this.state = state;
        this.changing = false;
        this.open = false;
    }

    begin()
    {
        this.changing = true;
    }

    /** Sends one value; outside a change of the control the value is a gesture of its own. */
    send (normalised, moves)
    {
        if (moves && !this.open)
        {
            this.open = true;
            this.state.sliderDragStarted();
        }
        this.state.setNormalisedValue (normalised);
        if (!this.changing)
            this.end();
    }

    end()
    {
        this.changing = false;
        if (!this.open)
            return;
        this.open = false;
        this.state.sliderDragEnded();
    }
}

/**
 * Sends the user's changes of a control to its slider relays. Each end is
 * { state, bounds, field (of the change event's detail), shown (the page value
 * the relay holds) }; every value in the detail is sent, the untouched end of a
 * range slider too, each as the relay's normalised value.
 */
function sendChanges (element, ends)
{
    const gestures = ends.map (({ state }) => new RelayGesture (state));
    element.addEventListener ("changestart", () => gestures.forEach ((gesture) => gesture.begin()));
    element.addEventListener ("change", (event) => {
        ends.forEach (({ state, bounds, field, shown }, i) => {
            const value = detailNumber (event, field);
            if (value !== null)
                gestures[i].send (toNormalised (value, bounds), !hasAnswered (state) || shown() !== value);
        });
    });
    element.addEventListener ("changeend", () => gestures.forEach ((gesture) => gesture.end()));
}

// ---------------------------------------------------------- native calls

const nativeFunctions = new Map();

/** Calls a native function; a bridge that throws becomes a rejected promise. */
async function callNative (name, ...args)
{
    if (!nativeFunctions.has (name))
        nativeFunctions.set (name, Juce.getNativeFunction (name));
    return nativeFunctions.get (name) (...args);
}

/** Logs a result object's outcome; anything without `success` true is a failure. */
function logResult (result, successMessage, failureMessage, withPath)
{
    if (result !== null && typeof result === "object" && result.success === true)
    {
        if (withPath)
            console.log (successMessage, result.filePath ?? "");
        else
            console.log (successMessage);
    }
    else
    {
        const error = result !== null && typeof result === "object" && result.error ? result.error : "Unknown error";
        console.error (failureMessage, error);
    }
}

function callAndLog (name, successMessage, failureMessage, withPath)
{
    callNative (name)
        .then ((result) => logResult (result, successMessage, failureMessage, withPath))
        .catch ((error) => console.error (`Error calling ${name}:`, error));
}

// ----------------------------------------------------------------- bindings

function bindSliders()
{
    for (const id of SLIDERS)
    {
        const element = document.getElementById (id);
        if (!element || element.classList.contains ("disabled"))
            continue;
        const bounds = markupBounds (element);
        const state = Juce.getSliderState (id);
        const shown = () => toPageValue (state.getNormalisedValue(), bounds);
        follow (state, () => writeNumber (element, "data-value", shown()));
        sendChanges (element, [{ state, bounds, field: "value", shown }]);
    }
}

function bindNoteInputs()
{
    for (const code of VOICES)
    {
        const id = "pitch" + code;
        const element = document.getElementById (id);
        if (!element)
            continue;
        const state = Juce.getSliderState (id);
        // Halves upwards: a note sits on a whole number.
        const shown = () => Math.floor (toPageValue (state.getNormalisedValue(), MIDI_NOTES) + 0.5);
        follow (state, () => writeNumber (element, "data-value", shown()));
        sendChanges (element, [{ state, bounds: MIDI_NOTES, field: "value", shown }]);
    }
}

function bindToggle (id)
{
    const element = document.getElementById (id);
    if (!element)
        return;
    const state = Juce.getToggleState (id);
    const show = () => element.setAttribute ("data-toggle", state.getValue() ? "true" : "false");
    follow (state, show);
    element.addEventListener ("toggle", (event) => {
        if (event instanceof CustomEvent && typeof event.detail?.enabled === "boolean")
            state.setValue (event.detail.enabled);
    });
}

function bindModel()
{
    const dropdown = document.getElementById ("model-dropdown");
    const state = Juce.getComboBoxState ("model");
    const answered = awaitAnswer (state);
    // No index at start: the menu is empty until the model list arrives.
    state.valueChangedEvent.addListener (() => {
        dropdown.setAttribute ("data-value", String (state.getChoiceIndex()));
        answered();
    });
    dropdown.addEventListener ("change", (event) => {
        const index = detailIndex (event);
        if (index !== null)
            state.setChoiceIndex (index);
    });
    return { dropdown, state };
}

/** A choice parameter on an element whose data-value is the choice index. */
function bindChoice (elementId, parameterId)
{
    const element = document.getElementById (elementId);
    if (!element)
        return;
    const state = Juce.getComboBoxState (parameterId);
    const show = () => element.setAttribute ("data-value", String (state.getChoiceIndex()));
    follow (state, show);
    element.addEventListener ("change", (event) => {
        const index = detailIndex (event);
        if (index !== null)
            state.setChoiceIndex (index);
    });
}

function bindRanges()
{
    for (const [id, minId, maxId] of RANGES)
    {
        const element = document.getElementById (id);
        if (!element)
            continue;
        const bounds = markupBounds (element);
        const ends = [[Juce.getSliderState (minId), "data-value-min", "valueMin"],
                      [Juce.getSliderState (maxId), "data-value-max", "valueMax"]].map (([state, attribute, field]) => {
            const shown = () => toPageValue (state.getNormalisedValue(), bounds);
            // Always one decimal place, also for whole numbers (60.0).
            follow (state, () => {
                const value = shown();
                if (Number.isFinite (value))
                    element.setAttribute (attribute, value.toFixed (1));
            });
            return { state, bounds, field, shown };
        });
        sendChanges (element, ends);
    }
}

// ------------------------------------------------------------ model list

function requestModels (model)
{
    const menu = document.getElementById ("model-menu");
    const arrived = awaitAnswer ("models");
    callNative ("initModels").then ((names) => {
        menu.replaceChildren();
        (Array.isArray (names) ? names : []).forEach ((name, index) => {
            const item = document.createElement ("div");
            item.className = "dropdown-item";
            item.setAttribute ("data-value", String (index));
            item.textContent = String (name);
            menu.append (item);
        });
        // Only now can the framework show the chosen name in the trigger.
        if (hasAnswered (model.state))
            model.dropdown.setAttribute ("data-value", String (model.state.getChoiceIndex()));
        arrived();
    }).catch ((error) => {
        console.error ("Error calling initModels:", error);
        arrived();
    });
}

// ---------------------------------------------------------------- buttons

function wireGenerateButtons()
{
    for (const id of GENERATE_BUTTONS)
    {
        const button = document.getElementById (id);
        if (!button)
            continue;
        const state = Juce.getToggleState (id);
        // Every change starts a generation natively, so each click is one flip.
        button.addEventListener ("click", () => state.setValue (!state.getValue()));
    }
}

function wireMidiButton()
{
    const button = document.getElementById ("midiDrag");
    button.draggable = true;

    // Nothing may be dropped into the window: a dropped file would replace the page.
    for (const type of ["dragover", "dragenter"])
    {
        document.addEventListener (type, (event) => {
            event.preventDefault();
            if (event.dataTransfer)
                event.dataTransfer.dropEffect = "none";
        }, { passive: false });
    }

    // A drag that ends back on the button is no click: it would open the save dialog
    // as well. Keyboard clicks (detail 0) always count.
    let dragged = false;
    button.addEventListener ("mousedown", () => { dragged = false; });

    button.addEventListener ("dragstart", (event) => {
        event.preventDefault();
        dragged = true;
        callAndLog ("exportAndDragMidi", "MIDI export and drag initiated successfully", "Failed to export and drag MIDI file", true);
    });

    button.addEventListener ("click", (event) => {
        event.preventDefault();
        const afterDrag = dragged && event.detail !== 0;
        dragged = false;
        if (afterDrag)
            return;
        callAndLog ("exportMIDI", "MIDI file saved successfully to:", "Failed to save MIDI file:", true);
    });
}

function wireRandomButton()
{
    document.getElementById ("rnd").addEventListener ("click", (event) => {
        event.preventDefault();
        if (event.shiftKey)
            callAndLog ("resetParameters", "All parameters reset to defaults", "Failed to reset parameters:", false);
        else
            callAndLog ("randomizeUnlockedParameters", "Parameters randomized successfully", "Failed to randomize parameters:", false);
    });
}

// ------------------------------------------------------------------ theme

function currentTheme()
{
    const classes = document.body.classList;
    if (classes.contains ("dark"))
        return "dark";
    if (classes.contains ("light"))
        return "light";
    return window.matchMedia ("(prefers-color-scheme: dark)").matches ? "dark" : "light";
}

function showTheme (button, dark)
{
    button.setAttribute ("data-toggle", dark ? "true" : "false");
    button.textContent = dark ? "On" : "Off";
}

function wireThemeButton()
{
    const button = document.getElementById ("theme-toggle-btn");
    showTheme (button, currentTheme() === "dark");

    // Capture phase on the button itself, propagation stopped: the framework's
    // toggle handling on the document must not switch it a second time.
    button.addEventListener ("click", (event) => {
        event.preventDefault();
        event.stopPropagation();
        const theme = currentTheme() === "dark" ? "light" : "dark";
        document.body.classList.remove ("dark", "light");
        document.body.classList.add (theme);
        showTheme (button, theme === "dark");
        callNative ("saveSetting", "theme", theme).catch ((error) => console.error ("Error saving theme preference:", error));
    }, true);
    return button;
}

function wireLogo (themeButton)
{
    const logo = document.querySelector (".logo");
    if (!logo)
        return;
    logo.addEventListener ("click", (event) => {
        event.preventDefault();
        document.getElementById ("about-modal").classList.add ("active");
        showTheme (themeButton, currentTheme() === "dark");
    });
}

// ------------------------------------------------------------ window scale

/**
 * The window's size in the about box. The plug-in stores the choice for every
 * instance and scales the window and the page at once; the page itself keeps
 * its layout. Until the stored choice is read, the group shows 100 %.
 */
const WINDOW_SCALES = ["75", "90", "100", "125"];

function wireWindowScale()
{
    const group = document.getElementById ("window-scale");
    let current = group.getAttribute ("data-value");
    callNative ("loadSetting", "scale")
        .then ((answer) => {
            const stored = answer !== null && typeof answer === "object" && answer.success === true ? String (answer.value) : null;
            if (WINDOW_SCALES.includes (stored))
            {
                current = stored;
                group.setAttribute ("data-value", stored);
            }
        })
        .catch ((error) => console.error ("Error loading the window size:", error));

    // A click on the size already chosen changes nothing: the window is not resized again.
    group.addEventListener ("change", (event) => {
        const chosen = String (event.detail?.value ?? "");
        if (!WINDOW_SCALES.includes (chosen) || chosen === current)
            return;
        current = chosen;
        callNative ("saveSetting", "scale", Number (chosen)).catch ((error) => console.error ("Error saving the window size:", error));
    });
}

// --------------------------------------------------- links, keys and help

function wireExternalLinks()
{
    document.addEventListener ("click", (event) => {
        const link = event.target instanceof Element ? event.target.closest ("a.external") : null;
        if (!link)
            return;
        // The web view shows only the plug-in's page: the system browser opens the address.
        event.preventDefault();
        callNative ("openURL", link.href).catch ((error) => console.error ("Error opening URL:", error));
    });
}

function isSpace (event)
{
    return event.code === "Space" || event.key === " ";
}

/** Windows only: the host gets the space bar (transport) even while the window has the focus. */
function forwardSpaceBar()
{
    const platforms = window.__JUCE__?.initialisationData?.__juce__platform;
    if (!Array.isArray (platforms) || !platforms.includes ("windows"))
        return;

    document.addEventListener ("keydown", (event) => {
        if (!isSpace (event))
            return;
        event.preventDefault();
        // No focus ring stays behind on the control the space bar would have pressed.
        const focused = document.activeElement;
        if (focused && focused !== document.body && typeof focused.blur === "function")
            focused.blur();
        callNative ("forwardKeyEvent", "Space", "down").catch ((error) => console.error ("Error forwarding key down:", error));
    });
    document.addEventListener ("keyup", (event) => {
        if (!isSpace (event))
            return;
        event.preventDefault();
        callNative ("forwardKeyEvent", "Space", "up").catch ((error) => console.error ("Error forwarding key up:", error));
    });
}

function showHelp()
{
    const statusBar = document.querySelector (".status-bar");
    const show = (event) => {
        let element = event.target instanceof Element ? event.target : null;
        while (element && !element.getAttribute ("data-help"))
            element = element.parentElement;
        statusBar.textContent = element ? element.getAttribute ("data-help") : "";
    };
    document.addEventListener ("pointerover", show);
    document.addEventListener ("focusin", show);
}

function requestProductVersion()
{
    callNative ("getProductInfo")
        .then ((info) => {
            const version = info !== null && typeof info === "object" ? info.productVersion : undefined;
            if (typeof version === "string" && version !== "")
                document.getElementById ("about-version").textContent = "Version " + version;
        })
        .catch ((error) => console.error ("Error loading product info:", error));
}

// ------------------------------------------------------------------ start

// Answers that come while the bindings are still being made do not show the page early.
const startedUp = awaitAnswer ("start-up");
bindSliders();
bindNoteInputs();
TOGGLES.forEach (bindToggle);
LOCKS.forEach (bindToggle);
const model = bindModel();
bindChoice ("variationtype", "variationtype");
bindChoice ("speed", "speed");
bindRanges();
requestModels (model);
wireGenerateButtons();
wireMidiButton();
wireRandomButton();
const themeButton = wireThemeButton();
wireLogo (themeButton);
wireExternalLinks();
forwardSpaceBar();
showHelp();
requestProductVersion();
wireWindowScale();
bindPatternGrid();
setTimeout (showPage, SHOW_ANYWAY_MS);
startedUp();
