// Writes the LV2 bundle's data (manifest.ttl, dsp.ttl, ui.ttl) at build time,
// from the parameter table and the models in the bundle.
//   orvo-lv2-data BUNDLE_DIR
#include "Lv2Turtle.h"
#include "PluginProcessor.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: orvo-lv2-data BUNDLE_DIR\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));

    // The bundle's models alone name the model menu's entries; a user's own
    // models join them at run time.
    KadenzoAudioProcessor processor (bundle.getChildFile ("Contents").getChildFile ("Resources"));

    Lv2Turtle::Product product;
    product.uri = ORVO_LV2_URI;
    product.binaryName = ORVO_LV2_BINARY;
    product.name = "Orvo Vuded";
    product.description = "Drum patterns from trained Markov models, played as MIDI";
    product.version = ORVO_VERSION;
    product.licenseUri = ORVO_LICENSE_URI;
    product.maker = "Orvo";
    product.makerHomepage = "https://orvo.invalid/";
    product.makerEmail = "mailto:plugins@orvo.invalid";

    juce::String error;
    if (! Lv2Turtle::writeBundle (bundle, product, processor.getParameterTable(), error))
    {
        std::cerr << "orvo-lv2-data: " << error << "\n";
        return 1;
    }
    return 0;
}
