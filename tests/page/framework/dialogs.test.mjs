// The dialog functions: openModal, closeModal, createModal, showAlert and showConfirm.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { useTestPage } from "./fixture.mjs";

const testPage = useTestPage();

const isActive = (page, selector) => page.locator (selector).evaluate ((e) => e.classList.contains ("active"));
const overlayCount = (page) => page.locator (".modal-overlay").count();

describe ("openModal and closeModal", () => {
    test ("open shows the dialog and focuses its first control; Escape closes it once and clears form errors", async () => {
        const page = await testPage.open();
        await page.locator ("#open-about").focus();
        await page.evaluate (() => window.UI.openModal ("about-modal"));
        assert.equal (await isActive (page, "#about-modal"), true);
        assert.equal (await page.evaluate (() => document.activeElement.className), "modal-close");
        assert.equal (await page.evaluate (() => document.getElementById ("about-modal").dataset.escHandler), "registered");

        await page.keyboard.press ("Escape");
        assert.equal (await isActive (page, "#about-modal"), false);
        assert.equal (await page.locator ("#about-error").textContent(), "");
        assert.equal (await page.evaluate (() => document.activeElement.id), "open-about", "the focus goes back");

        // The handler removed itself: a later Escape with the dialog shown by other means closes it by the page-wide rule.
        await page.click ("#open-about");
        assert.equal (await isActive (page, "#about-modal"), true);
        await page.keyboard.press ("Escape");
        assert.equal (await isActive (page, "#about-modal"), false);
    });

    test ("the close sign closes a dialog the page opened itself", async () => {
        const page = await testPage.open();
        await page.click ("#open-about");
        await page.click ("#about-modal .modal-close");
        assert.equal (await isActive (page, "#about-modal"), false);
        // Closing something that is not there is harmless.
        await page.evaluate (() => { window.UI.closeModal ("no-such-dialog"); window.UI.openModal ("no-such-dialog"); });
        assert.deepEqual (page.pageErrors, []);
    });
});

describe ("createModal", () => {
    test ("builds a hidden dialog from its options, with text kept as text", async () => {
        const page = await testPage.open();
        const shape = await page.evaluate (() => {
            const overlay = window.UI.createModal ({
                id: "made",
                title: "<b>Export</b>",
                body: "<p class='made-body'>Export the pattern?</p>",
                size: "lg",
                buttons: [{ label: "Cancel", action: "cancel" }, { label: "Export", class: "green", action: "export", primary: true }],
            });
            const q = (s) => overlay.querySelector (s);
            return {
                parent: overlay.parentElement.tagName,
                active: overlay.classList.contains ("active"),
                size: q (".modal").className,
                title: q (".modal-title").textContent,
                close: [q (".modal-close").textContent, q (".modal-close").dataset.modalClose, q (".modal-close").getAttribute ("aria-label")],
                body: q (".made-body").textContent,
                buttons: Array.from (overlay.querySelectorAll (".modal-footer button"))
                             .map ((b) => [b.textContent, b.className, b.dataset.modalAction, b.dataset.primary ?? null]),
            };
        });
        assert.deepEqual (shape, {
            parent: "BODY",
            active: false,
            size: "modal modal-lg",
            title: "<b>Export</b>",
            close: ["\u00d7", "made", "Close"],
            body: "Export the pattern?",
            buttons: [["Cancel", "btn", "cancel", null], ["Export", "btn green", "export", "true"]],
        });
        const defaults = await page.evaluate (() => {
            const a = window.UI.createModal();
            const b = window.UI.createModal();
            return [a.id, b.id, a.querySelector (".modal").className, a.querySelector (".modal-title").textContent];
        });
        assert.match (defaults[0], /^modal-\d+/);
        assert.notEqual (defaults[0], defaults[1], "two dialogs of one millisecond get different ids");
        assert.deepEqual (defaults.slice (2), ["modal modal-md", "Modal"]);
    });

    test ("a click on the backdrop closes it, a click inside does not", async () => {
        const page = await testPage.open();
        await page.evaluate (() => {
            window.UI.createModal ({ id: "made", title: "T", body: "<p>Body</p>", size: "sm" });
            window.UI.openModal ("made");
        });
        await page.click ("#made .modal-body");
        assert.equal (await isActive (page, "#made"), true);
        await page.mouse.click (10, 10);
        assert.equal (await isActive (page, "#made"), false);
    });
});

