// Plays a page in Node: runs the component's user scripts, then the unmodified
// page library, then the scripts the native side emitted, and prints what the
// page saw as one JSON object.
//   node node_page.mjs <page library folder> <input.json>
// input: { userScripts, sliders, toggles, comboBoxes, listen, calls, emitted }
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";

globalThis.window = globalThis;
const posted = [];
window.webkit = { messageHandlers: { quodl: { postMessage: (text) => posted.push(text) } } };

const input = JSON.parse(readFileSync(process.argv[3], "utf8"));
for (const script of input.userScripts)
    (0, eval)(script);

const Juce = await import(pathToFileURL(process.argv[2] + "/index.js").href);

const received = [];
for (const eventId of input.listen ?? [])
    window.__JUCE__.backend.addEventListener(eventId, (payload) => received.push({ eventId, payload }));

const sliders = (input.sliders ?? []).map((name) => [name, Juce.getSliderState(name)]);
const toggles = (input.toggles ?? []).map((name) => [name, Juce.getToggleState(name)]);
const comboBoxes = (input.comboBoxes ?? []).map((name) => [name, Juce.getComboBoxState(name)]);

const results = (input.calls ?? []).map(() => ({ settled: false }));
(input.calls ?? []).forEach((call, i) =>
    Juce.getNativeFunction(call.name)(...call.args).then((value) => Object.assign(results[i], { settled: true, value })));

const errors = [];
for (const script of input.emitted ?? []) {
    try {
        (0, eval)(script);
    } catch (error) {
        errors.push(String(error));
    }
}

await new Promise((resolve) => setTimeout(resolve, 0));

console.log(JSON.stringify({
    initialisationData: window.__JUCE__.initialisationData,
    posted,
    received,
    results,
    errors,
    sliders: Object.fromEntries(sliders.map(([n, s]) => [n, { value: s.getScaledValue(), normalised: s.getNormalisedValue(), properties: s.properties }])),
    toggles: Object.fromEntries(toggles.map(([n, s]) => [n, { value: s.getValue(), properties: s.properties }])),
    comboBoxes: Object.fromEntries(comboBoxes.map(([n, s]) => [n, { index: s.getChoiceIndex(), properties: s.properties }])),
}));
