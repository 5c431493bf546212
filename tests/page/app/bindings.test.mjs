// Each kind of binding both ways: host automation through the relay onto the
// page, and the user's change through the relay onto the parameter, with the
// page's conversions at their edges.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { attribute, automate, clickAt, settle, text, usePluginPage, valueOf } from "./fixture.mjs";
import { saveScreenshot } from "../support/artefacts.mjs";

const plugin = usePluginPage();

const changesOf = (page, id) => page.evaluate ((name) => window.nativeDouble.changesOf (name), id);
const near = (actual, expected, what) => assert.ok (Math.abs (actual - expected) < 1e-5, `${what}: ${actual} is not ${expected}`);

async function press (page, selector, key)
{
    await page.focus (selector);
    await page.keyboard.press (key);
    await settle (page);
}

describe ("start", () => {
    test ("the markup's values show until the plug-in's arrive, never the library's placeholders", async () => {
        const page = await plugin.open ({ holdInitialUpdates: true });
        const seen = () => page.evaluate (() => ({
            velocity: document.querySelector ("#velocityBD .slider-value").textContent,
            enabled: document.getElementById ("enabledBD").getAttribute ("data-toggle"),
            range: document.querySelector ("#velocityMinMaxBD .slider-min-value").textContent,
            note: document.querySelector ("#pitchCP input").value,
            type: document.getElementById ("variationtype").getAttribute ("data-value"),
            model: document.querySelector ("#model-dropdown .dropdown-selected").textContent,
        }));
        assert.deepEqual (await seen(), { velocity: "100", enabled: "true", range: "60", note: "C#2", type: "0", model: "Select Model" });

        await page.evaluate (() => window.nativeDouble.answerInitialUpdates());
        await settle (page);
        // The plug-in's own values: CP plays note 39 until somebody changes it.
        assert.deepEqual (await seen(), { velocity: "100", enabled: "true", range: "60", note: "D#1", type: "0", model: "Iron Kite" });
    });

    // A window that opens shows the theme's background, then its controls with
    // their values: never the markup's placeholders first.
    test ("the controls show once every value is in, or after two seconds without them", async () => {
        const shown = (page) => page.evaluate (() => ["#velocityBD", "#model-dropdown", "#pitchCP", ".status-bar", "#generate"].map (
            (selector) => getComputedStyle (document.querySelector (selector)).visibility));
        for (const theme of ["light", "dark"])
        {
            const page = await plugin.open ({ holdInitialUpdates: true, theme });
            assert.deepEqual (await shown (page), ["hidden", "hidden", "hidden", "hidden", "hidden"], theme);
            assert.equal (await page.evaluate (() => getComputedStyle (document.body).backgroundColor),
                          theme === "dark" ? "rgb(40, 40, 40)" : "rgb(240, 240, 240)", "the theme's background meanwhile");

            await page.evaluate (() => window.nativeDouble.answerInitialUpdates());
            await settle (page);
            assert.deepEqual (await shown (page), ["visible", "visible", "visible", "visible", "visible"], theme);
        }

        const silent = await plugin.open ({ holdInitialUpdates: true });
        await silent.waitForFunction (() => getComputedStyle (document.getElementById ("velocityBD")).visibility === "visible", null, { timeout: 5000 });
        assert.deepEqual (await shown (silent), ["visible", "visible", "visible", "visible", "visible"], "not left empty");
    });
});

