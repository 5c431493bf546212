/*
 * Checks how the processor saves and restores its state: the block layout, a full round trip,
 * blocks that must be ignored, blocks that are partly usable, restores made from another thread,
 * and hostile input. blockWithXml builds blocks by hand in the framework's layout (a magic number,
 * a stored length, the UTF-8 text, then a zero byte), and the stored length may disagree with the
 * text. stateOf and restore wrap getStateInformation and setStateInformation, and rendering
 * gathers every MIDI step that playback can read. Models writes two model files whose output
 * differs, so a test can tell which one a generation drew from.
 */
#include "TestSupport.h"

#include <thread>

using namespace testing_support;

namespace
{
    juce::MemoryBlock stateOf (KadenzoAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // The size is narrowed to int, because setStateInformation takes an int.
    void restore (KadenzoAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    // When storedLength is given, it is written instead of the true byte count, so a block can
    // claim a length that is shorter, longer or, once cast to int, negative.
    juce::MemoryBlock blockWithXml (const juce::String& xml, std::optional<juce::uint32> storedLength = {})
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        // writeInt writes little-endian, which is why the layout test finds the bytes 0x56, 0x43,
        // 0x32, 0x21 at the start.
        out.writeInt (0x21324356);
        out.writeInt ((int) storedLength.value_or ((juce::uint32) xml.getNumBytesAsUTF8()));
        out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
        // The closing zero byte matches the layout the processor writes itself: 8 header bytes, n
        // text bytes, then 0.
        out.writeByte (0);
        out.flush();
        return block;
    }

    // Everything playback and export can see of the pattern.
    std::vector<MidiStep> rendering (KadenzoAudioProcessor& p)
    {
        // 8 variations × 32 steps × 11 voices gives 2816 steps in a fixed order, so two renderings
        // can be compared element by element.
        std::vector<MidiStep> out;
        for (int v = 0; v < 8; ++v)
            for (int s = 0; s < 32; ++s)
                for (int voice = 0; voice < 11; ++voice)
                    out.push_back (p.hooks().getMidiStep (voice, s, v));
        return out;
    }

    struct Models
    {
        // 0.bin is the ordinary model. A generation from 1.bin puts only the CB bit or only the CY
        // bit on the first step, which the round-trip test uses as that model's mark.
        Models()
        {
            writeModel (folder.file ("0.bin"), rockModel());
            writeModel (folder.file ("1.bin"), twoChoiceModel (1 << CB, 1 << CY, 1, 1));
        }
        // As a member, the folder exists before the constructor body writes into it, and the files
        // last as long as the Models object.
        TempFolder folder;
    };
}

TEST (State, BlockHasTheFrameworkLayoutAndEveryParameter)
{
    Models m;
    auto p = makeProcessor (m.folder.get());
    const auto block = stateOf (*p);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // More than 9 bytes means the text holds at least one byte beyond the 8-byte header and the
    // terminator.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // Bytes 4 to 7 hold the text length n, little-endian, so a whole block is 8 + n + 1 bytes
    // long.
    const auto n = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (block.getSize(), 8u + n + 1u);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // Only n bytes are read, which leaves the closing zero out of the text.
    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), n);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OrvoDrums>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    int params = 0;
    // On a fresh instance every PARAM holds its plain default, not the normalised one; for example
    // patternlength holds 16.
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        auto& param = parameter (*p, child->getStringAttribute ("id"));
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), param.convertFrom0to1 (param.getDefaultValue()));
        ++params;
    }
    // One PARAM per parameter, 181 in all, and the pattern is saved beside them.
    EXPECT_EQ (params, 181);
    EXPECT_NE (xml->getChildByName ("PATTERN"), nullptr);
}

