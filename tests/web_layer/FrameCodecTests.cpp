/*
 * Checks the frame codec between the component and its helper. FrameWriter lays out a frame as a
 * 4-byte little-endian length, then a type byte, then typed fields. FrameDecoder cuts a byte
 * stream back into frames, and FrameReader pulls fields out of one frame. The tests run writer
 * output through the decoder and reader, feed one stream in differently sized chunks, and check
 * that impossible lengths or short fields fail instead of being read past. HelperFrames::toString
 * is checked to accept only well-formed UTF-8.
 */
#include <gtest/gtest.h>
#include <quodl_web.h>

#include <random>

using namespace quodl;

namespace
{
    // Returns five frames back to back. For each, it appends to expected what the frame should
    // decode to, read straight from the writer's bytes (byte 4 is the type, bytes 5 onward are the
    // fields), so expected never depends on FrameReader.
    std::vector<std::uint8_t> sampleStream (std::vector<Frame>& expected)
    {
        std::vector<std::uint8_t> stream;
        const auto add = [&] (FrameWriter writer) {
            auto bytes = writer.finish();
            Frame frame;
            frame.type = static_cast<FrameType> (bytes[4]);
            frame.fields.assign (bytes.begin() + 5, bytes.end());
            expected.push_back (frame);
            stream.insert (stream.end(), bytes.begin(), bytes.end());
        };

        add (FrameWriter (FrameType::show));
        // std::move lets the chained result be passed to add, which takes its writer by value.
        add (std::move (FrameWriter (FrameType::pageMessage).text ("{\"eventId\":\"x\",\"payload\":\"\xc3\xa9\"}")));
        // Just over 3 MiB and not a round size, so in the chunked run this frame spans many reads.
        // Taking i * 31 truncated to a byte varies the content, so bytes that were shifted or
        // duplicated would not match.
        std::vector<std::uint8_t> big (3 * 1024 * 1024 + 17);
        for (std::size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<std::uint8_t> (i * 31);
        add (std::move (FrameWriter (FrameType::resourceAnswer).u32 (7).u8 (1).text ("font/woff2").data (big.data(), big.size())));
        add (std::move (FrameWriter (FrameType::ready).u64 (0x1234567890abcdefull)));
        // The largest u32 and an empty text cover the edge values of both field kinds.
        add (std::move (FrameWriter (FrameType::resourceRequest).u32 (0xffffffffu).text ("")));
        return stream;
    }

    // Drains every complete frame. It stops at the first status other than frame, leaving any
    // partial frame buffered for the next append.
    std::vector<Frame> decodeAll (FrameDecoder& decoder)
    {
        std::vector<Frame> frames;
        Frame frame;
        // One Frame is reused for every call, and push_back stores a copy each time.
        while (decoder.next (frame) == FrameDecoder::Status::frame)
            frames.push_back (frame);
        return frames;
    }

    // ASSERT_EQ returns from this helper only. A size mismatch therefore skips the per-frame
    // checks, while the calling test goes on.
    void expectSame (const std::vector<Frame>& actual, const std::vector<Frame>& expected)
    {
        ASSERT_EQ (actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_EQ (actual[i].type, expected[i].type) << i;
            EXPECT_EQ (actual[i].fields, expected[i].fields) << i;
        }
    }
}

TEST (FrameCodec, WriterAndReaderAgreeOnEveryField)
{
    // Fields: u8 takes 1 byte, u32 takes 4, u64 takes 8, the text takes a 4-byte length plus 2
    // bytes (one of them NUL), and the empty text takes only its length.
    auto bytes = FrameWriter (FrameType::keyEvent).u8 (1).u32 (0xff0d).u64 (1ull << 40).text (std::string ("\0x", 2)).text ("").finish();
    ASSERT_EQ (bytes.size(), 4u + 1u + 1u + 4u + 8u + 4u + 2u + 4u);
    // The prefix excludes its own four bytes: 28 - 4 = 24 here.
    EXPECT_EQ (bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24), static_cast<int> (bytes.size() - 4));

