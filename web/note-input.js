/*
 * Note inputs: a MIDI note number in data-value (0 to 127), shown and typed
 * as its name in a text input ("C3" is 60). Typing shows the canonical name
 * at once but reports nothing until the input is left; the arrows and the
 * wheel move by a semitone, with Shift by an octave. The keys, the wheel and
 * the editing events are the text input's own listeners, added once per note
 * input: its editing events do not reach the document in a useful form.
 */
import { clamp, readInteger, reportChange } from "./common.js";

const NOTE_NAMES_SHARP = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
const NOTE_NAMES_FLAT = ["C", "DB", "D", "EB", "E", "F", "GB", "G", "AB", "A", "BB", "B"];
const NOTE_NAME_PATTERN = /^([A-G])([#B]?)(-?\d+)$/;

const DEFAULT_NOTE = 60;
const LOWEST_NOTE = 0;
const HIGHEST_NOTE = 127;
const SEMITONES_PER_OCTAVE = 12;

export const watched = new Set (["data-value"]);

// Note inputs whose text input already has its listeners.
const listening = new WeakSet();

// --------------------------------------------------------------- note names

export function midiNoteToName (number)
{
    const note = Math.round (Number (number));
    if (!Number.isFinite (note))
        return "";
    const clamped = clamp (note, LOWEST_NOTE, HIGHEST_NOTE);
    return NOTE_NAMES_SHARP[clamped % SEMITONES_PER_OCTAVE] + (Math.floor (clamped / SEMITONES_PER_OCTAVE) - 2);
}

/** The note number of a name such as "C#3", "Db3" or "C-2"; null when it is no note. */
export function midiNameToNote (text)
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

// ---------------------------------------------------------- drawing, reset

function textInput (noteInput)
{
    return noteInput.querySelector ("input");
}

/** The first text, and the text input's listeners once. */
export function initialise (noteInput)
{
    const input = textInput (noteInput);
    if (!input)
        return;
    const stored = noteInput.getAttribute ("data-value");
    const number = stored !== null && stored.trim() !== "" ? readNote (stored)
                                                           : (midiNameToNote (input.value) ?? readNote (input.value));
    if (stored !== String (number))
        noteInput.setAttribute ("data-value", String (number));
    input.value = midiNoteToName (number);
    input.classList.remove ("invalid");

    if (listening.has (noteInput))
        return;
    listening.add (noteInput);
    input.addEventListener ("input", () => onTyped (noteInput, input));
    input.addEventListener ("blur", () => onLeft (noteInput, input));
    input.addEventListener ("keydown", (e) => onKey (noteInput, input, e));
    input.addEventListener ("wheel", (e) => onWheel (noteInput, input, e), { passive: false });
    // The text input's own change event would reach the control's listeners without a detail.
    input.addEventListener ("change", (e) => e.stopPropagation());
}

/** Shows the name of data-value (60 when unreadable), as valid. */
export function draw (noteInput)
{
    const input = textInput (noteInput);
    if (!input)
        return;
    input.value = midiNoteToName (readNote (noteInput.getAttribute ("data-value")));
    input.classList.remove ("invalid");
}

function commit (noteInput, number, isDefault = false)
{
    noteInput.setAttribute ("data-value", String (number));
    draw (noteInput);
    reportChange (noteInput, { value: number, noteName: midiNoteToName (number), isDefault });
}

export function reset (noteInput)
{
    commit (noteInput, readNote (noteInput.getAttribute ("data-default")), true);
}

// ----------------------------------------------- the text input's listeners

function onTyped (noteInput, input)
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

/** Leaving commits a valid name; an invalid one gives way to the last valid note, unreported. */
function onLeft (noteInput, input)
{
    const number = midiNameToNote (input.value);
    if (number !== null)
        commit (noteInput, number);
    else
        draw (noteInput);
}

function onKey (noteInput, input, event)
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
    move (noteInput, event.key === "ArrowUp" ? interval : -interval);
}

function onWheel (noteInput, input, event)
{
    if (!(input.matches (":hover") || document.activeElement === input))
        return;
    event.preventDefault();
    // Shift turns a wheel into horizontal scrolling on Linux; its sign then says the direction.
    const delta = event.deltaY !== 0 ? event.deltaY : (event.shiftKey ? event.deltaX : 0);
    const interval = event.shiftKey ? SEMITONES_PER_OCTAVE : 1;
    move (noteInput, delta > 0 ? -interval : interval);
}

function move (noteInput, offset)
{
    const current = readNote (noteInput.getAttribute ("data-value"));
    commit (noteInput, clamp (current + offset, LOWEST_NOTE, HIGHEST_NOTE));
}
