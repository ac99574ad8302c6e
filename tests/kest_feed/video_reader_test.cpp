// kest-feed's video readers over bytes in memory: Y4M headers accepted and refused, frames,
// the end of the input in every place it can come, short reads as a pipe gives them, and
// the pictures handed to the SDK.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kest_feed/video_input/sample_depth.h"
#include "tools/kest_feed/video_input/video_reader.h"

namespace velmora::kest::camera {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns each character into one byte and adds no terminator, so literals below can be counted
// letter by letter as stream bytes.
Bytes BytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A pipe hands over what it has: here one to seven bytes a read.
class ShortReadSource : public ByteSource {
  public:
    // Keeps a reference, not a copy, so the bytes must outlive the source.
    explicit ShortReadSource(const Bytes& bytes) : bytes_(bytes) {}
    std::size_t Read(std::span<std::uint8_t> into) override {
        // The limit depends on the number of reads so far: 1, 2, up to 7, then 1 again. The
        // counter advances even when a read delivers nothing.
        const std::size_t most = 1 + (reads_++ % 7);
        // The smallest of the caller's room, this read's limit and the bytes left. Once the stream
        // is used up the last term is 0, so further reads return 0 while nothing is marked as
        // failed here.
        std::size_t count = std::min({into.size(), most, bytes_.size() - offset_});
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), count, into.begin());
        offset_ += count;
        return count;
    }

  private:
    const Bytes& bytes_;
    std::size_t offset_ = 0;
    std::size_t reads_ = 0;
};

// Delivers `good` bytes of filler and then breaks. A return of 0 alone cannot tell a broken input
// from a finished one, so a reader has to ask Failed() as well.
class FailingSource : public ByteSource {
  public:
    explicit FailingSource(std::size_t good) : good_(good) {}
    std::size_t Read(std::span<std::uint8_t> into) override {
        if (good_ == 0) {
            // Set by the read that finds nothing left, not by the one that takes the last good
            // bytes. With good = 4 and room for 10, the first read returns 4 and Failed() is still
            // false; the second returns 0 and it turns true.
            failed_ = true;
            return 0;
        }
        const std::size_t count = std::min(good_, into.size());
        std::fill_n(into.begin(), count, std::uint8_t{'F'});
        good_ -= count;
        return count;
    }
    bool Failed() const override { return failed_; }

  private:
    std::size_t good_;
    bool failed_ = false;
};

