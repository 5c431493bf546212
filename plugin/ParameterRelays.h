#pragma once

#include "Parameters.h"

#include <quodl_web.h>

#include <memory>
#include <variant>
#include <vector>

// One page relay per parameter, named by the parameter's ID, and the
// attachment that keeps the two in step both ways. The relay's kind follows
// the parameter's: integer and float parameters get a slider relay, boolean
// ones a toggle relay, choices a combo box relay, but for Speed, a choice the
// page shows as a slider of steps: its slider relay carries the choice's index
// as its plain value, and a drag is one gesture. All relays are made before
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

    static RelayKind relayKindFor (const Parameters& table, const Parameters::Entry& entry) noexcept;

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

    Relay makeRelay (const Parameters& table, const Parameters::Entry& entry);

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
