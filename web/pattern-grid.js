/*
 * Pattern grids: one row per voice, one column per step, each cell showing
 * what that voice plays there. The state is in data attributes like every
 * control's: data-pattern (the pattern as JSON: its length, each row's note
 * and every variation's cells), data-variation (the variation shown),
 * data-play-step, data-playing and data-play-variation (the play head: its
 * column, -1 for none, whether the transport runs, and the variation it
 * plays, when it is not the one shown), data-focus
 * ("row,step" of the keyboard's cell), data-velocity-class (what a new hit
 * gets), and in the markup data-rows (the row names). A cell is one number of
 * bits: the velocity it plays in the low seven, then sounds, stored, thinned,
 * forced, muted, and the stored velocity class in two bits.
 *
 * The user's edits are reported, never made here: a press on a cell (and
 * every cell a drag then passes) fires `edit` with { variation, voice, step,
 * hit, velocityClass, stroke }, one stroke number per press; the cells change
 * once a new data-pattern says so. A press on an empty cell sets a hit, on a
 * hit clears it; with Shift it sets an accent, with Ctrl a soft hit. Keys: the
 * arrows, Home and End move the keyboard's cell, Enter sets or clears it, 1, 2
 * and 3 set a soft, normal or accented hit, Delete and Backspace clear it.
 */
import { clamp, fire, readInteger } from "./common.js";
import { midiNoteToName } from "./note-input.js";

export const watched = new Set (["data-pattern", "data-variation", "data-play-step", "data-playing", "data-play-variation", "data-focus"]);

const CELL = {
    velocity: 0x7F,
    sounds: 1 << 7,
    stored: 1 << 8,
    thinned: 1 << 9,
    forced: 1 << 10,
    muted: 1 << 11,
    classShift: 12,
};

const STEPS_PER_BEAT = 4;
const STEPS_PER_BAR = 16;
const MAX_STEPS = 32;
const SOFT = 0, NORMAL = 1, ACCENT = 2;

// What each grid was last drawn from, so that a new play position redraws only the play head.
const drawn = new WeakMap();

// A cell's classes that never change: its place among the beats and bars.
const baseClasses = new WeakMap();

const STATE_CLASSES = [[CELL.sounds, "sounds"], [CELL.stored, "stored"], [CELL.thinned, "thinned"], [CELL.forced, "forced"], [CELL.muted, "muted"]];

// Stroke numbers: a fresh start per page, so that a reloaded page's first press is a stroke of its own.
let nextStroke = Math.floor (Math.random() * 1e6) * 1000;

// ------------------------------------------------------------------ reading

function rowNames (grid)
{
    return (grid.getAttribute ("data-rows") || "").split (/\s+/).filter ((name) => name !== "");
}

/** The pattern JSON, or null while there is none or it cannot be read. */
function readPattern (text)
{
    if (!text)
        return null;
    try
    {
        const pattern = JSON.parse (text);
        if (!pattern || !Array.isArray (pattern.cells))
            return null;
        return pattern;
    }
    catch
    {
        return null;
    }
}

function patternLength (pattern)
{
    return clamp (readInteger (pattern?.length, 16), 1, MAX_STEPS);
}

function shownVariation (grid, pattern)
{
    const count = pattern ? pattern.cells.length : 8;
    return clamp (readInteger (grid.getAttribute ("data-variation"), 0), 0, Math.max (0, count - 1));
}

function cellValue (pattern, variation, row, step)
{
    const value = pattern?.cells?.[variation]?.[row]?.[step];
    return Number.isInteger (value) ? value : 0;
}

function readFocus (grid, rows, length)
{
    const [row, step] = (grid.getAttribute ("data-focus") || "0,0").split (",").map ((t) => readInteger (t, 0));
    return { row: clamp (row, 0, rows - 1), step: clamp (step, 0, length - 1) };
}

// ------------------------------------------------------------------ drawing

export function initialise (grid)
{
    if (!grid.hasAttribute ("tabindex"))
        grid.tabIndex = 0;
    draw (grid);
}

