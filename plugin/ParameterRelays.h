#pragma once

#include "Parameters.h"

#include <quodl_web.h>

#include <memory>
#include <variant>
#include <vector>

// One page relay per parameter, named by the parameter's ID, and the
// attachment that keeps the two in step both ways. The relay's kind follows
// the parameter's: integer and float parameters get a slider relay, boolean
// ones a toggle relay, choices a combo box relay. All relays are made before
// any attachment; attachments go first when they are destroyed, since each
// refers to its relay. Message thread only.
class ParameterRelays
{
public:
    enum class RelayKind
    {
        slider,
        toggle,
        comboBox
    };

    explicit ParameterRelays (const Parameters& table);
    ~ParameterRelays();

    // The options given, with every relay's own added in host order (before the web view is made).
    quodl::WebBrowserComponent::Options addTo (const quodl::WebBrowserComponent::Options& options);

    static RelayKind relayKindFor (Parameters::Kind kind) noexcept;

    // By family, each in host order.
    const std::vector<std::unique_ptr<quodl::WebSliderRelay>>& getSliders() const noexcept { return sliders; }
    const std::vector<std::unique_ptr<quodl::WebToggleButtonRelay>>& getToggles() const noexcept { return toggles; }
    const std::vector<std::unique_ptr<quodl::WebComboBoxRelay>>& getComboBoxes() const noexcept { return comboBoxes; }

    int size() const noexcept { return static_cast<int> (inHostOrder.size()); }
    int numAttachments() const noexcept { return static_cast<int> (attachments.size()); }

private:
    using Relay = std::variant<quodl::WebSliderRelay*, quodl::WebToggleButtonRelay*, quodl::WebComboBoxRelay*>;
    using Attachment = std::variant<std::unique_ptr<quodl::WebSliderParameterAttachment>,
                                    std::unique_ptr<quodl::WebToggleButtonParameterAttachment>,
                                    std::unique_ptr<quodl::WebComboBoxParameterAttachment>>;

    Relay makeRelay (const Parameters::Entry& entry);

    // The attachment that matches the relay's kind, with no undo manager.
    static Attachment attach (juce::RangedAudioParameter& parameter, quodl::WebSliderRelay& relay);
    static Attachment attach (juce::RangedAudioParameter& parameter, quodl::WebToggleButtonRelay& relay);
    static Attachment attach (juce::RangedAudioParameter& parameter, quodl::WebComboBoxRelay& relay);

    std::vector<std::unique_ptr<quodl::WebSliderRelay>> sliders;
    std::vector<std::unique_ptr<quodl::WebToggleButtonRelay>> toggles;
    std::vector<std::unique_ptr<quodl::WebComboBoxRelay>> comboBoxes;
    std::vector<Relay> inHostOrder;
    std::vector<Attachment> attachments;

    JUCE_DECLARE_NON_COPYABLE (ParameterRelays)
};