describe ("slider", () => {
    test ("Chaos follows the host with the page's bounds and one decimal, and moves its parameter", async () => {
        const page = await plugin.open();
        const shown = async () => [await attribute (page, "#temperature", "data-value"), await text (page, "#temperature .slider-value")];
        assert.deepEqual (await shown(), ["1", "1.0"], "the parameter's value at start");

        // Normalised 0 and 1 are the page's ends; a value off the page's 0.1 grid shows rounded.
        for (const [plain, expected] of [[0.1, ["0.1", "0.1"]], [2.0, ["2", "2.0"]], [1.23, ["1.23", "1.2"]], [1.26, ["1.26", "1.3"]]])
        {
            await automate (page, "temperature", plain);
            assert.deepEqual (await shown(), expected, `automation to ${plain}`);
        }

        await press (page, "#temperature", "Home");
        near (await valueOf (page, "temperature"), 0.1, "Home");
        await press (page, "#temperature", "End");
        near (await valueOf (page, "temperature"), 2.0, "End");
        await press (page, "#temperature", "ArrowLeft");
        near (await valueOf (page, "temperature"), 1.9, "one step down");
        assert.deepEqual (await shown(), ["1.9", "1.9"], "the echo of the snapped parameter shows the same");

        // A double-click resets to the page's default.
        await page.dblclick ("#temperature", { position: { x: 20, y: 10 } });
        await settle (page);
        near (await valueOf (page, "temperature"), 1.0, "double-click");
        assert.deepEqual (await shown(), ["1", "1.0"]);
    });

    test ("a mouse press sets Length from 1 to 32 at the slider's ends; a relay value that is no number changes nothing", async () => {
        const page = await plugin.open();
        await clickAt (page, "#patternlength", 0.001);
        assert.equal (await valueOf (page, "patternlength"), 1);
        await clickAt (page, "#patternlength", 0.999);
        assert.equal (await valueOf (page, "patternlength"), 32);
        assert.equal (await text (page, "#patternlength .slider-value"), "32");

        await page.evaluate (() => window.nativeDouble.pushRelayValue ("patternlength", "many"));
        await settle (page);
        assert.equal (await attribute (page, "#patternlength", "data-value"), "32");
        assert.deepEqual (page.pageErrors, []);
    });

    test ("marquee sliders: Variation reads 1 to 8, Shift 0 to 3", async () => {
        const page = await plugin.open();
        await automate (page, "variation", 7);
        assert.equal (await text (page, "#variation .slider-value"), "8");
        await clickAt (page, "#shiftSD", 0.6);
        assert.equal (await valueOf (page, "shiftSD"), 2);
        assert.equal (await text (page, "#shiftSD .slider-value"), "2");
    });
});

describe ("note input", () => {
    test ("shows the parameter's note, sends a typed one once, and resets to the page's own default", async () => {
        const page = await plugin.open();
        const input = "#pitchCP input";
        // The parameter's default for CP is 39; the page's is 49.
        assert.equal (await page.inputValue (input), "D#1");

        await automate (page, "pitchCP", 60);
        assert.equal (await page.inputValue (input), "C3");
        // Half a note rounds upwards, less than half downwards.
        for (const [relay, note] of [[60.5, "61"], [60.49, "60"], [0, "0"], [127, "127"]])
        {
            await page.evaluate ((value) => window.nativeDouble.pushRelayValue ("pitchCP", value), relay);
            await settle (page);
            assert.equal (await attribute (page, "#pitchCP", "data-value"), note, `relay value ${relay}`);
        }

        await automate (page, "pitchCP", 60);
        await page.fill (input, "C4");
        await page.keyboard.press ("Tab");
        await settle (page);
        assert.equal (await valueOf (page, "pitchCP"), 72);
        // The text input's own change event bubbles without a detail: it must not send a second value.
        assert.deepEqual (await changesOf (page, "pitchCP"), [72]);

        await page.dblclick (input);
        await settle (page);
        assert.equal (await valueOf (page, "pitchCP"), 49);
        assert.equal (await page.inputValue (input), "C#2");
    });
});

describe ("toggle and lock", () => {
    const cases = [["fourfloor", "#fourfloor", null], ["lockVelocityBD", "#lockVelocityBD", { x: 11, y: 2 }], ["lockModel", "#lockModel", { x: 16, y: 3 }]];
    for (const [id, selector, position] of cases)
        test (`${id}: a click sets the parameter, the host's change shows without being sent back`, async () => {
            const page = await plugin.open();
            assert.equal (await attribute (page, selector, "data-toggle"), "false");
            await page.click (selector, position ? { position } : {});
            await settle (page);
            assert.equal (await valueOf (page, id), true);
            assert.match (await attribute (page, selector, "class"), /\benabled\b/);

            await automate (page, id, false);
            assert.equal (await attribute (page, selector, "data-toggle"), "false");
            assert.match (await attribute (page, selector, "class"), /\bdisabled\b/);
            assert.deepEqual (await changesOf (page, id), [true], "only the click was sent");
            if (id === "lockVelocityBD")
                assert.deepEqual (await changesOf (page, "velocityBD"), [], "the lock's slider stayed as it was");
            if (id === "lockModel")
                assert.doesNotMatch (await attribute (page, "#model-dropdown", "class"), /\bopen\b/, "the lock does not open the menu it sits on");
        });

    test ("a voice enable and a variation enable", async () => {
        const page = await plugin.open();
        await page.click ("#enabledHT");
        await page.click ("#lfoSettings");
        await page.click ("#enabledVariation5");
        await settle (page);
        assert.deepEqual ([await valueOf (page, "enabledHT"), await valueOf (page, "enabledVariation5")], [false, true]);
        await automate (page, "enabledVariation0", false);
        assert.equal (await attribute (page, "#enabledVariation0", "data-toggle"), "false");
    });
});

