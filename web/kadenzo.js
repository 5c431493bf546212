/*
 * The plug-in window's application script. It binds every control of the page
 * to its plug-in parameter through the interop library's relays (both ways),
 * fills the model menu, wires the action buttons to the native functions, runs
 * the about box with the theme switch and the window's size, opens external
 * links in the system browser, hands the space bar to the host on Windows, and
 * shows help texts in the status bar. The controls show once they hold the
 * plug-in's values. A native function that fails is told to the user in the
 * framework's alert, in words a user understands, as well as in the console;
 * so is a model chosen that could not be used. The pattern grid's part is in
 * kadenzo-pattern.js.
 *
 * It talks to the component framework only through data attributes and the
 * framework's events (`change`, `toggle`, and `changestart` and `changeend`
 * around a control's changes, which reach the host as gestures). Everything
 * here runs on the page's script thread, once per page load; native answers
 * and relay updates arrive later, between user actions.
 */
import * as Juce from "./index.js";
import UI from "./orvo.js";
import { bindPatternGrid } from "./kadenzo-pattern.js";

const VOICES = ["BD", "SD", "CH", "OH", "LT", "MT", "HT", "RS", "CP", "CB", "CY"];

const perVoice = (prefix) => VOICES.map ((code) => prefix + code);

// The single-value sliders. Their bounds (data-min, data-max) and their
// double-click defaults (data-default) are the markup's: the page converts
// with its own bounds, not the parameters'. Speed is a choice whose steps the
// slider shows; its relay is a slider's, so that a drag is one gesture.
const SLIDERS = ["patternlength", "swing", "maxcontext", "temperature", "topp", "continue", "velocityMain", "densityMain",
                 ...perVoice ("velocity"), ...perVoice ("density"), ...perVoice ("shift"), "variation", "speed"];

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

// What a failure of each native function means to the user: the alert's
// title, a text for each error the plug-in answers, and one for any other
// failure (an unknown error, or a call that never reached the plug-in).
// Errors that are no failure to the user (a cancelled dialog, one already
// open in front of them) only go to the console.
const FAILURES = {
    exportMIDI: {
        title: "MIDI file not saved",
        texts: {
            "Failed to create MIDI file": "The pattern could not be written as a MIDI file: the temporary folder is full or cannot be written to.",
            "Failed to save file": "The MIDI file could not be saved there. Check that the folder can be written to and that the disk has room, then try again.",
        },
        otherwise: "The MIDI file could not be saved.",
        quiet: ["User cancelled", "Save dialog already open"],
    },
    exportAndDragMidi: {
        title: "Nothing to drag",
        texts: { "Failed to create MIDI file": "The pattern could not be written as a MIDI file to drag: the temporary folder is full or cannot be written to." },
        otherwise: "The pattern could not be made into a MIDI file to drag.",
    },
    randomizeUnlockedParameters: {
        title: "Not randomized",
        texts: { "Failed to randomize parameters": "The parameters could not be randomized; any already changed keep their new values." },
        otherwise: "The parameters could not be randomized; any already changed keep their new values.",
    },
    resetParameters: {
        title: "Not reset",
        texts: { "Failed to reset parameters": "The parameters could not be reset to their defaults; any already reset keep their defaults." },
        otherwise: "The parameters could not be reset to their defaults; any already reset keep their defaults.",
    },
    saveSetting: {
        title: "Theme not stored",
        texts: {
            "Failed to write settings file": "The theme could not be stored, so the window stays as it was: your settings file cannot be written (the disk may be full, or the folder read-only).",
        },
        otherwise: "The theme could not be stored, so the window stays as it was.",
    },
    openURL: {
        title: "Link not opened",
        texts: { "Failed to open URL in default browser": "Your web browser could not be opened for the link" },
        otherwise: "The link could not be opened",
    },
    initModels: { title: "No model list", otherwise: "The list of models could not be read from the plug-in." },
    getProductInfo: { title: "No version", otherwise: "The plug-in's version could not be read." },
    forwardKeyEvent: { title: "Space bar not passed on", otherwise: "The space bar could not be passed on to the host." },
    getPattern: { title: "Pattern not shown", otherwise: "The pattern could not be read from the plug-in." },
    editPattern: { title: "Pattern not changed", otherwise: "The edit could not be made to the pattern." },
    undoPattern: { title: "Nothing undone", otherwise: "The last change to the pattern could not be undone.", quiet: ["Nothing to undo"] },
};

/** The error text of a result object that is no success ("Unknown error" when it names none). */
function errorOf (result)
{
    return result !== null && typeof result === "object" && result.error ? String (result.error) : "Unknown error";
}

function succeeded (result)
{
    return result !== null && typeof result === "object" && result.success === true;
}

const NO_ANSWER = Symbol ("no answer");

/**
 * Shows a native function's failure in an alert, unless the very same one is
 * up already. An error the table does not know is quoted after the general
 * text; detail (the link) ends the text.
 */
function showFailure (name, error, detail = "")
{
    const failure = FAILURES[name];
    if (!failure || (failure.quiet ?? []).includes (error))
        return;
    let message = failure.texts?.[error] ?? failure.otherwise;
    if (detail)
        message += ": " + detail;
    else if (!/[.!?]$/.test (message))
        message += ".";
    if (error === NO_ANSWER)
        message += " The plug-in did not answer.";
    else if (!failure.texts?.[error] && error !== "Unknown error")
        message += ` (${error})`;

    const showing = Array.from (document.querySelectorAll (".modal-overlay.active .alert")).some ((box) => box.textContent === message);
    if (!showing)
        UI.showAlert ({ title: failure.title, message, type: "error" });
}