// Each header line is parsed on its own, without a reader or a source, and without the newline
// that ends it in a stream.
TEST(Y4mHeaderTest, AcceptedHeaders) {
    struct Case {
        std::string line;
        std::uint32_t width, height;
        KestProducerPixelFormat format;
        // Both stay 0 when the header has no F parameter, so 0 stands for an unstated rate; a
        // header that spells out a 0 in its rate is refused in the next test.
        std::uint32_t numerator, denominator;
        KestProducerYuvRange range;
        // Tells a stated range from the default. The first two cases both come out as limited, but
        // only the second carries XCOLORRANGE and expects true here.
        bool rangeGiven;
        // Bytes one frame takes in the stream, which can exceed what the pixel format needs. For
        // 5x3 with C444alpha that is four planes of 15, so 60, although the format is I444.
        // Samples wider than 8 bits double the size: 6x3 in 4:2:2 takes 18 + 2 * 9 = 36 bytes, and
        // 72 as C422p12.
        std::size_t frameBytes;
        // Comes last and has a default, so the rows for 8-bit streams can leave it out.
        std::uint32_t bitDepth = 8;
    };
    const Case cases[] = {
        {"YUV4MPEG2 W640 H480 F30000:1001 Ip A1:1 C420jpeg XYSCSS=420JPEG", 640, 480,
         KEST_PRODUCER_FORMAT_I420, 30000, 1001, KEST_PRODUCER_RANGE_LIMITED, false,
         640 * 480 * 3 / 2},
        {"YUV4MPEG2 W1920 H1080 F60:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED", 1920, 1080,
         KEST_PRODUCER_FORMAT_I420, 60, 1, KEST_PRODUCER_RANGE_LIMITED, true, 1920 * 1080 * 3 / 2},
        // Without C the stream is 4:2:0; the other 4:2:0 sitings read alike.
        {"YUV4MPEG2 H2 W2", 2, 2, KEST_PRODUCER_FORMAT_I420, 0, 0, KEST_PRODUCER_RANGE_LIMITED,
         false, 6},
        {"YUV4MPEG2 W4 H2 C420paldv", 4, 2, KEST_PRODUCER_FORMAT_I420, 0, 0,
         KEST_PRODUCER_RANGE_LIMITED, false, 12},
        {"YUV4MPEG2 W4 H2 C420mpeg2 XCOLORRANGE=FULL", 4, 2, KEST_PRODUCER_FORMAT_I420, 0, 0,
         KEST_PRODUCER_RANGE_FULL, true, 12},
        {"YUV4MPEG2 W4 H2 C420", 4, 2, KEST_PRODUCER_FORMAT_I420, 0, 0, KEST_PRODUCER_RANGE_LIMITED,
         false, 12},
        {"YUV4MPEG2 W6 H3 C422 F25:1", 6, 3, KEST_PRODUCER_FORMAT_I422, 25, 1,
         KEST_PRODUCER_RANGE_LIMITED, false, 36},
        {"YUV4MPEG2 W5 H3 C444 It", 5, 3, KEST_PRODUCER_FORMAT_I444, 0, 0,
         KEST_PRODUCER_RANGE_LIMITED, false, 45},
        // The alpha plane is read with each frame and left out.
        {"YUV4MPEG2 W5 H3 C444alpha", 5, 3, KEST_PRODUCER_FORMAT_I444, 0, 0,
         KEST_PRODUCER_RANGE_LIMITED, false, 60},
        {"YUV4MPEG2 W7 H5 Cmono", 7, 5, KEST_PRODUCER_FORMAT_I400, 0, 0,
         KEST_PRODUCER_RANGE_LIMITED, false, 35},
        {"YUV4MPEG2 W7680 H4320 F1:4294967", 7680, 4320, KEST_PRODUCER_FORMAT_I420, 1, 4294967,
         KEST_PRODUCER_RANGE_LIMITED, false, 7680 * 4320 * 3 / 2},
        // Wider samples, two bytes each, as ffmpeg names them.
        {"YUV4MPEG2 W64 H36 F5:1 Ip A1:1 C420p10 XYSCSS=420P10 XCOLORRANGE=LIMITED", 64, 36,
         KEST_PRODUCER_FORMAT_I420, 5, 1, KEST_PRODUCER_RANGE_LIMITED, true, 2 * 64 * 36 * 3 / 2,
         10},
        {"YUV4MPEG2 W6 H3 C422p12", 6, 3, KEST_PRODUCER_FORMAT_I422, 0, 0,
         KEST_PRODUCER_RANGE_LIMITED, false, 72, 12},
        {"YUV4MPEG2 W5 H3 C444p16", 5, 3, KEST_PRODUCER_FORMAT_I444, 0, 0,
         KEST_PRODUCER_RANGE_LIMITED, false, 90, 16},
        {"YUV4MPEG2 W4 H2 C420p9", 4, 2, KEST_PRODUCER_FORMAT_I420, 0, 0,
         KEST_PRODUCER_RANGE_LIMITED, false, 24, 9},
        {"YUV4MPEG2 W7 H5 Cmono10 XCOLORRANGE=FULL", 7, 5, KEST_PRODUCER_FORMAT_I400, 0, 0,
         KEST_PRODUCER_RANGE_FULL, true, 70, 10},
        {"YUV4MPEG2 W7 H5 Cmono16", 7, 5, KEST_PRODUCER_FORMAT_I400, 0, 0,
         KEST_PRODUCER_RANGE_LIMITED, false, 70, 16},
        // Odd sides where the chroma is halved: its planes round up, as ffmpeg writes them.
        {"YUV4MPEG2 W5 H4", 5, 4, KEST_PRODUCER_FORMAT_I420, 0, 0, KEST_PRODUCER_RANGE_LIMITED,
         false, 20 + 2 * 3 * 2},
        {"YUV4MPEG2 W4 H5 C420mpeg2", 4, 5, KEST_PRODUCER_FORMAT_I420, 0, 0,
         KEST_PRODUCER_RANGE_LIMITED, false, 20 + 2 * 2 * 3},
        {"YUV4MPEG2 W853 H481 C420p10", 853, 481, KEST_PRODUCER_FORMAT_I420, 0, 0,
         KEST_PRODUCER_RANGE_LIMITED, false, 2 * (853 * 481 + 2 * 427 * 241), 10},
        {"YUV4MPEG2 W5 H3 C422", 5, 3, KEST_PRODUCER_FORMAT_I422, 0, 0, KEST_PRODUCER_RANGE_LIMITED,
         false, 15 + 2 * 3 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        VideoFormat format;
        std::string error;
        // A refused header ends the test here, because the checks below would then compare a
        // format that was not filled in.
        ASSERT_TRUE(ParseY4mHeader(c.line, format, error)) << error;
        EXPECT_EQ(format.width, c.width);
        EXPECT_EQ(format.height, c.height);
        EXPECT_EQ(format.pixelFormat, c.format);
        EXPECT_EQ(format.rateNumerator, c.numerator);
        EXPECT_EQ(format.rateDenominator, c.denominator);
        EXPECT_EQ(format.range, c.range);
        EXPECT_EQ(format.rangeGiven, c.rangeGiven);
        EXPECT_EQ(format.frameBytes, c.frameBytes);
        EXPECT_EQ(format.bitDepth, c.bitDepth);
    }
}

// Messages are compared whole, including the list of what is accepted. Each starts with its verb
// and names no input, so a change of wording in the parser has to be repeated here.
TEST(Y4mHeaderTest, RefusedHeadersSayWhy) {
    struct Case {
        std::string line;
        std::string error;
    };
    const std::string sizes = "; kest-feed takes 2x2 to 7680x4320";
    const std::string spaces =
        "; kest-feed reads 420 (jpeg, paldv, mpeg2), 422, 444, 444alpha and mono of 8 bits, and "
        "420, 422, 444 and mono of 9 to 16 bits (ffmpeg's -pix_fmt yuv420p makes any video one "
        "it reads)";
    // Several rows sit on a boundary. Nine digits still parse, so 999999999 is refused for its
    // size, while the ten digits of 1234567890 are refused as not a number. A doubled space and a
    // trailing space both count as an empty parameter. Width and height are limited separately:
    // 7682x4320 and 7680x4322 each exceed one side only. 1x1 is too small even for 4:4:4, which
    // has no halved chroma.
    const Case cases[] = {
        {"", "is not a YUV4MPEG2 stream"},
        {"YUV4MPEG W4 H2", "is not a YUV4MPEG2 stream"},
        {"YUV4MPEG2X W4 H2", "is not a YUV4MPEG2 stream"},
        {"RIFF", "is not a YUV4MPEG2 stream"},
        {"YUV4MPEG2", "has no YUV4MPEG2 width and height"},
        {"YUV4MPEG2 W4", "has no YUV4MPEG2 width and height"},
        {"YUV4MPEG2 W4  H2", "has an empty YUV4MPEG2 header parameter"},
        {"YUV4MPEG2 W4 H2 ", "has an empty YUV4MPEG2 header parameter"},
        {"YUV4MPEG2 W-4 H2", "has a YUV4MPEG2 width that is not a number"},
        {"YUV4MPEG2 W4 H1234567890", "has a YUV4MPEG2 height that is not a number"},
        {"YUV4MPEG2 W4 H", "has a YUV4MPEG2 height that is not a number"},
        {"YUV4MPEG2 W4 H2 F30", "has a YUV4MPEG2 frame rate that is not two whole numbers above 0"},
        {"YUV4MPEG2 W4 H2 F0:1",
         "has a YUV4MPEG2 frame rate that is not two whole numbers above 0"},
        {"YUV4MPEG2 W4 H2 F30:0",
         "has a YUV4MPEG2 frame rate that is not two whole numbers above 0"},
        {"YUV4MPEG2 W4 H2 C411", "has the YUV4MPEG2 colour space '411'" + spaces},
        {"YUV4MPEG2 W4 H2 C420p8", "has the YUV4MPEG2 colour space '420p8'" + spaces},
        {"YUV4MPEG2 W4 H2 C420p17", "has the YUV4MPEG2 colour space '420p17'" + spaces},
        {"YUV4MPEG2 W4 H2 C420p", "has the YUV4MPEG2 colour space '420p'" + spaces},
        {"YUV4MPEG2 W4 H2 Cmono-10", "has the YUV4MPEG2 colour space 'mono-10'" + spaces},
        {"YUV4MPEG2 W4 H2 C444alpha10", "has the YUV4MPEG2 colour space '444alpha10'" + spaces},
        {"YUV4MPEG2 W0 H2", "has pictures of 0x2" + sizes},
        {"YUV4MPEG2 W1 H1 C444", "has pictures of 1x1" + sizes},
        {"YUV4MPEG2 W7682 H4320", "has pictures of 7682x4320" + sizes},
        {"YUV4MPEG2 W7680 H4322", "has pictures of 7680x4322" + sizes},
        {"YUV4MPEG2 W999999999 H999999999 C444", "has pictures of 999999999x999999999" + sizes},
    };
    for (const Case& c : cases) {
        VideoFormat format;
        std::string error;
        EXPECT_FALSE(ParseY4mHeader(c.line, format, error)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
}

// The expected values follow from dividing by 2^(depth - 8), rounding halves up and capping at
// 255. They do not follow from scaling by 255/1023: a 10-bit 2 is 2/4 = 0.5 and becomes 1, where
// scaling would give 0.498 and so 0.
TEST(SampleDepthTest, WideSamplesRoundToTheNearestEightBitLevel) {
    struct Case {
        std::uint32_t bitDepth;
        std::uint16_t sample;
        std::uint8_t reduced;
    };
    // The cap matters at the top of the range: a 10-bit 1023 gives (1023 + 2) >> 2 = 256, which
    // would wrap to 0 in one byte. The 16-bit pair lies on either side of a rounding step: 0x807F
    // + 0x80 = 0x80FF gives 128, and 0x8080 + 0x80 = 0x8100 gives 129.
    const Case cases[] = {
        {10, 0, 0},
        {10, 1, 0},
        {10, 2, 1},
        {10, 64, 16},
        {10, 940, 235},
        {10, 1021, 255},
        {10, 1023, 255},
        {9, 3, 2},
        {9, 511, 255},
        {12, 3760, 235},
        {12, 2055, 128},
        {16, 0x807F, 128},
        {16, 0x8080, 129},
        {16, 0xFFFF, 255},
        // Beyond the depth's largest value: hostile input, still one byte.
        {10, 0xFFFF, 255},
        {12, 0x1000, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bitDepth) + " bits, " + std::to_string(c.sample));
        // Little-endian, between two neighbours that must stay as they are.
        const Bytes samples = {0x11,
                               0x22,
                               static_cast<std::uint8_t>(c.sample & 0xFF),
                               static_cast<std::uint8_t>(c.sample >> 8),
                               0x33,
                               0x00};
        // Six input bytes are three samples, hence three output bytes. The filler 0xEE is no
        // case's expected result, so a byte left unwritten fails the check.
        Bytes out(3, 0xEE);
        ReduceToEightBits(samples, c.bitDepth, out);
        EXPECT_EQ(out[1], c.reduced);
    }
}

// Runs the same stream through a source with whole reads and one with short reads. The second
// frame's marker line carries a parameter, which must be skipped without shifting the picture
// bytes that follow.
TEST(Y4mReaderTest, FramesFollowTheHeaderUntilTheEnd) {
    // 4x2 I420: 8 luma bytes, 2 + 2 chroma.
    const Bytes frame1 = BytesOf("ABCDEFGHuvUV");
    const Bytes frame2 = BytesOf("abcdefgh1234");
    const Bytes stream = Concat(
        {BytesOf("YUV4MPEG2 W4 H2 F25:1\nFRAME\n"), frame1, BytesOf("FRAME Ixyz\n"), frame2});
    // Short reads split the header, the FRAME lines and the pictures at arbitrary places, so a
    // reader that took one read for a whole line or frame would fail in the second round.
    for (bool shortReads : {false, true}) {
        SCOPED_TRACE(shortReads ? "short reads" : "whole reads");
        MemoryByteSource whole(stream);
        ShortReadSource pieces(stream);
        // The cast gives both branches a common type; the two sources are unrelated classes, and
        // the conditional would not compile without it.
        ByteSource& source = shortReads ? static_cast<ByteSource&>(pieces) : whole;
        Y4mReader reader(source);
        std::string error;
        // For a header, ReadStatus::Frame means that it was accepted and frames may follow; no
        // picture has been read yet.
        ASSERT_EQ(reader.ReadHeader(error), ReadStatus::Frame) << error;
        EXPECT_EQ(reader.Format().frameBytes, 12u);
        Bytes frame;
        ASSERT_EQ(reader.ReadFrame(frame, error), ReadStatus::Frame);
        EXPECT_EQ(frame, frame1);
        ASSERT_EQ(reader.ReadFrame(frame, error), ReadStatus::Frame);
        EXPECT_EQ(frame, frame2);
        EXPECT_EQ(reader.ReadFrame(frame, error), ReadStatus::End);
        // Asked again after the end, the reader must repeat End rather than report a truncated
        // frame or an error.
        EXPECT_EQ(reader.ReadFrame(frame, error), ReadStatus::End);
    }
}

// One whole frame always comes first, so each case tests what the second ReadFrame makes of the
// bytes after it. Nothing at all is a clean end; a marker or picture that breaks off is Truncated;
// a line that is not a FRAME marker is Bad.
TEST(Y4mReaderTest, TheInputMayEndAnywhere) {
    const std::string header = "YUV4MPEG2 W4 H2\n";
    struct Case {
        std::string afterFirstFrame;
        ReadStatus status;
        // Counts the bytes of the part that broke off, not of marker and picture together. "FRA"
        // gives 3, but "FRAME\n" gives 0, since the marker is complete and no picture byte has
        // come. Rows with another status hold a 0 that is not compared.
        std::size_t partialBytes;
    };
    // "FRAMES" must not pass as FRAME with something after it, and the marker is case-sensitive.
    // The 5000 letters without a newline are Bad, not Truncated, so the reader does not treat an
    // endless line as a marker cut short.
    const Case cases[] = {
        {"", ReadStatus::End, 0},
        {"FRA", ReadStatus::Truncated, 3},
        {"FRAME", ReadStatus::Truncated, 5},
        {"FRAME\n", ReadStatus::Truncated, 0},
        {"FRAME\nabcde", ReadStatus::Truncated, 5},
        {"FRAME\nabcdefghijk", ReadStatus::Truncated, 11},
        {"FRAMES\nabcdefghijkl", ReadStatus::Bad, 0},
        {"frame\nabcdefghijkl", ReadStatus::Bad, 0},
        {"\n", ReadStatus::Bad, 0},
        {std::string(5000, 'F'), ReadStatus::Bad, 0},
    };
    for (const Case& c : cases) {
        // Shortened so that the row of 5000 letters does not flood the failure message.
        SCOPED_TRACE(c.afterFirstFrame.substr(0, 20));
        const Bytes stream = BytesOf(header + "FRAME\nABCDEFGHuvUV" + c.afterFirstFrame);
        MemoryByteSource source(stream);
        Y4mReader reader(source);
        std::string error;
        ASSERT_EQ(reader.ReadHeader(error), ReadStatus::Frame);
        Bytes frame;
        ASSERT_EQ(reader.ReadFrame(frame, error), ReadStatus::Frame);
        EXPECT_EQ(reader.ReadFrame(frame, error), c.status);
        if (c.status == ReadStatus::Truncated) {
            EXPECT_EQ(reader.PartialBytes(), c.partialBytes);
        }
        if (c.status == ReadStatus::Bad) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(Y4mReaderTest, HeadersThatNeverEndOrBreakOffAreBad) {
    struct Case {
        std::string bytes;
        std::string error;
    };
    // The order of the checks shows in the messages. "GIF89a" has no newline either, yet it is
    // reported as the wrong kind of stream, not as one that ends early. Likewise 5000 bytes of
    // 0x01 are a wrong signature, while a right signature followed by an overlong line is reported
    // by its length.
    const Case cases[] = {
        {"", "ends before its YUV4MPEG2 header does"},
        {"YUV4MPEG2 W4 H2", "ends before its YUV4MPEG2 header does"},
        {"YUV4MPEG2 W4 H2 X" + std::string(5000, 'a') + "\n",
         "has a YUV4MPEG2 header longer than 4096 bytes"},
        {"GIF89a\n", "is not a YUV4MPEG2 stream"},
        {"GIF89a", "is not a YUV4MPEG2 stream"},
        {std::string(5000, '\x01'), "is not a YUV4MPEG2 stream"},
    };
    for (const Case& c : cases) {
        const Bytes stream = BytesOf(c.bytes);
        MemoryByteSource source(stream);
        Y4mReader reader(source);
        std::string error;
        EXPECT_EQ(reader.ReadHeader(error), ReadStatus::Bad);
        EXPECT_EQ(error, c.error);
    }
}

// A source that breaks must yield Failed, so that a read error is not mistaken for End, Truncated
// or Bad. With 40 good bytes, 31 go to the header and 6 to the marker line, and the error comes
// after three picture bytes.
TEST(Y4mReaderTest, ReadErrorsAreNotTheEnd) {
    // Fails within the header, within a FRAME line and within a frame's bytes.
    for (std::size_t good : {std::size_t{3}, std::size_t{30}, std::size_t{40}}) {
        const std::string header = "YUV4MPEG2 W4 H2 F25:1 C420jpeg\n";  // 31 bytes
        Bytes stream = BytesOf(header + "FRAME\nABCDEFGHuvUV");
        // Plays the first `good` bytes of the stream and then fails. The inner FailingSource has
        // no good bytes, so the first read passed on to it already marks the error.
        class Prefix : public ByteSource {
          public:
            Prefix(const Bytes& bytes, std::size_t good)
                : memory_({bytes.data(), good}), failing_(0) {}
            std::size_t Read(std::span<std::uint8_t> into) override {
                const std::size_t count = memory_.Read(into);
                // Memory returns 0 once its bytes are used up; handing the read on at that point
                // turns what would be the end into a failure.
                if (count == 0)
                    return failing_.Read(into);
                return count;
            }
            bool Failed() const override { return failing_.Failed(); }

          private:
            MemoryByteSource memory_;
            FailingSource failing_;
        } source(stream, good);
        Y4mReader reader(source);
        std::string error;
        Bytes frame;
        // A short prefix fails in the header and a longer one in the frame, so the frame is read
        // only if the header passed. Either way the last status is the one compared.
        ReadStatus status = reader.ReadHeader(error);
        if (status == ReadStatus::Frame)
            status = reader.ReadFrame(frame, error);
        EXPECT_EQ(status, ReadStatus::Failed) << good;
    }
}

// Raw input has no header, so the caller supplies size, format and frame length, and ReadHeader
// succeeds without taking a byte: the first frame starts at the stream's first character. The 36
// bytes make two frames of 16 and a rest of 4.
TEST(RawReaderTest, FramesOfTheGivenSizeUntilTheEnd) {
    VideoFormat format;
    format.width = 4;
    format.height = 2;
    format.pixelFormat = KEST_PRODUCER_FORMAT_YUY2;
    // YUY2 stores two bytes a pixel in one plane: 4 * 2 * 2 = 16.
    format.frameBytes = PackedFrameBytes(format.pixelFormat, 4, 2);
    ASSERT_EQ(format.frameBytes, 16u);
    const Bytes stream = BytesOf("0123456789abcdefGHIJKLMNOPQRSTUVwxyz");
    MemoryByteSource source(stream);
    RawReader reader(source, format);
    std::string error;
    Bytes frame;
    ASSERT_EQ(reader.ReadHeader(error), ReadStatus::Frame);
    ASSERT_EQ(reader.ReadFrame(frame, error), ReadStatus::Frame);
    EXPECT_EQ(frame, BytesOf("0123456789abcdef"));
    ASSERT_EQ(reader.ReadFrame(frame, error), ReadStatus::Frame);
    EXPECT_EQ(frame, BytesOf("GHIJKLMNOPQRSTUV"));
    EXPECT_EQ(reader.ReadFrame(frame, error), ReadStatus::Truncated);
    EXPECT_EQ(reader.PartialBytes(), 4u);
    // The four leftover bytes were used up by the truncated read, so the next one finds a plain
    // end.
    EXPECT_EQ(reader.ReadFrame(frame, error), ReadStatus::End);
}

// Checks the layout of tightly packed frames and that the picture points into the frame's own
// memory. For I420 at 8x4 the luma takes 32 bytes and each chroma plane 4 * 2 = 8, so the planes
// start at 0, 32 and 40 and the frame has 48 bytes.
TEST(VideoFormatTest, PackedFramesAndThePlanesHandedToTheSdk) {
    struct Case {
        KestProducerPixelFormat format;
        std::uint32_t width, height;
        std::size_t bytes;
        std::size_t offsets[3];
        // A stride of 0, also where a row lists fewer than three, marks a plane the format does
        // not have; its pointer must then be null.
        std::size_t strides[3];
    };
    const Case cases[] = {
        {KEST_PRODUCER_FORMAT_I420, 8, 4, 48, {0, 32, 40}, {8, 4, 4}},
        {KEST_PRODUCER_FORMAT_NV12, 8, 4, 48, {0, 32}, {8, 8}},
        {KEST_PRODUCER_FORMAT_I422, 8, 3, 48, {0, 24, 36}, {8, 4, 4}},
        {KEST_PRODUCER_FORMAT_I444, 3, 3, 27, {0, 9, 18}, {3, 3, 3}},
        {KEST_PRODUCER_FORMAT_I400, 3, 3, 9, {0}, {3}},
        {KEST_PRODUCER_FORMAT_BGRA, 3, 2, 24, {0}, {12}},
        {KEST_PRODUCER_FORMAT_RGB24, 3, 2, 18, {0}, {9}},
        {KEST_PRODUCER_FORMAT_GRAY8, 3, 2, 6, {0}, {3}},
        {KEST_PRODUCER_FORMAT_UYVY, 4, 3, 24, {0}, {8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        EXPECT_EQ(PackedFrameBytes(c.format, c.width, c.height), c.bytes);
        VideoFormat format;
        format.width = c.width;
        format.height = c.height;
        format.pixelFormat = c.format;
        format.range = KEST_PRODUCER_RANGE_FULL;
        format.frameBytes = c.bytes;
        // The contents do not matter, as only addresses are compared. The picture borrows this
        // memory, so the frame has to live as long as the picture is used.
        const Bytes frame(c.bytes);
        const KestProducerPicture picture = PictureOf(format, frame, KEST_PRODUCER_MATRIX_BT601);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.format, c.format);
        EXPECT_EQ(picture.matrix, KEST_PRODUCER_MATRIX_BT601);
        EXPECT_EQ(picture.range, KEST_PRODUCER_RANGE_FULL);
        for (int plane = 0; plane < 3; ++plane) {
            const bool used = plane == 0 || c.strides[plane] != 0;
            EXPECT_EQ(picture.planes[plane], used ? frame.data() + c.offsets[plane] : nullptr);
            EXPECT_EQ(picture.strides[plane], used ? c.strides[plane] : 0u);
        }
        // Bytes short of a plane leave it null, which the SDK refuses.
        const KestProducerPicture cut =
            PictureOf(format, {frame.data(), c.bytes - 1}, KEST_PRODUCER_MATRIX_BT709);
        // One missing byte always falls in the last plane the format has: the third for I420, the
        // second for NV12, the first for BGRA.
        const int last = c.strides[2] != 0 ? 2 : c.strides[1] != 0 ? 1 : 0;
        EXPECT_EQ(cut.planes[last], nullptr);
    }
    // A size of 0 means refused. I420 needs even sides, so width 5 fails; YUY2 halves its chroma
    // across but not down, so height 5 is fine and gives 4 * 2 * 5 = 40 bytes. Width 7681 is one
    // past the limit.
    EXPECT_EQ(PackedFrameBytes(KEST_PRODUCER_FORMAT_I420, 5, 4), 0u);
    EXPECT_EQ(PackedFrameBytes(KEST_PRODUCER_FORMAT_YUY2, 4, 5), 40u);
    EXPECT_EQ(PackedFrameBytes(KEST_PRODUCER_FORMAT_BGRA, 7681, 2), 0u);
}

// The planes keep the layout they have in the stream, and only the stated size shrinks. I420 at
// 5x3 has 15 luma bytes and chroma planes of 3x2, so they start at 15 and 21; the SDK is told 4x2
// but still gets strides of 5, 3 and 3. I422 halves across only, so it loses the column and keeps
// the row.
TEST(VideoFormatTest, AnOddY4mPictureReachesTheSdkWithoutItsOddColumnAndRow) {
    struct Case {
        KestProducerPixelFormat format;
        std::uint32_t width, height;
        std::uint32_t shownWidth, shownHeight;
        std::size_t offsets[3];
        std::size_t strides[3];
    };
    const Case cases[] = {
        {KEST_PRODUCER_FORMAT_I420, 5, 3, 4, 2, {0, 15, 21}, {5, 3, 3}},
        {KEST_PRODUCER_FORMAT_I422, 5, 3, 4, 3, {0, 15, 24}, {5, 3, 3}},
        {KEST_PRODUCER_FORMAT_I444, 5, 3, 5, 3, {0, 15, 30}, {5, 5, 5}},
        {KEST_PRODUCER_FORMAT_I400, 5, 3, 5, 3, {0}, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        VideoFormat format;
        format.width = c.width;
        format.height = c.height;
        format.pixelFormat = c.format;
        // Y4mFrameBytes rounds halved chroma up where PackedFrameBytes refuses odd sides, so the
        // two agree only for formats with full-size chroma or none.
        format.frameBytes = Y4mFrameBytes(c.format, c.width, c.height);
        EXPECT_EQ(PackedFrameBytes(c.format, c.width, c.height),
                  c.format == KEST_PRODUCER_FORMAT_I420 || c.format == KEST_PRODUCER_FORMAT_I422
                      ? 0u
                      : format.frameBytes)
            << "raw frames of odd sides stay refused where the chroma is halved";
        const Bytes frame(format.frameBytes);
        const KestProducerPicture picture = PictureOf(format, frame, KEST_PRODUCER_MATRIX_BT601);
        EXPECT_EQ(picture.width, c.shownWidth);
        EXPECT_EQ(picture.height, c.shownHeight);
        for (int plane = 0; plane < 3; ++plane) {
            const bool used = plane == 0 || c.strides[plane] != 0;
            EXPECT_EQ(picture.planes[plane], used ? frame.data() + c.offsets[plane] : nullptr);
            EXPECT_EQ(picture.strides[plane], used ? c.strides[plane] : 0u);
        }
    }
    // Accepting odd sides does not loosen the limits: a width of 1 is too small and 7681 too
    // large.
    EXPECT_EQ(Y4mFrameBytes(KEST_PRODUCER_FORMAT_I420, 1, 4), 0u);
    EXPECT_EQ(Y4mFrameBytes(KEST_PRODUCER_FORMAT_I420, 7681, 4), 0u);
}

// The rows fit one rule: BT.709 from a width of 1280 or a height above 576, otherwise BT.601.
// Either side is enough, so 1280x534 and the upright 1080x1920 are both BT.709, while 1279x576
// just misses on both counts.
TEST(VideoFormatTest, AnUnstatedMatrixIsBt709ForHighDefinitionOnly) {
    struct Case {
        std::uint32_t width, height;
        KestProducerYuvMatrix matrix;
    };
    const Case cases[] = {
        {640, 480, KEST_PRODUCER_MATRIX_BT601},   {720, 576, KEST_PRODUCER_MATRIX_BT601},
        {1024, 576, KEST_PRODUCER_MATRIX_BT601},  {1279, 576, KEST_PRODUCER_MATRIX_BT601},
        {720, 577, KEST_PRODUCER_MATRIX_BT709},   {1280, 534, KEST_PRODUCER_MATRIX_BT709},
        {1280, 720, KEST_PRODUCER_MATRIX_BT709},  {1920, 1080, KEST_PRODUCER_MATRIX_BT709},
        {1080, 1920, KEST_PRODUCER_MATRIX_BT709}, {2, 2, KEST_PRODUCER_MATRIX_BT601},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnstatedMatrix(c.width, c.height), c.matrix) << c.width << "x" << c.height;
}

TEST(VideoFormatTest, RawFormatNames) {
    // Starts with a format that the first lookup must replace, so a call that returned true
    // without writing would be noticed.
    KestProducerPixelFormat format = KEST_PRODUCER_FORMAT_BGRA;
    EXPECT_TRUE(ParsePixelFormatName("nv12", format));
    EXPECT_EQ(format, KEST_PRODUCER_FORMAT_NV12);
    EXPECT_TRUE(ParsePixelFormatName("rgb24", format));
    EXPECT_EQ(format, KEST_PRODUCER_FORMAT_RGB24);
    EXPECT_FALSE(ParsePixelFormatName("NV12", format));
    EXPECT_FALSE(ParsePixelFormatName("yuv420p", format));
    // A refused name leaves the caller's format as it was: after two failures it still holds the
    // result of "rgb24".
    EXPECT_EQ(format, KEST_PRODUCER_FORMAT_RGB24);
}

}  // namespace
}  // namespace velmora::kest::camera
