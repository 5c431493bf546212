// Toggles, dropdowns, radio groups, note inputs and double-click resets, by mouse, wheel and keys.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { attribute, box, pointIn, settle, takeEvents, text, useTestPage, wheelAt } from "./fixture.mjs";

const testPage = useTestPage();

const classesOf = async (page, selector) => (await attribute (page, selector, "class")).split (/\s+/);
const isOpen = async (page, selector) => (await classesOf (page, selector)).includes ("open");
const visible = (page, selector) => page.locator (selector).isVisible();

describe ("toggle", () => {
    test ("a click switches it and reports the new state", async () => {
        const page = await testPage.open();
        await page.click ("#forcesd");
        assert.equal (await attribute (page, "#forcesd", "data-toggle"), "true");
        assert.ok ((await classesOf (page, "#forcesd")).includes ("enabled"));
        await page.click ("#forcesd");
        assert.equal (await attribute (page, "#forcesd", "data-toggle"), "false");
        assert.ok ((await classesOf (page, "#forcesd")).includes ("disabled"));
        // A toggle without data-toggle reads as off: its first click turns it on.
        await page.click ("#forceoh");
        assert.deepEqual ((await takeEvents (page)).map ((e) => [e.type, e.id, e.custom, e.detail]),
                          [["toggle", "forcesd", true, { enabled: true }], ["toggle", "forcesd", true, { enabled: false }],
                           ["toggle", "forceoh", true, { enabled: true }]]);
    });

    test ("written from script it lights up without firing toggle", async () => {
        const page = await testPage.open();
        await page.locator ("#forcesd").evaluate ((e) => e.setAttribute ("data-toggle", "true"));
        await settle (page);
        const classes = await classesOf (page, "#forcesd");
        assert.ok (classes.includes ("enabled") && !classes.includes ("disabled"));
        await page.locator ("#fourfloor").evaluate ((e) => e.setAttribute ("data-toggle", "no"));
        await settle (page);
        assert.ok ((await classesOf (page, "#fourfloor")).includes ("disabled"), "anything but \"true\" is off");
        assert.deepEqual (await takeEvents (page), []);
    });

    test ("lfoSettings switches the container between normal and settings mode", async () => {
        const page = await testPage.open();
        assert.equal (await visible (page, "#normal-only"), true);
        assert.equal (await visible (page, "#settings-only"), false);
        await page.click ("#lfoSettings");
        assert.ok ((await classesOf (page, ".container")).includes ("lfo"));
        assert.equal (await visible (page, "#normal-only"), false);
        assert.equal (await visible (page, "#settings-only"), true);
        await page.click ("#lfoSettings");
        assert.ok (!(await classesOf (page, ".container")).includes ("lfo"));
        assert.equal (await visible (page, "#normal-only"), true);
        // A script write draws the toggle but leaves the mode alone.
        await page.locator ("#lfoSettings").evaluate ((e) => e.setAttribute ("data-toggle", "true"));
        await settle (page);
        assert.ok ((await classesOf (page, "#lfoSettings")).includes ("enabled"));
        assert.ok (!(await classesOf (page, ".container")).includes ("lfo"));
    });
});

