// The framework's test page in Chromium: one server and one browser per test
// file, a fresh page per test, and small helpers that drive it with real input.
import { after, before } from "node:test";
import { startServer } from "../support/server.mjs";
import { launchBrowser, load, newPage } from "../support/browser.mjs";

export const testPagePath = "/tests/page/framework/index.html";

/**
 * Registers set-up and tear-down for the calling test file. `open()` loads the
 * test page afresh in the file's one browser page, so every test starts from
 * the markup (options: colorScheme "light" or "dark").
 */
export function useTestPage()
{
    const state = {};
    before (async () => {
        state.server = await startServer();
        state.browser = await launchBrowser();
        state.page = await newPage (state.browser);
    });
    after (async () => {
        await state.browser?.close();
        await state.server?.close();
    });
    return {
        async open (options = {})
        {
            const page = await load (state.page, state.server.url + testPagePath, options);
            await page.waitForFunction (() => window.frameworkReady === true);
            await page.mouse.move (0, 0);
            return page;
        },
    };
}

/** The events the controls fired since the last call (change, toggle, defaultReset), then forgets them. */
export async function takeEvents (page)
{
    return page.evaluate (() => window.events.splice (0));
}

export async function attribute (page, selector, name)
{
    return page.locator (selector).getAttribute (name);
}

export async function text (page, selector)
{
    return page.locator (selector).evaluate ((e) => e.textContent);
}

export async function box (page, selector)
{
    return page.locator (selector).boundingBox();
}

/** The point at a fraction of an element's width (and height, centre by default). */
export async function pointIn (page, selector, xFraction, yFraction = 0.5)
{
    const b = await box (page, selector);
    return { x: b.x + b.width * xFraction, y: b.y + b.height * yFraction };
}

/** A real mouse press at a fraction of the element's width, left held down. */
export async function pressAt (page, selector, xFraction, yFraction = 0.5)
{
    const p = await pointIn (page, selector, xFraction, yFraction);
    await page.mouse.move (p.x, p.y);
    await page.mouse.down();
}

/** A real click (press and release) at a fraction of the element's width. */
export async function clickAt (page, selector, xFraction, yFraction = 0.5)
{
    const p = await pointIn (page, selector, xFraction, yFraction);
    await page.mouse.click (p.x, p.y);
}

/** One real wheel event over the element's point at a fraction of its width. */
export async function wheelAt (page, selector, deltaY, xFraction = 0.5)
{
    const p = await pointIn (page, selector, xFraction);
    await page.mouse.move (p.x, p.y);
    const seen = await page.evaluate (() => window.wheelCount);
    await page.mouse.wheel (0, deltaY);
    // The wheel reaches the page asynchronously: wait until the document has handled it.
    await page.waitForFunction ((count) => window.wheelCount > count, seen);
}

/** Lets the mutation observer's pending redraws run. */
export async function settle (page)
{
    await page.evaluate (() => new Promise ((resolve) => setTimeout (resolve, 0)));
}
