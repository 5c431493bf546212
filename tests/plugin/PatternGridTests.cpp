// The pattern grid in the processor and at the window's end: edits by grid
// column (after the voice's shift) kept with the project, in the export and
// in playback within a step, the host told of them, and the bridge's
// functions and events as the page meets them.
#include "TestSupport.h"

#include "PluginEditor.h"
#include "FakeBackend.h"

using namespace testing_support;

namespace
{
    // The model file is written into the temporary folder before makeProcessor is given that
    // folder.
    struct Fixture
    {
        Fixture()
        {
            writeModel (folder.file ("0.bin"), rockModel());
            processor = makeProcessor (folder.get());
        }

        PatternGrid& grid() { return processor->getPatternGrid(); }

        TempFolder folder;
        // Declared after folder, so it is destroyed first, before the folder goes.
        std::unique_ptr<KadenzoAudioProcessor> processor;
    };

    struct Note
    {
        int tick, note, velocity;
        bool operator== (const Note&) const = default;
    };

    // Exports the pattern, reads the file back and returns every note-on in track 0 as raw tick,
    // note and velocity. A failed write or read is recorded as a test failure, but whatever was
    // found is still returned.
    std::vector<Note> exportedNotes (KadenzoAudioProcessor& p, const juce::File& target)
    {
        EXPECT_TRUE (p.exportMidiFileTo (target));
        juce::FileInputStream in (target);
        juce::MidiFile midi;
        EXPECT_TRUE (midi.readFrom (in));
        std::vector<Note> notes;
        for (const auto* e : *midi.getTrack (0))
            if (e->message.isNoteOn())
                notes.push_back ({ (int) e->message.getTimeStamp(), e->message.getNoteNumber(), e->message.getVelocity() });
        return notes;
    }

    // The test takes a step as 120 ticks, so column 3 is a note-on at tick 360.
    bool exports (const std::vector<Note>& notes, int step, int note)
    {
        return std::any_of (notes.begin(), notes.end(), [&] (const Note& n) { return n.tick == step * 120 && n.note == note; });
    }

    // Counts only the notices that say non-parameter state changed, which is how edits and undo
    // reach the host; parameter notices add nothing.
    struct HostListener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            stateChanges += details.nonParameterStateChanged ? 1 : 0;
        }
        int stateChanges = 0;
    };
}

TEST (PatternGrid, AnEditByColumnLandsOnTheStoredStepTheVoicePlaysThereAndIsExported)
{
    struct Case
    {
        int shift, length, column, storedStep;
    };
    // Each case is shift, length, grid column and the stored step it must reach. They fit column =
    // stored step + shift × 4, wrapped at the length: with shift 1, step 2 shows at column 6 and
    // step 13 at 17 − 16 = 1; with length 12 and shift 2, step 2 shows at 10.
    const Case cases[] { { 0, 16, 2, 2 }, { 1, 16, 6, 2 }, { 1, 16, 1, 13 }, { 3, 16, 3, 7 }, { 2, 12, 10, 2 }, { 1, 32, 20, 16 } };

    for (const auto& c : cases)
    {
        Fixture f;
        auto& p = *f.processor;
        set (p, "shiftLT", (float) c.shift);
        set (p, "patternlength", (float) c.length);
        // A fixed pitch for LT gives the export a note number to look for.
        set (p, "pitchLT", 45);
        const auto what = "shift " + std::to_string (c.shift) + ", length " + std::to_string (c.length) + ", column " + std::to_string (c.column);

        // The arguments are variation, voice, grid column, hit or clear, velocity class and
        // stroke.
        ASSERT_TRUE (f.grid().edit (0, LT, c.column, true, 2, 1)) << what;
        EXPECT_TRUE (p.hooks().getPattern().step (0, c.storedStep).hasHit (LT)) << what;
        EXPECT_EQ (p.hooks().getPattern().step (0, c.storedStep).velocityClass (LT), 2) << what;

        const auto notes = exportedNotes (p, f.folder.file ("edit.mid"));
        EXPECT_TRUE (exports (notes, c.column, 45)) << what << ": the file holds the hit where the grid shows it";
        // Exactly one note 45: the hit is at the column and not also at the stored step where the
        // two differ.
        EXPECT_EQ (std::count_if (notes.begin(), notes.end(), [] (const Note& n) { return n.note == 45; }), 1) << what;

        // And the view shows it there.
        const auto cell = f.grid().view().cells[0][LT][(size_t) c.column];
        // Velocity class 2 sounds at 127 in this setup.
        EXPECT_TRUE (cell.storedHit && cell.sound.valid && cell.sound.velocity == 127) << what;

        // A new stroke, 2, makes the clear an edit of its own rather than part of the first one.
        ASSERT_TRUE (f.grid().edit (0, LT, c.column, false, 1, 2)) << what;
        EXPECT_FALSE (exports (exportedNotes (p, f.folder.file ("edit.mid")), c.column, 45)) << what;
    }
}