/** A call that never reached the plug-in: logged, and told. */
function callFailed (name, consoleText, error, detail = "")
{
    console.error (consoleText, error);
    showFailure (name, NO_ANSWER, detail);
}

/** Logs a result object's outcome; anything without `success` true is a failure, also told. */
function logResult (name, result, successMessage, failureMessage, withPath)
{
    if (succeeded (result))
    {
        if (withPath)
            console.log (successMessage, result.filePath ?? "");
        else
            console.log (successMessage);
    }
    else
    {
        const error = errorOf (result);
        console.error (failureMessage, error);
        showFailure (name, error);
    }
}

function callAndLog (name, successMessage, failureMessage, withPath)
{
    callNative (name)
        .then ((result) => logResult (name, result, successMessage, failureMessage, withPath))
        .catch ((error) => callFailed (name, `Error calling ${name}:`, error));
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
        requestModelStyles (menu, names);
        arrived();
    }).catch ((error) => {
        callFailed ("initModels", "Error calling initModels:", error);
        arrived();
    });
}

/**
 * Marks each menu item with its model's style ("rock", or "your own" for a
 * model the user trained), which the stylesheet shows beside the name. It is
 * an attribute, not text, so that the trigger shows the name alone. Details
 * that do not match the names listed change nothing: the names are the choices.
 */
function requestModelStyles (menu, names)
{
    callNative ("getModelDetails").then ((details) => {
        if (!Array.isArray (details) || !Array.isArray (names))
            return;
        menu.querySelectorAll (".dropdown-item").forEach ((item, index) => {
            const detail = details[index];
            if (detail === null || typeof detail !== "object" || String (detail.name) !== String (names[index]))
                return;
            const style = detail.own === true ? "your own" : typeof detail.style === "string" ? detail.style : "";
            if (style !== "")
                item.setAttribute ("data-style", style);
        });
    }).catch ((error) => console.error ("Error calling getModelDetails:", error));
}

// ----------------------------------------------------------- model status

/**
 * Tells the user when the model chosen could not be used (damaged, missing,
 * too large, or a project's model that is gone): the plug-in keeps the model
 * that was playing, and its message says which that is. The same message is
 * not shown twice at once.
 */
function showModelStatus (status)
{
    if (status === null || typeof status !== "object" || status.problem === "none" || typeof status.message !== "string" || status.message === "")
        return;
    const title = status.problem === "notInCatalogue" ? "Model not found" : "Model not loaded";
    const showing = Array.from (document.querySelectorAll (".modal-overlay.active .alert")).some ((box) => box.textContent === status.message);
    if (!showing)
        UI.showAlert ({ title, message: status.message, type: "error" });
}

/** The status now (a project may have been restored before the window opened), and every change. */
function watchModelStatus()
{
    window.__JUCE__?.backend?.addEventListener?.("modelStatus", showModelStatus);
    callNative ("getModelStatus").then (showModelStatus).catch ((error) => console.error ("Error calling getModelStatus:", error));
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

function applyTheme (button, theme)
{
    document.body.classList.remove ("dark", "light");
    document.body.classList.add (theme);
    showTheme (button, theme === "dark");
}

function wireThemeButton()
{
    const button = document.getElementById ("theme-toggle-btn");
    showTheme (button, currentTheme() === "dark");
    // The page is served in the stored theme (or the desktop's, when none is stored).
    let stored = currentTheme();

    // Capture phase on the button itself, propagation stopped: the framework's
    // toggle handling on the document must not switch it a second time.
    button.addEventListener ("click", (event) => {
        event.preventDefault();
        event.stopPropagation();
        const theme = currentTheme() === "dark" ? "light" : "dark";
        applyTheme (button, theme);

        // A theme that could not be stored would be gone at the next opening:
        // the switch goes back to the one stored, unless pressed again meanwhile.
        const goBack = () => {
            if (currentTheme() === theme)
                applyTheme (button, stored);
        };
        callNative ("saveSetting", "theme", theme)
            .then ((result) => {
                if (succeeded (result))
                {
                    stored = theme;
                    return;
                }
                console.error ("Failed to save theme preference:", errorOf (result));
                goBack();
                showFailure ("saveSetting", errorOf (result));
            })
            .catch ((error) => {
                goBack();
                callFailed ("saveSetting", "Error saving theme preference:", error);
            });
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
        const address = link.href;
        callNative ("openURL", address)
            .then ((result) => {
                if (!succeeded (result))
                {
                    console.error ("Failed to open URL:", errorOf (result));
                    showFailure ("openURL", errorOf (result), address);
                }
            })
            .catch ((error) => callFailed ("openURL", "Error opening URL:", error, address));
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
        callNative ("forwardKeyEvent", "Space", "down").catch ((error) => callFailed ("forwardKeyEvent", "Error forwarding key down:", error));
    });
    document.addEventListener ("keyup", (event) => {
        if (!isSpace (event))
            return;
        event.preventDefault();
        callNative ("forwardKeyEvent", "Space", "up").catch ((error) => callFailed ("forwardKeyEvent", "Error forwarding key up:", error));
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
        .catch ((error) => callFailed ("getProductInfo", "Error loading product info:", error));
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
watchModelStatus();
bindPatternGrid ((name, error) => showFailure (name, error ?? NO_ANSWER));
setTimeout (showPage, SHOW_ANYWAY_MS);
startedUp();
