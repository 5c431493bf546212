#pragma once

#include <lv2/urid/urid.h>

// The URIs the plug-in's run and state calls compare against, mapped once
// when the instance is made (mapping may allocate; comparing does not).
struct Lv2Uris
{
    explicit Lv2Uris (const LV2_URID_Map& map);

    LV2_URID atomBlank, atomObject, atomSequence, atomString, atomInt, atomLong, atomFloat, atomDouble, atomBool;
    LV2_URID midiEvent;
    LV2_URID timePosition, timeFrame, timeSpeed, timeBar, timeBarBeat, timeBeat, timeBeatUnit, timeBeatsPerBar,
        timeBeatsPerMinute;
    LV2_URID stateChanged;
    LV2_URID bufMaxBlockLength, bufNominalBlockLength;
    LV2_URID stateKey, programKey;
};
