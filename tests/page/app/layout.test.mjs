// The page in the plug-in's 832 x 785 window: nothing scrolls, no control lies
// over another, every text has room even at its widest values, and the
// settings mode changes nothing but what it shows, nor does the pattern grid
// beyond covering the voice panels. Screenshots of both themes in both modes,
// with and without the grid (and the about box and icons), go to the test
// artefacts.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { saveScreenshot } from "../support/artefacts.mjs";
import { automate, settle, usePluginPage } from "./fixture.mjs";

const plugin = usePluginPage();

const CONTROLS = ".slider, .toggle-btn, .btn, .dropdown, .radio-group, .midi-note-input, .status-bar, .logo-header, .instrument-panel, .global-controls, .pattern-grid";

// The widest text each kind of value can show.
const WIDEST = {
    velocityBD: 127, densityBD: 100, velocityCY: 127, densityCY: 100, shiftBD: 3, pitchBD: 1, pitchCY: 127,
    velocityMain: 100, densityMain: 100, swing: 75, feel: 100, patternlength: 32, maxcontext: 16, continue: 16,
    temperature: 2.0, topp: 1.0, variation: 7, speed: 4, velocityminBD: 100, velocitymaxBD: 127,
    densityminCY: 99, densitymaxCY: 100, temperaturemin: 1.9, temperaturemax: 2.0, maxcontextmin: 15, maxcontextmax: 16,
};

/** Boxes, overlaps and texts that do not fit, for every control shown. */
function survey (selector)
{
    const shown = (e) => e.getClientRects().length > 0 && getComputedStyle (e).visibility !== "hidden";
    const name = (e) => e.id || e.className.baseVal || e.className;
    const controls = Array.from (document.querySelectorAll (selector)).filter (shown);
    const box = (e) => e.getBoundingClientRect();
    const isLock = (e) => e.classList.contains ("lock-btn") || (e.classList.contains ("toggle-btn") && e.parentElement.closest (".slider"));

    // A lock is the upper-right half of its square: a rectangle overlaps it only when
    // its top-right corner lies inside that triangle.
    const overlap = (a, b) => {
        const ra = box (a);
        const rb = box (b);
        const r = { left: Math.max (ra.left, rb.left), right: Math.min (ra.right, rb.right), top: Math.max (ra.top, rb.top), bottom: Math.min (ra.bottom, rb.bottom) };
        if (r.right - r.left <= 0.5 || r.bottom - r.top <= 0.5)
            return false;
        for (const [lock, other] of [[a, b], [b, a]])
            if (isLock (lock) && !isLock (other))
            {
                const l = box (lock);
                return r.right - l.left > r.top - l.top + 0.5;
            }
        return true;
    };
    const overlaps = [];
    for (let i = 0; i < controls.length; ++i)
        for (let j = i + 1; j < controls.length; ++j)
        {
            const [a, b] = [controls[i], controls[j]];
            if (!a.contains (b) && !b.contains (a) && overlap (a, b))
                overlaps.push (`${name (a)} / ${name (b)}`);
        }

    // Texts: the glyphs of every label and value inside their control, beside each other, unclipped.
    const textBox = (e) => {
        const range = document.createRange();
        range.selectNodeContents (e);
        return range.getBoundingClientRect();
    };
    const cramped = [];
    const inside = (inner, outer, what) => {
        if (inner.left < outer.left - 0.5 || inner.right > outer.right + 0.5 || inner.top < outer.top - 0.5 || inner.bottom > outer.bottom + 0.5)
            cramped.push (what);
    };
    for (const control of controls)
    {
        const outer = box (control);
        if (control.classList.contains ("slider"))
        {
            const parts = Array.from (control.querySelectorAll (".slider-min-value, .slider-label, .slider-value, .slider-max-value")).filter (shown)
                              .map ((e) => [e, textBox (e)]).sort ((x, y) => x[1].left - y[1].left);
            const lock = Array.from (control.children).find ((e) => e.classList.contains ("toggle-btn"));
            const end = lock ? box (lock).left : outer.right;
            parts.forEach (([e, r], k) => {
                inside (r, { ...outer.toJSON(), right: end }, `${control.id}: ${e.className} "${e.textContent}"`);
                if (e.scrollWidth > e.clientWidth)
                    cramped.push (`${control.id}: ${e.className} clipped`);
                if (k > 0 && parts[k - 1][1].right > r.left - 2)
                    cramped.push (`${control.id}: "${parts[k - 1][0].textContent}" runs into "${e.textContent}"`);
            });
        }
        else if (control.matches (".btn, .toggle-btn") && control.textContent.trim() !== "")
        {
            // Across only: a big label's line box (the generate buttons') is taller than its capitals.
            const r = textBox (control);
            inside ({ left: r.left, right: r.right, top: outer.top, bottom: outer.bottom }, outer, `${name (control)} "${control.textContent.trim()}"`);
        }
        else if (control.classList.contains ("dropdown"))
        {
            const selected = control.querySelector (".dropdown-selected");
            if (selected.scrollWidth > selected.clientWidth)
                cramped.push (`${control.id}: "${selected.textContent}" cut short`);
        }
        else if (control.classList.contains ("midi-note-input"))
        {
            const input = control.querySelector ("input");
            if (input.scrollWidth > input.clientWidth)
                cramped.push (`${control.id}: "${input.value}" cut short`);
        }
    }
    for (const radio of document.querySelectorAll (".radio-btn"))
        if (shown (radio))
            inside (textBox (radio), box (radio), `radio "${radio.textContent}"`);

    const scroller = document.scrollingElement;
    return {
        count: controls.length,
        overlaps,
        cramped,
        scroll: [scroller.scrollWidth - innerWidth, scroller.scrollHeight - innerHeight],
        outside: controls.filter ((e) => box (e).bottom > innerHeight || box (e).right > innerWidth).map (name),
        boxes: Object.fromEntries (controls.filter ((e) => e.id).map ((e) => [e.id, Object.values (box (e).toJSON()).map ((v) => Math.round (v * 100) / 100)])),
    };
}