describe ("dropdown", () => {
    const highlighted = (page) => page.locator ("#model-dropdown .dropdown-item.highlighted").evaluateAll ((l) => l.map ((e) => e.textContent));

    test ("a click opens it on the selected item and a click on an item chooses it", async () => {
        const page = await testPage.open();
        await page.click ("#model-dropdown .dropdown-selected");
        assert.equal (await isOpen (page, "#model-dropdown"), true);
        assert.deepEqual (await highlighted (page), ["Iron Kite"]);
        await page.hover ("#model-dropdown .dropdown-item >> text=Wolf Den");
        await page.click ("#model-dropdown .dropdown-item >> text=Wolf Den");
        assert.equal (await isOpen (page, "#model-dropdown"), false);
        assert.equal (await attribute (page, "#model-dropdown", "data-value"), "2");
        assert.equal (await text (page, "#model-dropdown .dropdown-selected"), "Wolf Den");
        assert.deepEqual (await page.locator ("#model-dropdown .dropdown-item.selected").allTextContents(), ["Wolf Den"]);
        assert.deepEqual ((await takeEvents (page)).map ((e) => [e.id, e.detail]),
                          [["model-dropdown", { value: 2, itemValue: "2", text: "Wolf Den", isDefault: false }]]);
        // Reopening highlights the new selection.
        await page.click ("#model-dropdown .dropdown-trigger");
        assert.deepEqual (await highlighted (page), ["Wolf Den"]);
    });

    test ("a second click on the trigger, Escape, another trigger or another control close it", async () => {
        const page = await testPage.open();
        const trigger = "#model-dropdown .dropdown-trigger";
        await page.click (trigger);
        await page.click (trigger);
        assert.equal (await isOpen (page, "#model-dropdown"), false);

        await page.click (trigger);
        await page.keyboard.press ("Escape");
        assert.equal (await isOpen (page, "#model-dropdown"), false);

        await page.click (trigger);
        await page.click ("#second-dropdown .dropdown-trigger");
        assert.equal (await isOpen (page, "#model-dropdown"), false);
        assert.equal (await isOpen (page, "#second-dropdown"), true);

        await page.click ("#variation");
        assert.equal (await isOpen (page, "#second-dropdown"), false, "a click on another control");
        assert.deepEqual ((await takeEvents (page)).filter ((e) => e.id !== "variation"), []);
    });

    test ("focus leaving it closes it; a click on its lock switches the lock only", async () => {
        const page = await testPage.open();
        await page.click ("#model-dropdown .dropdown-trigger");
        await page.keyboard.press ("Tab");
        assert.equal (await page.evaluate (() => document.activeElement.id), "lockModel");
        assert.equal (await isOpen (page, "#model-dropdown"), true, "the lock inside keeps the focus in the dropdown");
        await page.keyboard.press ("Tab");
        assert.equal (await isOpen (page, "#model-dropdown"), false, "the next tab stop lies outside");

        await page.click ("#model-dropdown .dropdown-trigger");
        const panel = await box (page, "#knob-panel");
        await page.mouse.click (panel.x + 6, panel.y + 6); // empty space: no control, but the focus leaves
        assert.equal (await isOpen (page, "#model-dropdown"), false);

        const lock = await box (page, "#lockModel");
        await page.mouse.click (lock.x + lock.width * 0.85, lock.y + lock.height * 0.15);
        assert.equal (await attribute (page, "#lockModel", "data-toggle"), "true");
        assert.equal (await isOpen (page, "#model-dropdown"), false);
        assert.deepEqual ((await takeEvents (page)).map ((e) => [e.type, e.id]), [["toggle", "lockModel"]]);
    });

    test ("a data-value written before the items exist shows once it is written again", async () => {
        const page = await testPage.open();
        await page.evaluate (() => {
            const menu = document.getElementById ("model-menu");
            menu.replaceChildren();
            document.querySelector ("#model-dropdown .dropdown-selected").textContent = "Select Model";
            document.getElementById ("model-dropdown").setAttribute ("data-value", "1");
        });
        await settle (page);
        assert.equal (await text (page, "#model-dropdown .dropdown-selected"), "Select Model");
        await page.evaluate (() => {
            for (const [i, name] of ["Iron Kite", "Quiet Ember"].entries())
            {
                const item = document.createElement ("div");
                item.className = "dropdown-item";
                item.dataset.value = String (i);
                item.textContent = name;
                document.getElementById ("model-menu").append (item);
            }
        });
        await settle (page);
        assert.equal (await text (page, "#model-dropdown .dropdown-selected"), "Select Model");
        await page.locator ("#model-dropdown").evaluate ((e) => e.setAttribute ("data-value", "1"));
        await settle (page);
        assert.equal (await text (page, "#model-dropdown .dropdown-selected"), "Quiet Ember");
        // An index without an item leaves the drawn selection as it was.
        await page.locator ("#model-dropdown").evaluate ((e) => e.setAttribute ("data-value", "9"));
        await settle (page);
        assert.equal (await text (page, "#model-dropdown .dropdown-selected"), "Quiet Ember");
        assert.deepEqual (await takeEvents (page), []);
    });
});