/** Builds the rows, the ruler and the cells for a length; kept until the length changes. */
function build (grid, length)
{
    const names = rowNames (grid);
    grid.replaceChildren();
    grid.style.setProperty ("--steps", String (Math.max (length, STEPS_PER_BAR)));

    const corner = document.createElement ("div");
    corner.className = "pattern-corner";
    grid.append (corner);
    for (let step = 0; step < length; step += STEPS_PER_BEAT)
    {
        const mark = document.createElement ("div");
        const bar = Math.floor (step / STEPS_PER_BAR) + 1;
        const beat = Math.floor ((step % STEPS_PER_BAR) / STEPS_PER_BEAT) + 1;
        mark.className = "pattern-ruler" + (beat === 1 ? " bar" : "");
        mark.textContent = beat === 1 ? String (bar) : `${bar}.${beat}`;
        mark.style.gridColumn = `${step + 2} / span ${Math.min (STEPS_PER_BEAT, length - step)}`;
        grid.append (mark);
    }

    const cells = [];
    const labels = [];
    names.forEach ((name, row) => {
        const label = document.createElement ("div");
        label.className = "pattern-label";
        label.style.gridRow = String (row + 2);
        const code = document.createElement ("span");
        code.className = "pattern-code";
        code.textContent = name;
        const note = document.createElement ("span");
        note.className = "pattern-note";
        label.append (code, note);
        grid.append (label);
        labels.push ({ label, note });

        const rowCells = [];
        for (let step = 0; step < length; ++step)
        {
            const cell = document.createElement ("div");
            const beatGroup = Math.floor (step / STEPS_PER_BEAT) % 2;
            cell.className = "pattern-cell" + (beatGroup === 1 ? " off-beat" : "") + (step > 0 && step % STEPS_PER_BAR === 0 ? " bar" : "");
            baseClasses.set (cell, cell.className);
            cell.style.gridRow = String (row + 2);
            cell.style.gridColumn = String (step + 2);
            cell.dataset.row = String (row);
            cell.dataset.step = String (step);
            grid.append (cell);
            rowCells.push (cell);
        }
        cells.push (rowCells);
    });

    // Moved by a transform alone: a new position repaints the head, not the grid.
    const head = document.createElement ("div");
    head.className = "pattern-playhead";
    grid.append (head);

    // What each cell was last drawn from; -1 until it is drawn.
    const values = cells.map ((row) => row.map (() => -1));
    return { length, cells, labels, head, values, text: null, variation: -1, focus: null };
}

export function draw (grid)
{
    const text = grid.getAttribute ("data-pattern");
    let state = drawn.get (grid);
    const pattern = state && state.text === text ? state.pattern : readPattern (text);
    const length = patternLength (pattern);

    if (!state || state.length !== length)
    {
        state = build (grid, length);
        drawn.set (grid, state);
    }

    const variation = shownVariation (grid, pattern);
    if (state.text !== text || state.variation !== variation)
    {
        state.text = text;
        state.pattern = pattern;
        state.variation = variation;
        drawCells (state, pattern, variation);
    }

    drawPlayHead (grid, state, variation);
    drawFocus (grid, state);
}

/** Redraws the cells whose value changed since they were last drawn: an edit touches one. */
function drawCells (state, pattern, variation)
{
    state.cells.forEach ((row, r) => {
        let muted = true;
        row.forEach ((cell, step) => {
            const value = cellValue (pattern, variation, r, step);
            muted &&= (value & CELL.muted) !== 0;
            if (state.values[r][step] === value)
                return;
            state.values[r][step] = value;
            // One write of the classes and one of the shade: each is a restyle.
            let classes = baseClasses.get (cell);
            for (const [bit, name] of STATE_CLASSES)
                if ((value & bit) !== 0)
                    classes += " " + name;
            if (((value >> CELL.classShift) & 3) === ACCENT)
                classes += " accent";
            if (cell === state.focus)
                classes += " focus";
            cell.className = classes;
            // Shaded by the velocity it plays; a soft hit is still plain to see.
            const sounds = (value & CELL.sounds) !== 0;
            cell.style.setProperty ("--level", sounds ? (0.3 + 0.7 * (value & CELL.velocity) / 127).toFixed (3) : "0");
        });
        const { label, note } = state.labels[r];
        const number = pattern?.notes?.[r];
        const name = Number.isInteger (number) ? midiNoteToName (number) : "";
        if (note.textContent !== name)
            note.textContent = name;
        label.classList.toggle ("muted", muted && row.length > 0);
    });
}

function drawPlayHead (grid, state, variation)
{
    const step = readInteger (grid.getAttribute ("data-play-step"), -1);
    const playing = grid.getAttribute ("data-playing") === "true";
    const shown = step >= 0 && step < state.length;
    state.head.classList.toggle ("shown", shown);
    state.head.classList.toggle ("stopped", !playing);
    state.head.classList.toggle ("elsewhere", readInteger (grid.getAttribute ("data-play-variation"), variation) !== variation);
    if (shown)
        state.head.style.setProperty ("--play-column", String (step));
}

