// Sliders, marquee sliders, range sliders and knobs under a real mouse and wheel.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { attribute, box, clickAt, pressAt, takeEvents, text, useTestPage, wheelAt } from "./fixture.mjs";

const testPage = useTestPage();

/** The fill's left edge and width as fractions of the slider's inner width. */
async function fillSpan (page, selector)
{
    return page.locator (selector).evaluate ((slider) => {
        const fill = slider.querySelector (".slider-fill").getBoundingClientRect();
        const outer = slider.getBoundingClientRect();
        const left = outer.left + slider.clientLeft;
        return { left: (fill.left - left) / slider.clientWidth, width: fill.width / slider.clientWidth };
    });
}

function assertNear (actual, expected, message, tolerance = 0.005)
{
    assert.ok (Math.abs (actual - expected) <= tolerance, `${message}: ${actual} is not ${expected}`);
}

async function rangeEnds (page, selector)
{
    return [Number (await attribute (page, selector, "data-value-min")), Number (await attribute (page, selector, "data-value-max"))];
}

async function setRange (page, selector, low, high)
{
    await page.locator (selector).evaluate ((e, [l, h]) => {
        e.setAttribute ("data-value-min", String (l));
        e.setAttribute ("data-value-max", String (h));
    }, [low, high]);
}

describe ("slider", () => {
    test ("a press jumps to the pointer, a drag follows it anywhere on the page, a release ends it", async () => {
        const page = await testPage.open();
        const slider = await box (page, "#plain");

        await pressAt (page, "#plain", 0.25);
        assert.equal (await attribute (page, "#plain", "data-value"), "25");
        assert.deepEqual (await takeEvents (page), [{ type: "change", id: "plain", custom: true, detail: { value: 25, min: 0, max: 100, step: 1, isDefault: false } }]);

        await page.mouse.move (slider.x + slider.width * 0.8, slider.y + 200); // far below the slider
        assert.equal (await attribute (page, "#plain", "data-value"), "80");
        await page.mouse.move (slider.x + slider.width + 60, slider.y);
        assert.equal (await attribute (page, "#plain", "data-value"), "100");
        await page.mouse.move (slider.x - 60, slider.y);
        assert.equal (await attribute (page, "#plain", "data-value"), "0");
        assert.equal (await text (page, "#plain .slider-value"), "0%");

        await page.mouse.up();
        await takeEvents (page);
        await page.mouse.move (slider.x + slider.width * 0.5, slider.y + slider.height / 2);
        assert.equal (await attribute (page, "#plain", "data-value"), "0", "no drag after the release");
        assert.deepEqual (await takeEvents (page), []);
    });

    test ("clicks snap to the step and show its decimals", async () => {
        const page = await testPage.open();
        // 0.1 to 2.0 in steps of 0.1: a tenth shown, no binary noise stored.
        for (const [fraction, value, shown] of [[0.3, "0.7", "0.7"], [0.9, "1.8", "1.8"], [0.99, "2", "2.0"], [0.01, "0.1", "0.1"]])
        {
            await clickAt (page, "#decimal", fraction, 0.8); // below the lock in the corner
            assert.equal (await attribute (page, "#decimal", "data-value"), value, `at ${fraction}`);
            assert.equal (await text (page, "#decimal .slider-value"), shown, `at ${fraction}`);
        }
        // Step 1 shows no decimals; the "%" of the markup stays as the unit.
        await clickAt (page, "#plain", 0.62);
        assert.equal (await attribute (page, "#plain", "data-value"), "62");
        assert.equal (await text (page, "#plain .slider-value"), "62%");
        const values = (await takeEvents (page)).filter ((e) => e.id === "plain").map ((e) => e.detail.value);
        assert.ok (values.length >= 1 && values.every ((v) => v === 62), `every change carries the snapped value: ${values}`);
    });

    test ("a press on the lock inside a slider switches the lock and leaves the value", async () => {
        const page = await testPage.open();
        const lock = await box (page, "#decimal-lock");
        await page.mouse.click (lock.x + lock.width * 0.8, lock.y + lock.height * 0.2);
        assert.equal (await attribute (page, "#decimal-lock", "data-toggle"), "true");
        assert.equal (await attribute (page, "#decimal", "data-value"), "1.0");
        assert.deepEqual ((await takeEvents (page)).map ((e) => [e.type, e.id]), [["toggle", "decimal-lock"]]);
    });
});

