// The page's markup as the plug-in serves it: every control with its id, kind,
// colour, label, range, initial value, help text and display mode, the grouping
// on screen, the head, the about box. The table below is written from the
// design, not read from the page.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { VOICES, embeddedFiles, usePluginPage } from "./fixture.mjs";

const plugin = usePluginPage();

const NAMES = { BD: "bass drum", SD: "snare drum", CH: "closed hi-hat", OH: "open hi-hat", LT: "low tom", MT: "mid tom",
                HT: "high tom", RS: "rim shot", CP: "clap", CB: "cowbell", CY: "cymbal" };
const PAGE_NOTES = { BD: 36, SD: 38, CH: 42, OH: 46, LT: 43, MT: 47, HT: 50, RS: 37, CP: 49, CB: 51, CY: 42 };

// id, kind, colour, label, [min, max, step], initial value, help, shown (normal, settings or both)
const row = (id, kind, colour, label, range, initial, help, shown = "both") => ({ id, kind, colour, label, range, initial, help, shown });

const GLOBAL = [
    row ("maxcontext", "slider", "blue", "Continuity", [1, 16, 1], "8", "Maximum pattern history to consider", "normal"),
    row ("lockMaxContext", "slider lock", "red", null, null, null, "Lock continuity", "normal"),
    row ("maxcontextMinMax", "range", "blue-pale", "Continuity", [1, 16, 1], [4, 12], "Continuity range for variations", "settings"),
    row ("topp", "slider", "blue", "Focus", [0.1, 1, 0.1], "1.0", "Lower values limit variation", "normal"),
    row ("lockTopp", "slider lock", "red", null, null, null, "Lock focus", "normal"),
    row ("toppMinMax", "range", "blue-pale", "Focus", [0.1, 1, 0.1], [0.5, 1], "Focus range for variations", "settings"),
    row ("temperature", "slider", "blue", "Chaos", [0.1, 2, 0.1], "1.0", "Controls randomness", "normal"),
    row ("lockTemperature", "slider lock", "red", null, null, null, "Lock chaos", "normal"),
    row ("temperatureMinMax", "range", "blue-pale", "Chaos", [0.1, 2, 0.1], [0.5, 1.5], "Chaos range for variations", "settings"),
    row ("continue", "slider", "blue", "Continue", [0, 16, 1], "0", "Continue from existing pattern (0 = new pattern)"),
    row ("patternlength", "slider", "blue", "Length", [1, 32, 1], "16", "Number of steps in the pattern"),
    row ("swing", "slider %", "blue", "Swing", [50, 75, 1], "50", "Groove timing variation"),
    row ("feel", "slider %", "blue", "Feel", [0, 100, 1], "0", "Play each hit as the model's drummers do, in timing and dynamics (0 = on the grid)"),
    row ("fourfloor", "toggle", "orange", "4/4", null, null, "Force kick on every beat for 4-on-the-floor style"),
    row ("forcesd", "toggle", "orange", "SD", null, null, "Force snare on beats 2 and 4"),
    row ("forceoh", "toggle", "orange", "OH", null, null, "Force open hi-hats between kicks"),
    row ("model-dropdown", "dropdown", "orange", "Select Model", null, null, "Select the model to use for pattern generation"),
    row ("lockModel", "dropdown lock", "red", null, null, null, "Lock model"),
    row ("variation", "marquee", "blue", "Variation", [0, 7, 1], "0", "Select variation of the generated pattern", "normal"),
    row ("variation-enable", "row", null, null, null, null, "Enable/disable individual variations", "settings"),
    ...[0, 1, 2, 3, 4, 5, 6, 7].map ((i) => row (`enabledVariation${i}`, "toggle", "blue", "", null, null, `Enable/disable variation ${i + 1}`, "settings")),
    row ("variationtype", "radio", "blue", null, null, "0", "Select variation type", "normal"),
    row ("speed", "marquee", "blue", "VAR Speed", [0, 4, 1], "0", "Select variation speed", "settings"),
];

