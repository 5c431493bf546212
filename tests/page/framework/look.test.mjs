// How the stylesheet draws the test page: themes, corner locks, dropdown menus,
// the compact preset's measurements, and screenshots of both themes.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { saveScreenshot } from "../support/artefacts.mjs";
import { box, useTestPage } from "./fixture.mjs";

const testPage = useTestPage();

/** Puts exactly the given theme class (or none) on the body and waits for its transition. */
async function setTheme (page, theme)
{
    await page.evaluate (async (name) => {
        document.body.classList.remove ("light", "dark");
        if (name)
            document.body.classList.add (name);
        // Transitions only: the spinner turns for ever.
        await Promise.all (document.getAnimations().filter ((a) => a instanceof CSSTransition).map ((a) => a.finished));
    }, theme);
}

describe ("themes", () => {
    const dark = { background: "rgb(40, 40, 40)", text: "rgb(224, 224, 224)", ring: "rgb(255, 255, 255)" };
    const light = { background: "rgb(240, 240, 240)", text: "rgb(51, 51, 51)", ring: "rgb(0, 0, 0)" };
    const cases = [
        ["light", "dark", dark, "the dark class wins over a light system"],
        ["dark", "light", light, "the light class wins over a dark system"],
        ["dark", null, dark, "without a class the system decides"],
        ["light", null, light, "without a class the system decides"],
    ];
    for (const [system, theme, expected, why] of cases)
        test (`system ${system}, body class ${theme ?? "none"}: ${why}`, async () => {
            const page = await testPage.open ({ colorScheme: system });
            await setTheme (page, theme);
            const seen = await page.evaluate (() => ({
                background: getComputedStyle (document.body).backgroundColor,
                text: getComputedStyle (document.querySelector ("#plain .slider-label")).getPropertyValue ("--text-primary").trim(),
            }));
            assert.equal (seen.background, expected.background);
            assert.equal (seen.text, expected.text === dark.text ? "#e0e0e0" : "#333333");

            // The keyboard's focus ring contrasts with the theme; a mouse focus shows none.
            await page.locator ("#decimal").focus();
            await page.keyboard.press ("Shift+Tab");
            const ring = await page.evaluate (() => {
                const style = getComputedStyle (document.activeElement);
                return [document.activeElement.id, style.outlineStyle, style.outlineColor, style.outlineWidth];
            });
            assert.deepEqual (ring, ["plain", "solid", expected.ring, "1px"]);
            await page.mouse.click ((await box (page, "#decimal")).x + 10, (await box (page, "#decimal")).y + 30);
            assert.equal (await page.evaluate (() => document.activeElement.id), "decimal");
            assert.equal (await page.evaluate (() => getComputedStyle (document.activeElement).outlineStyle), "none");
        });
});

describe ("corner lock", () => {
    for (const [slider, lock, side] of [["#decimal", "#decimal-lock", 18.7], ["#short", "#short-lock", 12.5]])
        test (`${lock} is a triangle in the top-right corner that leaves the value free`, async () => {
            const page = await testPage.open();
            const frame = await page.locator (slider).evaluate ((e) => {
                const r = e.getBoundingClientRect();
                return { right: r.right - e.clientLeft, top: r.top + e.clientTop };
            });
            const corner = await box (page, lock);
            assert.ok (Math.abs (corner.x + corner.width - frame.right) < 0.1, "flush with the right edge");
            assert.ok (Math.abs (corner.y - frame.top) < 0.1, "flush with the top edge");
            assert.ok (Math.abs (corner.width - side) < 0.1 && Math.abs (corner.height - side) < 0.1, `a ${side} px square`);

            // Only the upper-right half of the square is the lock.
            const hit = (fx, fy) => page.evaluate (([x, y]) => document.elementFromPoint (x, y).closest (".toggle-btn")?.id ?? null,
                                                   [corner.x + corner.width * fx, corner.y + corner.height * fy]);
            assert.equal (await hit (0.8, 0.2), lock.slice (1));
            assert.equal (await hit (0.97, 0.9), lock.slice (1));
            assert.equal (await hit (0.2, 0.8), null);
            assert.equal (await hit (0.05, 0.5), null);

            const value = await page.locator (`${slider} .slider-value`).evaluate ((e) => {
                const range = document.createRange();
                range.selectNodeContents (e);
                return range.getBoundingClientRect();
            });
            assert.ok (value.right <= corner.x, `the value text ends at ${value.right}, before the lock at ${corner.x}`);
        });
});

describe ("dropdown menu", () => {
    test ("an open menu overlays the controls below it without moving them", async () => {
        const page = await testPage.open();
        const below = ["#under-menu", "#variationtype", "#single-radio"];
        const before = await Promise.all (below.map ((s) => box (page, s)));
        await page.click ("#model-dropdown .dropdown-trigger");
        await page.waitForFunction (() => getComputedStyle (document.getElementById ("model-menu")).opacity === "1");
        const after = await Promise.all (below.map ((s) => box (page, s)));
        assert.deepEqual (after, before, "nothing moved");

        const menu = await box (page, "#model-menu");
        const trigger = await box (page, "#model-dropdown .dropdown-trigger");
        const dropdown = await box (page, "#model-dropdown");
        assert.ok (Math.abs (menu.y - (trigger.y + trigger.height)) < 0.5, "right below the trigger");
        assert.ok (Math.abs (menu.width - dropdown.width) < 0.5, "as wide as the dropdown");
        const covered = before[0];
        const onTop = await page.evaluate (([x, y]) => document.elementFromPoint (x, y).closest ("#model-menu") !== null,
                                           [covered.x + covered.width / 2, covered.y + covered.height / 2]);
        assert.ok (onTop, "the menu lies over the slider below it");
    });
});

