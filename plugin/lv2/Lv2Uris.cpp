/*
 * Maps each URI that the plug-in compares against to the host's integer ID, once, through the map
 * the host passed in, so later code compares numbers instead of strings.
 */
#include "Lv2Uris.h"
#include "Lv2Identity.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

Lv2Uris::Lv2Uris (const LV2_URID_Map& map)
{
    auto id = [&map] (const char* uri) { return map.map (map.handle, uri); };
    atomBlank = id (LV2_ATOM__Blank);
    atomObject = id (LV2_ATOM__Object);
    atomSequence = id (LV2_ATOM__Sequence);
    atomString = id (LV2_ATOM__String);
    atomInt = id (LV2_ATOM__Int);
    atomLong = id (LV2_ATOM__Long);
    atomFloat = id (LV2_ATOM__Float);
    atomDouble = id (LV2_ATOM__Double);
    atomBool = id (LV2_ATOM__Bool);
    midiEvent = id (LV2_MIDI__MidiEvent);
    timePosition = id (LV2_TIME__Position);
    timeFrame = id (LV2_TIME__frame);
    timeSpeed = id (LV2_TIME__speed);
    timeBar = id (LV2_TIME__bar);
    timeBarBeat = id (LV2_TIME__barBeat);
    timeBeat = id (LV2_TIME__beat);
    timeBeatUnit = id (LV2_TIME__beatUnit);
    timeBeatsPerBar = id (LV2_TIME__beatsPerBar);
    timeBeatsPerMinute = id (LV2_TIME__beatsPerMinute);
    stateChanged = id (LV2_STATE__StateChanged);
    bufMaxBlockLength = id (LV2_BUF_SIZE__maxBlockLength);
    bufNominalBlockLength = id (LV2_BUF_SIZE__nominalBlockLength);
    // The two state keys come from lv2_identity as text and are mapped in the same way as the
    // standard URIs, so store and retrieve can use them as keys.
    stateKey = id (lv2_identity::stateKey().toRawUTF8());
    programKey = id (lv2_identity::programKey().toRawUTF8());
}
