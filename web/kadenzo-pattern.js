/*
 * The pattern grid's side of the app script. The toggle beside the wrench
 * (patternView) shows the grid over the voice panels; then the page asks the
 * plug-in for the pattern as it sounds (getPattern), and until the grid is
 * hidden again (stopPatternEvents) the plug-in sends every change
 * (patternChanged) and, while playback moves, where it is (playPosition).
 * The grid's edits go to editPattern, the undo button to undoPattern; their
 * failures are told through the function the app script hands in.
 *
 * The grid shows the variation that plays and follows it as it changes,
 * until a click on another variation's number shows that one instead; a
 * click on the playing one follows again. Like the rest of the app script it
 * talks to the framework only through data attributes and its events.
 */
import * as Juce from "./index.js";

const functions = new Map();

/** Calls a native function; a bridge that throws becomes a rejected promise. */
async function callNative (name, ...args)
{
    if (!functions.has (name))
        functions.set (name, Juce.getNativeFunction (name));
    return functions.get (name) (...args);
}

// How a failure is told to the user (the app script's alert): the function's
// name and its error, or null for a call that never reached the plug-in.
let tell = () => {};

function logFailure (name, result, message)
{
    if (result !== null && typeof result === "object" && result.success === true)
        return;
    const error = result !== null && typeof result === "object" && result.error ? String (result.error) : "Unknown error";
    console.error (message, error);
    tell (name, error);
}

function callFailed (name, error)
{
    console.error (`Error calling ${name}:`, error);
    tell (name, null);
}

/** Writes an attribute only when its value changes: every write is a redraw. */
function write (element, name, value)
{
    if (element.getAttribute (name) !== value)
        element.setAttribute (name, value);
}

function integer (value, fallback)
{
    const number = Number.parseInt (value, 10);
    return Number.isInteger (number) ? number : fallback;
}

export function bindPatternGrid (tellFailure = () => {})
{
    tell = tellFailure;
    const container = document.querySelector (".container");
    const toggle = document.getElementById ("patternView");
    const grid = document.getElementById ("pattern-grid");
    const tabs = document.getElementById ("pattern-variations");
    const undo = document.getElementById ("pattern-undo");
    const velocity = document.getElementById ("pattern-velocity");
    if (!container || !toggle || !grid || !tabs || !undo || !velocity)
        return;

    const view = { pattern: null, position: null, shown: 0, following: true };

    const showVariation = () => {
        write (grid, "data-variation", String (view.shown));
        write (tabs, "data-value", String (view.shown));
    };

    const showPattern = (pattern) => {
        if (!pattern || typeof pattern !== "object" || !Array.isArray (pattern.cells))
            return;
        view.pattern = pattern;
        const playing = integer (pattern.playing, 0);
        if (view.following)
            view.shown = playing;
        const enabled = Array.isArray (pattern.enabled) ? pattern.enabled : [];
        tabs.querySelectorAll (".radio-btn").forEach ((tab, index) => {
            tab.classList.toggle ("variation-on", enabled[index] === true);
            tab.classList.toggle ("variation-playing", index === playing);
        });
        undo.setAttribute ("aria-disabled", pattern.canUndo === true ? "false" : "true");
        grid.setAttribute ("data-pattern", JSON.stringify (pattern));
        showVariation();
    };

    const showPosition = (position) => {
        if (!position || typeof position !== "object")
            return;
        view.position = position;
        const variation = integer (position.variation, 0);
        // Cycling moves on before the next pattern says so: the grid follows at once.
        if (view.following && position.playing === true && position.step >= 0 && variation !== view.shown)
        {
            view.shown = variation;
            showVariation();
        }
        write (grid, "data-play-variation", String (variation));
        write (grid, "data-playing", position.playing === true ? "true" : "false");
        write (grid, "data-play-step", String (integer (position.step, -1)));
    };

    window.__JUCE__.backend.addEventListener ("patternChanged", showPattern);
    window.__JUCE__.backend.addEventListener ("playPosition", showPosition);

    // Hidden, the grid hears nothing: the window then costs what it did without it.
    toggle.addEventListener ("toggle", (event) => {
        const on = event instanceof CustomEvent && event.detail?.enabled === true;
        container.classList.toggle ("pattern", on);
        if (!on)
        {
            callNative ("stopPatternEvents").catch ((error) => console.error ("Error calling stopPatternEvents:", error));
            return;
        }
        callNative ("getPattern")
            .then ((answer) => {
                showPattern (answer?.pattern);
                showPosition (answer?.position);
            })
            .catch ((error) => callFailed ("getPattern", error));
    });

    tabs.addEventListener ("change", (event) => {
        const chosen = integer (event.detail?.value, view.shown);
        view.shown = chosen;
        view.following = view.pattern === null || chosen === integer (view.pattern.playing, 0);
        showVariation();
    });

    velocity.addEventListener ("change", (event) => {
        grid.setAttribute ("data-velocity-class", String (integer (event.detail?.value, 1)));
    });

    grid.addEventListener ("edit", (event) => {
        const edit = event.detail;
        callNative ("editPattern", edit)
            .then ((result) => logFailure ("editPattern", result, "Failed to edit the pattern:"))
            .catch ((error) => callFailed ("editPattern", error));
    });

    undo.addEventListener ("click", (event) => {
        event.preventDefault();
        if (undo.getAttribute ("aria-disabled") === "true")
            return;
        callNative ("undoPattern")
            .then ((result) => logFailure ("undoPattern", result, "Failed to undo:"))
            .catch ((error) => callFailed ("undoPattern", error));
    });
}
