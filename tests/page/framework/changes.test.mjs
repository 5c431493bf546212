// A user's change of a slider, range slider, knob or note input comes between
// `changestart` and `changeend` on the control: a drag from its press to its
// release, wherever and however that release happens, and every wheel step,
// key, reset and committed note a change of its own. The app turns each into
// one gesture for the host.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { box, pointIn, pressAt, settle, useTestPage, wheelAt } from "./fixture.mjs";

const testPage = useTestPage();

/** Opens the test page recording every changestart, change and changeend as "start:id", "change:id", "end:id". */
async function openRecording()
{
    const page = await testPage.open();
    await page.evaluate (() => {
        window.changes = [];
        for (const [type, name] of [["changestart", "start"], ["change", "change"], ["changeend", "end"]])
            document.addEventListener (type, (event) => {
                if (event instanceof CustomEvent)
                    window.changes.push (`${name}:${event.target.id}`);
            }, true);
    });
    return page;
}

const takeChanges = (page) => page.evaluate (() => window.changes.splice (0));

/** "start:x", n x "change:x", "end:x": one change of x holding n values. */
function oneChange (id, values = 1)
{
    return [`start:${id}`, ...Array (values).fill (`change:${id}`), `end:${id}`];
}

/** Asserts that the records are one change of id with at least one value, and returns how many. */
function assertOneChange (records, id, what)
{
    const values = records.filter ((r) => r === `change:${id}`).length;
    assert.ok (values >= 1, `${what}: no value in ${records}`);
    assert.deepEqual (records, oneChange (id, values), what);
    return values;
}

describe ("a drag is one change from press to release", () => {
    const drags = [
        ["#plain", null],
        ["#range-template", ".max-handle"],
        ["#knob", null],
    ];
    for (const [selector, handle] of drags)
        test (`${selector}${handle ? " " + handle : ""}: released on the control, then its click`, async () => {
            const page = await openRecording();
            const from = handle ? await pointIn (page, `${selector} ${handle}`, 0.5) : await pointIn (page, selector, 0.1, 0.2);
            const target = await box (page, selector);
            await page.mouse.move (from.x, from.y);
            await page.mouse.down();
            await page.mouse.move (target.x + target.width * 0.6, target.y + target.height * 0.2, { steps: 4 });
            const held = await page.evaluate (() => window.changes.slice());
            assert.deepEqual (held.filter ((r) => !r.startsWith ("change")), [`start:${selector.slice (1)}`], "open until the release");
            await page.mouse.up();
            const records = await takeChanges (page);
            // The click that ends the press takes its value once more, a change of its own.
            assert.deepEqual (records.slice (-3), oneChange (selector.slice (1)), "the click");
            assertOneChange (records.slice (0, -3), selector.slice (1), "the drag");
        });

    test ("released outside the page, or where the page never hears it, or with the window gone to another", async () => {
        const page = await openRecording();
        const slider = await box (page, "#plain");
        const endings = {
            // Chromium keeps sending a held pointer's events to the page.
            "released outside the page": async () => {
                await page.mouse.move (slider.x + slider.width + 2000, slider.y - 500, { steps: 2 });
                await page.mouse.up();
            },
            // The first move without the button held ends the drag.
            "a release the page never heard": () => page.evaluate (({ x, y }) => document.dispatchEvent (
                new MouseEvent ("mousemove", { bubbles: true, clientX: x, clientY: y, buttons: 0 })), { x: slider.x + 5, y: slider.y + 5 }),
            "the window losing the focus": () => page.evaluate (() => window.dispatchEvent (new Event ("blur"))),
        };
        for (const [what, end] of Object.entries (endings))
        {
            await pressAt (page, "#plain", 0.3, 0.8);
            await page.mouse.move (slider.x + slider.width * 0.5, slider.y + slider.height * 0.8);
            await end();
            assertOneChange (await takeChanges (page), "plain", what);
            // Nothing follows the pointer once the change has ended.
            await page.mouse.move (slider.x + slider.width * 0.9, slider.y + slider.height * 0.8);
            assert.deepEqual (await takeChanges (page), [], `${what}: no value after the end`);
            await page.mouse.up();
            await takeChanges (page);
        }
    });

    test ("a wheel step during a drag belongs to the drag; a second finger ends the first one's drag", async () => {
        const page = await openRecording();
        await pressAt (page, "#plain", 0.5, 0.8);
        await wheelAt (page, "#plain", -100, 0.5);
        await page.mouse.up();
        const records = await takeChanges (page);
        assertOneChange (records.slice (0, -3), "plain", "the press, the wheel and the release");

        const touch = async (type, selector) => page.locator (selector).evaluate ((element, type) => {
            const r = element.getBoundingClientRect();
            const point = new Touch ({ identifier: 1, target: element, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 });
            element.dispatchEvent (new TouchEvent (type, { bubbles: true, cancelable: true, touches: [point], changedTouches: [point] }));
        }, type);
        await touch ("touchstart", "#plain");
        await touch ("touchstart", "#decimal");
        await touch ("touchend", "#decimal");
        assert.deepEqual ((await takeChanges (page)).filter ((r) => !r.startsWith ("change")), ["start:plain", "end:plain", "start:decimal", "end:decimal"]);
    });
});