describe ("showAlert", () => {
    for (const [how, close] of [["its button", (page) => page.click (".modal-overlay.active .btn")],
                                ["the close sign", (page) => page.click (".modal-overlay.active .modal-close")],
                                ["Escape", (page) => page.keyboard.press ("Escape")]])
        test (`shows a typed message and goes away through ${how}`, async () => {
            const page = await testPage.open();
            const before = await overlayCount (page);
            await page.evaluate (() => { window.alertOverlay = window.UI.showAlert ({ title: "Saved", message: "<i>Pattern</i> saved", type: "success" }); });
            assert.equal (await page.locator (".modal-overlay.active .modal-title").textContent(), "Saved");
            assert.equal (await page.locator (".modal-overlay.active .alert.alert-success").textContent(), "<i>Pattern</i> saved");
            assert.equal (await page.locator (".modal-overlay.active .btn").textContent(), "OK");
            assert.equal (await page.locator (".modal-overlay.active .btn").getAttribute ("data-primary"), "true");
            assert.equal (await page.evaluate (() => window.alertOverlay.classList.contains ("active")), true, "the overlay is returned");
            await close (page);
            assert.equal (await page.locator (".modal-overlay.active").count(), 0);
            await page.waitForFunction ((n) => document.querySelectorAll (".modal-overlay").length === n, before, { timeout: 2000 });
        });

    test ("defaults to an info box and an unknown type falls back to it", async () => {
        const page = await testPage.open();
        const classes = await page.evaluate (() => [window.UI.showAlert ({ message: "a" }), window.UI.showAlert ({ message: "b", type: "bogus" })]
                                                       .map ((o) => [o.querySelector (".modal-title").textContent, o.querySelector (".alert").className]));
        assert.deepEqual (classes, [["Alert", "alert alert-info"], ["Alert", "alert alert-info"]]);
    });
});

describe ("showConfirm", () => {
    const ask = (page) => page.evaluate (() => {
        window.answer = undefined;
        window.UI.showConfirm ({ title: "Reset", message: "Reset all parameters?", confirmLabel: "Reset" }).then ((a) => { window.answer = a; });
    });
    const answer = async (page) => {
        await page.waitForFunction (() => window.answer !== undefined);
        return page.evaluate (() => window.answer);
    };

    test ("answers true for its confirm button and false for cancel, the close sign and Escape", async () => {
        const page = await testPage.open();
        const before = await overlayCount (page);
        const cases = [
            ["confirm", true, (p) => p.click (".modal-overlay.active [data-modal-action='confirm']")],
            ["cancel", false, (p) => p.click (".modal-overlay.active [data-modal-action='cancel']")],
            ["close sign", false, (p) => p.click (".modal-overlay.active .modal-close")],
            ["Escape", false, (p) => p.keyboard.press ("Escape")],
        ];
        for (const [name, expected, act] of cases)
        {
            await ask (page);
            assert.deepEqual (await page.locator (".modal-overlay.active .modal-footer button").allTextContents(), ["Cancel", "Reset"], name);
            assert.equal (await page.locator (".modal-overlay.active .alert-info").textContent(), "Reset all parameters?");
            await act (page);
            assert.equal (await answer (page), expected, name);
            await page.waitForFunction ((n) => document.querySelectorAll (".modal-overlay").length === n, before, { timeout: 2000 });
        }
    });

    test ("a click on its backdrop does not answer it", async () => {
        const page = await testPage.open();
        await ask (page);
        await page.mouse.click (10, 10);
        assert.equal (await page.locator (".modal-overlay.active").count(), 1);
        assert.equal (await page.evaluate (() => window.answer), undefined);
    });
});