TEST (State, RoundTripGivesBackEveryValueAndThePattern)
{
    Models m;
    auto saved = makeProcessor (m.folder.get());
    // Model 1 is chosen before generating, so the saved pattern comes from it.
    set (*saved, "model", 1);
    set (*saved, "temperature", 1.37f);
    set (*saved, "swing", 61);
    set (*saved, "shiftSD", 2);
    flip (*saved, "generate");
    flip (*saved, "generateHT");
    set (*saved, "patternlength", 12); // after generating: the ranks were built for 16
    const auto block = stateOf (*saved);

    // Restoring on another thread, then delivering the queued reactions, must end in the same
    // state as restoring on this thread.
    for (bool fromAnotherThread : { false, true })
    {
        SCOPED_TRACE (fromAnotherThread);
        auto fresh = makeProcessor (m.folder.get());
        if (fromAnotherThread)
        {
            std::thread host ([&] { restore (*fresh, block); });
            host.join();
            // Reactions the restore set off on the other thread run only when delivered here, so
            // they are delivered before any check.
            deliverReactionsFromOtherThreads();
        }
        else
        {
            restore (*fresh, block);
        }

        // Parameters are matched by index and compared as normalised values.
        for (auto* param : saved->getParameters())
            EXPECT_EQ (fresh->getParameters()[param->getParameterIndex()]->getValue(), param->getValue());
        EXPECT_EQ (fresh->hooks().getPattern(), saved->hooks().getPattern());
        EXPECT_EQ (rendering (*fresh), rendering (*saved));
        EXPECT_EQ (fresh->hooks().getContextHistories(), saved->hooks().getContextHistories());

        // The restored model is loaded: the next regeneration draws from it.
        flip (*fresh, "generate");
        // With model 1 restored, the first step of variation 0 must hold only the CB bit or only
        // the CY bit, the mark of that model.
        const auto hits = fresh->hooks().getPattern().step (0, 0).hits & Tokens::hitMask;
        EXPECT_TRUE (hits == (1 << CB) || hits == (1 << CY));
    }
}

TEST (State, UnusableBlocksAreIgnored)
{
    Models m;
    auto p = makeProcessor (m.folder.get());
    set (*p, "swing", 70);
    const auto pattern = p->hooks().getPattern();

    std::vector<juce::MemoryBlock> blocks;
    // Zero-filled blocks of 0 up to 8 bytes: none of them carries the right magic number.
    for (int size = 0; size <= 8; ++size)
        blocks.emplace_back ((size_t) size, true);
    auto wrongMagic = blockWithXml ("<OrvoDrums/>");
    // Only the first magic byte is changed, so the length and text are otherwise valid.
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    blocks.push_back (wrongMagic);
    // A stored length of 0 leaves no text to read, even though the XML follows it.
    blocks.push_back (blockWithXml ("<OrvoDrums><PARAM id=\"swing\" value=\"55\"/></OrvoDrums>", 0u));
    blocks.push_back (blockWithXml ("this is not xml"));
    // A root other than OrvoDrums is refused, even with a valid PARAM inside.
    blocks.push_back (blockWithXml ("<Other><PARAM id=\"swing\" value=\"55\"/></Other>"));
    blocks.push_back (blockWithXml ("<OrvoDrums><PARAM id=\"swing\" value=\"55\"/></OrvoDrums>", 0x80000000u)); // negative length

    // Each block must leave both swing and the pattern exactly as they were.
    for (const auto& block : blocks)
    {
        restore (*p, block);
        EXPECT_EQ (get (*p, "swing"), 70.0f);
        EXPECT_EQ (p->hooks().getPattern(), pattern);
    }
}

