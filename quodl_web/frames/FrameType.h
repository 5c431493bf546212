#pragma once

#include <cstdint>

namespace quodl
{
    // The frames between a web browser component and its helper process. Every
    // frame is a 32-bit little-endian length of what follows, one type byte and
    // the type's fields: unsigned integers in little-endian order, texts (UTF-8)
    // and byte strings as a 32-bit length followed by the raw bytes.
    enum class FrameType : std::uint8_t
    {
        // Component to helper.
        init = 1, // text allowed origin, text user agent, u32 count, count x text user script
        load, // text URL
        navigate, // u8 NavigationOp
        evaluate, // u32 request id (0: no reply wanted), text script
        resourceAnswer, // u32 request id, u8 found, text MIME type, bytes data
        show,
        hide,
        quit,
        releasePointer, // u32 request id
        background, // u32 colour as 0xAARRGGBB: what shows before and under the page
        zoom, // u32 the page's zoom in percent: its CSS pixels per hundred of the screen's

        // Helper to component.
        ready = 64, // u64 X window id of the plug to embed
        pageMessage, // text, as the page posted it
        evaluationResult, // u32 request id, u8 EvaluationStatus, text JSON result or error message
        resourceRequest, // u32 request id, text path
        keyEvent, // u8 pressed, u32 key symbol, u32 hardware key code, u32 modifier state, u32 X time
        pageLoad, // u8 LoadStage, text URL
        webViewFailed, // text reason
        pointerReleased // u32 request id of the releasePointer answered
    };

    enum class NavigationOp : std::uint8_t
    {
        stop,
        back,
        forward,
        reload
    };

    enum class EvaluationStatus : std::uint8_t
    {
        ok,
        exception,
        unsupportedResult
    };

    enum class LoadStage : std::uint8_t
    {
        committed,
        finished
    };

    struct FrameLimits
    {
        // Length prefix plus type byte.
        static constexpr std::uint32_t headerSize = 5;

        // A frame's body (type byte and fields) may not be longer: a larger
        // length is a broken or hostile peer, not a resource to wait for.
        static constexpr std::uint32_t maxBodySize = 64u * 1024u * 1024u;
    };
}