const VOICE_ROWS = VOICES.flatMap ((v) => [
    row (`lock${v}`, "panel lock", "red", null, null, null, `Lock ${NAMES[v]} pattern`),
    row (`enabled${v}`, "toggle", "orange", "", null, null, `Enable/disable ${NAMES[v]}`),
    row (`shift${v}`, "marquee", "blue", "Shift", [0, 3, 1], "0", "Shift pattern by beats"),
    row (`pitch${v}`, "note", null, null, [0, 127], String (PAGE_NOTES[v]), `MIDI note for ${NAMES[v]}`),
    row (`generate${v}`, "button", "orange", v, null, null, `Generate ${NAMES[v]} pattern`),
    row (`velocity${v}`, "slider", "blue", "Velocity", [0, 127, 1], "100", `Velocity of ${NAMES[v]} hits`, "normal"),
    row (`lockVelocity${v}`, "slider lock", "red", null, null, null, `Lock ${NAMES[v]} velocity`, "normal"),
    row (`density${v}`, "slider %", "blue", "Density", [0, 100, 1], "100", `Probability of ${NAMES[v]}`, "normal"),
    row (`lockDensity${v}`, "slider lock", "red", null, null, null, `Lock ${NAMES[v]} density`, "normal"),
    row (`velocityMinMax${v}`, "range", "blue-pale", "Velocity", [0, 127, 1], [60, 127], "Velocity range for randomization", "settings"),
    row (`densityMinMax${v}`, "range %", "blue-pale", "Density", [0, 100, 1], [80, 100], "Density range for randomization", "settings"),
]);

const MAIN = [
    row ("rnd", "button", "blue", "RND", null, null, "Randomize settings. Shift+Click resets all parameters to default values"),
    row ("lfo", "button toggle", "blue", "VAR", null, null, "Enable/disable variation switching"),
    row ("lfoSettings", "button toggle", "blue", "", null, null, "Show variations settings"),
    row ("patternView", "button toggle", "blue", "", null, null, "Show the pattern as a grid of steps: what each voice plays, to edit by hand"),
    row ("midiDrag", "button", "blue", "MIDI", null, null, "Drag to your DAW to export MIDI file"),
    row ("generate", "button", "green", "GEN", null, null, "Generate new drum pattern with current settings"),
    row ("velocityMain", "slider %", "blue", "Velocity", [0, 100, 1], "100", "Velocity scale"),
    row ("densityMain", "slider %", "blue", "Density", [0, 100, 1], "100", "Probability scale"),
];

const ALL = [...GLOBAL, ...VOICE_ROWS, ...MAIN];

/** The served markup, parsed without running it, as one object per id. */
async function servedMarkup (page, ids)
{
    return page.evaluate (async (wanted) => {
        const html = await (await fetch ("/index.html")).text();
        const doc = new DOMParser().parseFromString (html, "text/html");
        const text = (e) => (e ? e.textContent.trim() : null);
        const result = {};
        for (const id of wanted)
        {
            const e = doc.getElementById (id);
            if (!e)
                continue;
            const classes = e.classList;
            const parent = e.parentElement;
            result[id] = {
                tag: e.tagName.toLowerCase(),
                classes: Array.from (classes),
                parentClasses: Array.from (parent.classList),
                parentId: parent.id || (parent.closest ("[id]") ? parent.closest ("[id]").id : null),
                label: classes.contains ("slider") ? text (e.querySelector (".slider-label"))
                    : classes.contains ("dropdown") ? text (e.querySelector (".dropdown-selected")) : text (e),
                range: ["data-min", "data-max", "data-step"].map ((n) => e.getAttribute (n)).filter ((v) => v !== null).map (Number),
                value: e.getAttribute ("data-value"),
                ends: e.hasAttribute ("data-value-min") ? [Number (e.getAttribute ("data-value-min")), Number (e.getAttribute ("data-value-max"))] : null,
                units: Array.from (e.querySelectorAll (".slider-value, .slider-min-value, .slider-max-value")).map ((s) => s.textContent),
                template: e.getAttribute ("data-template"),
                pageDefault: e.getAttribute ("data-default"),
                help: e.getAttribute ("data-help"),
                hasInput: e.querySelector ("input[type='text']") !== null,
                radios: Array.from (e.querySelectorAll (".radio-btn")).map ((b) => [b.getAttribute ("data-value"), text (b), b.getAttribute ("data-help")]),
            };
        }
        return result;
    }, ids);
}