describe ("radio group", () => {
    test ("a click, the wheel and script writes select one button", async () => {
        const page = await testPage.open();
        await page.click ("#variationtype .radio-btn >> text=Beam");
        assert.equal (await attribute (page, "#variationtype", "data-value"), "1");
        assert.deepEqual (await page.locator ("#variationtype .selected").allTextContents(), ["Beam"]);
        assert.deepEqual ((await takeEvents (page)).map ((e) => e.detail), [{ value: "1", index: 1, text: "Beam", isDefault: false }]);

        for (const [delta, expected] of [[100, "2"], [100, "0"], [-100, "2"], [-100, "1"]])
        {
            await wheelAt (page, "#variationtype", delta);
            assert.equal (await attribute (page, "#variationtype", "data-value"), expected, `wheel ${delta}`);
        }
        assert.deepEqual ((await takeEvents (page)).map ((e) => e.detail.value), ["2", "0", "2", "1"]);

        await page.locator ("#variationtype").evaluate ((e) => e.setAttribute ("data-value", "7"));
        await settle (page);
        assert.deepEqual (await page.locator ("#variationtype .selected").allTextContents(), [], "no button has value 7");
        await page.locator ("#variationtype").evaluate ((e) => e.setAttribute ("data-value", "0"));
        await settle (page);
        assert.deepEqual (await page.locator ("#variationtype .selected").allTextContents(), ["Parallel"]);
        assert.deepEqual (await takeEvents (page), []);
    });
});

