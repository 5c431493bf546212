#include "Lv2Plugin.h"
#include "Lv2Identity.h"
#include "StateText.h"
#include "ModelCatalogue.h"

#include "AtomHeaders.h"

namespace
{
    std::unique_ptr<KadenzoAudioProcessor> makeProcessor (const juce::File& bundle)
    {
        // The processor's format checks (how the transport arrives, which
        // values hosts learn) read the type the framework gives each instance.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
        struct Reset
        {
            ~Reset() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined); }
        } reset;
        return std::make_unique<KadenzoAudioProcessor> (bundle.getChildFile ("Contents").getChildFile ("Resources"),
                                                        ModelCatalogue::userModelFolder());
    }

    std::vector<juce::RangedAudioParameter*> parametersInPortOrder (const KadenzoAudioProcessor& processor)
    {
        std::vector<juce::RangedAudioParameter*> result;
        for (const auto& entry : processor.getParameterTable().all())
            result.push_back (&entry.parameter());
        return result;
    }
}

Lv2Plugin::Lv2Plugin (double sampleRateToUse, const juce::File& bundle, const LV2_URID_Map& map, int maximumBlockSizeToUse)
    : uris (map),
      sampleRate (sampleRateToUse),
      maximumBlockSize (maximumBlockSizeToUse),
      processor (makeProcessor (bundle)),
      controls (parametersInPortOrder (*processor))
{
    lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&map));
    midi.ensureSize (static_cast<std::size_t> (lv2_identity::eventBufferBytes));
    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor->prepareToPlay (sampleRate, maximumBlockSize);
    processor->addListener (this);
}

Lv2Plugin::~Lv2Plugin()
{
    processor->removeListener (this);
    processor->setPlayHead (nullptr);
}

void Lv2Plugin::connect (std::uint32_t port, void* data) noexcept
{
    if (port >= lv2_identity::firstParameterPort && controls.owns (port - lv2_identity::firstParameterPort))
        controls.connect (port - lv2_identity::firstParameterPort, static_cast<const float*> (data));
    else if (port == lv2_identity::latencyPort)
        latency = static_cast<float*> (data);
    else if (port == lv2_identity::enabledPort)
        enabled = static_cast<const float*> (data);
    // Free-wheeling changes nothing: the patterns follow the host's transport
    // whether it runs in real time or not.
    else if (port == lv2_identity::eventInputPort)
        input = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == lv2_identity::eventOutputPort)
        output = static_cast<LV2_Atom_Sequence*> (data);
}

void Lv2Plugin::activate()
{
    processor->prepareToPlay (sampleRate, maximumBlockSize);
}

void Lv2Plugin::run (std::uint32_t numSamples) noexcept
{
    controls.applyChanged();
    if (latency != nullptr)
        *latency = 0.0f;

    // Incoming MIDI is not played through: only the transport is read.
    playHead.forget();
    if (input != nullptr && input->atom.type == uris.atomSequence && input->atom.size >= sizeof (LV2_Atom_Sequence_Body))
    {
        // An event that runs past the sequence's end ends the reading.
        const auto* end = reinterpret_cast<const std::uint8_t*> (&input->body) + input->atom.size;
        for (auto* event = lv2_atom_sequence_begin (&input->body); ! lv2_atom_sequence_is_end (&input->body, input->atom.size, event);
             event = lv2_atom_sequence_next (event))
        {
            const auto* body = reinterpret_cast<const std::uint8_t*> (&event->body);
            if (body + sizeof (LV2_Atom) > end || static_cast<std::size_t> (end - body - sizeof (LV2_Atom)) < event->body.size)
                break;
            playHead.read (event->body);
        }
    }

    // The processor has no audio channels: a buffer of none, for the block's length.
    float* noChannels[1] = { nullptr };
    juce::AudioBuffer<float> audio (noChannels, 0, static_cast<int> (numSamples));
    midi.clear();
    processor->processBlock (audio, midi);

    writeOutput();
}

void Lv2Plugin::writeOutput() noexcept
{
    if (output == nullptr)
        return;

    // The host gives the room it has in the output's size; what does not fit is dropped.
    const auto capacity = output->atom.size;
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (output), capacity);
    LV2_Atom_Forge_Frame sequence;
    if (lv2_atom_forge_sequence_head (&forge, &sequence, 0) == 0)
    {
        if (capacity >= sizeof (LV2_Atom_Sequence))
            output->atom = { sizeof (LV2_Atom_Sequence_Body), uris.atomSequence };
        return;
    }

    // A pattern edited in the window: the host marks the session changed.
    if (stateChanged.exchange (false))
    {
        LV2_Atom_Forge_Frame object;
        if (lv2_atom_forge_frame_time (&forge, 0) != 0 && lv2_atom_forge_object (&forge, &object, 0, uris.stateChanged) != 0)
            lv2_atom_forge_pop (&forge, &object);
    }

    // Disabled by the host (its bypass): the clock runs on and notes already
    // started still end, but none starts.
    const bool silent = enabled != nullptr && ! (*enabled > 0.5f);
    for (const auto event : midi)
    {
        const bool noteOn = event.numBytes >= 3 && (event.data[0] & 0xf0) == 0x90 && event.data[2] != 0;
        if (silent && noteOn)
            continue;
        const auto bytes = static_cast<std::uint32_t> (event.numBytes);
        if (lv2_atom_forge_frame_time (&forge, event.samplePosition) == 0
            || lv2_atom_forge_atom (&forge, bytes, uris.midiEvent) == 0
            || lv2_atom_forge_write (&forge, event.data, bytes) == 0)
            break;
    }

    lv2_atom_forge_pop (&forge, &sequence);
}

void Lv2Plugin::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.nonParameterStateChanged)
        stateChanged = true;
}

LV2_State_Status Lv2Plugin::store (LV2_State_Store_Function storeValue, LV2_State_Handle handle)
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto text = StateText::encode (block);
    return storeValue (handle, uris.stateKey, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, uris.atomString,
                       LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin::retrieve (LV2_State_Retrieve_Function retrieveValue, LV2_State_Handle handle)
{
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;

    const auto* data = static_cast<const char*> (retrieveValue (handle, uris.stateKey, &size, &type, &flags));
    if (data == nullptr)
    {
        // The framework's wrapper published one preset that chose program 0,
        // the only program there is: choosing it changes nothing.
        std::size_t programSize = 0;
        if (retrieveValue (handle, uris.programKey, &programSize, &type, &flags) != nullptr)
            return LV2_STATE_SUCCESS;

        DBG ("Orvo Vuded: the host's state holds no " << lv2_identity::stateKey());
        return LV2_STATE_ERR_NO_PROPERTY;
    }
    if (type != uris.atomString)
    {
        DBG ("Orvo Vuded: the host's state is not text");
        return LV2_STATE_ERR_BAD_TYPE;
    }

    const auto block = StateText::decode (data, size);
    if (! block.has_value())
    {
        DBG ("Orvo Vuded: the host's state is not the plug-in's text; the values and the pattern stay as they are");
        return LV2_STATE_ERR_UNKNOWN;
    }

    processor->setStateInformation (block->getData(), static_cast<int> (block->getSize()));
    return LV2_STATE_SUCCESS;
}