function checkKind (id, kind, seen)
{
    const has = (name) => seen.classes.includes (name);
    if (kind.endsWith (" lock"))
    {
        // The red corner toggle, inside a slider, the dropdown's trigger or a voice panel.
        assert.ok (seen.tag === "button" && has ("lock-btn") && has ("toggle-btn") && has ("red"), `${id} is a lock`);
        const where = { slider: "slider", dropdown: "dropdown-trigger", panel: "instrument-panel" }[kind.split (" ")[0]];
        assert.ok (seen.parentClasses.includes (where), `${id} sits in a ${where}`);
        return;
    }
    switch (kind.split (" ")[0])
    {
        case "slider":
            assert.ok (has ("slider") && !has ("range") && !has ("marquee"), `${id} is a plain slider`);
            break;
        case "marquee":
            assert.ok (has ("slider") && has ("marquee"), `${id} is a marquee slider`);
            break;
        case "range":
            assert.ok (has ("slider") && has ("range"), `${id} is a range slider`);
            break;
        case "toggle":
            assert.ok (seen.tag === "button" && has ("toggle-btn") && !has ("btn"), `${id} is a toggle`);
            break;
        case "button":
            assert.ok (seen.tag === "button" && has ("btn"), `${id} is a button`);
            assert.equal (has ("toggle-btn"), kind === "button toggle", `${id}: toggle-btn`);
            break;
        case "radio":
            assert.ok (has ("radio-group"), `${id} is a radio group`);
            break;
        case "dropdown":
            assert.ok (has ("dropdown"), `${id} is a dropdown`);
            break;
        case "note":
            assert.ok (has ("midi-note-input") && seen.hasInput, `${id} is a note input`);
            break;
        case "row":
            assert.ok (has ("flex") && has ("g-1"), `${id} is a flex row`);
            break;
        default:
            assert.fail (`${id}: unknown kind ${kind}`);
    }
}