    Frame frame;
    FrameDecoder decoder;
    decoder.append (bytes.data(), bytes.size());
    ASSERT_EQ (decoder.next (frame), FrameDecoder::Status::frame);
    EXPECT_EQ (frame.type, FrameType::keyEvent);

    FrameReader reader (frame);
    EXPECT_EQ (reader.u8(), 1);
    EXPECT_EQ (reader.u32(), 0xff0du);
    EXPECT_EQ (reader.u64(), 1ull << 40);
    // The embedded NUL comes back intact, so text lengths come from the prefix rather than from a
    // terminator.
    EXPECT_EQ (reader.text(), std::string_view ("\0x", 2));
    EXPECT_EQ (reader.text(), std::string_view());
    EXPECT_TRUE (reader.finishedCleanly());
    // Reading past the end gives nullopt and leaves the reader failed, even though the earlier
    // finishedCleanly was true.
    EXPECT_EQ (reader.u8(), std::nullopt);
    EXPECT_TRUE (reader.failed());
}

TEST (FrameCodec, AnyChunkingOfTheStreamGivesTheSameFrames)
{
    std::vector<Frame> expected;
    const auto stream = sampleStream (expected);

    {
        SCOPED_TRACE ("all frames merged in one read");
        FrameDecoder decoder;
        decoder.append (stream.data(), stream.size());
        expectSame (decodeAll (decoder), expected);
        // Nothing is left buffered once the last frame has been taken.
        EXPECT_EQ (decoder.pendingBytes(), 0u);
    }

    {
        SCOPED_TRACE ("split at random points, decoded as bytes arrive");
        // A fixed seed gives the same chunk boundaries on every run, so a failure can be
        // reproduced.
        std::mt19937 random (5);
        FrameDecoder decoder;
        std::vector<Frame> frames;
        for (std::size_t position = 0; position < stream.size();)
        {
            // Chunks run from 1 to 70000 bytes. The big frame arrives in many pieces, while small
            // frames often share a chunk with their neighbours.
            const auto chunk = std::min<std::size_t> (stream.size() - position, 1 + random() % 70000);
            decoder.append (stream.data() + position, chunk);
            position += chunk;
            for (auto& frame : decodeAll (decoder))
                frames.push_back (std::move (frame));
        }
        expectSame (frames, expected);
    }

    {
        SCOPED_TRACE ("the small frames a byte at a time");
        FrameDecoder decoder;
        std::vector<Frame> frames;
        // The show frame has no fields, so it is 4 + 1 = 5 bytes. The page message is 5 header
        // bytes plus its fields.
        const auto firstTwoFrames = 5 + 5 + expected[1].fields.size();
        for (std::size_t i = 0; i < firstTwoFrames; ++i)
        {
            decoder.append (&stream[i], 1);
            for (auto& frame : decodeAll (decoder))
                frames.push_back (std::move (frame));
        }
        ASSERT_EQ (frames.size(), 2u);
        EXPECT_EQ (frames[1].fields, expected[1].fields);
    }
}

TEST (FrameCodec, ImpossibleLengthsBreakTheStreamForGood)
{
    const std::vector<std::vector<std::uint8_t>> cases {
        { 0, 0, 0, 0 }, // no type byte
        { 0xff, 0xff, 0xff, 0xff, 1 }, // 4 GiB
        { 0x01, 0x00, 0x00, 0x04, 1 }, // just over the limit
    };

    for (const auto& bytes : cases)
    {
        FrameDecoder decoder;
        decoder.append (bytes.data(), bytes.size());
        Frame frame;
        // Each case is refused from its header alone, rather than the decoder waiting for the body
        // it claims.
        EXPECT_EQ (decoder.next (frame), FrameDecoder::Status::malformed);

        // Good frames after a broken one are not trusted either.
        const auto good = FrameWriter (FrameType::show).finish();
        decoder.append (good.data(), good.size());
        EXPECT_EQ (decoder.next (frame), FrameDecoder::Status::malformed);
    }

    FrameWriter huge (FrameType::resourceAnswer);
    std::vector<std::uint8_t> tooMuch (FrameLimits::maxBodySize);
    huge.data (tooMuch.data(), tooMuch.size());
    // fits is the writer-side check against the same FrameLimits::maxBodySize. maxBodySize bytes
    // of data must already be too many.
    EXPECT_FALSE (huge.fits());
}