TEST (PatternGrid, RefusesEditsOutsideThePattern)
{
    Fixture f;
    // A copy taken before the edits, so that each refused edit can be shown to have changed
    // nothing.
    const auto before = f.processor->hooks().getPattern();
    struct Case
    {
        int variation, voice, column, velocityClass;
    };
    // Variation 8 or −1, voice 11 or −1 and column 32 or −1 fall outside 8 variations, 11 voices
    // and 32 columns; class 3 or −1 falls outside the classes 0 to 2 that the other tests use.
    for (const auto& c : { Case { 8, 0, 0, 1 }, Case { -1, 0, 0, 1 }, Case { 0, 11, 0, 1 }, Case { 0, -1, 0, 1 },
                           Case { 0, 0, 32, 1 }, Case { 0, 0, -1, 1 }, Case { 0, LT, 2, 3 }, Case { 0, LT, 2, -1 } })
        EXPECT_FALSE (f.grid().edit (c.variation, c.voice, c.column, true, c.velocityClass, 1));
    EXPECT_EQ (f.processor->hooks().getPattern(), before);
}

TEST (PatternGrid, EditsAreKeptWithTheProjectAndAnUneditedSaveIsAsBefore)
{
    Fixture f;
    auto& p = *f.processor;
    juce::MemoryBlock unedited;
    // Saved before any edit, as the base the edited save is compared with.
    p.getStateInformation (unedited);

    ASSERT_TRUE (f.grid().edit (3, CB, 5, true, 0, 1));
    // An edit that changes nothing returns false, so this also requires variation 3 to hold a BD
    // hit at step 0.
    ASSERT_TRUE (f.grid().edit (3, BD, 0, false, 1, 2));
    const auto edited = p.hooks().getPattern();
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    // The edit is in the saved pattern element, the only thing that differs.
    const auto xmlOf = [] (const juce::MemoryBlock& block) { return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()); };
    const auto before = xmlOf (unedited), after = xmlOf (saved);
    ASSERT_TRUE (before && after);
    // Both saves lose their PATTERN elements, so any remaining difference would lie outside the
    // pattern.
    before->deleteAllChildElementsWithTagName ("PATTERN");
    after->deleteAllChildElementsWithTagName ("PATTERN");
    EXPECT_TRUE (before->isEquivalentTo (after.get(), false));

    // A second fixture, with its own folder and processor, stands for the project opened again.
    Fixture reopened;
    reopened.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (reopened.processor->hooks().getPattern(), edited);
    EXPECT_TRUE (reopened.processor->hooks().getPattern().step (3, 5).hasHit (CB));
    EXPECT_FALSE (reopened.grid().undo()) << "a reopened project has nothing to undo";
}

TEST (PatternGrid, EditsAndUndoTellTheHostTheStateChanged)
{
    Fixture f;
    HostListener host;
    f.processor->addListener (&host);

    EXPECT_TRUE (f.grid().edit (0, RS, 3, true, 1, 1));
    // One notice per edit that changes the pattern; the identical edit after it returns false and
    // sends none.
    EXPECT_EQ (host.stateChanges, 1);
    EXPECT_FALSE (f.grid().edit (0, RS, 3, true, 1, 1)) << "the same hit again";
    EXPECT_EQ (host.stateChanges, 1);
    EXPECT_TRUE (f.grid().undo());
    EXPECT_EQ (host.stateChanges, 2);

    // Generating is a parameter change, which the host hears of as one.
    flip (*f.processor, "generate");
    // Unchanged: the listener counts no parameter notices, yet the generated pattern still became
    // an undo step.
    EXPECT_EQ (host.stateChanges, 2);
    EXPECT_TRUE (f.grid().undo()) << "the generation is undone";
    EXPECT_EQ (host.stateChanges, 3);
    f.processor->removeListener (&host);
}