describe ("a wheel step, a key, a reset and a committed note are each a change of their own", () => {
    const singles = [
        ["slider wheel", "plain", (page) => wheelAt (page, "#plain", 100)],
        ["slider key", "plain", async (page) => { await page.focus ("#plain"); await page.keyboard.press ("ArrowUp"); }],
        ["range slider wheel", "range-template", (page) => wheelAt (page, "#range-template", -100, 0.9)],
        ["range slider key", "range-template", async (page) => { await page.focus ("#range-template"); await page.keyboard.press ("PageDown"); }],
        ["knob key", "knob", async (page) => { await page.focus ("#knob"); await page.keyboard.press ("Home"); }],
        ["note arrow", "pitchBD", async (page) => { await page.focus ("#pitchBD input"); await page.keyboard.press ("Shift+ArrowUp"); }],
        ["note wheel", "pitchBD", async (page) => { await page.focus ("#pitchBD input"); await page.mouse.move (0, 0); await page.locator ("#pitchBD input").hover(); await page.mouse.wheel (0, 100); }],
        ["note typed and left", "pitchBD", async (page) => { await page.fill ("#pitchBD input", "db3"); await page.keyboard.press ("Tab"); }],
    ];
    test (singles.map (([what]) => what).join (", "), async () => {
        const page = await openRecording();
        for (const [what, id, operate] of singles)
        {
            await operate (page);
            await settle (page);
            assert.deepEqual (await takeChanges (page), oneChange (id), what);
        }
    });

    test ("double-clicks: the two presses' changes, then the reset's", async () => {
        const page = await openRecording();
        for (const [selector, id] of [["#plain", "plain"], ["#range", "range"], ["#knob", "knob"], ["#pitchBD input", "pitchBD"]])
        {
            await page.dblclick (selector);
            const records = await takeChanges (page);
            assert.deepEqual (records.slice (-3), oneChange (id), `${id}: the reset`);
            // Each press of a slider or knob is a change, and so is the click that ends it.
            assert.deepEqual (records.slice (0, -3), id === "pitchBD" ? [] : Array (4).fill (oneChange (id)).flat(), `${id}: the clicks`);
        }
    });

    test ("typing alone, and a radio button, a dropdown item or a toggle, start no change", async () => {
        const page = await openRecording();
        await page.focus ("#pitchBD input");
        await page.keyboard.type ("C4", { delay: 10 });
        await page.click ("#variationtype .radio-btn >> nth=1");
        await page.click ("#fourfloor");
        await settle (page);
        assert.deepEqual ((await takeChanges (page)).filter ((r) => !r.startsWith ("change")), []);
    });
});