TEST (FrameCodec, ReaderNeverTrustsALengthItCannotHonour)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> fields;
        bool readText;
    };

    // Each field list claims more than it holds: a prefix of 100 with 3 bytes behind it, a prefix
    // cut to 2 of its 4 bytes, a prefix near 4 GiB with one byte behind it, and a u32 with only 2
    // bytes.
    const std::vector<Case> cases {
        { "text longer than the frame", { 100, 0, 0, 0, 'a', 'b', 'c' }, true },
        { "text length cut short", { 1, 0 }, true },
        { "length near 4 GiB", { 0xfe, 0xff, 0xff, 0xff, 'a' }, true },
        { "u32 cut short", { 1, 2 }, false },
    };

    for (const auto& c : cases)
    {
        // The frame is built directly, so the reader is tested without going through the decoder.
        Frame frame { FrameType::pageMessage, c.fields };
        FrameReader reader (frame);
        if (c.readText)
            EXPECT_EQ (reader.text(), std::nullopt) << c.what;
        else
            EXPECT_EQ (reader.u32(), std::nullopt) << c.what;
        EXPECT_TRUE (reader.failed()) << c.what;
        EXPECT_FALSE (reader.finishedCleanly()) << c.what;
    }

    // The text reads its one byte and succeeds, but the unread 'z' still rules out a clean finish.
    Frame withTrailingBytes { FrameType::pageMessage, { 1, 0, 0, 0, 'a', 'z' } };
    FrameReader reader (withTrailingBytes);
    EXPECT_EQ (reader.text(), "a");
    EXPECT_FALSE (reader.finishedCleanly());
}

// A helper's texts become the framework's strings only when well-formed: the
// framework's own check lets overlong forms, surrogates and code points past
// U+10FFFF through, and its strings then count fewer bytes than they hold.
TEST (FrameCodec, OnlyWellFormedTextFromTheHelperBecomesAString)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool accepted;
    };
    const Case cases[] {
        { "empty", "", true },
        { "ASCII", "{\"eventId\":\"x\"}", true },
        { "two, three and four bytes", "caf\xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\xa5\x81", true },
        { "the highest code point", "\xf4\x8f\xbf\xbf", true },
        { "the last before the surrogates", "\xed\x9f\xbf", true },
        { "a NUL byte", std::string ("a\0b", 3), false },
        { "an overlong NUL", "a\xc0\x80", false },
        { "an overlong of three bytes", "\xe0\x80\xaf", false },
        { "an overlong of four bytes", "\xf0\x81\x9f\xa5", false },
        { "a surrogate", "\xed\xa0\x80", false },
        { "past U+10FFFF", "\xf4\x90\x80\x80", false },
        { "a lead byte that never starts a character", "\xf8\x88\x80\x80\x80", false },
        { "a continuation byte alone", "\x80", false },
        { "cut inside a character", "a\xe6\xbc", false },
        { "a second byte that does not continue", "\xc3(", false },
    };

    for (const auto& c : cases)
    {
        // toString yields nullopt for every rejected input. When it accepts, both the byte count
        // and the content must equal the input.
        const auto text = HelperFrames::toString (c.bytes);
        EXPECT_EQ (text.has_value(), c.accepted) << c.name;
        if (text.has_value())
        {
            EXPECT_EQ (text->getNumBytesAsUTF8(), c.bytes.size()) << c.name;
            EXPECT_EQ (text->toStdString(), c.bytes) << c.name;
        }
    }
}