TEST (PatternGrid, OneDragIsOneUndoStepUnlessSomethingElseChangedThePatternMeanwhile)
{
    Fixture f;
    auto& p = *f.processor;
    const auto start = p.hooks().getPattern();

    for (int column : { 1, 2, 3 })
        ASSERT_TRUE (f.grid().edit (0, HT, column, true, 1, 7));
    ASSERT_TRUE (f.grid().undo());
    EXPECT_EQ (p.hooks().getPattern(), start);

    // A generation between two edits of one stroke ends the stroke.
    ASSERT_TRUE (f.grid().undo()); // the drag again
    ASSERT_TRUE (f.grid().edit (0, HT, 5, true, 1, 9));
    flip (p, "generate");
    const auto generated = p.hooks().getPattern();
    // This edit shares stroke 9 with the one at column 5, but the generation between them ended
    // that stroke. The undo therefore takes back only column 6 and leaves the generated pattern.
    ASSERT_TRUE (f.grid().edit (0, HT, 6, true, 1, 9));
    ASSERT_TRUE (f.grid().undo());
    EXPECT_EQ (p.hooks().getPattern(), generated);
}

TEST (PatternGrid, AnEditIsHeardAtTheNextStep)
{
    // 120 BPM at 48 kHz, blocks of 512: a sixteenth is 6000 samples. Each
    // edit is made just before a step is due and sounds at that step.
    for (int column : { 1, 2, 7, 15 })
    {
        Fixture f;
        auto& p = *f.processor;
        set (p, "pitchLT", 45);
        TestPlayHead head;
        preparePlayback (p, head, 48000.0, 512);
        // Column n is due at n × 6000 samples. The first run stops two blocks before the block
        // that holds the due sample: for column 7, 42000 − 42000 % 512 = 41984, minus 1024 gives
        // 40960.
        const juce::int64 due = column * 6000;
        const auto before = runBlocks (p, head, 0, 512, due - due % 512 - 512 * 2);

        ASSERT_TRUE (f.grid().edit (0, LT, column, true, 2, 1));
        // Four blocks (2048 samples) from that point cover the due sample, and the note-on must
        // fall exactly on it.
        const auto after = runBlocks (p, head, due - due % 512 - 512 * 2, 512, 512 * 4);
        // 0x99 is a note-on on MIDI channel 10.
        const auto heard = std::find_if (after.begin(), after.end(), [] (const TimedEvent& e) { return e.status == 0x99 && e.note == 45; });
        ASSERT_NE (heard, after.end()) << column;
        EXPECT_EQ (heard->time, due) << column;
        EXPECT_EQ (heard->velocity, 127) << column;
    }
}

TEST (PatternGrid, TheViewShowsWhatEachCellPlaysAndWhy)
{
    Fixture f;
    auto& p = *f.processor;
    // Four on the floor, CH off, length 12, variation 4 playing, and variation 5 switched on
    // beside those already on.
    set (p, "fourfloor", 1);
    set (p, "enabledCH", 0);
    set (p, "patternlength", 12);
    set (p, "variation", 4);
    set (p, "enabledVariation5", 1);

    const auto view = f.grid().view();
    EXPECT_EQ (view.length, 12);
    EXPECT_EQ (view.playingVariation, 4);
    // Variations 0 and 1 are on by default; 5 is the one added here.
    EXPECT_EQ (view.enabledVariations, (std::array<bool, 8> { true, true, false, false, false, true, false, false }));
    const auto pattern = p.hooks().getPattern();
    for (int v = 0; v < 8; ++v)
        for (int voice = 0; voice < 11; ++voice)
            for (int s = 0; s < 12; ++s)
            {
                const auto& cell = view.cells[(size_t) v][(size_t) voice][(size_t) s];
                // Each cell's sound must equal what the hooks give for that voice, step and
                // variation.
                EXPECT_EQ (cell.sound, p.hooks().getMidiStep (voice, s, v));
                EXPECT_EQ (cell.storedHit, pattern.step (v, s).hasHit (voice));
            }
    // Four on the floor forces BD at step 4.
    EXPECT_TRUE (view.cells[0][BD][4].forced);
    // CH still holds its stored hit at step 0 but is switched off, so nothing sounds there.
    EXPECT_FALSE (view.cells[0][CH][0].sound.valid) << "switched off";
    EXPECT_TRUE (view.cells[0][CH][0].storedHit);
}