describe ("compact preset", () => {
    test ("the measurement tokens take the compact values", async () => {
        const page = await testPage.open();
        const expected = {
            "--font-size-xs": 9, "--font-size-sm": 10.8, "--font-size-base": 12.6, "--font-size-lg": 14.4, "--font-size-xl": 16.2, "--font-size-2xl": 18,
            "--spacing-xs": 3.2, "--spacing-sm": 6.4, "--spacing-base": 9.6, "--spacing-md": 12.8, "--spacing-lg": 16, "--spacing-xl": 19.2,
            "--spacing-2xl": 25.6, "--spacing-3xl": 32,
            "--component-height-sm": 30.6, "--component-height-base": 37.4, "--component-height-lg": 44.2,
            "--component-width-sm": 102, "--component-width-base": 170, "--component-width-lg": 238,
            "--knob-size-sm": 51, "--knob-size-base": 68, "--knob-size-lg": 102,
            "--border-width": 1.7, "--border-radius": 5.1, "--stroke-width": 5.1,
        };
        // A length's computed value, read through a property that reports it unrounded.
        const measure = (tokens, presetClass) => page.evaluate (([names, preset]) => {
            const host = document.createElement ("div");
            if (preset)
                host.className = preset;
            const probe = document.createElement ("div");
            host.append (probe);
            document.body.append (host);
            const values = {};
            for (const name of names)
            {
                probe.style.minWidth = `var(${name})`;
                values[name] = parseFloat (getComputedStyle (probe).minWidth);
            }
            host.remove();
            return values;
        }, [tokens, presetClass]);

        const compact = await measure (Object.keys (expected), null);
        for (const [name, value] of Object.entries (expected))
            assert.ok (Math.abs (compact[name] - value) < 1e-6, `${name}: ${compact[name]} is not ${value}`);

        // A preset on an inner element rescales everything inside it.
        const large = await measure (["--component-height-base", "--spacing-lg", "--font-size-base"], "scale-large");
        assert.deepEqual (large, { "--component-height-base": 57.2, "--spacing-lg": 28, "--font-size-base": 17.5 });
        assert.equal (await page.evaluate (() => getComputedStyle (document.body).paddingLeft), "16px", "the body's padding fills the window beside an 800 px page");
    });

    test ("gaps: a grid's scale is finer and scaled once more, other elements take the tokens", async () => {
        const page = await testPage.open();
        const gaps = await page.evaluate (() => {
            const results = {};
            for (const [classes, name] of [["grid g-6", "grid g-6"], ["grid g-4", "grid g-4"], ["grid gx-3", "grid gx-3"],
                                           ["flex g-1", "flex g-1"], ["flex g-2", "flex g-2"], ["flex g-3", "flex g-3"], ["flex gy-8", "flex gy-8"]])
            {
                const e = document.createElement ("div");
                e.className = classes;
                document.body.append (e);
                const style = getComputedStyle (e);
                results[name] = [style.columnGap, style.rowGap];
                e.remove();
            }
            return results;
        });
        assert.deepEqual (gaps, {
            "grid g-6": ["12.8px", "12.8px"],
            "grid g-4": ["5.12px", "5.12px"],
            "grid gx-3": ["2.56px", "0px"],
            "flex g-1": ["3.2px", "3.2px"],
            "flex g-2": ["6.4px", "6.4px"],
            "flex g-3": ["9.6px", "9.6px"],
            "flex gy-8": ["normal", "32px"],
        });
    });
});

describe ("screenshots", () => {
    test ("the test page in both themes, with an open menu and a keyboard focus", async () => {
        const page = await testPage.open();
        await saveScreenshot (page, "framework-light");
        await page.locator ("#under-menu").focus();
        await page.keyboard.press ("Shift+Tab");
        await page.keyboard.press ("Tab");
        await page.click ("#second-dropdown .dropdown-trigger");
        await page.keyboard.press ("ArrowDown");
        await saveScreenshot (page, "framework-light-open");

        await page.keyboard.press ("Escape");
        await setTheme (page, "dark");
        await saveScreenshot (page, "framework-dark");
        await page.click ("#model-dropdown .dropdown-trigger");
        await page.keyboard.press ("ArrowDown");
        await page.locator ("#decimal").evaluate ((e) => e.setAttribute ("data-value", "1.2"));
        await saveScreenshot (page, "framework-dark-open");

        await page.keyboard.press ("Escape");
        await page.evaluate (() => { window.UI.showConfirm ({ title: "Reset", message: "Reset every parameter to its default?" }); });
        await page.waitForFunction (() => getComputedStyle (document.querySelector (".modal-overlay.active")).opacity === "1");
        await saveScreenshot (page, "framework-dark-dialog");
        assert.deepEqual (page.pageErrors, []);
    });
});
