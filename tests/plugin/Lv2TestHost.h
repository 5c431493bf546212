/*
 * Runs the plug-in's LV2 entry point in-process the way a host does, for tests that drive it block
 * by block. Host writes a bundle folder holding one model, instantiates the plug-in with a URID
 * map and a maximum block length, and connects a float to every port. It then activates the
 * plug-in; the destructor deactivates it and cleans it up. tellPosition only stores a transport
 * state, which the next run() forges into the input sequence as a time:Position object before
 * running one block and counting the note-ons in the output. UridMap hands out the URIDs shared by
 * the plug-in, the forge and the output parser.
 */
#pragma once

#include "EngineTestSupport.h"
#include "Lv2Identity.h"
#include "Lv2Plugin.h"

#include "AtomHeaders.h"
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>

#include <map>
#include <string>
#include <vector>

extern "C" const LV2_Descriptor* lv2_descriptor (std::uint32_t index);

namespace lv2_test
{
    // A host's URID map: every URI gets its number once.
    class UridMap
    {
    public:
        // The feature's handle is this object's address, so a copy or move of a UridMap would
        // still send the plug-in's lookups to the original.
        UridMap()
        {
            feature.handle = this;
            feature.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->id (uri); };
        }

        LV2_URID id (const std::string& uri)
        {
            // The new id is computed before emplace inserts, and emplace leaves a known URI's
            // entry untouched, so ids run 1, 2, 3 and are never 0: the first URI gets 1, the
            // second 2, and the first asked again still gets 1.
            auto [it, added] = ids.emplace (uri, static_cast<LV2_URID> (ids.size() + 1));
            return it->second;
        }

        LV2_URID_Map feature {};

