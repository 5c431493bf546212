// Every row of the keyboard table, with real key presses on the focused control.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { attribute, takeEvents, text, useTestPage } from "./fixture.mjs";

const testPage = useTestPage();

async function press (page, key)
{
    await page.keyboard.press (key);
    assert.equal (await page.evaluate (() => window.lastKeyPrevented), true, `${key} keeps its default action`);
}

async function focusFresh (selector)
{
    const page = await testPage.open();
    await page.locator (selector).focus();
    return page;
}

describe ("slider and knob keys", () => {
    // From 40 on a 0 to 100 slider, and from 50 on a 0 to 100 knob.
    const rows = [
        ["ArrowLeft", -1], ["ArrowDown", -1], ["ArrowRight", 1], ["ArrowUp", 1],
        ["Home", "min"], ["End", "max"], ["PageUp", 10], ["PageDown", -10],
    ];
    for (const [selector, start] of [["#plain", 40], ["#knob", 50]])
        for (const [key, effect] of rows)
            test (`${key} on ${selector}`, async () => {
                const page = await focusFresh (selector);
                await press (page, key);
                const expected = effect === "min" ? 0 : effect === "max" ? 100 : start + effect;
                assert.equal (await attribute (page, selector, "data-value"), String (expected));
                const events = await takeEvents (page);
                assert.deepEqual (events.map ((e) => e.detail.value), [expected]);
            });

    test ("steps of 0.1 stay on the grid and inside the range", async () => {
        const page = await focusFresh ("#decimal");
        for (let i = 0; i < 3; ++i)
            await press (page, "ArrowUp");
        assert.equal (await attribute (page, "#decimal", "data-value"), "1.3");
        assert.equal (await text (page, "#decimal .slider-value"), "1.3");
        await press (page, "PageUp");
        await press (page, "PageUp");
        assert.equal (await attribute (page, "#decimal", "data-value"), "2");
        assert.equal (await text (page, "#decimal .slider-value"), "2.0");
        await press (page, "Home");
        await press (page, "ArrowDown");
        assert.equal (await attribute (page, "#decimal", "data-value"), "0.1");
    });

    test ("Enter on a slider switches the lock inside it, not the value", async () => {
        const page = await focusFresh ("#decimal");
        await press (page, "Enter");
        assert.equal (await attribute (page, "#decimal-lock", "data-toggle"), "true");
        await press (page, "Enter");
        assert.equal (await attribute (page, "#decimal-lock", "data-toggle"), "false");
        assert.equal (await attribute (page, "#decimal", "data-value"), "1.0");
        assert.deepEqual ((await takeEvents (page)).map ((e) => [e.type, e.id, e.detail.enabled]),
                          [["toggle", "decimal-lock", true], ["toggle", "decimal-lock", false]]);
    });
});

describe ("range slider keys", () => {
    // 0 to 10 in steps of 1; each row starts from the ends given.
    const rows = [
        ["ArrowLeft", [2, 5], [1, 5]],
        ["ArrowRight", [2, 5], [3, 5]],
        ["ArrowUp", [2, 5], [2, 6]],
        ["ArrowDown", [2, 5], [2, 4]],
        ["Home", [2, 5], [0, 10]],
        ["End", [2, 5], [0, 0]],
        ["PageUp", [2, 5], [1, 6]],
        ["PageDown", [2, 5], [3, 4]],
        // The one-step gap and the bounds hold.
        ["ArrowRight", [4, 5], [4, 5]],
        ["ArrowDown", [4, 5], [4, 5]],
        ["ArrowLeft", [0, 5], [0, 5]],
        ["ArrowUp", [2, 10], [2, 10]],
        ["PageDown", [4, 6], [5, 6]],
        ["PageUp", [0, 10], [0, 10]],
        ["ArrowLeft", [0, 0], [0, 0]],
        ["ArrowRight", [0, 0], [0, 0]],
    ];
    for (const [key, [low, high], [expectedLow, expectedHigh]] of rows)
        test (`${key} from ${low} to ${high}`, async () => {
            const page = await focusFresh ("#range-template");
            await page.locator ("#range-template").evaluate ((e, [l, h]) => {
                e.setAttribute ("data-value-min", String (l));
                e.setAttribute ("data-value-max", String (h));
            }, [low, high]);
            await press (page, key);
            assert.deepEqual ([Number (await attribute (page, "#range-template", "data-value-min")),
                               Number (await attribute (page, "#range-template", "data-value-max"))],
                              [expectedLow, expectedHigh]);
            const [event] = await takeEvents (page);
            assert.deepEqual (event.detail, { valueMin: expectedLow, valueMax: expectedHigh, min: 0, max: 10, step: 1, isDefault: false });
        });
});

