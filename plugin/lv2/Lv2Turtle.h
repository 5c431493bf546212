#pragma once

#include "Parameters.h"

#include <juce_core/juce_core.h>

// The bundle's LV2 data, written at build time from the parameter table: the
// manifest, the plug-in's ports (MIDI in and out, latency, free-wheeling and
// enabled, then one control input per parameter in the parameters' order) and
// its window.
namespace Lv2Turtle
{
    struct Product
    {
        juce::String uri, binaryName, name, description, version, licenseUri, maker, makerHomepage, makerEmail;
    };

    juce::String manifest (const Product& product);
    juce::String plugin (const Product& product, const Parameters& parameters);
    juce::String window (const Product& product);

    // A symbol an LV2 port may have: a letter or '_', then letters, digits and '_'.
    bool isPortSymbol (const juce::String& text);

    // A Turtle decimal for the value: never an integer literal, so hosts read
    // the bounds of a float range as floats.
    juce::String decimal (double value);

    // Writes the three files into the bundle; false, saying why, when a
    // parameter's ID cannot be a port symbol or a file cannot be written.
    bool writeBundle (const juce::File& bundle, const Product& product, const Parameters& parameters, juce::String& error);
}