describe ("every control of the page", () => {
    test ("has its id, kind, colour, label, range, initial value and help text in the served markup", async () => {
        const page = await plugin.open();
        const markup = await servedMarkup (page, ALL.map ((r) => r.id));
        assert.deepEqual (ALL.filter ((r) => !markup[r.id]).map ((r) => r.id), [], "ids missing from the page");

        for (const r of ALL)
        {
            const seen = markup[r.id];
            checkKind (r.id, r.kind, seen);
            if (r.colour)
                assert.ok (seen.classes.includes (r.colour), `${r.id} has the colour ${r.colour}: ${seen.classes}`);
            if (r.label !== null)
                assert.equal (seen.label, r.label, `${r.id}: label`);
            assert.equal (seen.help, r.help, `${r.id}: help text`);
            if (r.range && r.kind !== "note")
                assert.deepEqual (seen.range, r.range, `${r.id}: min, max, step`);
            if (r.kind.startsWith ("range"))
                assert.deepEqual (seen.ends, r.initial, `${r.id}: initial range`);
            else if (r.initial !== null)
                assert.equal (seen.value, r.initial, `${r.id}: initial value`);
            // A value span whose text is "%" shows its value as a percentage.
            const percent = r.kind.endsWith ("%");
            if (seen.units.length > 0)
                assert.ok (seen.units.every ((u) => u === (percent ? "%" : "")), `${r.id}: units ${JSON.stringify (seen.units)}`);
        }

        // Details the table leaves out.
        assert.equal (markup.variation.template, "${rawValue + 1}");
        assert.equal (markup.speed.template, "1/${2 ** rawValue}");
        assert.equal (markup.speed.pageDefault, null, "the speed slider has no double-click reset");
        assert.deepEqual (markup.variationtype.radios, [
            ["0", "Parallel", "Generates variations that are more similar than beam mode"],
            ["1", "Beam", "Generates variations that are more diverse than parallel mode"]]);
        assert.equal (markup["model-dropdown"].pageDefault, "0");
        assert.equal (markup.variationtype.pageDefault, "0");
        for (const v of VOICES)
            assert.equal (markup[`pitch${v}`].pageDefault, String (PAGE_NOTES[v]), `pitch${v}: the page's own default note`);
        for (const id of ["lfo", "lfoSettings"])
            assert.ok (markup[id].classes.includes ("disabled"), `${id} starts off`);
        for (const id of ["enabledBD", "enabledVariation0"])
            assert.equal (markup[id].label, "", `${id} has no text`);
    });

    test ("shows in its display mode only: normal, settings or both", async () => {
        const page = await plugin.open();
        const visible = () => page.evaluate ((ids) => Object.fromEntries (ids.map ((id) => [id, document.getElementById (id).getClientRects().length > 0])),
                                             ALL.map ((r) => r.id));
        const normal = await visible();
        await page.click ("#lfoSettings");
        const settings = await visible();
        await page.click ("#lfoSettings");
        for (const r of ALL)
        {
            assert.equal (normal[r.id], r.shown !== "settings", `${r.id} in normal mode`);
            assert.equal (settings[r.id], r.shown !== "normal", `${r.id} in settings mode`);
        }
    });
});