function drawFocus (grid, state)
{
    const rows = state.cells.length;
    if (rows === 0)
        return;
    const focus = readFocus (grid, rows, state.length);
    const cell = state.cells[focus.row][focus.step];
    if (state.focus === cell)
        return;
    state.focus?.classList.remove ("focus");
    cell.classList.add ("focus");
    state.focus = cell;
}

// ------------------------------------------------------------------- edits

/** Reports one edit of the shown variation's cell. */
function report (grid, row, step, hit, velocityClass, stroke)
{
    const state = drawn.get (grid);
    const variation = shownVariation (grid, state?.pattern);
    fire (grid, "edit", { variation, voice: row, step, hit, velocityClass, stroke });
}

function newHitClass (grid, modifiers)
{
    if (modifiers.shift)
        return ACCENT;
    if (modifiers.ctrl)
        return SOFT;
    return clamp (readInteger (grid.getAttribute ("data-velocity-class"), NORMAL), SOFT, ACCENT);
}

function isStored (cell)
{
    return cell.classList.contains ("stored");
}

function cellAt (grid, point)
{
    const element = document.elementFromPoint (point.x, point.y);
    const cell = element?.closest?.(".pattern-cell");
    return cell && grid.contains (cell) ? cell : null;
}

function position (cell)
{
    return { row: readInteger (cell.dataset.row, 0), step: readInteger (cell.dataset.step, 0) };
}

/**
 * A press decides what the whole drag does: set (with the class of the
 * modifiers) when the cell is empty or a modifier is held, else clear.
 */
export function dragStart (grid, target, point)
{
    const cell = target.closest (".pattern-cell");
    if (!cell || !grid.contains (cell))
        return { action: null };
    const modifiers = { shift: point.shift === true, ctrl: point.ctrl === true };
    const hit = modifiers.shift || modifiers.ctrl || !isStored (cell);
    const action = { hit, velocityClass: newHitClass (grid, modifiers), stroke: nextStroke++ };
    const { row, step } = position (cell);
    grid.setAttribute ("data-focus", `${row},${step}`);
    report (grid, row, step, action.hit, action.velocityClass, action.stroke);
    document.documentElement.classList.add ("ui-painting");
    return { action, last: cell };
}

/** Every further cell the pointer passes gets what the press did. */
export function dragMove (grid, drag, point)
{
    if (!drag.action)
        return;
    const cell = cellAt (grid, point);
    if (!cell || cell === drag.last)
        return;
    drag.last = cell;
    if (!drag.action.hit && !isStored (cell))
        return;
    const { row, step } = position (cell);
    report (grid, row, step, drag.action.hit, drag.action.velocityClass, drag.action.stroke);
}

export function dragEnd (grid, drag)
{
    document.documentElement.classList.remove ("ui-painting");
}

/** The click that ends a press was the press's edit already. */
export function click (grid, event, press)
{
}

// --------------------------------------------------------------------- keys

export function key (grid, key)
{
    const state = drawn.get (grid);
    if (!state || state.cells.length === 0)
        return false;
    const rows = state.cells.length;
    const focus = readFocus (grid, rows, state.length);
    const moves = {
        ArrowLeft: [0, -1],
        ArrowRight: [0, 1],
        ArrowUp: [-1, 0],
        ArrowDown: [1, 0],
    };

    if (key in moves)
    {
        const [dr, ds] = moves[key];
        const row = (focus.row + dr + rows) % rows;
        const step = (focus.step + ds + state.length) % state.length;
        grid.setAttribute ("data-focus", `${row},${step}`);
        return true;
    }
    if (key === "Home" || key === "End")
    {
        grid.setAttribute ("data-focus", `${focus.row},${key === "Home" ? 0 : state.length - 1}`);
        return true;
    }

    const cell = state.cells[focus.row][focus.step];
    const stroke = nextStroke++;
    switch (key)
    {
        case "Enter":
            report (grid, focus.row, focus.step, !isStored (cell), newHitClass (grid, {}), stroke);
            return true;
        case "1":
        case "2":
        case "3":
            report (grid, focus.row, focus.step, true, Number (key) - 1, stroke);
            return true;
        case "Delete":
        case "Backspace":
            report (grid, focus.row, focus.step, false, NORMAL, stroke);
            return true;
        default:
            return false;
    }
}
