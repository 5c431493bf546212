// What a host hears of the user's edits in the window: every edit of a slider,
// range slider or note input is one gesture of each parameter it moves (begin,
// the values, end, as a VST3 host's beginEdit, performEdit and endEdit), and no
// value reaches the host outside one.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { automate, settle, usePluginPage, valueOf } from "./fixture.mjs";

const plugin = usePluginPage();

const gesturesOf = (page, id) => page.evaluate ((name) => window.nativeDouble.gesturesOf (name), id);
const changesOf = (page, id) => page.evaluate ((name) => window.nativeDouble.changesOf (name), id);

/** Every parameter's edits alternate begin and end, with its values only in between, and no gesture is left open. */
async function assertEveryValueInAGesture (page)
{
    const open = new Map();
    for (const { id, edit, value } of await page.evaluate (() => window.nativeDouble.hostEdits))
    {
        if (edit === "begin")
            assert.ok (!open.get (id), `${id}: a second begin`);
        else
            assert.ok (open.get (id), `${id}: ${edit === "end" ? "an end" : `the value ${value}`} outside a gesture`);
        if (edit !== "value")
            open.set (id, edit === "begin");
    }
    assert.deepEqual ([...open].filter (([, isOpen]) => isOpen).map (([id]) => id), [], "gestures left open");
}

/** The gesture of one edit: begin, the values, end; asserts that shape and returns the values. */
function valuesOfOneGesture (gestures, what)
{
    assert.ok (gestures.length >= 3 && gestures[0] === "begin" && gestures.at (-1) === "end", `${what}: ${JSON.stringify (gestures)}`);
    const values = gestures.slice (1, -1);
    assert.ok (values.every ((v) => typeof v === "number"), `${what}: ${JSON.stringify (gestures)}`);
    return values;
}

async function press (page, selector, key)
{
    await page.focus (selector);
    await page.keyboard.press (key);
    await settle (page);
}

describe ("gestures", () => {
    // A slider of steps (Speed, whose steps are its choices) as well as one of numbers.
    for (const { id, last, lfoSettings } of [{ id: "swing", last: 75 }, { id: "speed", last: 4, lfoSettings: true }])
    {
        test (`a drag is one gesture from press to release, also when it is released outside the window: ${id}`, async () => {
            const page = await plugin.open();
            if (lfoSettings)
                await page.click ("#lfoSettings");
            const b = await page.locator ("#" + id).boundingBox();
            const y = b.y + b.height / 2;
            await page.mouse.move (b.x + b.width * 0.1, y);
            await page.mouse.down();
            await page.mouse.move (b.x + b.width * 0.7, y, { steps: 5 });
            await page.mouse.move (page.viewportSize().width + 200, y + 300, { steps: 3 });
            await page.mouse.up();
            await settle (page);

            const values = valuesOfOneGesture (await gesturesOf (page, id), id);
            assert.ok (values.length >= 3, `the drag's values: ${values}`);
            assert.deepEqual (values, values.slice().sort ((x, y) => x - y), "rising with the pointer");
            assert.equal (values.at (-1), last);
            assert.equal (await valueOf (page, id), last);
            await assertEveryValueInAGesture (page);
        });
    }

    test ("a wheel step, a key, a typed note and a double-click reset are each one gesture; an edit that moves nothing is none", async () => {
        const page = await plugin.open();
        await page.hover ("#velocityBD");
        await page.mouse.wheel (0, 100);
        await settle (page);
        await press (page, "#patternlength", "ArrowRight");
        await press (page, "#patternlength", "End");
        await page.fill ("#pitchCP input", "C4");
        await page.keyboard.press ("Tab");
        await settle (page);
        // Into the note field and out again, and a key that finds the slider at its end: nothing moves.
        await page.focus ("#pitchCP input");
        await page.keyboard.press ("Tab");
        await press (page, "#patternlength", "End");

        assert.deepEqual (await gesturesOf (page, "velocityBD"), ["begin", 99, "end"]);
        assert.deepEqual (await gesturesOf (page, "patternlength"), ["begin", 17, "end", "begin", 32, "end"]);
        assert.deepEqual (await gesturesOf (page, "pitchCP"), ["begin", 72, "end"]);

        // A double-click: its first press takes the value under the pointer, the reset the page's default.
        await automate (page, "temperature", 1.5);
        await page.dblclick ("#temperature", { position: { x: 20, y: 10 } });
        await settle (page);
        const gestures = await gesturesOf (page, "temperature");
        assert.equal (gestures.length, 6, JSON.stringify (gestures));
        valuesOfOneGesture (gestures.slice (0, 3), "the press");
        assert.deepEqual (valuesOfOneGesture (gestures.slice (3), "the reset").map ((v) => Math.round (v * 100) / 100), [1]);
        await assertEveryValueInAGesture (page);
    });

    test ("a range slider's edit is a gesture of each end it moves; the other end is written but untouched", async () => {
        const page = await plugin.open();
        await page.click ("#lfoSettings");
        await press (page, "#velocityMinMaxBD", "ArrowRight");
        assert.deepEqual (await gesturesOf (page, "velocityminBD"), ["begin", 61, "end"]);
        assert.deepEqual (await changesOf (page, "velocitymaxBD"), [127], "written");
        assert.deepEqual (await gesturesOf (page, "velocitymaxBD"), [], "but no gesture: a host's touch automation keeps it");

        // A drag of the max end, pressed near it, down from 127.
        const slider = await page.locator ("#velocityMinMaxBD").boundingBox();
        const y = slider.y + slider.height / 2;
        await page.mouse.move (slider.x + slider.width * 0.97, y);
        await page.mouse.down();
        await page.mouse.move (slider.x + slider.width * 0.7, y, { steps: 4 });
        await page.mouse.up();
        await settle (page);
        const values = valuesOfOneGesture (await gesturesOf (page, "velocitymaxBD"), "the max end");
        assert.equal (values.at (-1), await valueOf (page, "velocitymaxBD"));
        assert.ok (values.at (-1) < 127);
        assert.deepEqual (await gesturesOf (page, "velocityminBD"), ["begin", 61, "end"], "the min end untouched");

        // An end shown rounded is written as shown: the write moves it, inside a gesture of its own.
        await automate (page, "temperaturemax", 1.77);
        await press (page, "#temperatureMinMax", "ArrowRight");
        assert.equal (valuesOfOneGesture (await gesturesOf (page, "temperaturemin"), "temperaturemin").length, 1);
        assert.deepEqual ((await gesturesOf (page, "temperaturemax")).map ((v) => (typeof v === "number" ? Math.round (v * 100) / 100 : v)), ["begin", 1.8, "end"]);
        await assertEveryValueInAGesture (page);
    });
});