describe ("grouping", () => {
    test ("the global panel is a grid of twelve cells in three rows, the title spanning two", async () => {
        const page = await plugin.open();
        // Each cell's first control, by its place on screen.
        const cells = await page.evaluate (() => {
            const panel = document.querySelector (".global-controls");
            const style = getComputedStyle (panel);
            const box = panel.getBoundingClientRect();
            const left = box.left + parseFloat (style.borderLeftWidth) + parseFloat (style.paddingLeft);
            const top = box.top + parseFloat (style.borderTopWidth) + parseFloat (style.paddingTop);
            const gap = parseFloat (style.columnGap);
            const column = (panel.clientWidth - parseFloat (style.paddingLeft) - parseFloat (style.paddingRight) - 3 * gap) / 4;
            const rowHeight = document.getElementById ("continue").getBoundingClientRect().height;
            const place = (e) => {
                const r = e.getBoundingClientRect();
                return [Math.round ((r.left - left) / (column + gap)), Math.round ((r.top - top) / (rowHeight + gap)),
                        Math.round ((r.width + gap) / (column + gap))];
            };
            const probe = ["maxcontext", "topp", "temperature", "continue", "patternlength", "feel", "swing", "fourfloor",
                           "model-dropdown", "variation", "variationtype"];
            return {
                classes: Array.from (panel.classList),
                title: place (panel.querySelector (".logo-header")),
                titleText: panel.querySelector (".logo-header").textContent.trim(),
                cells: probe.map ((id) => [id, ...place (document.getElementById (id))]),
            };
        });
        assert.deepEqual (cells.classes, ["global-controls", "grid", "grid-cols-4", "g-6"]);
        assert.deepEqual (cells.cells.map ((c) => c.slice (0, 3)), [
            ["maxcontext", 0, 0], ["topp", 1, 0], ["temperature", 2, 0], ["continue", 3, 0],
            ["patternlength", 0, 1], ["feel", 2, 1], ["swing", 3, 1],
            ["fourfloor", 0, 2], ["model-dropdown", 1, 2], ["variation", 2, 2], ["variationtype", 3, 2]]);
        assert.deepEqual (cells.title, [1, 1, 1], "the title sits in cell 6");
        assert.equal (cells.titleText, "ORVO DRUMS");
    });

    test ("the instrument grid holds CP CB CY and the main panel, LT MT HT RS, BD SD CH OH", async () => {
        const page = await plugin.open();
        const grid = await page.evaluate (() => {
            const grid = document.querySelector (".instrument-grid");
            // The pattern grid's two parts follow the panels, shown only with the grid.
            const panels = Array.from (grid.children).filter ((p) => !p.matches (".pattern-area, .pattern-side"));
            return {
                classes: Array.from (grid.classList),
                panels: panels.map ((p) => ({
                    classes: Array.from (p.classList).filter ((c) => c !== "main-panel"),
                    name: p.querySelector (".generate-btn").textContent.trim(),
                    row: Math.round ((p.getBoundingClientRect().top - grid.getBoundingClientRect().top)
                                     / (panels[0].getBoundingClientRect().height + parseFloat (getComputedStyle (grid).rowGap))),
                })),
                // Order 2 of a voice panel: enable, shift, note in one row.
                voiceRow: Array.from (document.getElementById ("shiftBD").parentElement.children).map ((e) => e.id),
                voiceRowClasses: Array.from (document.getElementById ("shiftBD").parentElement.classList),
                mainRow: Array.from (document.getElementById ("rnd").parentElement.children).map ((e) => [e.id, getComputedStyle (e).flexGrow]),
                mainRowClasses: Array.from (document.getElementById ("rnd").parentElement.classList),
                wrench: document.querySelector ("#lfoSettings use").getAttribute ("href"),
                statusBar: Array.from (document.querySelector (".container").lastElementChild.classList),
            };
        });
        assert.deepEqual (grid.classes, ["instrument-grid", "grid", "grid-cols-4", "g-6", "mt-3"]);
        assert.deepEqual (grid.panels.map ((p) => p.name), ["CP", "CB", "CY", "GEN", "LT", "MT", "HT", "RS", "BD", "SD", "CH", "OH"]);
        assert.deepEqual (grid.panels.map ((p) => p.row), [0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2]);
        for (const panel of grid.panels)
            assert.deepEqual (panel.classes, ["instrument-panel", "grid", "grid-cols-1", "g-4"]);
        assert.deepEqual (grid.voiceRow, ["enabledBD", "shiftBD", "pitchBD"]);
        assert.deepEqual (grid.voiceRowClasses, ["flex", "g-3", "items-center"]);
        assert.deepEqual (grid.mainRow, [["rnd", "2"], ["lfo", "2"], ["lfoSettings", "1"], ["patternView", "1"], ["midiDrag", "2"]]);
        assert.deepEqual (grid.mainRowClasses, ["flex", "g-2", "btn-group-sm"]);
        assert.equal (grid.wrench, "#wrench");
        assert.deepEqual (grid.statusBar, ["status-bar", "mt-3"]);
    });
});

