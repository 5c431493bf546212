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
 * A new page at `url`, sized like the plug-in window unless told otherwise.
 * Console warnings and errors and uncaught page errors are collected in
 * `page.consoleMessages` and `page.pageErrors` so that tests can assert on them.
 */
export async function openPage (browser, url, { width = 832, height = 785, colorScheme = "light" } = {})
{
    const context = await browser.newContext ({ viewport: { width, height }, colorScheme, deviceScaleFactor: 1 });
    const page = await context.newPage();
    page.consoleMessages = [];
    page.pageErrors = [];
    page.on ("console", (message) => page.consoleMessages.push ({ type: message.type(), text: message.text() }));
    page.on ("pageerror", (error) => page.pageErrors.push (error));
    await page.goto (url);
    await page.evaluate (() => document.fonts.ready);
    return page;
}
