// How long the pattern grid takes to redraw after a change, in Debian's
// Chromium: the page served as the plug-in serves it, the Chromium tests'
// stand-in for the plug-in's side, a 32-step pattern of 11 voices in 8
// variations. Each change arrives as the plug-in sends it (patternChanged,
// JSON text through the interop library); timed from its arrival until the
// grid is styled and laid out again (script, style, layout) by the page's
// clock, and from a trace of the browser's main thread in thread time (what
// the thread itself spent, whatever else the machine ran meanwhile): the
// task that takes the change, and the painting that follows (pre-paint,
// paint, layerize, commit).
//   node bench/page/gridRedraw.mjs [changes]
import { readFile, rm } from "node:fs/promises";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { readManifest, startPageServer } from "../../tests/page/support/server.mjs";
import { launchBrowser, newPage } from "../../tests/page/support/browser.mjs";

const here = path.dirname (fileURLToPath (import.meta.url));
const changes = Math.max (10, Number (process.argv[2]) || 300);

const server = await startPageServer();
const browser = await launchBrowser();
try
{
    const page = await newPage (browser);
    await page.addInitScript ((config) => { window.__nativeDoubleConfig = config; },
                              { platform: ["linux"], hold: [], broken: [], holdInitialUpdates: false, productVersion: (await readManifest()).version });
    await page.addInitScript ({ path: path.join (here, "../../tests/page/app/nativeDouble.js") });
    server.setTheme ("light");
    await page.goto (server.url + "/");
    await page.evaluate (() => document.fonts.ready);
    await page.evaluate (() => window.nativeDouble.automate ("patternlength", 32));
    await page.click ("#patternView");
    await page.waitForFunction (() => window.nativeDouble.busy === 0 && document.querySelector ('#pattern-grid .pattern-cell[data-step="31"]') !== null);

    const tracePath = path.join (os.tmpdir(), `orvo-grid-trace-${process.pid}.json`);
    const PAINTING = new Set (["PrePaint", "Paint", "Layerize", "Commit"]);

    // kind: "one" changes a single cell (an edit), "all" every cell (a generation).
    const run = async (kind) => {
        // The changes, made before anything is timed.
        await page.evaluate (([count, allCells]) => {
            const base = window.nativeDouble.pattern();
            window.benchTexts = [];
            for (let i = 0; i < count; ++i)
            {
                const pattern = structuredClone (base);
                for (let v = 0; v < 8; ++v)
                    for (let voice = 0; voice < 11; ++voice)
                        for (let step = 0; step < 32; ++step)
                            if (allCells || (v === 0 && voice === 4 && step === i % 32))
                                pattern.cells[v][voice][step] = ((voice * 7 + step * 3 + v + i) % 5 === 0) ? (384 | (64 + (i + step) % 64)) : 0;
                window.benchTexts.push (JSON.stringify (pattern));
            }
        }, [changes, kind === "all"]);
        await browser.startTracing (page, { path: tracePath, categories: ["devtools.timeline"] });
        const times = await page.evaluate (async (count) => {
            const grid = document.getElementById ("pattern-grid");
            const frame = () => new Promise ((resolve) => requestAnimationFrame (() => setTimeout (resolve, 0)));
            const results = [];
            for (let i = 0; i < count; ++i)
            {
                const text = window.benchTexts[i];
                await frame();
                const start = performance.now();
                window.__JUCE__.backend.emitByBackend ("patternChanged", text);
                await Promise.resolve(); // the framework's watcher redraws the grid
                grid.getBoundingClientRect(); // style and layout
                results.push (performance.now() - start);
            }
            await new Promise ((resolve) => requestAnimationFrame (() => setTimeout (resolve, 0)));
            return results;
        }, changes);
        await browser.stopTracing();
        const trace = JSON.parse (await readFile (tracePath, "utf8"));
        await rm (tracePath, { force: true });
        // Each change arrives in a timer's task of its own; thread time where the trace has it.
        const events = (trace.traceEvents ?? trace).filter ((e) => e.ph === "X");
        const threadMs = (list) => list.reduce ((sum, e) => sum + (e.tdur ?? e.dur) / 1000, 0) / changes;
        const painting = threadMs (events.filter ((e) => PAINTING.has (e.name)));
        const taking = threadMs (events.filter ((e) => e.name === "TimerFire"));
        times.sort ((a, b) => a - b);
        const at = (q) => times[Math.min (times.length - 1, Math.floor (q * times.length))];
        console.log (`${kind === "all" ? "every cell changes (a generation)" : "one cell changes (an edit)       "}  `
                     + `arrival to laid out: median ${at (0.5).toFixed (2)} ms, 95th percentile ${at (0.95).toFixed (2)} ms, `
                     + `largest ${times.at (-1).toFixed (2)} ms; thread time per change: taking it ${taking.toFixed (2)} ms, `
                     + `painting ${painting.toFixed (2)} ms, together ${(taking + painting).toFixed (2)} ms`);
    };

    console.log (`Chromium ${browser.version()}, ${changes} changes each, 32 steps x 11 voices x 8 variations`);
    await run ("one");
    await run ("all");
    if (page.pageErrors.length > 0)
        throw new Error (page.pageErrors.join ("; "));
}
finally
{
    await browser.close();
    await server.close();
}
