// A test double of the plug-in's native side, installed before any page script
// runs (playwright's addInitScript). It speaks the web view layer's protocol:
// window.__JUCE__ with the six initialisation arrays, postMessage(text) taking
// {eventId, payload} JSON text, and the backend event bus whose emitByBackend(id,
// jsonText) delivers native events to the page. Behind it sit the plug-in's 180
// parameters (IDs, kinds, ranges and defaults written out here on their own, not
// taken from the page), one relay each with an attachment's behaviour, the twelve
// native functions, a host that hears every edit made in the window with its
// gestures, as a VST3 host hears beginEdit, performEdit and endEdit, and the
// pattern grid's four (getPattern, editPattern, undoPattern, stopPatternEvents)
// with their events (patternChanged, playPosition), sent from getPattern to
// stopPatternEvents: a stored pattern rendered with the parameters in a simple
// way of its own (shift, enable, density thinning with ranks in step order,
// the force switches, velocity classes), so that the page's grid can be driven
// as the plug-in drives it.
//
// Tests drive it through window.nativeDouble: what the page sent, the values the
// parameters hold, host automation, new relay properties, and native answers
// (fixed, held until released, or a bridge that throws); models that cannot be
// loaded, whose choice the page hears of as the event "modelStatus".
(() => {
    "use strict";

    const config = window.__nativeDoubleConfig || {};
    const MODEL_NAMES = ["Iron Kite", "Quiet Ember", "Wolf Den", "Pale Rivet", "Dune Relay", "Frost Ledge",
                         "Moss Piper", "Jade Orb", "Twig Fog", "Coral Drift", "Salt Vane", "Ash Heron",
                         "Tin Comet", "Palm Echo", "Cinder Gulf", "Lunar Moth"];
    const EXPORT_FILE = "/tmp/orvo_drums_export.mid";
    const FUNCTION_NAMES = ["initModels", "exportAndDragMidi", "exportMIDI", "randomizeUnlockedParameters", "getProductInfo",
                            "resetParameters", "openURL", "saveSetting", "loadSetting", "forwardKeyEvent",
                            "getModelDetails", "getModelStatus", "getPattern", "editPattern", "undoPattern", "stopPatternEvents"];
    const MODEL_STYLES = ["all styles", "rock", "funk", "hip-hop", "jazz", "Latin", "Afro-Cuban", "punk", "New Orleans", "soul",
                          "country and blues", "pop", "reggae", "Afrobeat and highlife", "beats of all styles", "fills of all styles"];
    const VOICES = ["BD", "SD", "CH", "OH", "LT", "MT", "HT", "RS", "CP", "CB", "CY"];
    const PITCHES = { BD: 36, SD: 38, CH: 42, OH: 46, LT: 43, MT: 47, HT: 50, RS: 37, CP: 39, CB: 49, CY: 51 };

    // [id, name, kind, min or choices, max, default] in host parameter order.
    const integer = (id, name, min, max, value) => ({ id, name, kind: "int", min, max, default: value });
    const float = (id, name, min, max, value) => ({ id, name, kind: "float", min, max, default: value });
    const bool = (id, name, value) => ({ id, name, kind: "bool", default: value });
    const choice = (id, name, choices) => ({ id, name, kind: "choice", choices, default: 0 });

    const parameters = [
        choice ("model", "Model", MODEL_NAMES),
        bool ("generate", "Generate", false),
        integer ("patternlength", "Length", 1, 32, 16),
        integer ("maxcontext", "Max Context", 1, 16, 8),
        float ("temperature", "Temperature", 0.1, 2.0, 1.0),
        float ("topp", "Top P", 0.1, 1.0, 1.0),
        float ("temperaturemin", "Temperature Min", 0.1, 2.0, 0.8),
        float ("temperaturemax", "Temperature Max", 0.1, 2.0, 1.2),
        float ("toppmin", "Top P Min", 0.1, 1.0, 0.8),
        float ("toppmax", "Top P Max", 0.1, 1.0, 1.0),
        integer ("maxcontextmin", "Max Context Min", 1, 16, 4),
        integer ("maxcontextmax", "Max Context Max", 1, 16, 12),
        integer ("variation", "Variation", 0, 7, 0),
        choice ("variationtype", "Variation Type", ["parallel", "beam"]),
        // A choice of 1/1 to 1/16 with a slider's relay, which carries it as the plain values 0 to 4, steps of 1.
        integer ("speed", "Speed", 0, 4, 0),
        bool ("lfo", "VAR", false),
        ...[0, 1, 2, 3, 4, 5, 6, 7].map ((i) => bool ("enabledVariation" + i, "Enabled Variation " + (i + 1), i < 2)),
        integer ("velocityMain", "Velocity Main", 0, 100, 100),
        integer ("densityMain", "Density Main", 0, 100, 100),
        bool ("fourfloor", "Force 4OTF", false),
        bool ("forceoh", "Force OH", false),
        bool ("forcesd", "Force SD", false),
        integer ("continue", "Continue", 0, 16, 0),
        bool ("lockTemperature", "Lock Temperature", false),
        bool ("lockTopp", "Lock Top P", false),
        bool ("lockMaxContext", "Lock Max Context", false),
        bool ("lockModel", "Lock Model", false),
        ...VOICES.flatMap ((v) => [
            integer ("velocity" + v, "Velocity " + v, 0, 127, 100),
            integer ("pitch" + v, "Pitch " + v, 0, 127, PITCHES[v]),
            integer ("density" + v, "Density " + v, 0, 100, 100),
            bool ("enabled" + v, "Enabled " + v, true),
            integer ("shift" + v, "Shift " + v, 0, 3, 0),
            bool ("lockVelocity" + v, "Lock Velocity " + v, false),
            bool ("lockDensity" + v, "Lock Density " + v, false),
            bool ("lock" + v, "Lock " + v, false),
            bool ("generate" + v, "Generate " + v, false),
            integer ("velocitymin" + v, "Velocity Min " + v, 0, 127, 60),
            integer ("velocitymax" + v, "Velocity Max " + v, 0, 127, 127),
            integer ("densitymin" + v, "Density Min " + v, 0, 100, 80),
            integer ("densitymax" + v, "Density Max " + v, 0, 100, 100),
        ]),
        integer ("playeverybar", "Every Bar", 1, 8, 1),
        integer ("shiftbar", "Shift Bar", 0, 8, 0),
        integer ("swing", "Swing", 50, 75, 50),
    ];

    const byId = new Map();
    parameters.forEach ((p, index) => {
        p.index = index;
        p.value = p.default; // plain: a number, a boolean or a choice index
        byId.set (p.id, p);
    });

    const relayKind = (p) => (p.kind === "bool" ? "toggle" : p.kind === "choice" ? "comboBox" : "slider");
    const eventIdOf = (p) => "__juce__" + relayKind (p) + p.id;
    const relayByEventId = new Map (parameters.map ((p) => [eventIdOf (p), p]));

    // ------------------------------------------------------------ values

    // Plain values cross the bridge as 32-bit floats widened to doubles, as JUCE's do.
    const f32 = (x) => Math.fround (x);

    /** What the relay carries for a parameter's current value. */
    function relayValue (p)
    {
        if (p.kind === "bool")
            return p.value;
        if (p.kind === "choice")
            return f32 (p.choices.length > 1 ? p.value / (p.choices.length - 1) : 0);
        return f32 (p.value);
    }

    function normalised (p, plain)
    {
        if (p.kind === "bool")
            return plain ? 1 : 0;
        if (p.kind === "choice")
            return p.choices.length > 1 ? plain / (p.choices.length - 1) : 0;
        return f32 ((plain - p.min) / (p.max - p.min));
    }

    /** The parameter's own snapping: integers and choices round, floats keep to the 0.01 grid of their range. */
    function legalPlain (p, wanted)
    {
        if (p.kind === "bool")
            return Boolean (wanted);
        if (p.kind === "choice")
            return Math.min (p.choices.length - 1, Math.max (0, Math.round (wanted)));
        const clamped = Math.min (p.max, Math.max (p.min, wanted));
        if (p.kind === "int")
            return Math.round (clamped);
        return f32 (p.min + 0.01 * Math.round ((clamped - p.min) / 0.01));
    }

    /** A relay's value as the attachment turns it into a plain value: a combo box carries a normalised one. */
    function plainFromRelay (p, value)
    {
        if (p.kind === "choice")
            return legalPlain (p, Math.min (1, Math.max (0, value)) * (p.choices.length - 1));
        return legalPlain (p, value);
    }

    function properties (p)
    {
        if (p.kind === "bool")
            return { name: p.name, parameterIndex: p.index };
        if (p.kind === "choice")
            return { name: p.name, parameterIndex: p.index, choices: p.choices.slice() };
        return {
            start: p.min,
            end: p.max,
            skew: 1,
            name: p.name,
            label: "",
            numSteps: p.kind === "int" ? p.max - p.min + 1 : 2147483647,
            interval: p.kind === "int" ? 1 : 0.01,
            parameterIndex: p.index,
        };
    }

    // ------------------------------------------------------------ the bus

    const listeners = new Map();
    let nextListenerId = 0;

    const backend = {
        addEventListener (eventId, fn)
        {
            if (!listeners.has (eventId))
                listeners.set (eventId, new Map());
            const id = nextListenerId++;
            listeners.get (eventId).set (id, fn);
            return [eventId, id];
        },
        removeEventListener ([eventId, id])
        {
            listeners.get (eventId)?.delete (id);
        },
        emitEvent (eventId, object)
        {
            window.__JUCE__.postMessage (JSON.stringify ({ eventId, payload: object }));
        },
        emitByBackend (eventId, text)
        {
            const forEvent = listeners.get (eventId);
            if (!forEvent)
                return;
            const payload = JSON.parse (text);
            for (const fn of Array.from (forEvent.values()))
                fn (payload);
        },
    };

    /** A native event to the page, as JSON text like the real layer's. */
    function emit (eventId, payload)
    {
        backend.emitByBackend (eventId, JSON.stringify (payload));
    }

    // Native work happens after the page's script task, as across the real bridge.
    const double = { busy: 0 };
    function later (fn)
    {
        ++double.busy;
        setTimeout (() => {
            try
            {
                fn();
            }
            finally
            {
                --double.busy;
            }
        }, 0);
    }

    function sendProperties (p)
    {
        emit (eventIdOf (p), { eventType: "propertiesChanged", ...properties (p) });
    }

    function sendValue (p)
    {
        emit (eventIdOf (p), { eventType: "valueChanged", value: relayValue (p) });
    }

    /** Sets a parameter as the host or a native function does; the attachment tells the page. */
    function setPlain (p, plain)
    {
        const before = p.value;
        p.value = legalPlain (p, plain);
        sendValue (p);
        if (p.id === "generate" && p.value !== before)
            generate();
        if (p.value !== before)
            later (() => patternChanged());
        if (p.id === "model" && p.value !== before)
            chooseModel (p.value);
    }

    // ------------------------------------------------------- model status

    // As the plug-in keeps it: a model made unusable (makeUnusable) is not
    // loaded when chosen, the one playing stays, and the page hears why.
    const unusable = new Map();
    let playingModel = 0;
    let modelStatus = { problem: "none", chosen: 0, chosenName: MODEL_NAMES[0], playing: 0, playingName: MODEL_NAMES[0], message: "" };

    function chooseModel (index)
    {
        const problem = unusable.get (index);
        if (problem === undefined)
            playingModel = index;
        modelStatus = { problem: problem?.problem ?? "none", chosen: index, chosenName: MODEL_NAMES[index], playing: playingModel,
                        playingName: MODEL_NAMES[playingModel],
                        message: problem ? `“${MODEL_NAMES[index]}” ${problem.reason}; still playing “${MODEL_NAMES[playingModel]}”.` : "" };
        const sent = modelStatus;
        later (() => emit ("modelStatus", sent));
    }

    // ------------------------------------------------------------ the host

    // Every edit made in the window, in order, as the host hears it:
    // { id, edit: "begin" }, { id, edit: "value", value }, { id, edit: "end" }.
    const hostEdits = [];

    function hear (p, edit)
    {
        hostEdits.push (edit === "value" ? { id: p.id, edit, value: p.value } : { id: p.id, edit });
    }

    /** A change made in the plug-in's window: the host hears the new value, as one gesture of its
        own when asked; a value that changes nothing is not heard. */
    function editFromWindow (p, plain, asCompleteGesture)
    {
        const value = legalPlain (p, plain);
        if (normalised (p, value) === normalised (p, p.value))
            return;
        if (asCompleteGesture)
            hear (p, "begin");
        setPlain (p, value);
        hear (p, "value");
        if (asCompleteGesture)
            hear (p, "end");
    }

    const waitingRelays = [];

    // A page change reaches the parameter only when it differs, and then comes back
    // as the attachment's echo (JUCE's ParameterAttachment does both). A slider's value
    // is part of the drag the page has begun, if any; a toggle's or combo box's change
    // is one gesture. A drag's second begin, or an end without a begin, is ignored.
    function relayEvent (p, payload)
    {
        const type = payload && payload.eventType;
        if (type === "requestInitialUpdate")
        {
            if (config.holdInitialUpdates)
                waitingRelays.push (p);
            else
            {
                sendProperties (p);
                sendValue (p);
            }
        }
        else if (type === "valueChanged")
        {
            const value = payload.value;
            if (p.kind === "bool" ? typeof value !== "boolean" : typeof value !== "number")
                return;
            editFromWindow (p, plainFromRelay (p, value), relayKind (p) !== "slider");
        }
        else if (type === "sliderDragStarted" && relayKind (p) === "slider" && !p.dragging)
        {
            p.dragging = true;
            hear (p, "begin");
        }
        else if (type === "sliderDragEnded" && relayKind (p) === "slider" && p.dragging)
        {
            p.dragging = false;
            hear (p, "end");
        }
    }


    // ------------------------------------------------------------ pattern

    // The cell bits the plug-in sends: velocity in the low seven, then these.
    const CELL = { sounds: 1 << 7, stored: 1 << 8, thinned: 1 << 9, forced: 1 << 10, muted: 1 << 11, classShift: 12 };

    // stored[variation][step] = { hits: bit per voice, classes: [11] }
    const emptyPattern = () => Array.from ({ length: 8 }, () => Array.from ({ length: 32 }, () => ({ hits: 0, classes: new Array (11).fill (1) })));
    let stored = emptyPattern();
    let undoPattern = null;
    let subscribed = false;
    let position = { playing: false, step: -1, variation: 0, sounding: false };

    const copyPattern = (p) => p.map ((v) => v.map ((s) => ({ hits: s.hits, classes: s.classes.slice() })));

    /** A plain rock beat in every variation: BD 0 8 10, SD 4 12 (accented), CH on eighths (soft off-beats). */
    function rockBeat()
    {
        const p = emptyPattern();
        for (let v = 0; v < 8; ++v)
            for (let s = 0; s < 32; ++s)
            {
                const q = s % 16;
                const step = p[v][s];
                if (q === 0 || q === 8 || q === 10)
                    step.hits |= 1 << 0;
                if (q === 4 || q === 12)
                {
                    step.hits |= 1 << 1;
                    step.classes[1] = 2;
                }
                if (q % 2 === 0)
                {
                    step.hits |= 1 << 2;
                    step.classes[2] = q % 4 === 0 ? 1 : 0;
                }
            }
        return p;
    }
    stored = rockBeat();

    const value = (id) => byId.get (id).value;

    function render()
    {
        const length = Math.min (32, Math.max (1, value ("patternlength")));
        const cells = [];
        for (let v = 0; v < 8; ++v)
        {
            const rows = [];
            VOICES.forEach ((code, voice) => {
                // Ranks in step order, counting each bar position once.
                const positions = [...new Set (Array.from ({ length }, (_, k) => k).filter ((k) => (stored[v][k].hits >> voice) & 1).map ((k) => k % 16))].sort ((a, b) => a - b);
                const threshold = Math.round (value ("density" + code) * value ("densityMain") / 100);
                const row = [];
                for (let step = 0; step < length; ++step)
                {
                    const shifted = (((step - 4 * value ("shift" + code)) % length) + length) % length;
                    const record = stored[v][shifted];
                    const hit = ((record.hits >> voice) & 1) === 1;
                    const thinned = hit && Math.floor (100 / length) * positions.indexOf (shifted % 16) >= threshold;
                    const q = step % 16;
                    const forced = (voice === 0 && value ("fourfloor") && q % 4 === 0) || (voice === 1 && value ("forcesd") && q % 8 === 4)
                                   || (voice === 3 && value ("forceoh") && q % 4 === 2);
                    const enabled = value ("enabled" + code);
                    const cls = record.classes[voice];
                    let bits = (hit ? CELL.stored : 0) | (thinned ? CELL.thinned : 0) | (forced ? CELL.forced : 0) | (enabled ? 0 : CELL.muted) | (cls << CELL.classShift);
                    if ((enabled && hit && !thinned) || forced)
                    {
                        const velocity = voice === 0 && forced || cls === 2 ? 127 : cls === 1 ? Math.round (value ("velocityMain") / 100 * value ("velocity" + code)) : 64;
                        if (velocity > 0)
                            bits |= CELL.sounds | velocity;
                    }
                    row.push (bits);
                }
                rows.push (row);
            });
            cells.push (rows);
        }
        return {
            length,
            playing: value ("variation"),
            cycling: value ("lfo"),
            enabled: Array.from ({ length: 8 }, (_, i) => value ("enabledVariation" + i)),
            canUndo: undoPattern !== null,
            notes: VOICES.map ((code) => value ("pitch" + code)),
            cells,
        };
    }

    /** The plug-in sends the whole pattern whenever what sounds may have changed. */
    function patternChanged()
    {
        if (subscribed)
            emit ("patternChanged", render());
    }

    function positionFor (length)
    {
        return { ...position, step: position.step >= 0 ? position.step % length : -1 };
    }

    function setPlayPosition (next)
    {
        position = { ...position, ...next };
        if (subscribed)
            emit ("playPosition", positionFor (value ("patternlength")));
    }

    function remember()
    {
        undoPattern = copyPattern (stored);
    }

    /** A new pattern, as GEN makes one: the rock beat with a different hat and tom figure each time. */
    let generations = 0;
    function generate()
    {
        remember();
        ++generations;
        stored = rockBeat();
        for (let v = 0; v < 8; ++v)
            for (let s = 0; s < 32; ++s)
                if ((s * 7 + v * 3 + generations * 5) % 11 === 0)
                    stored[v][s].hits ^= (1 << 3) | (1 << 4);
    }

    function applyEdit (edit)
    {
        const whole = (x) => Number.isInteger (x);
        if (!edit || typeof edit !== "object" || ![edit.variation, edit.voice, edit.step, edit.velocityClass].every (whole) || typeof edit.hit !== "boolean"
            || edit.variation < 0 || edit.variation > 7 || edit.voice < 0 || edit.voice > 10 || edit.step < 0 || edit.step > 31
            || edit.velocityClass < 0 || edit.velocityClass > 2)
            return { success: false, error: "Invalid edit" };
        const length = Math.min (32, Math.max (1, value ("patternlength")));
        const code = VOICES[edit.voice];
        const step = (((edit.step - 4 * value ("shift" + code)) % length) + length) % length;
        remember();
        const record = stored[edit.variation][step];
        if (edit.hit)
        {
            record.hits |= 1 << edit.voice;
            record.classes[edit.voice] = edit.velocityClass;
        }
        else
            record.hits &= ~(1 << edit.voice);
        later (patternChanged);
        return { success: true };
    }

    // ----------------------------------------------------- native functions

    function randomInRange (p, lowId, highId)
    {
        const low = byId.get (lowId).value;
        const high = byId.get (highId).value;
        const r = Math.random();
        return p.kind === "float" ? low + (high - low) * r : low + Math.floor (r * (high - low + 1));
    }

    const randomTargets = [["temperature", "lockTemperature", "temperaturemin", "temperaturemax"],
                           ["topp", "lockTopp", "toppmin", "toppmax"],
                           ["maxcontext", "lockMaxContext", "maxcontextmin", "maxcontextmax"],
                           ...VOICES.flatMap ((v) => [["velocity" + v, "lockVelocity" + v, "velocitymin" + v, "velocitymax" + v],
                                                      ["density" + v, "lockDensity" + v, "densitymin" + v, "densitymax" + v]])];

    const functions = {
        initModels: () => MODEL_NAMES.slice(),
        exportAndDragMidi: () => ({ success: true, filePath: EXPORT_FILE }),
        exportMIDI: () => ({ success: true, filePath: "/home/producer/Music/groove.mid" }),
        randomizeUnlockedParameters: () => {
            for (const [id, lock, low, high] of randomTargets)
                if (!byId.get (lock).value)
                    editFromWindow (byId.get (id), randomInRange (byId.get (id), low, high), true);
            if (!byId.get ("lockModel").value)
                editFromWindow (byId.get ("model"), Math.floor (Math.random() * MODEL_NAMES.length), true);
            return { success: true };
        },
        getProductInfo: () => ({ productName: "Orvo Vuded", productVersion: config.productVersion }),
        resetParameters: () => {
            for (const p of parameters)
                editFromWindow (p, p.default, true);
            return { success: true };
        },
        openURL: (params) => (params.length === 0 ? { success: false, error: "URL parameter is required" }
                                                  : String (params[0]) === "" ? { success: false, error: "URL cannot be empty" }
                                                                              : { success: true }),
        saveSetting: (params) => (params.length < 2 ? { success: false, error: "Both name and value parameters are required" }
                                                    : { success: true }),
        loadSetting: (params) => (Object.hasOwn (config.settings ?? {}, String (params[0])) ? { success: true, value: config.settings[String (params[0])] }
                                                                                           : { success: false, error: "Setting not found" }),
        forwardKeyEvent: () => true,
        getModelDetails: () => MODEL_NAMES.map ((name, i) => ({ name, style: MODEL_STYLES[i], own: false })),
        getModelStatus: () => ({ success: true, ...modelStatus }),
        getPattern: () => {
            subscribed = true;
            return { pattern: render(), position: positionFor (value ("patternlength")) };
        },
        editPattern: (params) => applyEdit (params[0]),
        stopPatternEvents: () => {
            subscribed = false;
            return { success: true };
        },
        undoPattern: () => {
            if (undoPattern === null)
                return { success: false, error: "Nothing to undo" };
            [stored, undoPattern] = [undoPattern, stored];
            later (patternChanged);
            return { success: true };
        },
    };

    const fixedAnswers = new Map();
    const heldNames = new Set (config.hold || []);
    const held = [];
    const brokenNames = new Set (config.broken || []);

    function complete (resultId, result)
    {
        emit ("__juce__complete", { promiseId: resultId, result });
    }

    function invoke (call)
    {
        if (!call || typeof call.name !== "string" || !FUNCTION_NAMES.includes (call.name))
            return; // an unknown function's promise stays pending, as natively
        const params = Array.isArray (call.params) ? call.params : [];
        if (heldNames.has (call.name))
        {
            held.push ({ name: call.name, resultId: call.resultId });
            return;
        }
        const result = fixedAnswers.has (call.name) ? fixedAnswers.get (call.name) : functions[call.name] (params);
        complete (call.resultId, result);
    }

    // ------------------------------------------------------------ messages

    const sent = [];

    function postMessage (text)
    {
        const message = JSON.parse (String (text));
        if (message.eventId === "__juce__invoke" && brokenNames.has (message.payload?.name))
            throw new Error ("the native bridge is gone");
        sent.push (message);
        later (() => {
            if (message.eventId === "__juce__invoke")
                invoke (message.payload);
            else if (relayByEventId.has (message.eventId))
                relayEvent (relayByEventId.get (message.eventId), message.payload);
        });
    }

    const ofKind = (kind) => parameters.filter ((p) => relayKind (p) === kind).map ((p) => p.id);

    window.__JUCE__ = {
        initialisationData: {
            __juce__platform: Array.isArray (config.platform) ? config.platform : ["linux"],
            __juce__functions: FUNCTION_NAMES.slice(),
            __juce__sliders: ofKind ("slider"),
            __juce__toggles: ofKind ("toggle"),
            __juce__comboBoxes: ofKind ("comboBox"),
            __juce__registeredGlobalEventIds: parameters.map (eventIdOf),
        },
        postMessage,
        backend,
    };

    // -------------------------------------------------------- test controls

    const parameter = (id) => {
        const p = byId.get (id);
        if (!p)
            throw new Error ("no parameter " + id);
        return p;
    };

    Object.assign (double, {
        modelNames: MODEL_NAMES,
        exportFile: EXPORT_FILE,
        /** Every message the page posted, parsed: {eventId, payload}. */
        sent,
        /** The native function calls the page made, in order: {name, params}. */
        calls: () => sent.filter ((m) => m.eventId === "__juce__invoke").map ((m) => ({ name: m.payload.name, params: m.payload.params })),
        /** Value changes the page sent for one relay. */
        changesOf: (id) => sent.filter ((m) => m.eventId === eventIdOf (parameter (id)) && m.payload?.eventType === "valueChanged")
                               .map ((m) => m.payload.value),
        /** What the host heard of one parameter's edits from the window, in order: "begin",
            the values, "end". */
        gesturesOf: (id) => hostEdits.filter ((e) => e.id === parameter (id).id).map ((e) => (e.edit === "value" ? e.value : e.edit)),
        /** Every edit the host heard, in order. */
        hostEdits,
        /** A parameter's plain value: a number, a boolean, or a choice index. */
        value: (id) => parameter (id).value,
        values: () => Object.fromEntries (parameters.map ((p) => [p.id, p.value])),
        /** Host automation: the parameter changes and its relay tells the page. */
        automate: (id, plain) => setPlain (parameter (id), plain),
        /** A raw relay value, as a relay would send it, without touching the parameter. */
        pushRelayValue: (id, value) => emit (eventIdOf (parameter (id)), { eventType: "valueChanged", value }),
        pushProperties: (id, changes) => emit (eventIdOf (parameter (id)), { eventType: "propertiesChanged", ...properties (parameter (id)), ...changes }),
        /** Every later call of the function answers this result. */
        answer: (name, result) => fixedAnswers.set (name, result),
        /** Calls of the function wait until release(). */
        hold: (name) => heldNames.add (name),
        release: (name, result) => {
            heldNames.delete (name);
            const waiting = held.filter ((c) => c.name === name);
            held.splice (0, held.length, ...held.filter ((c) => c.name !== name));
            for (const call of waiting)
                complete (call.resultId, result !== undefined ? result : functions[name] ([]));
        },
        /** Answers the relays' requests for their first value (held with holdInitialUpdates). */
        answerInitialUpdates: () => {
            for (const p of waitingRelays.splice (0))
            {
                sendProperties (p);
                sendValue (p);
            }
        },
        /** Choosing the model at index fails from now on, for the problem given ("damaged", ...) and its
            reason ("is damaged: ..."), as a damaged file would. */
        makeUnusable: (index, problem, reason) => unusable.set (index, { problem, reason }),
        /** A native event to the page, as the plug-in sends it. */
        emit,
        /** Posting a call of the function throws, as a bridge that is gone would. */
        breakBridge: (name) => brokenNames.add (name),
        /** The stored pattern: set one hit (with its class) or clear it, and tell the page. */
        store: (variation, voice, step, hit, velocityClass = 1) => {
            const record = stored[variation][step];
            record.hits = hit ? record.hits | (1 << voice) : record.hits & ~(1 << voice);
            record.classes[voice] = velocityClass;
            patternChanged();
        },
        /** Whether a hit is stored, and its class. */
        storedHit: (variation, voice, step) => ({ hit: ((stored[variation][step].hits >> voice) & 1) === 1, velocityClass: stored[variation][step].classes[voice] }),
        /** The pattern as the page would be sent it now. */
        pattern: () => render(),
        /** Where playback is: { playing, step (counted from the first bar line), variation, sounding }. */
        play: (next) => setPlayPosition (next),
        /** Whether the page shows the grid (and so hears of the pattern's changes). */
        subscribed: () => subscribed,
    });
    window.nativeDouble = double;
}) ();