TEST (State, ForeignAndDamagedBlocksRestoreParameterValues)
{
    Models m;
    auto p = makeProcessor (m.folder.get());
    set (*p, "swing", 70);
    set (*p, "velocityBD", 20);
    const auto pattern = p->hooks().getPattern();

    // No pattern element (an older save), lower-case root, a missing PARAM
    // (takes its default) and unknown content (kept and saved again).
    restore (*p, blockWithXml ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <orvodrums><PARAM id=\"swing\" value=\"55\"/>"
                               "<PARAM id=\"noSuchParameter\" value=\"3\"/><EXTRA note=\"kept\"/></orvodrums>"));
    // Swing takes 55 from the block. velocityBD, which the block leaves out, falls back to its
    // default of 100, not the 20 set earlier.
    EXPECT_EQ (get (*p, "swing"), 55.0f);
    EXPECT_EQ (get (*p, "velocityBD"), 100.0f);
    EXPECT_EQ (p->hooks().getPattern(), pattern); // neither model nor generate changed

    // Saving again must still carry the unknown PARAM and the EXTRA element, so foreign content
    // survives being loaded and saved.
    const auto again = stateOf (*p);
    // The text is read from byte 8, past the magic number and the length; the closing zero ends
    // the string.
    const juce::String text (juce::CharPointer_UTF8 ((const char*) again.getData() + 8));
    EXPECT_TRUE (text.contains ("noSuchParameter"));
    EXPECT_TRUE (text.contains ("<EXTRA note=\"kept\"/>"));

    // A stored length beyond the data is cut to the data.
    restore (*p, blockWithXml ("<OrvoDrums><PARAM id=\"swing\" value=\"60\"/></OrvoDrums>", 100000u));
    // The 100000 claimed bytes are cut to those actually present, and swing 60 is still read.
    EXPECT_EQ (get (*p, "swing"), 60.0f);

    // Without a pattern, a changed generate value regenerates as it always did.
    restore (*p, blockWithXml ("<OrvoDrums><PARAM id=\"generate\" value=\"1\"/></OrvoDrums>"));
    // generate goes from its default 0 to 1, and with no PATTERN element that change regenerates.
    EXPECT_NE (p->hooks().getPattern(), pattern);

    // A damaged pattern element is ignored whole; the values still load.
    const auto now = p->hooks().getPattern();
    // The damaged attributes are steps that do not parse, an unknown pattern version, and contexts
    // that are not valid. In each case the pattern stays as it was while swing 51 loads; swing is
    // then put back to 70 so the next block's 51 is a change.
    for (auto damaged : { "steps=\"1.2.3\"", "version=\"2\"", "contexts=\"zz\"" })
    {
        restore (*p, blockWithXml (juce::String ("<OrvoDrums><PARAM id=\"swing\" value=\"51\"/><PARAM id=\"generate\" value=\"1\"/><PATTERN version=\"1\" ") + damaged
                                   + " ranks=\"\"/></OrvoDrums>"));
        EXPECT_EQ (get (*p, "swing"), 51.0f);
        EXPECT_EQ (p->hooks().getPattern(), now);
        set (*p, "swing", 70);
    }
}

TEST (State, ARestoreIsOneSequenceAndAGeneratePressedAfterItRegenerates)
{
    Models m;

    // The same instance every time: seeded before its generations.
    auto makeSaved = [&] {
        auto p = makeProcessor (m.folder.get());
        // Seeding with 5 before generating makes each call build the same saved instance.
        p->hooks().seedRandomGenerators (5);
        set (*p, "model", 1);
        flip (*p, "generate");
        flip (*p, "generateCY");
        set (*p, "continue", 4); // the next generation continues from the contexts
        return p;
    };

    for (bool fromAnotherThread : { false, true })
    {
        SCOPED_TRACE (fromAnotherThread);
        auto saved = makeSaved();
        const auto block = stateOf (*saved);
        // No reactions are delivered inside this helper, so the twin below presses Generate while
        // anything the restore queued may still be pending.
        auto restoreOnHostThread = [&] (KadenzoAudioProcessor& p) {
            if (! fromAnotherThread)
                return restore (p, block);
            std::thread host ([&] { restore (p, block); });
            host.join();
        };

        // A Generate pressed right after the restore is not held back by it.
        {
            auto twin = makeProcessor (m.folder.get());
            restoreOnHostThread (*twin);
            flip (*twin, "generate");
            // The pattern must change, so the press was not absorbed by the restore.
            EXPECT_NE (twin->hooks().getPattern(), saved->hooks().getPattern());
        }

        auto fresh = makeProcessor (m.folder.get());
        restoreOnHostThread (*fresh);

        // Whatever the restore's own value changes set off has run by now.
        deliverReactionsFromOtherThreads();
        // Pattern and context histories must match the saved instance exactly, so the restore's
        // own reactions did not regenerate.
        EXPECT_EQ (fresh->hooks().getPattern(), saved->hooks().getPattern());
        EXPECT_EQ (fresh->hooks().getContextHistories(), saved->hooks().getContextHistories());

        // Each instance plays through its own play head at 48000 Hz in 512-sample blocks, and the
        // notes they play must be the same.
        TestPlayHead savedHead, head;
        preparePlayback (*saved, savedHead, 48000.0, 512);
        preparePlayback (*fresh, head, 48000.0, 512);
        const auto plays = runBlocks (*fresh, head, 0, 512, 96000 * 2);
        EXPECT_FALSE (plays.empty());
        EXPECT_EQ (plays, runBlocks (*saved, savedHead, 0, 512, 96000 * 2));

        // Generate regenerates from the restored model and contexts, as the
        // saved instance itself does.
        const auto before = fresh->hooks().getPattern();
        // Both instances get seed 99 so that, with the same model and contexts, they generate the
        // same pattern.
        fresh->hooks().seedRandomGenerators (99);
        saved->hooks().seedRandomGenerators (99);
        flip (*fresh, "generate");
        flip (*saved, "generate");
        EXPECT_NE (fresh->hooks().getPattern(), before);
        EXPECT_EQ (fresh->hooks().getPattern(), saved->hooks().getPattern());
    }
}

