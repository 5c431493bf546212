// The LV2 plug-in's entry point: the descriptor hosts find by lv2_descriptor.
#include "Lv2Identity.h"
#include "Lv2Plugin.h"

#include <lv2/core/lv2_util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace
{
    // The largest block the host will run, from its options; hosts that do
    // not say get room for a large one.
    int maximumBlockSize (const LV2_Feature* const* features, const LV2_URID_Map& map)
    {
        // Used when the host passes no options, or no usable length in them.
        constexpr int fallback = 8192;
        const auto* options = static_cast<const LV2_Options_Option*> (lv2_features_data (features, LV2_OPTIONS__options));
        if (options == nullptr)
            return fallback;

        const auto maxLength = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
        const auto nominalLength = map.map (map.handle, LV2_BUF_SIZE__nominalBlockLength);
        const auto intType = map.map (map.handle, LV2_ATOM__Int);
        int found = 0;
        // Scans up to the all-zero entry, taking only 32-bit atom Ints. A nominal length is taken
        // only while nothing has been found, so a maximum length after it replaces it and one
        // before it keeps it out.
        for (auto* o = options; o->key != 0 || o->value != nullptr; ++o)
            if ((o->key == maxLength || (o->key == nominalLength && found == 0)) && o->type == intType
                && o->size == sizeof (std::int32_t) && o->value != nullptr)
                found = *static_cast<const std::int32_t*> (o->value);
        // Zero, negative or above 1,048,576 falls back: 4096 is kept, 2000000 gives 8192.
        return found > 0 && found <= (1 << 20) ? found : fallback;
    }

    LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
    {
        const auto* map = static_cast<const LV2_URID_Map*> (lv2_features_data (features, LV2_URID__map));
        // The URID map, the bundle path and a positive rate are all required; the negated
        // comparison also turns away a NaN rate.
        if (map == nullptr || bundlePath == nullptr || ! (sampleRate > 0.0))
            return nullptr;

        // No exception may reach the host's C code: a plug-in that cannot be made is reported as
        // null, which the host takes as a failed instantiation.
        try
        {
            return new Lv2Plugin (sampleRate, juce::File (juce::String::fromUTF8 (bundlePath)), *map, maximumBlockSize (features, *map));
        }
        catch (const std::exception& e)
        {
            DBG ("Orvo Vuded: the plug-in could not be made: " << e.what());
            return nullptr;
        }
    }

    Lv2Plugin& plugin (LV2_Handle handle) { return *static_cast<Lv2Plugin*> (handle); }

    const void* extensionData (const char* uri)
    {
        // Built once; the lambdas capture nothing, so they convert to the plain function pointers
        // the C struct needs. The flags and features the host passes are ignored.
        static const LV2_State_Interface state {
            [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*) {
                return plugin (h).store (store, handle);
            },
            [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*) {
                return plugin (h).retrieve (retrieve, handle);
            },
        };
        // State is the only extension offered; any other URI gets null.
        return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
    }

    // The deactivate slot does nothing; cleanup deletes the instance the handle points to.
    const LV2_Descriptor descriptor {
        lv2_identity::pluginUri,
        instantiate,
        [] (LV2_Handle h, std::uint32_t port, void* data) { plugin (h).connect (port, data); },
        [] (LV2_Handle h) { plugin (h).activate(); },
        [] (LV2_Handle h, std::uint32_t samples) { plugin (h).run (samples); },
        [] (LV2_Handle) {},
        [] (LV2_Handle h) { delete static_cast<Lv2Plugin*> (h); },
        extensionData,
    };
}

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (std::uint32_t index)
{
    // The binary holds one plug-in, so only index 0 has a descriptor.
    return index == 0 ? &descriptor : nullptr;
}
