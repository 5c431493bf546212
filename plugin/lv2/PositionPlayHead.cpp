/*
 * Turns a host's time:Position object into the PositionInfo that getPosition returns. read checks
 * the object's type and pulls the transport fields with lv2_atom_object_get. Each field then goes
 * through number, which gives a finite double or nothing, and only values in range are set.
 */
#include "PositionPlayHead.h"

#include "AtomHeaders.h"

#include <cmath>

// Accepts float, double, int, bool and long atoms, and only when the atom's size covers the value.
// An absent field, another type or a non-finite value gives nothing.
std::optional<double> PositionPlayHead::number (const LV2_Atom* atom) const noexcept
{
    if (atom == nullptr)
        return std::nullopt;

    const auto* body = LV2_ATOM_BODY_CONST (atom);
    std::optional<double> value;
    if (atom->type == uris.atomFloat && atom->size >= sizeof (float))
        value = *static_cast<const float*> (body);
    else if (atom->type == uris.atomDouble && atom->size >= sizeof (double))
        value = *static_cast<const double*> (body);
    else if ((atom->type == uris.atomInt || atom->type == uris.atomBool) && atom->size >= sizeof (std::int32_t))
        value = *static_cast<const std::int32_t*> (body);
    else if (atom->type == uris.atomLong && atom->size >= sizeof (std::int64_t))
        value = static_cast<double> (*static_cast<const std::int64_t*> (body));

    return value.has_value() && std::isfinite (*value) ? value : std::nullopt;
}

void PositionPlayHead::read (const LV2_Atom& body) noexcept
{
    if (body.type != uris.atomObject && body.type != uris.atomBlank)
        return;
    if (body.size < sizeof (LV2_Atom_Object_Body))
        return;

    const auto& object = reinterpret_cast<const LV2_Atom_Object&> (body);
    if (object.body.otype != uris.timePosition)
        return;

    const LV2_Atom *frame = nullptr, *speed = nullptr, *bar = nullptr, *beat = nullptr, *beatUnit = nullptr,
                   *beatsPerBar = nullptr, *beatsPerMinute = nullptr;
    // A key the object lacks leaves its pointer null; the argument list ends with 0.
    lv2_atom_object_get (&object, uris.timeFrame, &frame, uris.timeSpeed, &speed, uris.timeBar, &bar, uris.timeBeat, &beat,
                         uris.timeBeatUnit, &beatUnit, uris.timeBeatsPerBar, &beatsPerBar, uris.timeBeatsPerMinute,
                         &beatsPerMinute, 0);

    PositionInfo info;
    const auto numerator = number (beatsPerBar);
    const auto denominator = number (beatUnit);
    // The bounds are checked before the casts to int, so an out-of-range value is dropped rather
    // than cast.
    if (numerator.has_value() && denominator.has_value() && *numerator >= 1.0 && *denominator >= 1.0
        && *numerator < 1.0e6 && *denominator < 1.0e6)
        info.setTimeSignature (TimeSignature { static_cast<int> (*numerator), static_cast<int> (*denominator) });
    if (const auto bpm = number (beatsPerMinute); bpm.has_value() && *bpm > 0.0)
        info.setBpm (*bpm);
    if (const auto ppq = number (beat))
        info.setPpqPosition (*ppq);
    // A missing speed counts as stopped.
    info.setIsPlaying (number (speed).value_or (0.0) != 0.0);
    if (const auto bars = number (bar); bars.has_value() && std::abs (*bars) < 1.0e15)
        info.setBarCount (static_cast<juce::int64> (*bars));
    if (const auto samples = number (frame); samples.has_value() && std::abs (*samples) < 1.0e15)
    {
        info.setTimeInSamples (static_cast<juce::int64> (*samples));
        // Seconds come from samples: a frame of 96000 at a rate of 48000 gives 2.0 s.
        info.setTimeInSeconds (*samples / sampleRate);
    }
    // The whole position is replaced, so a field this object lacks is unset rather than kept from
    // an earlier object.
    position = info;
}
