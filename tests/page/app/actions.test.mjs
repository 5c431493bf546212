// The page's actions: MIDI drag and export, randomize and reset, the theme
// switch and about box, external links, the space bar, the help bar and the
// version, with the console messages each native answer leaves and the alert
// each failure shows the user.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { attribute, automate, messages, productVersion, settle, text, usePluginPage, valueOf } from "./fixture.mjs";
import { saveScreenshot } from "../support/artefacts.mjs";

const plugin = usePluginPage();

// The calls after the page's start-up ones (the model list, the version and the
// window's size, then the models' styles and status).
const calls = async (page) => (await page.evaluate (() => window.nativeDouble.calls())).slice (3)
                                  .filter ((c) => !["getModelStatus", "getModelDetails"].includes (c.name));
const answer = (page, name, result) => page.evaluate (([n, r]) => window.nativeDouble.answer (n, r), [name, result]);
const breakBridge = (page, name) => page.evaluate ((n) => window.nativeDouble.breakBridge (n), name);
const bodyThemes = (page) => page.evaluate (() => ["dark", "light"].filter ((c) => document.body.classList.contains (c)));

// The alerts open now: title, message and kind, in the order they opened.
const alerts = (page) => page.evaluate (() => Array.from (document.querySelectorAll (".modal-overlay.active")).filter ((o) => o.querySelector (".alert"))
                                                   .map ((o) => [o.querySelector (".modal-title").textContent, o.querySelector (".alert").textContent,
                                                                 o.querySelector (".alert").classList.contains ("alert-error") ? "error" : "other"]));
const noAnswer = " The plug-in did not answer.";

/** Closes the alert with its button and waits until it is gone: while it fades it still takes the pointer. */
async function closeAlert (page)
{
    await page.click (".modal-overlay.active [data-modal-action='ok']");
    await page.waitForFunction (() => document.querySelector (".modal-overlay .alert") === null);
}