    private:
        std::map<std::string, LV2_URID> ids;
    };

    // The plug-in through its descriptor, as a host runs it: a bundle folder
    // with one model, a control value per port at the parameter's default,
    // MIDI in and out, and a transport told as time:Position objects.
    class Host
    {
    public:
        static constexpr std::uint32_t blockSize = 256;
        static constexpr double sampleRate = 48000.0;
        // Integer division truncates 48000 / 256 = 187.5 to 187, so play (blocksPerSecond) covers
        // slightly under one second.
        static constexpr int blocksPerSecond = static_cast<int> (sampleRate) / static_cast<int> (blockSize);

        // Order matters: the options and features must exist before instantiate, and every port is
        // connected before activate.
        explicit Host (const juce::File& bundle)
        {
            using namespace testing_support;
            auto resources = bundle.getChildFile ("Contents/Resources");
            resources.createDirectory();
            writeModel (resources.getChildFile ("0.bin"), rockModel());

            const auto maxLength = static_cast<std::int32_t> (blockSize);
            // The list ends with an all-zero entry, as LV2 option arrays are terminated. Its value
            // points at the member maxLengthValue, which is filled in below before instantiate
            // reads it.
            options = { { LV2_OPTIONS_INSTANCE, 0, map.id (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), map.id (LV2_ATOM__Int), &maxLengthValue },
                        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
            maxLengthValue = maxLength;
            mapFeature = { LV2_URID__map, &map.feature };
            optionsFeature = { LV2_OPTIONS__options, options.data() };
            const LV2_Feature* features[] { &mapFeature, &optionsFeature, nullptr };

            descriptor = lv2_descriptor (0);
            handle = descriptor->instantiate (descriptor, sampleRate, bundle.getFullPathName().toRawUTF8(), features);
            if (handle == nullptr)
                throw std::runtime_error ("the plug-in was not made");

            // There is one control per parameter table entry, in table order, holding the default
            // converted from 0..1 to the parameter's own range. Port firstParameterPort + i is
            // entry i, and control() relies on the same order.
            for (const auto& entry : plugin().getProcessor().getParameterTable().all())
                controls.push_back (entry.parameter().convertFrom0to1 (entry.parameter().getDefaultValue()));
            // controls is never resized after this, so the addresses handed to the ports stay
            // valid for the instance's life.
            for (std::uint32_t i = 0; i < controls.size(); ++i)
                descriptor->connect_port (handle, lv2_identity::firstParameterPort + i, &controls[i]);
            descriptor->connect_port (handle, lv2_identity::latencyPort, &latency);
            descriptor->connect_port (handle, lv2_identity::freeWheelingPort, &freeWheeling);
            descriptor->connect_port (handle, lv2_identity::enabledPort, &enabled);
            descriptor->connect_port (handle, lv2_identity::eventInputPort, input.data());
            descriptor->connect_port (handle, lv2_identity::eventOutputPort, output.data());
            // The forge shares the host's map, so the keys run() writes match the URIDs the
            // plug-in resolves.
            lv2_atom_forge_init (&forge, &map.feature);
            descriptor->activate (handle);
        }

        ~Host()
        {
            descriptor->deactivate (handle);
            descriptor->cleanup (handle);
        }

        // This treats the LV2 handle as the Lv2Plugin object itself.
        Lv2Plugin& plugin() { return *static_cast<Lv2Plugin*> (handle); }
        KadenzoAudioProcessor& processor() { return plugin().getProcessor(); }

        // This returns the element the port is connected to, so a value written through it reaches
        // the plug-in at the next run. The lookup is linear by parameter ID and throws for an
        // unknown ID.
        float& control (const juce::String& id)
        {
            const auto& all = processor().getParameterTable().all();
            for (std::size_t i = 0; i < all.size(); ++i)
                if (all[i].getID() == id)
                    return controls[i];
            throw std::runtime_error ("no control " + id.toStdString());
        }

        // The next block's input: a time:Position when the transport changed.
        void tellPosition (bool rolling, std::int64_t frame, double bpm = 120.0)
        {
            // Only the last call before a run counts; run() clears the flag once it has sent the
            // position.
            positionPending = true;
            positionRolling = rolling;
            positionFrame = frame;
            positionBpm = bpm;
        }

        // One block: its input written, run, its output read as MIDI note-ons.
        // Allocates nothing, so that the real-time probe may watch it.
        int run()
        {
            // The forge restarts at the buffer's start every block, with room for 1024 * 8 = 8192
            // bytes.
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (input.data()), input.size() * sizeof (std::uint64_t));
            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            if (positionPending)
            {
                // Beats count from frame 0. For example, frame 96000 at 120 bpm is 2 s, which
                // gives 4 beats; the bar is then 4 / 4 = 1 and beat 4.0 is the absolute count, not
                // the beat within the bar.
                const double beats = static_cast<double> (positionFrame) / sampleRate * positionBpm / 60.0;
                LV2_Atom_Forge_Frame object;
                // The event is stamped at frame 0, so the plug-in sees the new position before any
                // audio of this block.
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &object, 0, timePosition);
                lv2_atom_forge_key (&forge, timeFrame);
                lv2_atom_forge_long (&forge, positionFrame);
                lv2_atom_forge_key (&forge, timeSpeed);
                lv2_atom_forge_float (&forge, positionRolling ? 1.0f : 0.0f);
                lv2_atom_forge_key (&forge, timeBpm);
                lv2_atom_forge_float (&forge, static_cast<float> (positionBpm));
                lv2_atom_forge_key (&forge, timeBeatsPerBar);
                // The metre is always 4/4, which is why the bar below divides by 4.
                lv2_atom_forge_float (&forge, 4.0f);
                lv2_atom_forge_key (&forge, timeBeatUnit);
                lv2_atom_forge_int (&forge, 4);
                lv2_atom_forge_key (&forge, timeBar);
                lv2_atom_forge_long (&forge, static_cast<std::int64_t> (beats / 4.0));
                lv2_atom_forge_key (&forge, timeBeat);
                lv2_atom_forge_double (&forge, beats);
                lv2_atom_forge_pop (&forge, &object);
                positionPending = false;
            }
            // When no position is pending, the block still gets a valid, empty sequence.
            lv2_atom_forge_pop (&forge, &sequence);

            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
            // The output atom announces its capacity, 4096 * 8 bytes less the atom header, for the
            // plug-in to write into; the plug-in's run then sets the real size read below.
            out->atom.size = static_cast<std::uint32_t> (output.size() * sizeof (std::uint64_t) - sizeof (LV2_Atom));
            out->atom.type = 0;
            descriptor->run (handle, blockSize);

            // Every MIDI event with at least three bytes whose status byte has 0x9 in its high
            // nibble is counted, on any channel and with any velocity.
            int noteOns = 0;
            for (auto* event = lv2_atom_sequence_begin (&out->body); ! lv2_atom_sequence_is_end (&out->body, out->atom.size, event);
                 event = lv2_atom_sequence_next (event))
                if (event->body.type == midiEvent && event->body.size >= 3
                    && (static_cast<const std::uint8_t*> (LV2_ATOM_BODY_CONST (&event->body))[0] & 0xf0) == 0x90)
                    ++noteOns;
            return noteOns;
        }

        // Blocks in turn; returns their note-ons.
        int play (int blocks)
        {
            // The total is summed over the blocks, with the transport state carrying over from one
            // block to the next.
            int notes = 0;
            for (int i = 0; i < blocks; ++i)
                notes += run();
            return notes;
        }

        // The map is declared before the URID members below, and members initialise in declaration
        // order, so their map.id calls find it constructed.
        UridMap map;
        const LV2_Descriptor* descriptor = nullptr;
        LV2_Handle handle = nullptr;
        std::vector<float> controls;
        // These floats are port buffers the plug-in reads or writes directly. enabled starts at 1
        // and freeWheeling at 0.
        float latency = -1.0f, freeWheeling = 0.0f, enabled = 1.0f;

    private:
        std::int32_t maxLengthValue = 0;
        std::vector<LV2_Options_Option> options;
        LV2_Feature mapFeature {}, optionsFeature {};
        // The buffers are held as 64-bit words so the atoms forged into them are 8-byte aligned.
        std::vector<std::uint64_t> input = std::vector<std::uint64_t> (1024);
        std::vector<std::uint64_t> output = std::vector<std::uint64_t> (4096);
        LV2_Atom_Forge forge {};
        // Mapped once: a block maps nothing.
        LV2_URID midiEvent = map.id (LV2_MIDI__MidiEvent), timePosition = map.id (LV2_TIME__Position),
                 timeFrame = map.id (LV2_TIME__frame), timeSpeed = map.id (LV2_TIME__speed),
                 timeBpm = map.id (LV2_TIME__beatsPerMinute), timeBeatsPerBar = map.id (LV2_TIME__beatsPerBar),
                 timeBeatUnit = map.id (LV2_TIME__beatUnit), timeBar = map.id (LV2_TIME__bar), timeBeat = map.id (LV2_TIME__beat);
        bool positionPending = false, positionRolling = false;
        std::int64_t positionFrame = 0;
        double positionBpm = 120.0;
    };
}