describe ("marquee slider", () => {
    test ("0 to 3 has four cells and lights only the current one", async () => {
        const page = await testPage.open();
        for (const value of [0, 1, 2, 3])
        {
            await page.locator ("#shift").evaluate ((e, v) => e.setAttribute ("data-value", String (v)), value);
            await page.waitForFunction ((v) => document.querySelector ("#shift .slider-value").textContent === String (v), value);
            const span = await fillSpan (page, "#shift");
            assertNear (span.left, value / 4, `left edge of value ${value}`);
            assertNear (span.width, 1 / 4, `width of value ${value}`);
        }
    });

    test ("a click picks the cell under the pointer and templates name it", async () => {
        const page = await testPage.open();
        await clickAt (page, "#shift", 0.95);
        assert.equal (await attribute (page, "#shift", "data-value"), "3");
        const span = await fillSpan (page, "#shift");
        assertNear (span.left, 0.75, "the last quarter");

        await clickAt (page, "#variation", 0.99);
        assert.equal (await attribute (page, "#variation", "data-value"), "7");
        assert.equal (await text (page, "#variation .slider-value"), "8", "${rawValue + 1}");
        assertNear ((await fillSpan (page, "#variation")).left, 7 / 8, "the last eighth");

        for (const [fraction, shown] of [[0.01, "1/1"], [0.26, "1/2"], [0.5, "1/4"], [0.76, "1/8"], [0.99, "1/16"]])
        {
            await clickAt (page, "#speed", fraction);
            assert.equal (await text (page, "#speed .slider-value"), shown);
        }
    });
});

describe ("display templates", () => {
    test ("a template that fails logs a warning and shows the plain value", async () => {
        const page = await testPage.open();
        assert.equal (await text (page, "#broken-template .slider-value"), "3");
        const warnings = page.consoleMessages.filter ((m) => m.type === "warning" && m.text.startsWith ("Template evaluation failed:"));
        assert.ok (warnings.length >= 1, JSON.stringify (page.consoleMessages));
        await clickAt (page, "#broken-template", 0.71);
        assert.equal (await text (page, "#broken-template .slider-value"), "7");
        assert.deepEqual (page.pageErrors, []);
    });

    test ("unreadable bounds and steps fall back to 0, 100 and 1", async () => {
        const page = await testPage.open();
        await clickAt (page, "#unreadable", 0.42);
        assert.equal (await attribute (page, "#unreadable", "data-value"), "42");
        assert.equal (await text (page, "#unreadable .slider-value"), "42");
    });
});