describe ("note input", () => {
    const input = "#pitchBD input";

    test ("shows the name of its note; unreadable values show C3", async () => {
        const page = await testPage.open();
        assert.equal (await page.inputValue (input), "C1");
        assert.equal (await page.inputValue ("#pitchCY input"), "F#1");
        assert.equal (await page.inputValue ("#pitchBad input"), "C3");
        assert.equal (await attribute (page, "#pitchBad", "data-value"), "60");
    });

    // What a listener on the control itself receives, as the page's script listens.
    const listenOnControl = (page) => page.evaluate (() => {
        window.atControl = [];
        document.getElementById ("pitchBD").addEventListener ("change", (e) => {
            window.atControl.push ({ custom: e instanceof CustomEvent, detail: e.detail ?? null });
        });
    });
    const customEvents = async (page) => (await takeEvents (page)).filter ((e) => e.custom);

    test ("typing db3 shows C#3 at once and sends nothing until the input is left", async () => {
        const page = await testPage.open();
        await listenOnControl (page);
        await page.click (input);
        await page.keyboard.press ("Control+A");
        await page.keyboard.type ("db3");
        await settle (page);
        assert.equal (await page.inputValue (input), "C#3");
        assert.equal (await attribute (page, "#pitchBD", "data-value"), "61");
        assert.deepEqual (await customEvents (page), [], "typing sends nothing");
        await page.keyboard.press ("Tab");
        assert.deepEqual (await page.evaluate (() => window.atControl),
                          [{ custom: true, detail: { value: 61, noteName: "C#3", isDefault: false } }],
                          "one change on leaving; the text input's own change never reaches the control");
    });

    test ("a text that is no note is marked and replaced by the last note on leaving", async () => {
        const page = await testPage.open();
        await page.click (input);
        await page.keyboard.press ("Control+A");
        await page.keyboard.type ("H3");
        assert.ok ((await classesOf (page, input)).includes ("invalid"));
        assert.equal (await attribute (page, "#pitchBD", "data-value"), "36");
        await page.keyboard.press ("Tab");
        assert.equal (await page.inputValue (input), "C1");
        assert.ok (!(await classesOf (page, input)).includes ("invalid"));
        assert.deepEqual (await customEvents (page), []);
        // Enter leaves the input too, committing a valid name.
        await page.click (input);
        await page.keyboard.press ("Control+A");
        await page.keyboard.type ("e3");
        await page.keyboard.press ("Enter");
        assert.notEqual (await page.evaluate (() => document.activeElement?.tagName), "INPUT");
        // (Leaving the next note input, which Tab had focused, commits that one's note too.)
        assert.deepEqual ((await customEvents (page)).filter ((e) => e.id === "pitchBD").map ((e) => e.detail.value), [64]);
    });

    test ("arrows move a semitone, with Shift an octave, within 0 to 127", async () => {
        const page = await testPage.open();
        await page.click (input);
        const steps = [["ArrowUp", "C#1", 37], ["Shift+ArrowUp", "C#2", 49], ["Shift+ArrowDown", "C#1", 37], ["ArrowDown", "C1", 36]];
        for (const [key, name, value] of steps)
        {
            await page.keyboard.press (key);
            assert.equal (await page.inputValue (input), name, key);
            assert.equal (await attribute (page, "#pitchBD", "data-value"), String (value));
        }
        assert.deepEqual ((await takeEvents (page)).map ((e) => [e.detail.value, e.detail.noteName]),
                          [[37, "C#1"], [49, "C#2"], [37, "C#1"], [36, "C1"]]);
        await page.locator ("#pitchBD").evaluate ((e) => e.setAttribute ("data-value", "125"));
        await page.keyboard.press ("Shift+ArrowUp");
        assert.equal (await page.inputValue (input), "G8");
        await page.locator ("#pitchBD").evaluate ((e) => e.setAttribute ("data-value", "3"));
        await page.keyboard.press ("Shift+ArrowDown");
        assert.equal (await page.inputValue (input), "C-2");
    });

    test ("the wheel moves a semitone per event, an octave with Shift", async () => {
        const page = await testPage.open();
        await wheelAt (page, input, -100);
        assert.equal (await page.inputValue (input), "C#1");
        await wheelAt (page, input, 500);
        await wheelAt (page, input, 1);
        assert.equal (await page.inputValue (input), "B0");
        await page.keyboard.down ("Shift");
        await wheelAt (page, input, -100);
        assert.equal (await page.inputValue (input), "B1");
        await wheelAt (page, input, 100);
        await page.keyboard.up ("Shift");
        assert.equal (await page.inputValue (input), "B0");
        assert.deepEqual ((await takeEvents (page)).map ((e) => e.detail.value), [37, 36, 35, 47, 35]);
        assert.equal (await page.evaluate (() => window.lastWheelPrevented), true);
    });

    test ("names read both ways", async () => {
        const page = await testPage.open();
        const names = await page.evaluate (() => [0, 1, 59, 60, 61, 127].map ((n) => window.UI.midiNoteToName (n)));
        assert.deepEqual (names, ["C-2", "C#-2", "B2", "C3", "C#3", "G8"]);
        const cases = [["C#3", 61], ["Db3", 61], ["db3", 61], ["c3", 60], ["C-2", 0], ["G8", 127], ["Bb-1", 22], ["B3", 71],
                       ["Cb3", null], ["E#3", null], ["C9", null], ["G#8", null], ["H3", null], ["C", null], ["3", null], ["", null], ["C#", null]];
        const numbers = await page.evaluate ((list) => list.map (([name]) => window.UI.midiNameToNote (name)), cases);
        assert.deepEqual (numbers, cases.map (([, n]) => n));
    });
});