describe ("range slider", () => {
    test ("ends are written with one decimal, and a change of one end writes both parameters", async () => {
        const page = await plugin.open();
        const ends = (id) => page.evaluate ((name) => {
            const e = document.getElementById (name);
            return [e.getAttribute ("data-value-min"), e.getAttribute ("data-value-max"),
                    e.querySelector (".slider-min-value").textContent, e.querySelector (".slider-max-value").textContent];
        }, id);
        assert.deepEqual (await ends ("velocityMinMaxBD"), ["60.0", "127.0", "60", "127"]);
        assert.deepEqual (await ends ("densityMinMaxBD"), ["80.0", "100.0", "80%", "100%"]);
        assert.deepEqual (await ends ("toppMinMax"), ["0.8", "1.0", "0.8", "1.0"]);

        // Hidden in normal mode, still following the host.
        await automate (page, "velocityminBD", 0);
        await automate (page, "temperaturemax", 1.77);
        assert.deepEqual (await ends ("velocityMinMaxBD"), ["0.0", "127.0", "0", "127"]);
        assert.deepEqual ((await ends ("temperatureMinMax")).slice (1, 2), ["1.8"]);

        await page.click ("#lfoSettings");
        await press (page, "#velocityMinMaxBD", "ArrowRight");
        assert.deepEqual ([await valueOf (page, "velocityminBD"), await valueOf (page, "velocitymaxBD")], [1, 127]);
        assert.deepEqual ([await changesOf (page, "velocityminBD"), await changesOf (page, "velocitymaxBD")], [[1], [127]],
                          "the untouched end is written with its current value");

        await press (page, "#toppMinMax", "ArrowDown");
        near (await valueOf (page, "toppmax"), 0.9, "toppmax one step down");
        near (await valueOf (page, "toppmin"), 0.8, "toppmin as it was");
    });
});