describe ("range slider", () => {
    test ("a press on the body moves the nearer end, the max end on a tie", async () => {
        const page = await testPage.open();
        // 0 to 10: a step is wide enough to aim at.
        await setRange (page, "#range-template", 2, 6);
        await clickAt (page, "#range-template", 0.3);
        assert.deepEqual (await rangeEnds (page, "#range-template"), [3, 6]);
        await setRange (page, "#range-template", 3, 7);
        await clickAt (page, "#range-template", 0.5); // 5 is 2 from both ends: the max end moves
        assert.deepEqual (await rangeEnds (page, "#range-template"), [3, 5]);
        const changes = (await takeEvents (page)).filter ((e) => e.id === "range-template");
        assert.deepEqual (changes.at (-1).detail, { valueMin: 3, valueMax: 5, min: 0, max: 10, step: 1, isDefault: false });
    });

    test ("with both ends equal a press below moves the min end, at or above them the max end", async () => {
        const page = await testPage.open();
        await setRange (page, "#range-template", 5, 5);
        await clickAt (page, "#range-template", 0.2);
        assert.deepEqual (await rangeEnds (page, "#range-template"), [2, 5]);

        await setRange (page, "#range-template", 5, 5);
        await clickAt (page, "#range-template", 0.53);
        assert.deepEqual (await rangeEnds (page, "#range-template"), [5, 6], "at the ends: the max end, a step apart");

        await setRange (page, "#range-template", 5, 5);
        await clickAt (page, "#range-template", 0.8);
        assert.deepEqual (await rangeEnds (page, "#range-template"), [5, 8]);
    });

    test ("a held handle keeps a step from the other end through the drag and the release", async () => {
        const page = await testPage.open();
        await setRange (page, "#range-template", 2, 5);
        const slider = await box (page, "#range-template");
        const minHandle = await box (page, "#range-template .min-handle");
        await page.mouse.move (minHandle.x + 1, minHandle.y + minHandle.height / 2);
        await page.mouse.down();
        await page.mouse.move (slider.x + slider.width * 0.9, slider.y + slider.height / 2, { steps: 4 });
        assert.deepEqual (await rangeEnds (page, "#range-template"), [4, 5]);
        await page.mouse.up(); // the click that ends the press must not hand the position to the max end
        assert.deepEqual (await rangeEnds (page, "#range-template"), [4, 5]);

        const maxHandle = await box (page, "#range-template .max-handle");
        await page.mouse.move (maxHandle.x + 1, maxHandle.y + maxHandle.height / 2);
        await page.mouse.down();
        await page.mouse.move (slider.x + 2, slider.y + slider.height / 2, { steps: 4 });
        assert.deepEqual (await rangeEnds (page, "#range-template"), [4, 5]);
        await page.mouse.move (slider.x + slider.width + 40, slider.y, { steps: 2 });
        assert.deepEqual (await rangeEnds (page, "#range-template"), [4, 10]);
        await page.mouse.up();
        for (const event of await takeEvents (page))
            assert.ok (event.detail.valueMax - event.detail.valueMin >= 1, JSON.stringify (event.detail));
    });

    test ("after End put both ends at the minimum, a drag opens the range from the max end and never leaves it", async () => {
        const page = await testPage.open();
        await page.locator ("#range-template").focus();
        await page.keyboard.press ("End");
        assert.deepEqual (await rangeEnds (page, "#range-template"), [0, 0]);
        const slider = await box (page, "#range-template");
        const handle = await box (page, "#range-template .min-handle");
        await page.mouse.move (handle.x + 1, handle.y + 2);
        await page.mouse.down();
        await page.mouse.move (slider.x + slider.width * 0.7, slider.y + 2, { steps: 3 });
        assert.deepEqual (await rangeEnds (page, "#range-template"), [0, 7]);
        await page.mouse.move (slider.x - 50, slider.y + 2, { steps: 3 });
        assert.deepEqual (await rangeEnds (page, "#range-template"), [0, 1]);
        await page.mouse.up();
        for (const { detail } of (await takeEvents (page)).filter ((e) => e.id === "range-template"))
            assert.ok (detail.valueMin >= 0 && detail.valueMax <= 10, JSON.stringify (detail));
    });

    test ("drawing places the fill and handles between the ends and writes both texts", async () => {
        const page = await testPage.open();
        const span = await fillSpan (page, "#range");
        assertNear (span.left, 60 / 127, "fill starts at the min end");
        assertNear (span.width, 67 / 127, "fill ends at the max end");
        assert.equal (await text (page, "#range .slider-min-value"), "60", "60.0 shows without decimals at step 1");
        assert.equal (await text (page, "#range .slider-max-value"), "127");
        assert.equal (await text (page, "#range-decimal .slider-min-value"), "0.5");
        assert.equal (await text (page, "#range-percent .slider-min-value"), "80%");
        assert.equal (await text (page, "#range-percent .slider-max-value"), "100%");
        assert.equal (await text (page, "#range-template .slider-min-value"), "from 2");
        assert.equal (await text (page, "#range-template .slider-max-value"), "3 wide", "otherRawValue is the min end");
    });
});

