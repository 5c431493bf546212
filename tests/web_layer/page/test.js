// Drives the web layer from inside a real page: reports what the relays
// deliver and carries out the commands the native test sends.
import * as Juce from "./index.js";

const report = Juce.getNativeFunction("report");
const data = window.__JUCE__.initialisationData;

for (const name of data.__juce__sliders) {
    const state = Juce.getSliderState(name);
    state.valueChangedEvent.addListener(() => report("slider", name, state.getScaledValue()));
}

for (const name of data.__juce__toggles) {
    const state = Juce.getToggleState(name);
    state.valueChangedEvent.addListener(() => report("toggle", name, state.getValue()));
}

for (const name of data.__juce__comboBoxes) {
    const state = Juce.getComboBoxState(name);
    state.valueChangedEvent.addListener(() => report("combo", name, state.getChoiceIndex()));
}

// The page's clock ticks in whole milliseconds, so calls are timed in batches of ten.
async function roundTrips(count) {
    const ping = Juce.getNativeFunction("ping");
    const batch = 10;
    const perCall = [];
    for (let i = 0; i < count; i += batch) {
        const start = performance.now();
        for (let j = 0; j < batch; ++j)
            await ping(i + j);
        perCall.push((performance.now() - start) / batch);
    }
    perCall.sort((a, b) => a - b);
    return perCall[Math.floor(perCall.length / 2)];
}

const commands = {
    setSlider: (c) => Juce.getSliderState(c.name).setNormalisedValue(c.value),
    dragSlider: (c) => {
        const state = Juce.getSliderState(c.name);
        state.sliderDragStarted();
        for (const value of c.values)
            state.setNormalisedValue(value);
        state.sliderDragEnded();
    },
    beginDrag: (c) => {
        const state = Juce.getSliderState(c.name);
        state.sliderDragStarted();
        state.setNormalisedValue(c.value);
    },
    setToggle: (c) => Juce.getToggleState(c.name).setValue(c.value),
    setCombo: (c) => Juce.getComboBoxState(c.name).setChoiceIndex(c.value),
    echo: async (c) => {
        const result = await Juce.getNativeFunction("echo")(...c.args);
        report("echo", result);
    },
    fetch: async (c) => {
        const response = await fetch(c.url);
        const body = await response.arrayBuffer();
        report("fetch", c.url, response.status, body.byteLength, response.headers.get("content-type") ?? "");
    },
    roundTrips: async (c) => report("roundTrips", await roundTrips(c.count)),
    navigateAway: () => { window.location.href = "about:srcdoc"; },
    openWindow: () => report("openWindow", window.open("juce://juce.backend/index.html") === null),
};

window.__JUCE__.backend.addEventListener("test_command", (c) => commands[c.action](c));

// The key test types only once the page holds the keyboard focus.
const reportFocus = () => {
    if (document.hasFocus())
        report("focused");
};
window.addEventListener("focus", reportFocus);
document.addEventListener("pointerup", reportFocus);

// The page keeps "a" for itself and leaves every other key alone.
document.addEventListener("keydown", (event) => {
    if (event.key === "a")
        event.preventDefault();
    report("keydown", event.key);
});

// A drag of the element is the native side's to carry out, as a file drag out of the window.
const dragSource = document.getElementById("drag-source");
dragSource.addEventListener("dragstart", (event) => {
    event.preventDefault();
    report("dragstart");
    Juce.getNativeFunction("dragOut")();
});
dragSource.addEventListener("click", () => report("click"));

document.getElementById("status").textContent = "ready";
report("ready", navigator.userAgent);