/** Every control's state as the page holds it, and the parameters as the plug-in holds them. */
function states (page)
{
    return page.evaluate (() => ({
        page: Array.from (document.querySelectorAll ("[id]")).map ((e) => [e.id, ...["data-value", "data-value-min", "data-value-max", "data-toggle"].map ((a) => e.getAttribute (a)),
                                                                        e.querySelector ("input")?.value ?? null]),
        parameters: window.nativeDouble.values(),
    }));
}

async function setTheme (page, theme)
{
    await page.evaluate (async (name) => {
        document.body.classList.remove ("light", "dark");
        document.body.classList.add (name);
        await Promise.all (document.getAnimations().map ((a) => a.finished));
    }, theme);
}

describe ("layout in the plug-in window", () => {
    test ("fits 832 x 785 without scrolling, no control over another, room for every text, in both modes", async () => {
        const page = await plugin.open();
        for (const [id, value] of Object.entries (WIDEST))
            await automate (page, id, value);

        // Controls, panels and locks shown: 20 global, 10 per voice, 9 main, the status bar;
        // in settings mode 24, 8, 9 and 1.
        for (const [mode, count] of [["normal", 140], ["settings", 122]])
        {
            const seen = await page.evaluate (survey, CONTROLS);
            assert.equal (seen.count, count, `${mode}: controls shown`);
            assert.deepEqual (seen.scroll, [0, 0], `${mode}: the document does not scroll`);
            assert.deepEqual (seen.outside, [], `${mode}: every control inside the window`);
            assert.deepEqual (seen.overlaps, [], `${mode}: overlapping controls`);
            assert.deepEqual (seen.cramped, [], `${mode}: texts without room`);
            await page.click ("#lfoSettings");
        }

        // Every model's name fits the dropdown.
        const names = await page.evaluate (() => window.nativeDouble.modelNames);
        for (let i = 0; i < names.length; ++i)
        {
            await automate (page, "model", i);
            assert.deepEqual ((await page.evaluate (survey, "#model-dropdown")).cramped, [], names[i]);
        }
    });

    test ("switching to settings mode and back leaves the layout and every value as they were", async () => {
        const page = await plugin.open();
        await automate (page, "temperature", 1.37);
        await automate (page, "velocityminSD", 33);
        const before = { layout: (await page.evaluate (survey, CONTROLS)).boxes, ...(await states (page)) };
        await page.click ("#lfoSettings");
        await settle (page);
        const settings = await page.evaluate (survey, CONTROLS);
        await page.click ("#lfoSettings");
        await settle (page);
        const after = { layout: (await page.evaluate (survey, CONTROLS)).boxes, ...(await states (page)) };

        assert.deepEqual (after.page, before.page, "every control shows what it showed");
        assert.deepEqual (after.parameters, before.parameters);
        assert.deepEqual (after.layout, before.layout);
        // Both modes keep the same frame: the panels do not move.
        for (const id of ["rnd", "generate", "generateBD", "model-dropdown", "patternlength"])
            assert.deepEqual (settings.boxes[id], before.layout[id], `${id} keeps its place in settings mode`);
        assert.deepEqual (await page.evaluate (() => window.nativeDouble.sent.filter ((m) => m.payload?.eventType === "valueChanged")), [],
                          "nothing was sent to the plug-in");
    });

    test ("the pattern grid covers the voice panels and nothing else, with room for its texts, in both themes and modes", async () => {
        const page = await plugin.open();
        for (const [id, value] of Object.entries (WIDEST))
            await automate (page, id, value);
        const panels = (await page.evaluate (survey, CONTROLS)).boxes;
        await page.click ("#patternView");
        await settle (page);
        const gridArea = await page.locator ("#pattern-area").boundingBox();
        const voicePanels = await page.evaluate (() => {
            const boxes = Array.from (document.querySelectorAll (".instrument-panel:not(.main-panel):not(.pattern-side)"), (p) => p.getBoundingClientRect());
            return { left: Math.min (...boxes.map ((b) => b.left)), right: Math.max (...boxes.map ((b) => b.right)),
                     top: Math.min (...boxes.map ((b) => b.top)), bottom: Math.max (...boxes.map ((b) => b.bottom)) };
        });

        // Controls shown: 20 global, 9 main, the status bar, the grid's panel, grid, eight variations'
        // group, undo and velocity group; in settings mode 24 global.
        for (const theme of ["light", "dark"])
            for (const [mode, count] of [["normal", 35], ["settings", 39]])
            {
                await setTheme (page, theme);
                const seen = await page.evaluate (survey, CONTROLS);
                const what = `${theme}, ${mode}`;
                assert.equal (seen.count, count, `${what}: controls shown`);
                assert.deepEqual (seen.scroll, [0, 0], `${what}: the document does not scroll`);
                assert.deepEqual (seen.outside, [], `${what}: every control inside the window`);
                assert.deepEqual (seen.overlaps, [], `${what}: overlapping controls`);
                assert.deepEqual (seen.cramped, [], `${what}: texts without room`);
                for (const id of ["rnd", "lfo", "lfoSettings", "patternView", "midiDrag", "generate", "velocityMain", "densityMain", "patternlength", "model-dropdown"])
                    if (panels[id] && seen.boxes[id])
                        assert.deepEqual (seen.boxes[id], panels[id], `${what}: ${id} stays where it was`);
                await page.click ("#lfoSettings");
                await settle (page);
            }

        // The grid's area is the voice panels' own, and its rows' labels fit.
        const near = (a, b) => Math.abs (a - b) < 1;
        assert.ok (near (gridArea.x, voicePanels.left) && near (gridArea.x + gridArea.width, 613) && near (gridArea.y, voicePanels.top)
                   && near (gridArea.y + gridArea.height, voicePanels.bottom), JSON.stringify ({ gridArea, voicePanels }));
        const labels = await page.evaluate (() => Array.from (document.querySelectorAll ("#pattern-grid .pattern-label"))
                                                         .filter ((l) => l.scrollWidth > l.clientWidth).map ((l) => l.textContent));
        assert.deepEqual (labels, []);
        assert.deepEqual (page.pageErrors, []);
    });

    test ("screenshots: both themes in both modes, the about box, the icons", async () => {
        const page = await plugin.open();
        await page.hover ("#generate");
        for (const theme of ["light", "dark"])
        {
            await setTheme (page, theme);
            await saveScreenshot (page, `page-${theme}-normal`);
            await page.click ("#lfoSettings");
            await page.hover ("#lfoSettings");
            await saveScreenshot (page, `page-${theme}-settings`);
            await page.click ("#lfoSettings");
            await page.click (".logo");
            await page.waitForFunction (() => getComputedStyle (document.getElementById ("about-modal")).opacity === "1");
            await saveScreenshot (page, `page-${theme}-about`);
            await page.keyboard.press ("Escape");
            await page.click ("#patternView");
            await page.evaluate (() => window.nativeDouble.play ({ playing: true, step: 6, variation: 0, sounding: true }));
            await settle (page);
            await page.hover ("#pattern-grid .pattern-cell[data-row='4'][data-step='9']");
            await saveScreenshot (page, `page-${theme}-grid`);
            await page.click ("#patternView");
        }

        // The logo, the wrench and the grid's steps at 24 and 12 px, in both themes' text colours, enlarged without smoothing.
        await page.evaluate (() => {
            const strip = document.createElement ("div");
            strip.id = "icon-strip";
            strip.style.cssText = "position:fixed;left:0;top:0;display:flex;gap:6px;padding:6px;z-index:99999;background:var(--bg-primary)";
            for (const theme of ["light", "dark"])
                for (const size of [24, 12])
                {
                    const logo = document.querySelector (".logo").cloneNode (true);
                    const wrench = document.querySelector (".wrench-icon").cloneNode (true);
                    const steps = document.querySelector (".steps-icon").cloneNode (true);
                    for (const icon of [logo, wrench, steps])
                    {
                        const cell = document.createElement ("div");
                        cell.className = theme;
                        cell.style.cssText = "padding:4px;background:var(--bg-primary);fill:var(--text-primary);stroke:var(--text-primary)";
                        icon.setAttribute ("width", size);
                        icon.setAttribute ("height", size);
                        icon.style.cssText = `width:${size}px;height:${size}px;margin:0;top:0;display:block`;
                        cell.append (icon);
                        strip.append (cell);
                    }
                }
            document.body.append (strip);
        });
        const strip = await page.locator ("#icon-strip").boundingBox();
        await saveScreenshot (page, "page-icons", { fullPage: false, clip: strip });
        assert.deepEqual (page.pageErrors, []);
    });
});
