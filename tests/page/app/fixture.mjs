// The plug-in's page in Chromium, served flat as the plug-in serves it, with the
// test double of the native side installed before the page's scripts run. One
// server and one browser per test file; every open() is a fresh browser context.
import { after, before } from "node:test";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { readManifest, startPageServer } from "../support/server.mjs";
import { launchBrowser, newPage } from "../support/browser.mjs";

const doubleScript = path.join (path.dirname (fileURLToPath (import.meta.url)), "nativeDouble.js");

export const VOICES = ["BD", "SD", "CH", "OH", "LT", "MT", "HT", "RS", "CP", "CB", "CY"];

/** The version the build gives the plug-in, which the double reports as the native side does,
    and the names of the files the plug-in embeds (cmake/OrvoPage.cmake). */
const manifest = await readManifest();
export const productVersion = manifest.version;
export const embeddedFiles = Object.keys (manifest.files);

/**
 * Registers set-up and tear-down for the calling test file and returns open():
 * options platform (["linux"]), theme ("light", "dark" or null for none),
 * colorScheme (the system preference, "light"), hold (native functions whose
 * calls wait for nativeDouble.release), broken (native functions whose calls
 * throw from the start), holdInitialUpdates (the relays' first values wait for
 * nativeDouble.answerInitialUpdates), size ({width, height}), settings (the
 * user settings loadSetting finds, by name).
 */
export function usePluginPage()
{
    const state = { pages: [] };
    before (async () => {
        state.server = await startPageServer();
        state.browser = await launchBrowser();
    });
    after (async () => {
        await state.browser?.close();
        await state.server?.close();
    });

    return {
        async open ({ platform = ["linux"], theme = "light", colorScheme = "light", hold = [], broken = [], holdInitialUpdates = false, size = {}, settings = {} } = {})
        {
            for (const old of state.pages.splice (0))
                await old.context().close();
            const page = await newPage (state.browser, { colorScheme, ...size });
            state.pages.push (page);
            await page.addInitScript ((config) => { window.__nativeDoubleConfig = config; }, { platform, hold, broken, holdInitialUpdates, productVersion, settings });
            await page.addInitScript ({ path: doubleScript });
            state.server.setTheme (theme);
            await page.goto (state.server.url + "/");
            await page.evaluate (() => document.fonts.ready);
            await settle (page);
            await page.mouse.move (0, 0);
            return page;
        },
    };
}

/** Waits until the double has answered everything and the framework has redrawn. */
export async function settle (page)
{
    await page.waitForFunction (() => window.nativeDouble.busy === 0);
    await page.evaluate (() => new Promise ((resolve) => setTimeout (resolve, 0)));
    await page.waitForFunction (() => window.nativeDouble.busy === 0);
}

export const attribute = (page, selector, name) => page.locator (selector).getAttribute (name);
export const text = (page, selector) => page.locator (selector).evaluate ((e) => e.textContent);
export const double = (page, fn, arg) => page.evaluate (fn, arg);

/** A parameter's plain value in the double. */
export const valueOf = (page, id) => page.evaluate ((name) => window.nativeDouble.value (name), id);

/** Host automation of one parameter, then the page's redraw. */
export async function automate (page, id, plain)
{
    await page.evaluate (([name, value]) => window.nativeDouble.automate (name, value), [id, plain]);
    await settle (page);
}

/** A real click at a fraction of an element's width (and height). */
export async function clickAt (page, selector, xFraction, yFraction = 0.5)
{
    const b = await page.locator (selector).boundingBox();
    await page.mouse.click (b.x + b.width * xFraction, b.y + b.height * yFraction);
    await settle (page);
}

/** Console messages of a type, as text, since the page loaded. */
export const messages = (page, type) => page.consoleMessages.filter ((m) => m.type === type).map ((m) => m.text);