async function centre (page, selector)
{
    const b = await page.locator (selector).boundingBox();
    return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

/** A real drag from the MIDI button to a point, as into a host's track. */
async function dragMidi (page, to)
{
    const from = await centre (page, "#midiDrag");
    await page.mouse.move (from.x, from.y);
    await page.mouse.down();
    await page.mouse.move (from.x + 30, from.y + 40, { steps: 5 });
    await page.mouse.move (to.x, to.y, { steps: 5 });
    await page.mouse.up();
    await settle (page);
}

describe ("MIDI button", () => {
    test ("a drag calls exportAndDragMidi, a click exportMIDI, and the console says how it went", async () => {
        const page = await plugin.open();
        await dragMidi (page, { x: 700, y: 600 });
        assert.deepEqual (await calls (page), [{ name: "exportAndDragMidi", params: [] }]);
        assert.deepEqual (messages (page, "log"), ["MIDI export and drag initiated successfully /tmp/orvo_drums_export.mid"]);

        // A drag that comes back to the button is still no click (no save dialog besides the drag).
        await dragMidi (page, await centre (page, "#midiDrag"));
        assert.deepEqual ((await calls (page)).map ((c) => c.name), ["exportAndDragMidi", "exportAndDragMidi"]);

        // Enter on the focused button right after a drag is a click all the same.
        await page.focus ("#midiDrag");
        await page.keyboard.press ("Enter");
        await page.click ("#midiDrag");
        await settle (page);
        assert.deepEqual ((await calls (page)).map ((c) => c.name), ["exportAndDragMidi", "exportAndDragMidi", "exportMIDI", "exportMIDI"]);
        assert.equal (messages (page, "log").at (-1), "MIDI file saved successfully to: /home/producer/Music/groove.mid");
    });

    // Each failure is logged, and told in an alert; a cancelled dialog is no failure to tell.
    const saveFailed = "MIDI file not saved";
    const failures = [
        ["exportMIDI", { success: false, error: "User cancelled" }, "Failed to save MIDI file: User cancelled", null],
        ["exportMIDI", { success: false, error: "Save dialog already open" }, "Failed to save MIDI file: Save dialog already open", null],
        ["exportMIDI", { success: false, error: "Failed to save file" }, "Failed to save MIDI file: Failed to save file",
         [saveFailed, "The MIDI file could not be saved there. Check that the folder can be written to and that the disk has room, then try again."]],
        ["exportMIDI", { success: false, error: "Failed to create MIDI file" }, "Failed to save MIDI file: Failed to create MIDI file",
         [saveFailed, "The pattern could not be written as a MIDI file: the temporary folder is full or cannot be written to."]],
        ["exportMIDI", { success: false }, "Failed to save MIDI file: Unknown error", [saveFailed, "The MIDI file could not be saved."]],
        ["exportMIDI", null, "Failed to save MIDI file: Unknown error", [saveFailed, "The MIDI file could not be saved."]],
        ["exportMIDI", { success: "yes", filePath: "/x.mid" }, "Failed to save MIDI file: Unknown error", [saveFailed, "The MIDI file could not be saved."]],
        ["exportMIDI", { success: false, error: "Disk on fire" }, "Failed to save MIDI file: Disk on fire", [saveFailed, "The MIDI file could not be saved. (Disk on fire)"]],
        ["exportAndDragMidi", { success: false, error: "Failed to create MIDI file" }, "Failed to export and drag MIDI file Failed to create MIDI file",
         ["Nothing to drag", "The pattern could not be written as a MIDI file to drag: the temporary folder is full or cannot be written to."]],
    ];
    for (const [name, result, message, alert] of failures)
        test (`${name} answering ${JSON.stringify (result)} logs "${message}" and ${alert ? "tells the user" : "shows nothing"}`, async () => {
            const page = await plugin.open();
            await answer (page, name, result);
            if (name === "exportMIDI")
                await page.click ("#midiDrag");
            else
                await dragMidi (page, { x: 700, y: 600 });
            await settle (page);
            assert.deepEqual (messages (page, "error"), [message]);
            assert.deepEqual (messages (page, "log"), []);
            assert.deepEqual (await alerts (page), alert ? [[...alert, "error"]] : []);
        });

    test ("the alert is the framework's: it shows over the page in both themes, takes the focus and closes from the keyboard", async () => {
        for (const theme of ["light", "dark"])
        {
            const page = await plugin.open ({ theme, hold: ["exportMIDI"] });
            await page.click ("#midiDrag");
            await page.click ("#midiDrag");
            await page.evaluate (() => window.nativeDouble.release ("exportMIDI", { success: false, error: "Failed to save file" }));
            await settle (page);
            assert.equal ((await alerts (page)).length, 1, "the same failure twice is one alert");
            await page.waitForFunction (() => getComputedStyle (document.querySelector (".modal-overlay.active")).opacity === "1");
            const onTop = await page.evaluate (() => {
                const box = document.querySelector (".modal-overlay.active .modal").getBoundingClientRect();
                return document.elementFromPoint (box.x + box.width / 2, box.y + box.height / 2).closest (".modal") !== null;
            });
            assert.equal (onTop, true, "the alert is on top of the page");
            assert.equal (await page.evaluate (() => document.activeElement.closest (".modal-overlay.active") !== null), true, "the focus is in the alert");
            await saveScreenshot (page, `page-${theme}-failure-alert`);
            await page.keyboard.press ("Enter");
            await settle (page);
            assert.deepEqual (await alerts (page), []);
        }
    });

    test ("a failed call is logged with the function's name; a success without a path logs an empty one", async () => {
        const page = await plugin.open();
        await breakBridge (page, "exportMIDI");
        await page.click ("#midiDrag");
        await settle (page);
        assert.equal (messages (page, "error").length, 1);
        assert.match (messages (page, "error")[0], /^Error calling exportMIDI: Error: the native bridge is gone/);
        assert.deepEqual (await alerts (page), [["MIDI file not saved", "The MIDI file could not be saved." + noAnswer, "error"]]);
        await closeAlert (page);
        await settle (page);

        await answer (page, "exportAndDragMidi", { success: true });
        await dragMidi (page, { x: 700, y: 600 });
        assert.deepEqual (messages (page, "log"), ["MIDI export and drag initiated successfully "]);
    });

    test ("the window refuses anything dropped into it", async () => {
        const page = await plugin.open();
        const seen = await page.evaluate (() => ["dragenter", "dragover"].map ((type) => {
            const event = new DragEvent (type, { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() });
            document.getElementById ("swing").dispatchEvent (event);
            return [type, event.defaultPrevented, event.dataTransfer.dropEffect];
        }));
        assert.deepEqual (seen, [["dragenter", true, "none"], ["dragover", true, "none"]]);
        assert.equal (await page.evaluate (() => document.getElementById ("midiDrag").draggable), true);
    });
});

describe ("RND", () => {
    test ("a click randomizes the unlocked parameters and the page shows what they became", async () => {
        const page = await plugin.open();
        await page.click ("#lockTemperature", { position: { x: 14, y: 3 } });
        await automate (page, "temperature", 1.5);
        await page.click ("#rnd");
        await settle (page);
        assert.deepEqual ((await calls (page)).map ((c) => c.name), ["randomizeUnlockedParameters"]);
        assert.deepEqual (messages (page, "log"), ["Parameters randomized successfully"]);
        assert.equal (await valueOf (page, "temperature"), Math.fround (1.5), "locked");
        for (const id of ["velocitySD", "densityCY", "maxcontext"])
            assert.equal (await attribute (page, `#${id}`, "data-value"), String (await valueOf (page, id)), `${id} shows its new value`);
        const model = await valueOf (page, "model");
        assert.equal (await text (page, "#model-dropdown .dropdown-selected"), (await page.evaluate (() => window.nativeDouble.modelNames))[model]);
    });

    test ("a shift-click resets every parameter and the page shows the defaults", async () => {
        const page = await plugin.open();
        await automate (page, "patternlength", 5);
        await automate (page, "pitchCP", 70);
        await page.click ("#rnd", { modifiers: ["Shift"] });
        await settle (page);
        assert.deepEqual ((await calls (page)).map ((c) => c.name), ["resetParameters"]);
        assert.deepEqual (messages (page, "log"), ["All parameters reset to defaults"]);
        assert.equal (await attribute (page, "#patternlength", "data-value"), "16");
        assert.equal (await page.inputValue ("#pitchCP input"), "D#1", "the parameter's default, 39");
    });

    const notRandomized = ["Not randomized", "The parameters could not be randomized; any already changed keep their new values."];
    const notReset = ["Not reset", "The parameters could not be reset to their defaults; any already reset keep their defaults."];
    const outcomes = [
        ["randomizeUnlockedParameters", {}, { success: false, error: "Failed to randomize parameters" }, "Failed to randomize parameters: Failed to randomize parameters",
         [...notRandomized, "error"]],
        ["randomizeUnlockedParameters", {}, { success: false }, "Failed to randomize parameters: Unknown error", [...notRandomized, "error"]],
        ["resetParameters", { modifiers: ["Shift"] }, { success: false, error: "Failed to reset parameters" }, "Failed to reset parameters: Failed to reset parameters",
         [...notReset, "error"]],
        ["resetParameters", { modifiers: ["Shift"] }, "broken", /^Error calling resetParameters: Error/, [notReset[0], notReset[1] + noAnswer, "error"]],
        ["randomizeUnlockedParameters", {}, "broken", /^Error calling randomizeUnlockedParameters: Error/, [notRandomized[0], notRandomized[1] + noAnswer, "error"]],
    ];
    for (const [name, click, result, message, alert] of outcomes)
        test (`${name}: ${JSON.stringify (result)}`, async () => {
            const page = await plugin.open();
            if (result === "broken")
                await breakBridge (page, name);
            else
                await answer (page, name, result);
            await page.click ("#rnd", click);
            await settle (page);
            const errors = messages (page, "error");
            assert.equal (errors.length, 1);
            if (message instanceof RegExp)
                assert.match (errors[0], message);
            else
                assert.equal (errors[0], message);
            assert.deepEqual (await alerts (page), [alert]);
        });
});

describe ("theme and about box", () => {
    const toggle = async (page) => [await attribute (page, "#theme-toggle-btn", "data-toggle"), await text (page, "#theme-toggle-btn")];

    test ("the logo opens the about box; the switch changes the theme once per press and stores it", async () => {
        const page = await plugin.open ({ theme: "light" });
        assert.deepEqual ((await page.evaluate (() => window.nativeDouble.calls())).slice (0, 3).map ((c) => c.name), ["initModels", "getProductInfo", "loadSetting"]);
        await page.click (".logo");
        assert.match (await attribute (page, "#about-modal", "class"), /\bactive\b/);
        assert.deepEqual (await toggle (page), ["false", "Off"]);
        assert.equal (await text (page, "#about-version"), "Version " + productVersion);

        await page.click ("#theme-toggle-btn");
        await settle (page);
        assert.deepEqual (await bodyThemes (page), ["dark"]);
        assert.deepEqual (await toggle (page), ["true", "On"]);
        // The body fades to its new colours.
        const background = await page.evaluate (async () => {
            await Promise.all (document.body.getAnimations().map ((a) => a.finished));
            return getComputedStyle (document.body).backgroundColor;
        });
        assert.equal (background, "rgb(40, 40, 40)");

        // Enter on the focused switch is a press too.
        await page.focus ("#theme-toggle-btn");
        await page.keyboard.press ("Enter");
        await settle (page);
        assert.deepEqual (await bodyThemes (page), ["light"]);
        assert.deepEqual (await toggle (page), ["false", "Off"]);
        assert.deepEqual (await calls (page), [{ name: "saveSetting", params: ["theme", "dark"] }, { name: "saveSetting", params: ["theme", "light"] }]);

        await page.click ("#about-modal .modal-close");
        assert.doesNotMatch (await attribute (page, "#about-modal", "class"), /\bactive\b/);
        await page.click (".logo");
        await page.keyboard.press ("Escape");
        assert.doesNotMatch (await attribute (page, "#about-modal", "class"), /\bactive\b/, "Escape closes it");
        assert.deepEqual (page.consoleMessages, []);
    });

    for (const system of ["dark", "light"])
        test (`with no theme class the system's ${system} preference is the current theme`, async () => {
            const page = await plugin.open ({ theme: null, colorScheme: system });
            const other = system === "dark" ? "light" : "dark";
            assert.deepEqual (await bodyThemes (page), []);
            await page.click (".logo");
            assert.deepEqual (await toggle (page), system === "dark" ? ["true", "On"] : ["false", "Off"]);
            await page.click ("#theme-toggle-btn");
            await settle (page);
            assert.deepEqual (await bodyThemes (page), [other]);
            assert.deepEqual (await calls (page), [{ name: "saveSetting", params: ["theme", other] }]);
        });

    test ("the about box shows the stored window size and stores the one chosen, by pointer or keys", async () => {
        const chosen = (page) => page.evaluate (() => [document.getElementById ("window-scale").getAttribute ("data-value"),
                                                       Array.from (document.querySelectorAll ("#window-scale .radio-btn.selected"), (b) => b.textContent)]);
        // What a settings file may hold: a number, its text, or something no choice matches.
        for (const [stored, shown] of [[75, "75"], ["90", "90"], [125, "125"], [60, "100"], ["big", "100"], [null, "100"], [undefined, "100"]])
        {
            const page = await plugin.open ({ settings: stored === undefined ? {} : { scale: stored } });
            assert.deepEqual ((await page.evaluate (() => window.nativeDouble.calls()))[2], { name: "loadSetting", params: ["scale"] });
            assert.deepEqual (await chosen (page), [shown, [shown + "%"]], String (stored));
        }

        const page = await plugin.open ({ settings: { scale: 100 } });
        await page.click (".logo");
        await page.click ("#window-scale .radio-btn[data-value='75']");
        await settle (page);
        assert.deepEqual (await chosen (page), ["75", ["75%"]]);
        await page.click ("#window-scale .radio-btn[data-value='75']");
        await page.focus ("#window-scale");
        await page.keyboard.press ("ArrowRight");
        await settle (page);
        assert.deepEqual (await chosen (page), ["90", ["90%"]]);
        assert.deepEqual (await calls (page), [{ name: "saveSetting", params: ["scale", 75] }, { name: "saveSetting", params: ["scale", 90] }],
                          "once per change, as a number");
        assert.deepEqual (page.consoleMessages, []);
    });

    // A theme that could not be stored would be gone at the next opening.
    const notStored = ["Theme not stored", "The theme could not be stored, so the window stays as it was: your settings file cannot be written (the disk may be full, or the folder read-only)."];
    for (const [what, failure, logged, alert] of [["the settings file cannot be written", { success: false, error: "Failed to write settings file" },
                                                   /^Failed to save theme preference: Failed to write settings file$/, notStored],
                                                  ["the call fails", "broken", /^Error saving theme preference: Error/,
                                                   [notStored[0], "The theme could not be stored, so the window stays as it was." + noAnswer]]])
        test (`when ${what}, the switch goes back and says why`, async () => {
            const page = await plugin.open ({ theme: "dark" });
            if (failure === "broken")
                await breakBridge (page, "saveSetting");
            else
                await answer (page, "saveSetting", failure);
            await page.click (".logo");
            await page.click ("#theme-toggle-btn");
            await settle (page);
            assert.deepEqual (await bodyThemes (page), ["dark"]);
            assert.deepEqual (await toggle (page), ["true", "On"]);
            assert.match (messages (page, "error").join ("\n"), logged);
            assert.deepEqual (await alerts (page), [[...alert, "error"]]);
            await saveScreenshot (page, "page-dark-theme-not-stored");
        });

    test ("pressed twice before either store fails, the switch ends on the theme stored", async () => {
        const page = await plugin.open ({ hold: ["saveSetting"], theme: "dark" });
        await page.click (".logo");
        await page.click ("#theme-toggle-btn");
        await page.click ("#theme-toggle-btn");
        await settle (page);
        assert.deepEqual (await bodyThemes (page), ["dark"]);
        await page.evaluate (() => window.nativeDouble.release ("saveSetting", { success: false, error: "Failed to write settings file" }));
        await settle (page);
        assert.deepEqual (await bodyThemes (page), ["dark"], "both stores failed: the theme stored before stays");
        assert.equal ((await alerts (page)).length, 1);
    });

    test ("the version comes from getProductInfo; without one the box keeps its text", async () => {
        for (const [info, shown, error] of [[{ productName: "Orvo Vuded", productVersion: "2.0.1" }, "Version 2.0.1", null],
                                            [{ productName: "Orvo Vuded", productVersion: "" }, "Version", null],
                                            [null, "Version", null],
                                            ["broken", "Version", /^Error loading product info: Error/]])
        {
            const page = await plugin.open (info === "broken" ? { broken: ["getProductInfo"] } : { hold: ["getProductInfo"] });
            if (info !== "broken")
                await page.evaluate ((result) => window.nativeDouble.release ("getProductInfo", result), info);
            await settle (page);
            assert.equal (await text (page, "#about-version"), shown, JSON.stringify (info));
            if (error)
                assert.match (messages (page, "error").join ("\n"), error);
        }
    });
});

describe ("external links", () => {
    test ("open in the system browser through openURL; the window stays on the page", async () => {
        const page = await plugin.open();
        const url = page.url();
        await page.click (".logo");
        await page.click ("#about-website-link");
        await settle (page);
        const href = await page.evaluate (() => document.getElementById ("about-website-link").href);
        assert.deepEqual (await calls (page), [{ name: "openURL", params: [href] }]);
        assert.match (href, /^https:\/\//);
        assert.equal (page.url(), url);

        await answer (page, "openURL", { success: false, error: "Failed to open URL in default browser" });
        await page.click ("#about-website-link");
        await settle (page);
        assert.deepEqual (await alerts (page), [["Link not opened", "Your web browser could not be opened for the link: " + href, "error"]]);
        await closeAlert (page);
        await settle (page);

        await breakBridge (page, "openURL");
        await page.click ("#about-website-link");
        await settle (page);
        assert.equal (page.url(), url);
        assert.match (messages (page, "error").join ("\n"), /Error opening URL: Error/);
        assert.deepEqual (await alerts (page), [["Link not opened", "The link could not be opened: " + href + noAnswer, "error"]]);
    });
});

describe ("space bar", () => {
    test ("on Linux the page forwards nothing and leaves the key alone", async () => {
        const page = await plugin.open();
        await page.focus ("#continue");
        await page.keyboard.press ("Space");
        await page.focus ("#forcesd");
        await page.keyboard.press ("Space");
        await settle (page);
        assert.deepEqual (await calls (page), []);
        assert.equal (await valueOf (page, "forcesd"), true, "a focused button still takes the space bar");
    });

    test ("on Windows it goes to the host: down and up, the focus leaves the control, the control is not pressed", async () => {
        const page = await plugin.open ({ platform: ["windows"] });
        await page.focus ("#forcesd");
        await page.keyboard.down ("Space");
        assert.equal (await page.evaluate (() => document.activeElement === document.body), true, "no focus ring stays");
        await page.keyboard.up ("Space");
        await settle (page);
        assert.deepEqual (await calls (page), [{ name: "forwardKeyEvent", params: ["Space", "down"] }, { name: "forwardKeyEvent", params: ["Space", "up"] }]);
        assert.equal (await valueOf (page, "forcesd"), false);

        await breakBridge (page, "forwardKeyEvent");
        await page.keyboard.press ("Space");
        await settle (page);
        const errors = messages (page, "error");
        assert.equal (errors.length, 2);
        assert.match (errors[0], /^Error forwarding key down: Error/);
        assert.match (errors[1], /^Error forwarding key up: Error/);
    });
});

describe ("help bar", () => {
    test ("shows the help of what is under the pointer or in focus, and nothing elsewhere", async () => {
        const page = await plugin.open();
        const status = () => text (page, ".status-bar");
        const hover = async (selector, position) => {
            await page.hover (selector, position ? { position, force: true } : { force: true });
            return status();
        };
        assert.equal (await hover ("#swing"), "Groove timing variation");
        assert.equal (await hover ("#swing .slider-value"), "Groove timing variation", "a control's help covers its children");
        assert.equal (await hover ("#lockTemperature", { x: 14, y: 3 }), "Lock chaos");
        assert.equal (await hover ("#variationtype .radio-btn >> text=Beam"), "Generates variations that are more diverse than parallel mode");
        assert.equal (await hover ("#lfoSettings svg"), "Show variations settings");
        assert.equal (await hover ("#pitchOH input"), "MIDI note for open hi-hat");
        await page.mouse.move (2, 2);
        assert.equal (await status(), "", "the page's margin has no help");

        await page.focus ("#densityMain");
        assert.equal (await status(), "Probability scale");
        await page.keyboard.press ("Shift+Tab");
        assert.equal (await status(), "Velocity scale");

        await page.click ("#lfoSettings");
        const gap = await page.evaluate (() => {
            const [a, b] = ["enabledVariation2", "enabledVariation3"].map ((id) => document.getElementById (id).getBoundingClientRect());
            return { x: (a.right + b.left) / 2, y: a.top + a.height / 2 };
        });
        await page.mouse.move (gap.x, gap.y);
        assert.equal (await status(), "Enable/disable individual variations");
    });
});
