// The page as the Chromium tests see it, for the plug-in's real window to be
// compared with: served as the plug-in serves it, the test double of the
// native side at its default values, the pointer on GEN. Writes, for each
// theme, chromium-<theme>.png (832 x 785) and chromium-<theme>.json (the
// boxes of controlBoxes.js) into the folder given as the only argument; and
// the same with the pattern grid shown, chromium-<theme>-grid.png and .json.
import { readFile, mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { readManifest, startPageServer } from "../support/server.mjs";
import { launchBrowser, newPage } from "../support/browser.mjs";

const here = path.dirname (fileURLToPath (import.meta.url));
const folder = process.argv[2];
if (!folder)
{
    console.error ("usage: node chromiumReference.mjs OUTPUT_FOLDER");
    process.exit (2);
}

const boxesScript = await readFile (path.join (here, "controlBoxes.js"), "utf8");
await mkdir (folder, { recursive: true });

const server = await startPageServer();
const browser = await launchBrowser();
try
{
    for (const theme of ["light", "dark"])
    {
        const page = await newPage (browser);
        await page.addInitScript ((config) => { window.__nativeDoubleConfig = config; }, { platform: ["linux"], hold: [], broken: [], holdInitialUpdates: false, productVersion: (await readManifest()).version });
        await page.addInitScript ({ path: path.join (here, "../app/nativeDouble.js") });
        server.setTheme (theme);
        await page.goto (server.url + "/");
        await page.evaluate (() => document.fonts.ready);
        await page.waitForFunction (() => window.nativeDouble.busy === 0);
        await page.hover ("#generate");
        await page.evaluate (() => Promise.all (document.getAnimations().map ((a) => a.finished)));
        await page.screenshot ({ path: path.join (folder, `chromium-${theme}.png`), animations: "disabled" });
        await writeFile (path.join (folder, `chromium-${theme}.json`), await page.evaluate (boxesScript));

        await page.click ("#patternView");
        await page.waitForFunction (() => window.nativeDouble.busy === 0 && document.querySelector ("#pattern-grid").hasAttribute ("data-pattern"));
        await page.hover ("#generate");
        await page.screenshot ({ path: path.join (folder, `chromium-${theme}-grid.png`), animations: "disabled" });
        await writeFile (path.join (folder, `chromium-${theme}-grid.json`), await page.evaluate (boxesScript));
        if (page.pageErrors.length > 0)
            throw new Error (`${theme}: ${page.pageErrors.join ("; ")}`);
        await page.context().close();
    }
}
finally
{
    await browser.close();
    await server.close();
}
