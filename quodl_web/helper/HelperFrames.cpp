/*
 * Turns a Frame from the helper into at most one call on the WebViewClient. dispatch reads the
 * fields of each frame type in wire order with FrameReader. It refuses the frame when the reader
 * does not finish cleanly, an enum byte is out of range, a window id is zero or a text fails
 * isStrictUtf8. Its Outcome tells HelperBackend whether the frame was valid and, for
 * webViewFailed, carries the helper's reason. toString is the only path from wire text to
 * juce::String, and it applies the strict check first.
 */
namespace quodl
{
    bool HelperFrames::isStrictUtf8 (std::string_view text) noexcept
    {
        const auto* p = reinterpret_cast<const unsigned char*> (text.data());
        const auto* const end = p + text.size();

        while (p < end)
        {
            const auto lead = *p++;
            // A NUL byte is refused as well, so no accepted text carries an embedded zero.
            if (lead == 0)
                return false;
            if (lead < 0x80)
                continue;

            // The second byte's range excludes overlong forms, surrogates and
            // anything past U+10FFFF; the framework's own check lets these
            // through, and then miscounts the string's bytes.
            int extra = 0;
            unsigned char low = 0x80, high = 0xbf;
            // Leads 0x80 to 0xc1 (bare continuations and overlong two-byte leads) and 0xf5 upward
            // all reach the final else. For example, E0 9F BF, an overlong U+07FF, fails because
            // 0x9f is below lead 0xe0's bound of 0xa0. ED A0 80, a surrogate, fails because 0xa0
            // is above 0x9f.
            if (lead >= 0xc2 && lead <= 0xdf)
                extra = 1;
            else if (lead >= 0xe0 && lead <= 0xef)
            {
                extra = 2;
                low = lead == 0xe0 ? 0xa0 : 0x80;
                high = lead == 0xed ? 0x9f : 0xbf;
            }
            else if (lead >= 0xf0 && lead <= 0xf4)
            {
                extra = 3;
                low = lead == 0xf0 ? 0x90 : 0x80;
                high = lead == 0xf4 ? 0x8f : 0xbf;
            }
            else
                return false;

            // All continuation bytes must be present before any is read; only the second byte gets
            // the narrowed range.
            if (end - p < extra || *p < low || *p > high)
                return false;
            // Checks the remaining continuation bytes. With extra 2, p steps past the second byte,
            // the third is tested, and the count reaches zero.
            for (++p; --extra > 0; ++p)
                if ((*p & 0xc0) != 0x80)
                    return false;
        }
        return true;
    }

    std::optional<juce::String> HelperFrames::toString (std::string_view text)
    {
        // juce::String::fromUTF8 takes an int length, so longer texts are refused rather than cut
        // short.
        if (text.size() > static_cast<std::size_t> (std::numeric_limits<int>::max()) || ! isStrictUtf8 (text))
            return std::nullopt;

        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    HelperFrames::Outcome HelperFrames::dispatch (const Frame& frame, WebViewClient& client)
    {
        FrameReader reader (frame);
        const Outcome nonsense;
        const Outcome handled { true, std::nullopt };

        // A text field read whole and checked: nothing when the reader failed or the text is not text.
        auto readText = [&reader]() -> std::optional<juce::String> {
            // An empty optional from the reader stays empty, so a short frame never reaches the
            // UTF-8 check.
            const auto raw = reader.text();
            return raw.has_value() ? toString (*raw) : std::nullopt;
        };

        switch (frame.type)
        {
            case FrameType::ready:
            {
                const auto window = reader.u64();
                // Each case reads all its fields before a single check. The dereferences after it
                // rely on finishedCleanly failing whenever any read did.
                if (! reader.finishedCleanly() || *window == 0)
                    return nonsense;
                client.backendReady (static_cast<unsigned long> (*window));
                return handled;
            }

            case FrameType::pageMessage:
            {
                const auto text = readText();
                if (! text.has_value() || ! reader.finishedCleanly())
                    return nonsense;
                client.pageMessageReceived (*text);
                return handled;
            }

            case FrameType::evaluationResult:
            {
                const auto id = reader.u32();
                const auto status = reader.u8();
                const auto text = readText();
                // Only status bytes 0, 1 and 2 pass; 3 or more is refused.
                if (! text.has_value() || ! reader.finishedCleanly() || *status > static_cast<std::uint8_t> (EvaluationStatus::unsupportedResult))
                    return nonsense;
                client.evaluationFinished (*id, static_cast<EvaluationStatus> (*status), *text);
                return handled;
            }

            case FrameType::resourceRequest:
            {
                const auto id = reader.u32();
                const auto path = readText();
                if (! path.has_value() || ! reader.finishedCleanly())
                    return nonsense;
                client.resourceRequested (*id, *path);
                return handled;
            }

            case FrameType::keyEvent:
            {
                const auto pressed = reader.u8();
                const auto keySymbol = reader.u32();
                const auto keyCode = reader.u32();
                const auto state = reader.u32();
                const auto time = reader.u32();
                if (! reader.finishedCleanly())
                    return nonsense;
                // Any nonzero pressed byte counts as a press.
                client.keyNotHandled ({ *pressed != 0, *keySymbol, *keyCode, *state, *time });
                return handled;
            }

            case FrameType::pageLoad:
            {
                const auto stage = reader.u8();
                const auto url = readText();
                // Only stages 0 and 1 pass.
                if (! url.has_value() || ! reader.finishedCleanly() || *stage > static_cast<std::uint8_t> (LoadStage::finished))
                    return nonsense;
                client.pageLoadChanged (static_cast<LoadStage> (*stage), *url);
                return handled;
            }

            case FrameType::pointerReleased:
            {
                const auto id = reader.u32();
                if (! reader.finishedCleanly())
                    return nonsense;
                client.pointerReleased (*id);
                return handled;
            }

            case FrameType::webViewFailed:
            {
                const auto reason = readText();
                if (! reason.has_value() || ! reader.finishedCleanly())
                    return nonsense;
                // The frame is valid, but the reason it carries makes HelperBackend end the
                // helper.
                return { true, *reason };
            }

            case FrameType::init:
            case FrameType::load:
            case FrameType::navigate:
            case FrameType::evaluate:
            case FrameType::resourceAnswer:
            case FrameType::show:
            case FrameType::hide:
            case FrameType::quit:
            case FrameType::releasePointer:
            case FrameType::background:
            case FrameType::zoom:
            default:
                return nonsense; // the component's frames, or none at all
        }
    }
}