describe ("document", () => {
    test ("head, body and about box as the plug-in serves them", async () => {
        const page = await plugin.open ({ theme: null });
        const doc = await page.evaluate (async () => {
            const served = await (await fetch ("/")).text();
            const doc = new DOMParser().parseFromString (served, "text/html");
            const head = Array.from (doc.head.children).map ((e) => {
                if (e.tagName === "META")
                    return e.hasAttribute ("charset") ? `meta charset=${e.getAttribute ("charset")}` : `meta ${e.name}=${e.content}`;
                if (e.tagName === "LINK")
                    return `link ${e.rel} ${e.getAttribute ("href")}`;
                return e.tagName.toLowerCase() + (e.tagName === "TITLE" ? " " + e.textContent : "");
            });
            const body = doc.body;
            const last = body.lastElementChild;
            const sprite = body.querySelector ("svg symbol#wrench");
            const about = body.querySelector ("#about-modal");
            return {
                head,
                bodyClasses: body.getAttribute ("class"),
                children: Array.from (body.children).map ((e) => e.id || e.getAttribute ("class") || e.tagName.toLowerCase()),
                script: [last.tagName, last.getAttribute ("type"), last.getAttribute ("src")],
                sprite: sprite && [sprite.getAttribute ("viewBox"), sprite.closest ("svg").getAttribute ("aria-hidden")],
                about: {
                    classes: about.getAttribute ("class"),
                    dialog: about.firstElementChild.getAttribute ("class"),
                    title: about.querySelector (".modal-title").textContent,
                    close: about.querySelector (".modal-close").textContent,
                    version: about.querySelector ("#about-version").textContent,
                    versionLine: about.querySelector ("#about-version").parentElement.getAttribute ("class"),
                    link: Array.from (about.querySelector ("#about-website-link").classList),
                    href: about.querySelector ("#about-website-link").getAttribute ("href"),
                    label: [about.querySelector (".form-label").textContent, about.querySelector (".form-label").getAttribute ("class")],
                    theme: [about.querySelector ("#theme-toggle-btn").getAttribute ("class"), about.querySelector ("#theme-toggle-btn").getAttribute ("data-help")],
                },
                length: served.length,
            };
        });
        assert.deepEqual (doc.head, ["meta charset=UTF-8", "meta viewport=width=device-width, initial-scale=1.0", "title Orvo Vuded",
                                     "link stylesheet inter.css", "link stylesheet orvo.css", "style"]);
        assert.equal (doc.bodyClasses, "scale-compact _theme_");
        assert.deepEqual (doc.children, ["svg", "container", "about-modal", "script"]);
        assert.deepEqual (doc.script, ["SCRIPT", "module", "kadenzo.js"]);
        assert.deepEqual (doc.sprite, ["0 0 32 32", "true"]);
        assert.deepEqual (doc.about, {
            classes: "modal-overlay",
            dialog: "modal modal-sm",
            title: "Orvo Vuded",
            close: "\u00d7",
            version: "Version",
            versionLine: "display-6",
            link: ["blue", "external"],
            href: doc.about.href,
            label: ["Dark Mode", "form-label display-3"],
            theme: ["toggle-btn blue", "Toggle dark mode"],
        });
        assert.match (doc.about.href, /^https:\/\//);

        // The plug-in writes the theme over the placeholder, keeping the page's length.
        for (const theme of ["dark", "light"])
        {
            const themed = await plugin.open ({ theme });
            const seen = await themed.evaluate (async () => {
                const served = await (await fetch ("/")).text();
                return [served.length, Array.from (document.body.classList)];
            });
            assert.deepEqual (seen, [doc.length, ["scale-compact", theme]]);
        }
    });

    test ("the page asks the plug-in for every file it embeds and nothing else", async () => {
        const page = await plugin.open();
        assert.deepEqual (page.pageErrors, []);
        assert.deepEqual (page.consoleMessages, [], "no warnings: every relay and function the page asks for exists, with its kind");
        // Chromium's own favicon request is the browser's, not the page's.
        const names = await page.evaluate (() => performance.getEntriesByType ("resource").map ((e) => new URL (e.name).pathname)
                                                      .filter ((name) => name !== "/favicon.ico").sort());
        // The page itself is the document, not one of its resources.
        assert.deepEqual (names, embeddedFiles.filter ((name) => name !== "index.html").map ((name) => "/" + name).sort());
        for (const name of ["InterVariable.woff2", "check_native_interop.js", "index.js", "inter.css", "kadenzo.js", "orvo.css", "orvo.js"])
            assert.ok (names.includes ("/" + name), `the page asks for ${name}`);
        assert.ok (await page.evaluate (() => Array.from (document.fonts).some ((f) => f.family === "InterVariable" && f.status === "loaded")),
                   "the Inter face is loaded");
    });
});