describe ("wheel", () => {
    test ("one event moves one step, whatever its delta", async () => {
        const page = await testPage.open();
        for (const [delta, value] of [[1000, "39"], [1, "38"], [-3, "39"], [-5000, "40"]])
        {
            await wheelAt (page, "#plain", delta);
            assert.equal (await attribute (page, "#plain", "data-value"), value, `delta ${delta}`);
        }
        await wheelAt (page, "#decimal", -120);
        assert.equal (await attribute (page, "#decimal", "data-value"), "1.1");
        await wheelAt (page, "#decimal", 120);
        await wheelAt (page, "#decimal", 120);
        assert.equal (await attribute (page, "#decimal", "data-value"), "0.9");
        assert.equal (await text (page, "#decimal .slider-value"), "0.9");
        assert.equal (await page.evaluate (() => window.lastWheelPrevented), true, "the page does not scroll");
    });

    test ("a range slider moves the end on the pointer's half, or the handle near the pointer", async () => {
        const page = await testPage.open();
        await setRange (page, "#range-template", 2, 5);
        await wheelAt (page, "#range-template", -100, 0.05); // left half, far from both handles
        assert.deepEqual (await rangeEnds (page, "#range-template"), [3, 5]);
        await wheelAt (page, "#range-template", -100, 0.95); // right half
        assert.deepEqual (await rangeEnds (page, "#range-template"), [3, 6]);
        // Left of the centre but within 20 px of the max handle (at 50 %) and nearer to it.
        await setRange (page, "#range-template", 3, 5);
        const slider = await box (page, "#range-template");
        const handle = await box (page, "#range-template .max-handle");
        const x = handle.x + handle.width / 2 - 12;
        assert.ok (x < slider.x + slider.width / 2);
        await page.mouse.move (x, slider.y + slider.height / 2);
        const seen = await page.evaluate (() => window.wheelCount);
        await page.mouse.wheel (0, 100);
        await page.waitForFunction ((count) => window.wheelCount > count, seen);
        assert.deepEqual (await rangeEnds (page, "#range-template"), [3, 4]);
    });

    test ("a range slider's ends stay a step apart and inside the range under the wheel", async () => {
        const page = await testPage.open();
        await setRange (page, "#range-template", 3, 5);
        for (let i = 0; i < 4; ++i)
            await wheelAt (page, "#range-template", -100, 0.05);
        assert.deepEqual (await rangeEnds (page, "#range-template"), [4, 5]);
        for (let i = 0; i < 4; ++i)
            await wheelAt (page, "#range-template", 100, 0.95);
        assert.deepEqual (await rangeEnds (page, "#range-template"), [4, 5]);
        for (let i = 0; i < 8; ++i)
            await wheelAt (page, "#range-template", 100, 0.02);
        assert.deepEqual (await rangeEnds (page, "#range-template"), [0, 5]);
    });
});

describe ("knob", () => {
    // Independent geometry: view box 100 x 100, radius 50 - 8, angles clockwise from twelve o'clock.
    const point = (degrees) => {
        const radians = (degrees - 90) * Math.PI / 180;
        return [50 + 42 * Math.cos (radians), 50 + 42 * Math.sin (radians)].map ((n) => Number (n.toFixed (3)));
    };
    const arc = (from, to) => `M ${point (to).join (" ")} A 42 42 0 ${to - from > 180 ? 1 : 0} 0 ${point (from).join (" ")}`;

    test ("the track spans 270 degrees open at the bottom and the progress follows the value", async () => {
        const page = await testPage.open();
        assert.equal (await attribute (page, "#knob .knob-track", "d"), arc (225, 495));
        assert.equal (await attribute (page, "#knob .knob-progress", "d"), arc (225, 360), "50 % is half of 270 degrees");
        assert.equal (await text (page, "#knob .knob-center"), "50");
        assert.equal (await page.locator ("#knob-small .knob-progress").evaluate ((p) => getComputedStyle (p).display), "none", "at 0 no progress shows");
        assert.equal (await text (page, "#knob-large .knob-center"), "6.0 dB");

        await page.locator ("#knob").evaluate ((k) => k.setAttribute ("data-value", "100"));
        await page.waitForFunction (() => document.querySelector ("#knob .knob-center").textContent === "100");
        assert.equal (await attribute (page, "#knob .knob-progress", "d"), arc (225, 495), "the full arc takes the large-arc flag");
    });

    test ("dragging takes the pointer's angle, with the dead zone at the bottom", async () => {
        const page = await testPage.open();
        const knob = await box (page, "#knob");
        const centre = { x: knob.x + knob.width / 2, y: knob.y + knob.height / 2 };
        const at = (degrees) => {
            const r = degrees * Math.PI / 180; // from three o'clock, clockwise on screen
            return [Math.round (centre.x + 32 * Math.cos (r)), Math.round (centre.y + 32 * Math.sin (r))];
        };
        await page.mouse.move (...at (270));
        await page.mouse.down();
        assert.equal (await attribute (page, "#knob", "data-value"), "50", "twelve o'clock is the middle");
        // 2.7 degrees per value from 135 (seven o'clock), so these angles give whole values
        // even after rounding the point to whole pixels. Between 45 and 135 lies the dead zone.
        for (const [degrees, value] of [[189, "20"], [351, "80"], [18, "90"], [130, "0"], [50, "100"], [100, "0"], [80, "100"], [297, "60"]])
        {
            await page.mouse.move (...at (degrees));
            assert.equal (await attribute (page, "#knob", "data-value"), value, `at ${degrees} degrees`);
        }
        await page.mouse.up();
        const last = (await takeEvents (page)).filter ((e) => e.id === "knob").at (-1);
        assert.deepEqual (last.detail, { value: 60, min: 0, max: 100, step: 1, isDefault: false });
    });
});