TEST (State, HostileBlocksLeaveAWorkingInstance)
{
    Models m;
    // Opening tags nested 300,000 deep and never closed.
    std::string deep = "<OrvoDrums>";
    for (int i = 0; i < 300000; ++i)
        deep += "<a>";
    // The same depth, placed after an opening quote where an attribute name belongs.
    std::string deepAfterAQuote = "<OrvoDrums><PARAM \"";
    for (int i = 0; i < 300000; ++i)
        deepAfterAQuote += "<b>";
    juce::MemoryBlock random (4096);
    // Seeded with 7, so the random bytes are the same on every run.
    juce::Random (7).fillBitsRandomly (random.getData(), random.getSize());
    // The stored length is the largest positive int, far beyond the text that follows.
    auto lying = blockWithXml ("<OrvoDrums><PARAM id=\"swing\" value=\"61\"/></OrvoDrums>", 0x7fffffffu);
    // A lone continuation byte and a four-byte sequence cut short: the
    // framework's strings would read past them.
    const std::string malformed = "<OrvoDrums><PARAM id=\"swing\" value=\"61\"/><PATTERN steps=\"800.\xAE"
                                  "5.2 \xF0"
                                  ".1\"/></OrvoDrums>";
    // Built by hand from std::string bytes, so the invalid sequences reach the block unchanged.
    juce::MemoryBlock malformedBlock;
    {
        juce::MemoryOutputStream out (malformedBlock, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) malformed.size());
        out.write (malformed.data(), malformed.size());
        out.writeByte (0);
    }

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        bool restores; // false: the previous state stays whole
    };
    // Cases marked false must leave the instance exactly as it was; those marked true are read at
    // least in part, and every value read must still be in range.
    const Case cases[] {
        { "an empty block", {}, false },
        { "random bytes", random, false },
        { "300,000 levels of nesting", blockWithXml (deep), false },
        { "300,000 levels after a quote where a name belongs", blockWithXml (deepAfterAQuote), false },
        { "a document type whose entity refers to itself",
          blockWithXml ("<!DOCTYPE OrvoDrums [<!ENTITY e \"&e;&e;\">]><OrvoDrums><PARAM id=\"swing\" value=\"&e;\"/></OrvoDrums>"), false },
        { "an unknown entity that reads as markup", blockWithXml ("<OrvoDrums>&<PARAM id=\"swing\" value=\"61\"/>;</OrvoDrums>"), false },
        { "text that is not valid UTF-8", malformedBlock, false },
        { "a stored length beyond the data", lying, true },
        { "not-a-number and infinite values",
          blockWithXml ("<OrvoDrums><PARAM id=\"swing\" value=\"nan\"/><PARAM id=\"temperature\" value=\"inf\"/>"
                        "<PARAM id=\"velocityBD\" value=\"-inf\"/><PARAM id=\"variation\" value=\"1e400\"/></OrvoDrums>"),
          true },
        { "a model index of 1e12", blockWithXml ("<OrvoDrums><PARAM id=\"model\" value=\"1e12\"/></OrvoDrums>"), true },
        { "a pattern of random text", blockWithXml ("<OrvoDrums><PATTERN version=\"1\" steps=\"" + juce::String::repeatedString ("zz.99.3 ", 256) + "\"/></OrvoDrums>"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = makeProcessor (m.folder.get());
        set (*p, "swing", 70);
        const auto pattern = p->hooks().getPattern();
        // The saved block from before the restore is compared byte for byte afterwards in the
        // cases that must change nothing.
        const auto before = stateOf (*p);

        restore (*p, c.block);
        // Runs any reactions the restore queued before the checks.
        deliverReactionsFromOtherThreads();

        if (! c.restores)
        {
            EXPECT_EQ (get (*p, "swing"), 70.0f);
            EXPECT_EQ (p->hooks().getPattern(), pattern);
            EXPECT_EQ (stateOf (*p), before);
        }

        // Whatever was read, every value is one the parameter can hold, and
        // the instance plays, exports, saves and generates.
        for (auto* param : p->getParameters())
        {
            // Every normalised value must be finite and within 0 to 1, including after nan, inf,
            // -inf, 1e400 and a model index of 1e12.
            EXPECT_TRUE (std::isfinite (param->getValue())) << param->getName (100);
            EXPECT_GE (param->getValue(), 0.0f);
            EXPECT_LE (param->getValue(), 1.0f);
        }
        for (const auto& step : rendering (*p))
            if (step.valid > 0)
            {
                EXPECT_GE (step.velocity, 0);
                EXPECT_LE (step.velocity, 127);
            }
        // Saving must still give a block that holds text.
        EXPECT_GT (stateOf (*p).getSize(), 9u);
        const auto beforeGenerate = p->hooks().getPattern();
        // Generate must still change the pattern, whatever the restore read.
        flip (*p, "generate");
        EXPECT_NE (p->hooks().getPattern(), beforeGenerate);
    }
}

// The LV2 window tells the host a value only when the processor's listeners
// hear of it: an LV2 instance reports every value once after it is made and
// after each restore, so that ports that never learnt them are told.
TEST (State, AnLV2InstanceTellsItsHostEveryValueWhenMadeAndWhenRestored)
{
    struct Host : juce::AudioProcessorListener
    {
        // Keeps only the last reported value for each index, so a parameter reported twice counts
        // once.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { heard[index] = value; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::map<int, float> heard;
    };

    Models models;
    juce::MemoryBlock saved;
    {
        auto other = makeProcessor (models.folder.get());
        set (*other, "velocityBD", 64.0f);
        set (*other, "topp", 0.5f);
        saved = stateOf (*other);
    }

    for (auto wrapper : { juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3 })
    {
        SCOPED_TRACE ((int) wrapper);
        // Only an LV2 instance reports every value; the VST3 instance reports only what changed.
        const auto tells = wrapper == juce::AudioProcessor::wrapperType_LV2;
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        auto p = makeProcessor (models.folder.get());
        // Reset so later instances are not built as the chosen wrapper.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        Host host;
        p->addListener (&host); // the wrapper listens from right after construction

        // Every value when told; otherwise only those that changed.
        auto expectHeard = [&] (size_t changed) {
            // Queued reports are delivered first. For LV2, all 181 indices must be heard;
            // otherwise exactly the changed count. Each heard value must equal the parameter's
            // current normalised value.
            deliverReactionsFromOtherThreads();
            ASSERT_EQ (host.heard.size(), tells ? 181u : changed);
            for (auto [index, value] : host.heard)
                EXPECT_EQ (value, p->getParameters()[index]->getValue()) << p->getParameters()[index]->getName (100);
        };

        expectHeard (0);
        // Cleared so the restore's reports are counted on their own.
        host.heard.clear();
        restore (*p, saved);
        expectHeard (3); // the two set, and the model, which every restore reports (the menu shows what plays)
        EXPECT_EQ (get (*p, "velocityBD"), 64.0f);
        p->removeListener (&host);
    }
}
