// The pattern grid against the stand-in for the plug-in's side: shown by its
// toggle and asked for only then, drawing the cells it is sent (hits as they
// sound, thinned, forced, switched off, each velocity class, shifted), the
// edits a press, a drag, the modifiers and the keys send, the variation
// numbers, the play head following the position events, undo, and the help
// texts of its controls.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { automate, messages, settle, text, usePluginPage } from "./fixture.mjs";

const plugin = usePluginPage();

const BD = 0, SD = 1, CH = 2, OH = 3, LT = 4, RS = 7;

/** Opens the page and shows the grid. */
async function openGrid (options = {})
{
    const page = await plugin.open (options);
    await page.click ("#patternView");
    await settle (page);
    return page;
}

const store = async (page, variation, voice, step, hit, velocityClass = 1) => {
    await page.evaluate ((a) => window.nativeDouble.store (...a), [variation, voice, step, hit, velocityClass]);
    await settle (page);
};
const play = async (page, position) => {
    await page.evaluate ((p) => window.nativeDouble.play (p), position);
    await settle (page);
};

/** What the grid draws of one cell: its state classes and its shade. */
function cell (page, row, step)
{
    return page.evaluate (([r, s]) => {
        const element = document.querySelector (`#pattern-grid .pattern-cell[data-row="${r}"][data-step="${s}"]`);
        if (!element)
            return null;
        const states = ["sounds", "stored", "thinned", "forced", "muted", "accent"].filter ((c) => element.classList.contains (c));
        return { states: states.join (" "), level: element.style.getPropertyValue ("--level") };
    }, [row, step]);
}

/** The editPattern calls since the grid was shown. */
const edits = (page) => page.evaluate (() => window.nativeDouble.calls().filter ((c) => c.name === "editPattern").map ((c) => c.params[0]));

