// Debian's Chromium, headless, driven by playwright-core. One browser per test
// file; each test opens pages in it. The flags keep Chromium off the network
// (the machine has none) and out of the way of other processes.
import { chromium } from "playwright-core";

export const chromiumPath = process.env.ORVO_CHROMIUM || "/usr/bin/chromium";

const chromiumArguments = [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
];

export async function launchBrowser()
{
    return chromium.launch ({ executablePath: chromiumPath, headless: true, args: chromiumArguments });
}

/**
 * A new page in a context of its own, sized like the plug-in window unless told
 * otherwise. Console messages and uncaught page errors since the last `load`
 * are in `page.consoleMessages` and `page.pageErrors`, so tests can assert on them.
 */
export async function newPage (browser, { width = 832, height = 785, colorScheme = "light" } = {})
{
    const context = await browser.newContext ({ viewport: { width, height }, colorScheme, deviceScaleFactor: 1 });
    const page = await context.newPage();
    page.consoleMessages = [];
    page.pageErrors = [];
    page.on ("console", (message) => page.consoleMessages.push ({ type: message.type(), text: message.text() }));
    page.on ("pageerror", (error) => page.pageErrors.push (error));
    return page;
}

/** Loads `url` afresh in `page` (forgetting earlier messages) and waits for its fonts. */
export async function load (page, url, { colorScheme = "light" } = {})
{
    page.consoleMessages.length = 0;
    page.pageErrors.length = 0;
    await page.emulateMedia ({ colorScheme });
    await page.goto (url);
    await page.evaluate (() => document.fonts.ready);
    return page;
}

/** A new page with `url` loaded. */
export async function openPage (browser, url, options = {})
{
    return load (await newPage (browser, options), url, options);
}