TEST (PatternGridBridge, ACellIsOneNumberOfBits)
{
    using B = PatternGridBridge;
    const auto cell = [] (int velocity, bool valid, bool stored, bool thinned, bool forced, int velocityClass) {
        RenderedStep r;
        // The sound's third field is 1 or 0 for valid; the note is always 36.
        r.sound = { 36, velocity, valid ? 1 : 0, 0.0 };
        r.storedHit = stored;
        r.thinned = thinned;
        r.forced = forced;
        r.velocityClass = velocityClass;
        return r;
    };
    struct Case
    {
        RenderedStep cell;
        bool enabled;
        int bits;
    };
    // Velocity sits in the low bits only when the step is valid with a nonzero velocity, and
    // sounds is set with it. Stored, thinned and forced are flags, muted marks a disabled voice,
    // and the class sits at classShift. For example, a stored class-1 hit at velocity 100 is 100 |
    // sounds | stored | 1 << classShift.
    const Case cases[] {
        { cell (0, false, false, false, false, 0), true, 0 },
        { cell (100, true, true, false, false, 1), true, 100 | B::sounds | B::stored | (1 << B::classShift) },
        { cell (0, false, true, true, false, 2), true, B::stored | B::thinned | (2 << B::classShift) },
        { cell (127, true, false, false, true, 0), false, 127 | B::sounds | B::forced | B::muted },
        { cell (0, false, true, false, false, 1), false, B::stored | B::muted | (1 << B::classShift) },
        { cell (0, true, true, false, false, 1), true, B::stored | (1 << B::classShift) }, // velocity 0 sends nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ (B::cellBits (c.cell, c.enabled), c.bits);
}

namespace
{
    // The editor on a stand-in web view, with the page's calls and the events it is sent.
    struct OpenWindow
    {
        OpenWindow()
        {
            // The editor runs on a fake backend that writes to log, a shared pointer the test also
            // holds.
            editor = std::make_unique<KadenzoAudioProcessorEditor> (*f.processor, std::make_unique<web_test::FakeBackend> (log));
        }

        // Calls a native function by name, as the page would, by looking it up in freshly built
        // web view options. It returns whatever was passed to the completion callback, or an empty
        // var if no function has that name.
        juce::var call (const juce::String& name, const juce::Array<juce::var>& arguments = {})
        {
            juce::var answer;
            const auto options = editor->makeWebViewOptions();
            for (const auto& [functionName, function] : options.getNativeFunctions())
                if (functionName.toString() == name)
                    function (arguments, [&] (juce::var value) { answer = value; });
            return answer;
        }

        // The events sent to the page since the last call, by name.
        std::vector<web_test::EmittedEvent> events (const juce::String& name)
        {
            std::vector<web_test::EmittedEvent> out;
            // seen counts the logged evaluations already decoded, so each is decoded once. Every
            // decoded event stays in eventsSeen until clearEvents, and each query matches its name
            // against all of them.
            for (; seen < log->evaluations.size(); ++seen)
                if (auto e = web_test::decodeEmitted (log->evaluations[seen].second))
                    eventsSeen.push_back (*e);
            for (const auto& e : eventsSeen)
                if (e.eventId == name)
                    out.push_back (e);
            return out;
        }

        void clearEvents()
        {
            // An empty name matches nothing; the call only decodes the pending evaluations and
            // moves seen past them before the list is emptied.
            events ("");
            eventsSeen.clear();
        }

        Fixture f;
        std::shared_ptr<web_test::FakeBackend::Log> log = std::make_shared<web_test::FakeBackend::Log>();
        std::unique_ptr<KadenzoAudioProcessorEditor> editor;
        std::size_t seen = 0;
        std::vector<web_test::EmittedEvent> eventsSeen;
    };

    // Builds the object the page sends to editPattern; velocity class and stroke default to 1.
    juce::var editArgument (juce::var variation, juce::var voice, juce::var step, juce::var hit, juce::var velocityClass = 1, juce::var stroke = 1)
    {
        return web_test::object ({ { "variation", variation }, { "voice", voice }, { "step", step }, { "hit", hit }, { "velocityClass", velocityClass }, { "stroke", stroke } });
    }
}

TEST (PatternGridBridge, ThePageGetsThePatternOnceAndThenEachChangeAsAnEvent)
{
    OpenWindow w;

    // Until the page shows the grid and asks, nothing is sent.
    set (*w.f.processor, "densitySD", 10);
    // Called by hand here in place of the bridge's tick.
    w.editor->getGridBridge().sendChanges();
    EXPECT_TRUE (w.events ("patternChanged").empty());
    EXPECT_TRUE (w.events ("playPosition").empty());

    // The answer holds 8 variations × 11 voices × 16 columns of cells, each voice's note (SD's is
    // 38), whether undo is possible, and a position of step −1 while stopped.
    const auto answer = w.call ("getPattern");
    const auto& pattern = answer["pattern"];
    EXPECT_EQ ((int) pattern["length"], 16);
    EXPECT_EQ ((int) pattern["playing"], 0);
    EXPECT_EQ (pattern["cells"].size(), 8);
    EXPECT_EQ (pattern["cells"][0].size(), 11);
    EXPECT_EQ (pattern["cells"][0][0].size(), 16);
    EXPECT_EQ ((int) pattern["notes"][SD], 38);
    EXPECT_FALSE ((bool) pattern["canUndo"]);
    EXPECT_FALSE ((bool) answer["position"]["playing"]);
    EXPECT_EQ ((int) answer["position"]["step"], -1);

    // Nothing changed: nothing is sent.
    w.editor->getGridBridge().sendChanges();
    EXPECT_TRUE (w.events ("patternChanged").empty());

    // An edit answers and the new pattern follows at once.
    const auto edited = w.call ("editPattern", { editArgument (2, LT, 3, true, 2) });
    EXPECT_TRUE ((bool) edited["success"]);
    auto changed = w.events ("patternChanged");
    ASSERT_EQ (changed.size(), 1u);
    const auto cell = (int) changed[0].payload["cells"][2][LT][3];
    EXPECT_EQ (cell, 127 | PatternGridBridge::sounds | PatternGridBridge::stored | (2 << PatternGridBridge::classShift));
    EXPECT_TRUE ((bool) changed[0].payload["canUndo"]);

    // A parameter that changes what sounds (and nothing else) is sent on the next tick.
    w.clearEvents();
    set (*w.f.processor, "densityLT", 0);
    w.editor->getGridBridge().sendChanges();
    changed = w.events ("patternChanged");
    ASSERT_EQ (changed.size(), 1u);
    // At density 0 the hit stays stored but is thinned, so the cell loses its velocity and the
    // sounds bit.
    EXPECT_EQ ((int) changed[0].payload["cells"][2][LT][3], PatternGridBridge::stored | PatternGridBridge::thinned | (2 << PatternGridBridge::classShift));

    // Undo answers, sends, and says when there is nothing left to undo after a reopening.
    w.clearEvents();
    EXPECT_TRUE ((bool) w.call ("undoPattern")["success"]);
    EXPECT_EQ (w.events ("patternChanged").size(), 1u);
    juce::MemoryBlock state;
    w.f.processor->getStateInformation (state);
    // Loading the saved state again clears the undo history, as reopening a project would.
    w.f.processor->setStateInformation (state.getData(), (int) state.getSize());
    const auto nothing = w.call ("undoPattern");
    EXPECT_FALSE ((bool) nothing["success"]);
    EXPECT_EQ (nothing["error"].toString(), "Nothing to undo");
}

TEST (PatternGridBridge, EditsThatAreNotWholeNumbersInRangeAreRefused)
{
    OpenWindow w;
    const auto before = w.f.processor->hooks().getPattern();
    // Refused: no argument, a string, out-of-range indices, a fraction, an index given as a
    // string, a hit given as a number, class 3, a stroke that is a string or too large, and a
    // missing step.
    const juce::var cases[] {
        juce::var(),
        juce::var ("edit"),
        editArgument (8, 0, 0, true),
        editArgument (0, 11, 0, true),
        editArgument (0, 0, 32, true),
        editArgument (0, 0, -1, true),
        editArgument (0, 0, 1.5, true),
        editArgument ("0", 0, 0, true),
        editArgument (0, 0, 0, 1),
        editArgument (0, 0, 0, true, 3),
        editArgument (0, 0, 0, true, 1, "one"),
        editArgument (0, 0, 0, true, 1, 1.0e12),
        web_test::object ({ { "variation", 0 }, { "voice", 0 }, { "hit", true } }),
    };
    for (const auto& c : cases)
    {
        const auto answer = w.call ("editPattern", { c });
        EXPECT_FALSE ((bool) answer["success"]) << juce::JSON::toString (c, true);
        EXPECT_EQ (answer["error"].toString(), "Invalid edit");
    }
    EXPECT_EQ (w.f.processor->hooks().getPattern(), before);

    // Doubles that are whole numbers are what JSON gives: they count.
    EXPECT_TRUE ((bool) w.call ("editPattern", { editArgument (0.0, 4.0, 2.0, true, 2.0, 5.0) })["success"]);
    EXPECT_TRUE (w.f.processor->hooks().getPattern().step (0, 2).hasHit (LT));
}

TEST (PatternGridBridge, ThePlayPositionIsSentOnlyWhenItMoves)
{
    OpenWindow w;
    auto& p = *w.f.processor;
    w.call ("getPattern");
    set (p, "patternlength", 12);
    w.editor->getGridBridge().sendChanges();
    // Length 12 is sent and the events are cleared, so what follows concerns playback alone.
    w.clearEvents();

    TestPlayHead head;
    preparePlayback (p, head, 48000.0, 500);
    // Collects each playPosition event as playing, step and sounding, then clears the events.
    const auto positions = [&] {
        std::vector<std::tuple<bool, int, bool>> out;
        for (const auto& e : w.events ("playPosition"))
            out.emplace_back ((bool) e.payload["playing"], (int) e.payload["step"], (bool) e.payload["sounding"]);
        w.clearEvents();
        return out;
    };

    // Step 13 of the bar is column 1 of a 12-step pattern.
    runBlocks (p, head, 0, 500, 6000 * 13 + 500);
    w.editor->getGridBridge().sendChanges();
    // Two sends with no movement between them must give a single event.
    w.editor->getGridBridge().sendChanges();
    EXPECT_EQ (positions(), (std::vector<std::tuple<bool, int, bool>> { { true, 1, true } }));

    head.playing = false;
    // The stopped run starts at 84000 (step 14), yet the one event reports column 1, where
    // playback last was.
    runBlocks (p, head, 6000 * 14, 500, 1000);
    for (int tick = 0; tick < 5; ++tick)
        w.editor->getGridBridge().sendChanges();
    EXPECT_EQ (positions(), (std::vector<std::tuple<bool, int, bool>> { { false, 1, false } })) << "stopped: once, where it stopped";

    // The grid hidden, the page hears nothing, however playback and the pattern move.
    EXPECT_TRUE ((bool) w.call ("stopPatternEvents")["success"]);
    head.playing = true;
    runBlocks (p, head, 6000 * 20, 500, 6000 * 3);
    set (p, "densityBD", 30);
    w.editor->getGridBridge().sendChanges();
    // With the grid hidden, neither the moved playback nor the changed density sends anything.
    EXPECT_TRUE (positions().empty());
    EXPECT_TRUE (w.events ("patternChanged").empty());
}