describe ("choices", () => {
    test ("the model menu fills from initModels and shows the model only then", async () => {
        const page = await plugin.open ({ hold: ["initModels"] });
        const trigger = () => text (page, "#model-dropdown .dropdown-selected");
        assert.equal (await trigger(), "Select Model");
        assert.equal (await page.locator ("#model-menu .dropdown-item").count(), 0);

        await automate (page, "model", 3);
        assert.equal (await trigger(), "Select Model", "no name before the list arrived");

        await page.evaluate (() => window.nativeDouble.release ("initModels"));
        await settle (page);
        const items = await page.locator ("#model-menu .dropdown-item").evaluateAll ((list) => list.map ((e) => [e.textContent, e.getAttribute ("data-value")]));
        const names = await page.evaluate (() => window.nativeDouble.modelNames);
        assert.deepEqual (items, names.map ((name, i) => [name, String (i)]));
        assert.equal (await trigger(), "Pale Rivet");
        assert.equal (await attribute (page, "#model-dropdown", "data-value"), "3");

        await page.click ("#model-dropdown .dropdown-selected");
        await page.click ("#model-menu .dropdown-item >> text=Tin Comet");
        await settle (page);
        assert.equal (await valueOf (page, "model"), 12);
        await automate (page, "model", 15);
        assert.equal (await trigger(), "Lunar Moth");

        await page.dblclick ("#model-dropdown .dropdown-selected");
        await settle (page);
        assert.equal (await valueOf (page, "model"), 0, "a double-click chooses the first model");
    });

    test ("a model name is text, whatever it holds; a list that is no list leaves the menu empty", async () => {
        const page = await plugin.open ({ hold: ["initModels"] });
        await page.evaluate (() => window.nativeDouble.release ("initModels", ["<b>Bold</b>", "Plain"]));
        await settle (page);
        assert.deepEqual (await page.locator ("#model-menu .dropdown-item").allTextContents(), ["<b>Bold</b>", "Plain"]);
        assert.equal (await page.locator ("#model-menu b").count(), 0);

        const other = await plugin.open ({ hold: ["initModels"] });
        await other.evaluate (() => window.nativeDouble.release ("initModels", { names: "none" }));
        await settle (other);
        assert.equal (await other.locator ("#model-menu .dropdown-item").count(), 0);
        assert.equal (await text (other, "#model-dropdown .dropdown-selected"), "Select Model");
        assert.deepEqual (other.pageErrors, []);
    });

    test ("each model's style shows beside its name in the menu, the user's own as such, and the trigger keeps the name alone", async () => {
        const styleShown = (page) => page.locator ("#model-menu .dropdown-item").evaluateAll ((list) => list.map ((e) => {
            const after = getComputedStyle (e, "::after").content;
            return [e.textContent, after === "none" ? null : JSON.parse (after)];
        }));
        for (const theme of ["light", "dark"])
        {
            const page = await plugin.open ({ theme });
            const names = await page.evaluate (() => window.nativeDouble.modelNames);
            const shown = await styleShown (page);
            assert.deepEqual (shown.map (([name]) => name), names, "the items' text is the name alone");
            assert.deepEqual (shown.slice (0, 5).map (([, style]) => style), ["all styles", "rock", "funk", "hip-hop", "jazz"]);
            assert.ok (shown.every (([, style]) => typeof style === "string" && style !== ""), JSON.stringify (shown));

            await automate (page, "model", 13);
            assert.equal (await text (page, "#model-dropdown .dropdown-selected"), "Palm Echo");
            await page.click ("#model-dropdown .dropdown-selected");
            await page.waitForFunction (() => getComputedStyle (document.getElementById ("model-menu")).opacity === "1");
            // Every style is on its item's line and inside the menu, not cut off or wrapped under the name.
            const fits = await page.locator ("#model-menu .dropdown-item").evaluateAll ((list) => list.every ((e) => e.scrollWidth <= e.clientWidth));
            assert.equal (fits, true, "a style runs past its item");
            await saveScreenshot (page, `page-${theme}-model-menu-styles`);
        }

        // The user's own models after the bundle's; details that do not match the names add nothing.
        const page = await plugin.open ({ hold: ["initModels", "getModelDetails"] });
        await page.evaluate (() => window.nativeDouble.release ("initModels", ["Iron Kite", "my-groove", "Quiet Ember"]));
        await page.evaluate (() => window.nativeDouble.release ("getModelDetails", [{ name: "Iron Kite", style: "all styles", own: false },
                                                                                     { name: "my-groove", style: "", own: true },
                                                                                     { name: "Someone Else", style: "jazz", own: false }]));
        await settle (page);
        assert.deepEqual (await styleShown (page), [["Iron Kite", "all styles"], ["my-groove", "your own"], ["Quiet Ember", null]]);

        for (const details of [null, "rock", [null, 7, { name: "Iron Kite", style: 5 }]])
        {
            const other = await plugin.open ({ hold: ["getModelDetails"] });
            await other.evaluate ((d) => window.nativeDouble.release ("getModelDetails", d), details);
            await settle (other);
            assert.ok ((await styleShown (other)).every (([, style]) => style === null), JSON.stringify (details));
            assert.deepEqual (other.pageErrors, []);
        }
    });

    test ("variation type: Parallel and Beam are choice 0 and 1", async () => {
        const page = await plugin.open();
        await automate (page, "variationtype", 1);
        assert.equal (await attribute (page, "#variationtype", "data-value"), "1");
        assert.deepEqual (await page.locator ("#variationtype .radio-btn.selected").allTextContents(), ["Beam"]);
        await page.click ("#variationtype .radio-btn >> text=Parallel");
        await settle (page);
        assert.equal (await valueOf (page, "variationtype"), 0);
        await page.click ("#variationtype .radio-btn >> text=Beam");
        await settle (page);
        assert.equal (await valueOf (page, "variationtype"), 1);
        await page.dblclick ("#variationtype .radio-btn >> text=Beam");
        await settle (page);
        assert.equal (await valueOf (page, "variationtype"), 0, "a double-click chooses Parallel");
    });

    test ("speed: the slider's values 0 to 4 are the choices 1/1 to 1/16", async () => {
        const page = await plugin.open();
        await page.click ("#lfoSettings");
        await automate (page, "speed", 4);
        assert.deepEqual ([await attribute (page, "#speed", "data-value"), await text (page, "#speed .slider-value")], ["4", "1/16"]);
        await clickAt (page, "#speed", 0.5);
        assert.equal (await valueOf (page, "speed"), 2);
        assert.equal (await text (page, "#speed .slider-value"), "1/4");
        await press (page, "#speed", "Home");
        assert.equal (await valueOf (page, "speed"), 0);
    });
});