describe ("double-click", () => {
    test ("resets a slider, the full range of a range slider, a note input, a dropdown and a radio group", async () => {
        const page = await testPage.open();
        // Move every control away from its default first, by keyboard.
        const away = [["#plain", "End"], ["#range", "ArrowRight"], ["#variationtype", "ArrowRight"], ["#model-dropdown .dropdown-trigger", "End"]];
        for (const [selector, key] of away)
        {
            await page.locator (selector).focus();
            await page.keyboard.press (key);
        }
        await page.click ("#pitchBD input");
        await page.keyboard.press ("ArrowUp");
        await takeEvents (page);

        await page.dblclick ("#plain");
        assert.equal (await attribute (page, "#plain", "data-value"), "50");
        const inRange = await pointIn (page, "#range", 0.9);
        await page.mouse.dblclick (inRange.x, inRange.y);
        assert.deepEqual ([await attribute (page, "#range", "data-value-min"), await attribute (page, "#range", "data-value-max")], ["0", "127"]);
        await page.dblclick ("#pitchBD input");
        assert.equal (await page.inputValue ("#pitchBD input"), "C1");
        await page.dblclick ("#variationtype .radio-btn >> text=Mix");
        assert.equal (await attribute (page, "#variationtype", "data-value"), "0");
        await page.dblclick ("#model-dropdown .dropdown-selected");
        assert.equal (await attribute (page, "#model-dropdown", "data-value"), "0");
        assert.equal (await text (page, "#model-dropdown .dropdown-selected"), "Iron Kite");
        assert.equal (await isOpen (page, "#model-dropdown"), false, "opened and closed by the two clicks, left alone by the reset");

        const resets = (await takeEvents (page)).filter ((e) => e.detail?.isDefault);
        assert.deepEqual (resets.map ((e) => [e.id, e.detail]), [
            ["plain", { value: 50, min: 0, max: 100, step: 1, isDefault: true }],
            ["range", { valueMin: 0, valueMax: 127, min: 0, max: 127, step: 1, isDefault: true }],
            ["pitchBD", { value: 36, noteName: "C1", isDefault: true }],
            ["variationtype", { value: "0", index: 0, text: "Parallel", isDefault: true }],
            ["model-dropdown", { value: 0, itemValue: "0", text: "Iron Kite", isDefault: true }],
        ]);
    });

    test ("on a lock switches it twice and resets the control around it", async () => {
        const page = await testPage.open();
        const lock = await box (page, "#locked-lock");
        await page.mouse.dblclick (lock.x + lock.width * 0.85, lock.y + lock.height * 0.15);
        assert.equal (await attribute (page, "#locked-lock", "data-toggle"), "true", "switched off and on again");
        assert.equal (await attribute (page, "#locked", "data-value"), "8");
        assert.deepEqual ((await takeEvents (page)).map ((e) => [e.type, e.id, e.detail.enabled ?? e.detail.value]),
                          [["toggle", "locked-lock", false], ["toggle", "locked-lock", true], ["change", "locked", 8]]);

        await page.locator ("#model-dropdown .dropdown-trigger").focus();
        await page.keyboard.press ("End");
        const modelLock = await box (page, "#lockModel");
        await page.mouse.dblclick (modelLock.x + modelLock.width * 0.85, modelLock.y + modelLock.height * 0.15);
        assert.equal (await attribute (page, "#model-dropdown", "data-value"), "0", "the model lock's dropdown resets to its first item");
        assert.equal (await attribute (page, "#lockModel", "data-toggle"), "false");
    });

    test ("resets a plain text input with events; controls without a default are left alone", async () => {
        const page = await testPage.open();
        await page.evaluate (() => document.addEventListener ("input", (e) => { window.inputSeen = e.target.id; }));
        await page.dblclick ("#name-input");
        assert.equal (await page.inputValue ("#name-input"), "Untitled");
        assert.equal (await page.evaluate (() => window.inputSeen), "name-input", "an input event bubbled");
        assert.deepEqual ((await takeEvents (page)).map ((e) => [e.type, e.id, e.custom]),
                          [["change", "name-input", false], ["defaultReset", "name-input", true]]);

        await page.locator ("#range-decimal").focus();
        await page.keyboard.press ("Home");
        await takeEvents (page);
        const inRange = await pointIn (page, "#range-decimal", 0.7);
        await page.mouse.dblclick (inRange.x, inRange.y); // no data-default: the clicks apply, nothing resets
        assert.ok ((await takeEvents (page)).every ((e) => !e.detail.isDefault));
    });
});
