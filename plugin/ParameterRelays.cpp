/*
 * Makes one page relay per parameter and an attachment binding each, in two passes over the
 * table's host order, and can add every relay's options to a web view's options. The relays are
 * owned in three family vectors. inHostOrder holds non-owning pointers to them in table order, so
 * its i-th relay pairs with the table's i-th entry. Attachments are made only after every relay
 * exists, and they are destroyed before any relay.
 */
#include "ParameterRelays.h"

namespace
{
    // Destroys the last element first: the reverse of the order of making.
    template<typename Element>
    void destroyInReverse (std::vector<Element>& elements)
    {
        // pop_back from the end destroys the last-made element first, an order that clear does not
        // promise.
        while (! elements.empty())
            elements.pop_back();
    }
}

ParameterRelays::ParameterRelays (const Parameters& table)
{
    const auto& entries = table.all();
    inHostOrder.reserve (entries.size());
    attachments.reserve (entries.size());

    // The one pass over the table: each parameter's relay, of the kind its own kind asks for.
    for (const auto& entry : entries)
        inHostOrder.push_back (makeRelay (table, entry));

    // Then the attachments, each sending its parameter's value to its relay at once.
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        // entries[i] and inHostOrder[i] name the same parameter, because the first pass pushed
        // exactly one relay per entry, in order.
        auto& parameter = entries[i].parameter();
        // std::visit picks the attach overload that matches the relay's pointer type, so a toggle
        // relay always gets a toggle attachment.
        attachments.push_back (std::visit ([&parameter] (auto* relay) { return attach (parameter, *relay); }, inHostOrder[i]));
    }
}

ParameterRelays::~ParameterRelays()
{
    // Attachments refer to their relays, so they go first. inHostOrder holds only raw pointers, so
    // clearing it destroys nothing. The owning family vectors go last.
    destroyInReverse (attachments);
    inHostOrder.clear();
    destroyInReverse (comboBoxes);
    destroyInReverse (toggles);
    destroyInReverse (sliders);
}

ParameterRelays::RelayKind ParameterRelays::relayKindFor (const Parameters& table, const Parameters::Entry& entry) noexcept
{
    switch (entry.kind())
    {
        case Parameters::Kind::boolean: return RelayKind::toggle;
        // Speed is recognised by address rather than by ID string. Every other choice parameter
        // gets a combo box.
        case Parameters::Kind::choice: return &entry.parameter() == &table.speed ? RelayKind::slider : RelayKind::comboBox;
        case Parameters::Kind::floating:
        // Float and integer parameters leave the switch and get the slider returned below it.
        case Parameters::Kind::integer: break;
    }
    return RelayKind::slider;
}

ParameterRelays::Relay ParameterRelays::makeRelay (const Parameters& table, const Parameters::Entry& entry)
{
    const auto id = entry.getID();
    switch (relayKindFor (table, entry))
    {
        // emplace_back returns the new unique_ptr, so get() yields the pointer that the variant
        // holds while the vector keeps ownership.
        case RelayKind::toggle: return toggles.emplace_back (std::make_unique<quodl::WebToggleButtonRelay> (id)).get();
        case RelayKind::comboBox: return comboBoxes.emplace_back (std::make_unique<quodl::WebComboBoxRelay> (id)).get();
        case RelayKind::slider: break;
    }
    return sliders.emplace_back (std::make_unique<quodl::WebSliderRelay> (id)).get();
}

ParameterRelays::Attachment ParameterRelays::attach (juce::RangedAudioParameter& parameter, quodl::WebSliderRelay& relay)
{
    return std::make_unique<quodl::WebSliderParameterAttachment> (parameter, relay, nullptr);
}

ParameterRelays::Attachment ParameterRelays::attach (juce::RangedAudioParameter& parameter, quodl::WebToggleButtonRelay& relay)
{
    return std::make_unique<quodl::WebToggleButtonParameterAttachment> (parameter, relay, nullptr);
}

ParameterRelays::Attachment ParameterRelays::attach (juce::RangedAudioParameter& parameter, quodl::WebComboBoxRelay& relay)
{
    return std::make_unique<quodl::WebComboBoxParameterAttachment> (parameter, relay, nullptr);
}

quodl::WebBrowserComponent::Options ParameterRelays::addTo (const quodl::WebBrowserComponent::Options& options)
{
    // Works on a copy. Each withOptionsFrom returns new options that replace result, so the
    // additions pile up in host order and the argument stays untouched.
    auto result = options;
    for (const auto& relay : inHostOrder)
        std::visit ([&result] (auto* r) { result = result.withOptionsFrom (*r); }, relay);
    return result;
}