describe ("generate buttons", () => {
    test ("every click flips the parameter once: GEN twice, a voice's once", async () => {
        const page = await plugin.open();
        await page.click ("#generate");
        await page.click ("#generate");
        await page.click ("#generateSD");
        await settle (page);
        assert.deepEqual (await changesOf (page, "generate"), [true, false]);
        assert.equal (await valueOf (page, "generate"), false);
        assert.deepEqual (await changesOf (page, "generateSD"), [true]);
        // Enter on a focused button is a click too.
        await press (page, "#generateBD", "Enter");
        assert.deepEqual (await changesOf (page, "generateBD"), [true]);
    });
});

describe ("a model that cannot be used", () => {
    const alerts = (page) => page.evaluate (() => Array.from (document.querySelectorAll (".modal-overlay.active")).map ((o) => [
        o.querySelector (".modal-title").textContent, o.querySelector (".alert")?.textContent]));

    test ("chosen in the menu, it is told with the model still playing; a model that loads is not", async () => {
        for (const theme of ["light", "dark"])
        {
            const page = await plugin.open ({ theme });
            await page.evaluate (() => window.nativeDouble.makeUnusable (12, "damaged", "is damaged: its file ends inside the model"));
            await page.click ("#model-dropdown .dropdown-selected");
            await page.click ("#model-menu .dropdown-item >> text=Tin Comet");
            await settle (page);
            const told = ["Model not loaded", '“Tin Comet” is damaged: its file ends inside the model; still playing “Iron Kite”.'];
            assert.deepEqual (await alerts (page), [told]);
            await page.waitForFunction (() => getComputedStyle (document.querySelector (".modal-overlay.active")).opacity === "1");
            await saveScreenshot (page, `page-${theme}-model-damaged`);

            // The same status heard again while the alert is up is one alert; a model that loads says nothing.
            await page.evaluate (() => window.nativeDouble.emit ("modelStatus", {
                problem: "damaged", chosen: 12, chosenName: "Tin Comet", playing: 0, playingName: "Iron Kite",
                message: '“Tin Comet” is damaged: its file ends inside the model; still playing “Iron Kite”.' }));
            await settle (page);
            assert.deepEqual (await alerts (page), [told]);
            await page.click (".modal-overlay.active [data-modal-action='ok']");
            await automate (page, "model", 3);
            assert.deepEqual (await alerts (page), []);

            // Chosen by the host (automation, a preset), it is told the same way.
            await automate (page, "model", 12);
            assert.deepEqual (await alerts (page), [["Model not loaded", '“Tin Comet” is damaged: its file ends inside the model; still playing “Pale Rivet”.']]);
        }
    });

    test ("a project's model found unusable before the window opened is told when it opens", async () => {
        const statuses = [
            [{ success: true, problem: "notInCatalogue", chosen: -1, chosenName: "my-groove", playing: 0, playingName: "Iron Kite",
               message: '“my-groove” is not in the model folders; still playing “Iron Kite”.' },
             [["Model not found", '“my-groove” is not in the model folders; still playing “Iron Kite”.']]],
            [{ success: true, problem: "tooLarge", chosen: 2, chosenName: "Wolf Den", playing: -1, playingName: "",
               message: '“Wolf Den” is larger than a model can be; no model is loaded.' },
             [["Model not loaded", '“Wolf Den” is larger than a model can be; no model is loaded.']]],
            [{ success: true, problem: "none", chosen: 2, chosenName: "Wolf Den", playing: 2, playingName: "Wolf Den", message: "" }, []],
            [{ success: true, problem: "damaged", message: 7 }, []],
            [null, []],
            ["damaged", []],
        ];
        for (const [status, told] of statuses)
        {
            const page = await plugin.open ({ hold: ["getModelStatus"] });
            await page.evaluate ((s) => window.nativeDouble.release ("getModelStatus", s), status);
            await settle (page);
            assert.deepEqual (await alerts (page), told, JSON.stringify (status));
            assert.deepEqual (page.pageErrors, []);
        }
    });
});