async function cellCentre (page, row, step)
{
    const b = await page.locator (`#pattern-grid .pattern-cell[data-row="${row}"][data-step="${step}"]`).boundingBox();
    return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

async function clickCell (page, row, step, modifiers = [])
{
    const { x, y } = await cellCentre (page, row, step);
    for (const key of modifiers)
        await page.keyboard.down (key);
    await page.mouse.click (x, y);
    for (const key of modifiers)
        await page.keyboard.up (key);
    await settle (page);
}

describe ("showing the grid", () => {
    test ("the toggle beside the wrench covers the voice panels, and only while it does does the page hear of the pattern", async () => {
        const page = await plugin.open();
        const names = async () => (await page.evaluate (() => window.nativeDouble.calls())).map ((c) => c.name);
        assert.deepEqual (await names(), ["initModels", "getProductInfo", "loadSetting", "getModelStatus", "getModelDetails"], "start-up asks for nothing more than the models, their styles and status, the version and the window size");
        assert.equal (await page.isVisible ("#pattern-grid"), false);
        assert.equal (await page.evaluate (() => window.nativeDouble.subscribed()), false);

        await page.click ("#patternView");
        await settle (page);
        assert.deepEqual (await names(), ["initModels", "getProductInfo", "loadSetting", "getModelStatus", "getModelDetails", "getPattern"]);
        assert.equal (await page.isVisible ("#pattern-grid"), true);
        for (const id of ["generateBD", "velocityCP", "shiftOH"])
            assert.equal (await page.isVisible (`#${id}`), false, `${id} is covered`);
        for (const id of ["rnd", "lfo", "lfoSettings", "patternView", "midiDrag", "generate", "velocityMain", "densityMain", "patternlength"])
            assert.equal (await page.isVisible (`#${id}`), true, `${id} stays`);

        // Hidden, it hears nothing; shown again, it asks again.
        await page.click ("#patternView");
        await settle (page);
        assert.deepEqual (await names(), ["initModels", "getProductInfo", "loadSetting", "getModelStatus", "getModelDetails", "getPattern", "stopPatternEvents"]);
        assert.equal (await page.evaluate (() => window.nativeDouble.subscribed()), false);
        await store (page, 0, RS, 3, true);
        assert.equal ((await cell (page, RS, 3)).states, "", "not sent while hidden");
        await page.click ("#patternView");
        await settle (page);
        assert.deepEqual (await names(), ["initModels", "getProductInfo", "loadSetting", "getModelStatus", "getModelDetails", "getPattern", "stopPatternEvents", "getPattern"]);
        assert.equal ((await cell (page, RS, 3)).states, "sounds stored");
        assert.deepEqual (page.pageErrors, []);
    });
});

describe ("what the grid shows", () => {
    test ("each hit as it sounds: velocity classes, thinned, forced, switched off, shifted", async () => {
        const page = await openGrid();
        // The stand-in's rock beat: BD 0 8 10, SD 4 12 accented, CH on eighths (class 1 on beats, 0 between).
        assert.deepEqual (await cell (page, BD, 0), { states: "sounds stored", level: "0.851" }, "class 1 at velocity 100");
        assert.deepEqual (await cell (page, SD, 4), { states: "sounds stored accent", level: "1.000" }, "class 2 plays 127");
        assert.deepEqual (await cell (page, CH, 2), { states: "sounds stored", level: "0.653" }, "class 0 plays 64");
        assert.deepEqual (await cell (page, BD, 1), { states: "", level: "0" }, "nothing stored, nothing plays");

        await automate (page, "velocityBD", 50);
        assert.equal ((await cell (page, BD, 0)).level, "0.576", "class 1 follows the velocity controls");

        await automate (page, "densityCH", 20); // ranks 0 to 3 of CH's eight play
        assert.deepEqual (await cell (page, CH, 4), { states: "sounds stored", level: "0.851" });
        assert.deepEqual (await cell (page, CH, 8), { states: "stored thinned", level: "0" }, "thinned out: stored, silent");

        await automate (page, "fourfloor", true);
        assert.deepEqual (await cell (page, BD, 4), { states: "sounds forced", level: "1.000" }, "forced where nothing is stored");
        assert.deepEqual (await cell (page, BD, 8), { states: "sounds stored forced", level: "1.000" });

        await automate (page, "enabledOH", false);
        await store (page, 0, OH, 6, true);
        assert.deepEqual (await cell (page, OH, 6), { states: "stored muted", level: "0" });
        assert.equal (await page.evaluate (() => document.querySelectorAll ("#pattern-grid .pattern-label")[3].classList.contains ("muted")), true);

        // A shift of one beat: SD's hits (stored on 4 and 12) sound, and show, a beat later.
        await automate (page, "shiftSD", 1);
        assert.equal ((await cell (page, SD, 8)).states, "sounds stored accent");
        assert.equal ((await cell (page, SD, 0)).states, "sounds stored accent", "12 + 4 wraps to 0");
        assert.equal ((await cell (page, SD, 4)).states, "");

        // Each row is labelled with its voice and the note it plays.
        await automate (page, "pitchLT", 45);
        assert.deepEqual (await page.evaluate (() => Array.from (document.querySelectorAll ("#pattern-grid .pattern-label"), (l) => l.textContent)),
                          ["BDC1", "SDD1", "CHF#1", "OHA#1", "LTA1", "MTB1", "HTD2", "RSC#1", "CPD#1", "CBC#2", "CYD#2"]);
    });

    test ("one column per step up to the length, beats and bars marked", async () => {
        const page = await openGrid();
        const shape = () => page.evaluate (() => ({
            columns: document.querySelectorAll ('#pattern-grid .pattern-cell[data-row="0"]').length,
            ruler: Array.from (document.querySelectorAll ("#pattern-grid .pattern-ruler"), (r) => r.textContent),
            bars: Array.from (document.querySelectorAll ('#pattern-grid .pattern-cell.bar[data-row="0"]'), (c) => Number (c.dataset.step)),
        }));
        assert.deepEqual (await shape(), { columns: 16, ruler: ["1", "1.2", "1.3", "1.4"], bars: [] });
        await automate (page, "patternlength", 32);
        assert.deepEqual (await shape(), { columns: 32, ruler: ["1", "1.2", "1.3", "1.4", "2", "2.2", "2.3", "2.4"], bars: [16] });
        await automate (page, "patternlength", 7);
        assert.deepEqual (await shape(), { columns: 7, ruler: ["1", "1.2"], bars: [] });

        // A short pattern keeps a bar's cell width; a long one shares the width out.
        const width = (step) => page.locator (`#pattern-grid .pattern-cell[data-row="0"][data-step="${step}"]`).boundingBox().then ((b) => b.width);
        const short = await width (0);
        await automate (page, "patternlength", 16);
        assert.ok (Math.abs ((await width (0)) - short) < 0.5);
        await automate (page, "patternlength", 32);
        assert.ok ((await width (0)) < short * 0.6);
    });
});

describe ("editing", () => {
    test ("a click sets or clears the hit it is on, with the class the modifiers or the velocity choice give", async () => {
        const page = await openGrid();
        await clickCell (page, LT, 3);
        await clickCell (page, LT, 3);
        await clickCell (page, LT, 5, ["Shift"]);
        await clickCell (page, LT, 6, ["Control"]);
        await page.click ('#pattern-velocity .radio-btn[data-value="0"]');
        await clickCell (page, LT, 7);
        await clickCell (page, LT, 5, ["Control"]); // a hit already there: the modifier sets its class

        const sent = await edits (page);
        assert.deepEqual (sent.map (({ stroke, ...rest }) => rest), [
            { variation: 0, voice: LT, step: 3, hit: true, velocityClass: 1 },
            { variation: 0, voice: LT, step: 3, hit: false, velocityClass: 1 },
            { variation: 0, voice: LT, step: 5, hit: true, velocityClass: 2 },
            { variation: 0, voice: LT, step: 6, hit: true, velocityClass: 0 },
            { variation: 0, voice: LT, step: 7, hit: true, velocityClass: 0 },
            { variation: 0, voice: LT, step: 5, hit: true, velocityClass: 0 },
        ]);
        assert.equal (new Set (sent.map ((e) => e.stroke)).size, sent.length, "every press a stroke of its own");
        assert.deepEqual (await cell (page, LT, 6), { states: "sounds stored", level: "0.653" }, "the grid shows what the plug-in now plays");
        assert.deepEqual (await cell (page, LT, 3), { states: "", level: "0" });
        assert.deepEqual (messages (page, "error"), []);
    });

    test ("a drag paints what its press did into every cell it passes, as one stroke", async () => {
        const page = await openGrid();
        const drag = async (row, from, to, modifiers = []) => {
            for (const key of modifiers)
                await page.keyboard.down (key);
            const start = await cellCentre (page, row, from);
            await page.mouse.move (start.x, start.y);
            await page.mouse.down();
            for (let step = from + 1; step <= to; ++step)
            {
                const { x, y } = await cellCentre (page, row, step);
                await page.mouse.move (x, y, { steps: 3 });
            }
            await page.mouse.up();
            for (const key of modifiers)
                await page.keyboard.up (key);
            await settle (page);
        };

        await drag (LT, 0, 3);
        let sent = await edits (page);
        assert.deepEqual (sent.map ((e) => [e.step, e.hit]), [[0, true], [1, true], [2, true], [3, true]]);
        assert.equal (new Set (sent.map ((e) => e.stroke)).size, 1);
        for (let step = 0; step < 4; ++step)
            assert.equal ((await cell (page, LT, step)).states, "sounds stored");

        // Starting on a hit clears: the hats on 2, 4 and 6 go, the empty steps between are left alone.
        await drag (CH, 2, 6);
        sent = (await edits (page)).slice (4);
        assert.deepEqual (sent.map ((e) => [e.voice, e.step, e.hit]), [[CH, 2, false], [CH, 4, false], [CH, 6, false]]);
        assert.equal (new Set (sent.map ((e) => e.stroke)).size, 1);
        assert.notEqual (sent[0].stroke, (await edits (page))[0].stroke, "a new drag, a new stroke");
        assert.equal ((await cell (page, CH, 4)).states, "");
    });

    test ("the keyboard moves a cell of its own and sets, clears and classes hits there", async () => {
        const page = await openGrid();
        await page.focus ("#pattern-grid");
        const focused = () => page.evaluate (() => {
            const c = document.querySelector ("#pattern-grid .pattern-cell.focus");
            return [Number (c.dataset.row), Number (c.dataset.step)];
        });
        assert.deepEqual (await focused(), [0, 0]);
        for (const key of ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown", "ArrowRight", "ArrowRight"])
            await page.keyboard.press (key);
        assert.deepEqual (await focused(), [LT, 2]);
        await page.keyboard.press ("ArrowLeft");
        await page.keyboard.press ("ArrowLeft");
        await page.keyboard.press ("ArrowLeft");
        assert.deepEqual (await focused(), [LT, 15], "wrapping round");
        await page.keyboard.press ("Home");
        assert.deepEqual (await focused(), [LT, 0]);
        await page.keyboard.press ("ArrowUp");
        await page.keyboard.press ("End");
        assert.deepEqual (await focused(), [OH, 15]);
        await page.keyboard.press ("ArrowDown");
        await page.keyboard.press ("ArrowDown");
        await page.keyboard.press ("ArrowUp");
        assert.deepEqual (await focused(), [LT, 15]);

        await page.keyboard.press ("Enter");
        await settle (page);
        await page.keyboard.press ("3");
        await settle (page);
        await page.keyboard.press ("1");
        await settle (page);
        await page.keyboard.press ("Enter");
        await settle (page);
        await page.keyboard.press ("2");
        await page.keyboard.press ("Delete");
        await settle (page);
        assert.deepEqual ((await edits (page)).map ((e) => [e.voice, e.step, e.hit, e.velocityClass]), [
            [LT, 15, true, 1], [LT, 15, true, 2], [LT, 15, true, 0], [LT, 15, false, 1], [LT, 15, true, 1], [LT, 15, false, 1],
        ]);

        // The page scrolls nowhere, and the space bar is left to the host.
        await page.keyboard.press ("Space");
        await settle (page);
        assert.equal ((await edits (page)).length, 6);
        assert.deepEqual (await page.evaluate (() => [window.scrollX, window.scrollY]), [0, 0]);
    });

    test ("undo asks the plug-in, and only when there is something to undo", async () => {
        const page = await openGrid();
        const undos = async () => (await page.evaluate (() => window.nativeDouble.calls())).filter ((c) => c.name === "undoPattern").length;
        assert.equal (await page.getAttribute ("#pattern-undo", "aria-disabled"), "true");
        await page.click ("#pattern-undo", { force: true });
        await settle (page);
        assert.equal (await undos(), 0);

        await clickCell (page, RS, 9);
        assert.equal (await page.getAttribute ("#pattern-undo", "aria-disabled"), "false");
        await page.click ("#pattern-undo");
        await settle (page);
        assert.equal (await undos(), 1);
        assert.equal ((await cell (page, RS, 9)).states, "", "the hit is gone again");
        await page.click ("#pattern-undo");
        await settle (page);
        assert.equal ((await cell (page, RS, 9)).states, "sounds stored", "and back");
    });

    test ("GEN changes the grid", async () => {
        const page = await openGrid();
        const cells = () => page.evaluate (() => Array.from (document.querySelectorAll ("#pattern-grid .pattern-cell"), (c) => c.className).join());
        const before = await cells();
        await page.click ("#generate");
        await settle (page);
        assert.notEqual (await cells(), before);
    });

    test ("a failed edit or undo is logged and told; nothing to undo is only logged", async () => {
        const alerts = (page) => page.evaluate (() => Array.from (document.querySelectorAll (".modal-overlay.active .alert"),
                                                                    (a) => [a.closest (".modal").querySelector (".modal-title").textContent, a.textContent]));
        const closeAlert = async (page) => {
            await page.click (".modal-overlay.active [data-modal-action='ok']");
            await page.waitForFunction (() => document.querySelector (".modal-overlay .alert") === null);
        };
        const page = await openGrid();
        await page.evaluate (() => window.nativeDouble.answer ("editPattern", { success: false, error: "Invalid edit" }));
        await clickCell (page, LT, 1);
        assert.deepEqual (messages (page, "error"), ["Failed to edit the pattern: Invalid edit"]);
        assert.deepEqual (await alerts (page), [["Pattern not changed", "The edit could not be made to the pattern. (Invalid edit)"]]);
        await closeAlert (page);

        await page.evaluate (() => window.nativeDouble.breakBridge ("editPattern"));
        await clickCell (page, LT, 2);
        assert.match (messages (page, "error").at (-1), /^Error calling editPattern: Error: the native bridge is gone/);
        assert.deepEqual (await alerts (page), [["Pattern not changed", "The edit could not be made to the pattern. The plug-in did not answer."]]);
        await closeAlert (page);

        // Undo answered "Nothing to undo" (the button was pressed as the last change went): logged only.
        await page.evaluate (() => window.nativeDouble.answer ("undoPattern", { success: false, error: "Nothing to undo" }));
        await page.evaluate (() => document.getElementById ("pattern-undo").setAttribute ("aria-disabled", "false"));
        await page.click ("#pattern-undo");
        await settle (page);
        assert.equal (messages (page, "error").at (-1), "Failed to undo: Nothing to undo");
        assert.deepEqual (await alerts (page), []);
    });
});

describe ("variations and the play head", () => {
    test ("the grid shows the playing variation until another is chosen, and marks the enabled and playing ones", async () => {
        const page = await openGrid();
        const tabs = () => page.evaluate (() => Array.from (document.querySelectorAll ("#pattern-variations .radio-btn"),
                                                            (t) => (t.classList.contains ("selected") ? "S" : "") + (t.classList.contains ("variation-playing") ? "P" : "")
                                                                   + (t.classList.contains ("variation-on") ? "E" : "") || "-").join (" "));
        const shown = () => page.getAttribute ("#pattern-grid", "data-variation");
        assert.equal (await tabs(), "SPE E - - - - - -");

        await automate (page, "variation", 2);
        assert.equal (await shown(), "2", "follows the playing variation");
        await automate (page, "enabledVariation5", true);
        assert.equal (await tabs(), "E E SP - - E - -");

        // Another one shown: edits go there, and the grid stays on it while the playing one moves.
        await page.click ('#pattern-variations .radio-btn[data-value="5"]');
        await settle (page);
        assert.equal (await shown(), "5");
        await clickCell (page, LT, 2);
        assert.equal ((await edits (page)).at (-1).variation, 5);
        await automate (page, "variation", 1);
        assert.equal (await shown(), "5");
        assert.equal (await tabs(), "E PE - - - SE - -");

        // Choosing the playing one follows it again.
        await page.click ('#pattern-variations .radio-btn[data-value="1"]');
        await automate (page, "variation", 0);
        assert.equal (await shown(), "0");

        // The variations' own cells: what was stored in 5 shows only there.
        await store (page, 5, RS, 11, true);
        assert.equal ((await cell (page, RS, 11)).states, "");
        await page.click ('#pattern-variations .radio-btn[data-value="5"]');
        await settle (page);
        assert.equal ((await cell (page, RS, 11)).states, "sounds stored");
    });

    test ("the play head follows the position events and stays where the transport stops", async () => {
        const page = await openGrid();
        const head = () => page.evaluate (() => {
            const h = document.querySelector ("#pattern-grid .pattern-playhead");
            const classes = ["shown", "stopped", "elsewhere"].filter ((c) => h.classList.contains (c)).join (" ");
            return { classes, column: h.classList.contains ("shown") ? Number (h.style.getPropertyValue ("--play-column")) : null };
        });
        assert.deepEqual (await head(), { classes: "stopped", column: null }, "nothing played yet");

        await play (page, { playing: true, step: 5, variation: 0, sounding: true });
        assert.deepEqual (await head(), { classes: "shown", column: 5 });
        // Over the cells of its column, from the first row to the last, whatever the length.
        const over = async (step) => {
            const h = await page.locator ("#pattern-grid .pattern-playhead").boundingBox();
            const top = await page.locator (`#pattern-grid .pattern-cell[data-row="0"][data-step="${step}"]`).boundingBox();
            const bottom = await page.locator (`#pattern-grid .pattern-cell[data-row="10"][data-step="${step}"]`).boundingBox();
            const near = (a, b) => Math.abs (a - b) < 1;
            return near (h.x + h.width, top.x + top.width) && near (h.y, top.y) && near (h.y + h.height, bottom.y + bottom.height) && h.width >= top.width - 0.5;
        };
        await play (page, { step: 22 });
        assert.deepEqual (await head(), { classes: "shown", column: 6 }, "step 22 of a 16-step pattern");
        assert.ok (await over (6));
        await automate (page, "patternlength", 32);
        await play (page, { step: 22 });
        assert.ok (await over (22), "past the bar line of a 32-step pattern");
        await automate (page, "patternlength", 16);

        await play (page, { playing: false });
        assert.deepEqual (await head(), { classes: "shown stopped", column: 6 }, "stopped where it stopped");

        // Cycling moves playback to another variation: the following grid goes with it.
        await play (page, { playing: true, step: 23, variation: 1 });
        assert.equal (await page.getAttribute ("#pattern-grid", "data-variation"), "1");
        assert.deepEqual (await head(), { classes: "shown", column: 7 });

        // Showing another variation, the head is drawn faint over it.
        await page.click ('#pattern-variations .radio-btn[data-value="3"]');
        await settle (page);
        assert.deepEqual (await head(), { classes: "shown elsewhere", column: 7 });

        await play (page, { playing: true, step: -1 });
        assert.deepEqual (await head(), { classes: "elsewhere", column: null }, "started mid-bar: nothing plays yet");
    });
});

describe ("help", () => {
    test ("every control of the grid has its help text", async () => {
        const page = await openGrid();
        const cases = [
            ["#patternView", "Show the pattern as a grid of steps: what each voice plays, to edit by hand"],
            ['#pattern-variations .radio-btn[data-value="3"]', "Variation shown in the grid: the one underlined in green plays, those in grey take turns with VAR"],
            ['#pattern-grid .pattern-cell[data-row="2"][data-step="5"]', "Click a step to add or remove a hit, drag to paint; Shift+click sets an accent, Ctrl+click a soft hit"],
            ["#pattern-undo", "Undo the last edit or generation; press again to redo it"],
            ['#pattern-velocity .radio-btn[data-value="2"]', "Velocity of new hits: soft plays at 64, normal at the velocity sliders, accent at 127"],
            [".pattern-legend li:nth-child(2)", "How the grid draws a step"],
        ];
        for (const [selector, help] of cases)
        {
            await page.hover (selector);
            assert.equal (await text (page, ".status-bar"), help, selector);
        }
        // And they fit the status bar.
        const fits = await page.evaluate (() => {
            const bar = document.querySelector (".status-bar");
            return bar.scrollWidth <= bar.clientWidth;
        });
        assert.equal (fits, true);
    });
});