describe ("radio group keys", () => {
    // Buttons "0", "1", "2"; "0" selected.
    const rows = [
        ["ArrowLeft", "2"], ["ArrowUp", "2"], ["ArrowRight", "1"], ["ArrowDown", "1"], ["End", "2"],
    ];
    for (const [key, expected] of rows)
        test (`${key} selects ${expected}, wrapping`, async () => {
            const page = await focusFresh ("#variationtype");
            await press (page, key);
            assert.equal (await attribute (page, "#variationtype", "data-value"), expected);
            assert.equal (await page.locator ("#variationtype .radio-btn.selected").getAttribute ("data-value"), expected);
            const events = await takeEvents (page);
            assert.equal (events.length, 1);
            assert.equal (events[0].detail.value, expected);
            assert.equal (events[0].detail.index, Number (expected));
        });

    test ("Home on the first button changes nothing; Enter chooses the current button again", async () => {
        const page = await focusFresh ("#variationtype");
        await press (page, "Home");
        assert.deepEqual (await takeEvents (page), []);
        await press (page, "Enter");
        assert.deepEqual ((await takeEvents (page)).map ((e) => e.detail), [{ value: "0", index: 0, text: "Parallel", isDefault: false }]);
    });
});

describe ("toggle and button keys", () => {
    test ("Enter switches a toggle and clicks a button", async () => {
        const page = await focusFresh ("#forcesd");
        await press (page, "Enter");
        assert.equal (await attribute (page, "#forcesd", "data-toggle"), "true");
        assert.match (await attribute (page, "#forcesd", "class"), /\benabled\b/);
        assert.deepEqual ((await takeEvents (page)).map ((e) => [e.type, e.detail.enabled]), [["toggle", true]]);

        await page.locator ("#plain-button").focus();
        await press (page, "Enter");
        assert.equal (await page.evaluate (() => window.buttonClicks), 1, "exactly one click, not a native one as well");
    });
});

describe ("dropdown keys", () => {
    const items = ["Iron Kite", "Quiet Ember", "Wolf Den", "Pale Rivet", "Dune Relay", "Frost Ledge", "Moss Piper"];
    const highlighted = (page) => page.locator ("#model-dropdown .dropdown-item.highlighted").evaluateAll ((l) => l.map ((e) => e.textContent));
    const isOpen = async (page) => /\bopen\b/.test (await attribute (page, "#model-dropdown", "class"));

    test ("Enter opens on the selected item; arrows move the highlight, wrapping; Enter chooses it", async () => {
        const page = await focusFresh ("#model-dropdown .dropdown-trigger");
        await press (page, "Enter");
        assert.equal (await isOpen (page), true);
        assert.deepEqual (await highlighted (page), ["Iron Kite"]);
        await press (page, "ArrowUp");
        assert.deepEqual (await highlighted (page), ["Moss Piper"], "wraps to the last item");
        await press (page, "ArrowDown");
        await press (page, "ArrowDown");
        assert.deepEqual (await highlighted (page), ["Quiet Ember"]);
        assert.equal (await attribute (page, "#model-dropdown", "data-value"), "0", "highlighting does not choose");
        assert.deepEqual (await takeEvents (page), []);

        await press (page, "Enter");
        assert.equal (await isOpen (page), false);
        assert.equal (await attribute (page, "#model-dropdown", "data-value"), "1");
        assert.equal (await text (page, "#model-dropdown .dropdown-selected"), "Quiet Ember");
        assert.deepEqual ((await takeEvents (page)).map ((e) => e.detail), [{ value: 1, itemValue: "1", text: "Quiet Ember", isDefault: false }]);
    });

    test ("Home and End highlight the ends when open; Escape closes and puts the highlight back", async () => {
        const page = await focusFresh ("#model-dropdown .dropdown-trigger");
        await press (page, "Enter");
        await press (page, "End");
        assert.deepEqual (await highlighted (page), ["Moss Piper"]);
        await press (page, "Home");
        assert.deepEqual (await highlighted (page), ["Iron Kite"]);
        await press (page, "ArrowDown");
        await press (page, "Escape");
        assert.equal (await isOpen (page), false);
        assert.deepEqual (await highlighted (page), ["Iron Kite"]);
        assert.equal (await attribute (page, "#model-dropdown", "data-value"), "0");
        assert.deepEqual (await takeEvents (page), []);
    });

    test ("closed, arrows, Home and End choose at once, wrapping", async () => {
        const page = await focusFresh ("#model-dropdown .dropdown-trigger");
        const steps = [["ArrowUp", 6], ["ArrowDown", 0], ["ArrowDown", 1], ["End", 6], ["Home", 0]];
        for (const [key, index] of steps)
        {
            await press (page, key);
            assert.equal (await isOpen (page), false);
            assert.equal (await attribute (page, "#model-dropdown", "data-value"), String (index), key);
            assert.equal (await text (page, "#model-dropdown .dropdown-selected"), items[index]);
        }
        assert.deepEqual ((await takeEvents (page)).map ((e) => e.detail.value), [6, 0, 1, 6, 0]);
    });

    test ("Enter with the focus on the menu chooses the selected item when none is highlighted", async () => {
        const page = await focusFresh ("#model-dropdown .dropdown-trigger");
        await press (page, "Enter");
        await page.locator ("#model-dropdown .dropdown-item.highlighted").evaluate ((e) => e.classList.remove ("highlighted"));
        await page.locator ("#model-menu").focus();
        await press (page, "Enter");
        assert.equal (await isOpen (page), false);
        assert.deepEqual ((await takeEvents (page)).map ((e) => e.detail.value), [0]);
    });
});
