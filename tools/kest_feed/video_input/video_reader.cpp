/*
 * Cuts a byte stream into frames, either Y4M with its text header and FRAME lines or raw frames
 * that follow each other directly. ReadHeader must succeed before Y4mReader::ReadFrame is called,
 * since it fills the format_ whose frameBytes says how much to read. Both readers end in
 * ReadFrameBytes, which tells a clean end from a cut frame and from a read error. The source
 * cannot go back, so the readers take their bytes in strict order and leave partialBytes_ to say
 * how far a cut piece got.
 */
#include "tools/kest_feed/video_input/video_reader.h"

#include <algorithm>
#include <string_view>

#include "tools/command_line/whole_number.h"
#include "tools/kest_feed/video_input/sample_depth.h"

namespace velmora::kest::camera {
namespace {

// End means that no byte came at all; Truncated means that some came but no newline did.
enum class LineStatus { Line, End, Truncated, TooLong, Failed };

// Reads up to and without the next newline, byte by byte: the headers are short, and not
// one byte past them may be taken from a pipe.
LineStatus ReadLine(ByteSource& source, std::string& line, std::size_t& partial) {
    line.clear();
    for (;;) {
        std::uint8_t byte = 0;
        if (source.Read({&byte, 1}) != 1) {
            // Set only when the input stops, so callers that report it must clear it beforehand.
            partial = line.size();
            if (source.Failed())
                return LineStatus::Failed;
            return line.empty() ? LineStatus::End : LineStatus::Truncated;
        }
        if (byte == '\n')
            return LineStatus::Line;
        // The newline counts towards the limit: the longest line taken has kMaxY4mLine - 1
        // characters. This bounds the memory used by input that never has a newline.
        if (line.size() + 1 >= kMaxY4mLine)
            return LineStatus::TooLong;
        line.push_back(static_cast<char>(byte));
    }
}

// "30000:1001" gives 30000 and 1001. Zeros are left for the caller to judge.
bool ParseRatio(std::string_view text, std::uint32_t& numerator, std::uint32_t& denominator) {
    const std::size_t colon = text.find(':');
    return colon != std::string_view::npos &&
           tools::ParseWholeNumber(text.substr(0, colon), numerator) &&
           tools::ParseWholeNumber(text.substr(colon + 1), denominator);
}

struct ColourSpace {
    std::string_view name;
    KestProducerPixelFormat format;
    int extraPlanes;  // an alpha plane of the picture's size, read and left out
    std::uint32_t bitDepth = 8;
};

// The 420 variants name different chroma positions, not different byte layouts, so they share one
// format.
constexpr ColourSpace kColourSpaces[] = {
    {"420jpeg", KEST_PRODUCER_FORMAT_I420, 0},  {"420paldv", KEST_PRODUCER_FORMAT_I420, 0},
    {"420mpeg2", KEST_PRODUCER_FORMAT_I420, 0}, {"420", KEST_PRODUCER_FORMAT_I420, 0},
    {"422", KEST_PRODUCER_FORMAT_I422, 0},      {"444", KEST_PRODUCER_FORMAT_I444, 0},
    {"444alpha", KEST_PRODUCER_FORMAT_I444, 1}, {"mono", KEST_PRODUCER_FORMAT_I400, 0},
};

// Wider samples as ffmpeg names them: "420p10", "422p12", "444p16", "mono10".
constexpr ColourSpace kDeepColourSpaces[] = {
    {"420p", KEST_PRODUCER_FORMAT_I420, 0},
    {"422p", KEST_PRODUCER_FORMAT_I422, 0},
    {"444p", KEST_PRODUCER_FORMAT_I444, 0},
    {"mono", KEST_PRODUCER_FORMAT_I400, 0},
};

// Whole names are tried before prefixes, so "420paldv" and plain "mono" are settled in the first
// table. "420p10" then matches the prefix "420p" and leaves "10" as its depth, while "420p8" is
// refused because 8-bit samples are not stored in two bytes.
bool FindColourSpace(std::string_view name, ColourSpace& space) {
    for (const ColourSpace& known : kColourSpaces) {
        if (name == known.name) {
            space = known;
            return true;
        }
    }
    for (const ColourSpace& known : kDeepColourSpaces) {
        std::uint32_t depth = 0;
        if (name.substr(0, known.name.size()) == known.name &&
            tools::ParseWholeNumber(name.substr(known.name.size()), depth) && depth > 8 &&
            depth <= kMaxBitDepth) {
            space = known;
            space.bitDepth = depth;
            return true;
        }
    }
    return false;
}

// Reads exactly `bytes.size()` bytes; false when fewer came, with how many in `got`.
bool ReadExactly(ByteSource& source, std::span<std::uint8_t> bytes, std::size_t& got) {
    got = 0;
    // Short reads are joined up; only a read of 0 bytes counts as the end or an error. An empty
    // span succeeds without touching the source.
    while (got < bytes.size()) {
        const std::size_t count = source.Read(bytes.subspan(got));
        if (count == 0)
            return false;
        got += count;
    }
    return true;
}

ReadStatus ReadFrameBytes(ByteSource& source, std::size_t frameBytes,
                          std::vector<std::uint8_t>& frame, std::size_t& partial) {
    // A caller that passes the same vector again reuses its memory. After a failed read it still
    // has the full size, but only the first `partial` bytes are from this frame.
    frame.resize(frameBytes);
    std::size_t got = 0;
    if (ReadExactly(source, frame, got))
        return ReadStatus::Frame;
    partial = got;
    // Asked before looking at `got`, because an error on the first byte also leaves it 0 and would
    // pass for a normal end.
    if (source.Failed())
        return ReadStatus::Failed;
    return got == 0 ? ReadStatus::End : ReadStatus::Truncated;
}

}  // namespace

// Takes the line without its newline. The error texts start with a verb and have no subject. On
// failure `format` may be partly filled and must not be used.
bool ParseY4mHeader(const std::string& line, VideoFormat& format, std::string& error) {
    constexpr std::string_view kMagic = "YUV4MPEG2";
    std::string_view rest(line);
    // The name must be followed by a space or nothing, so "YUV4MPEG2X" is refused. This also sets
    // up the loop below, which needs `rest` to be empty or to begin with a space.
    if (rest.substr(0, kMagic.size()) != kMagic ||
        (rest.size() > kMagic.size() && rest[kMagic.size()] != ' ')) {
        error = "is not a YUV4MPEG2 stream";
        return false;
    }
    rest.remove_prefix(kMagic.size());
    format = VideoFormat{};
    bool widthGiven = false, heightGiven = false;
    // A header without a C parameter is taken as 8-bit 4:2:0.
    std::string_view colour = "420jpeg";
    int extraPlanes = 0;
    while (!rest.empty()) {
        rest.remove_prefix(1);  // the space before each parameter
        const std::size_t end = rest.find(' ');
        const std::string_view parameter = rest.substr(0, end);
        // Keeps the space at the front for the next round: " W640 H480" yields "W640" and leaves "
        // H480".
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        // Two spaces in a row or one at the end of the line come here; past this check
        // parameter[0] exists.
        if (parameter.empty()) {
            error = "has an empty YUV4MPEG2 header parameter";
            return false;
        }
        const std::string_view value = parameter.substr(1);
        switch (parameter[0]) {
            case 'W':
                widthGiven = tools::ParseWholeNumber(value, format.width);
                if (!widthGiven) {
                    error = "has a YUV4MPEG2 width that is not a number";
                    return false;
                }
                break;
            case 'H':
                heightGiven = tools::ParseWholeNumber(value, format.height);
                if (!heightGiven) {
                    error = "has a YUV4MPEG2 height that is not a number";
                    return false;
                }
                break;
            case 'F':
                // Zero is refused in either part, so 0 / 0 in the format keeps meaning that no
                // rate was given.
                if (!ParseRatio(value, format.rateNumerator, format.rateDenominator) ||
                    format.rateNumerator == 0 || format.rateDenominator == 0) {
                    error = "has a YUV4MPEG2 frame rate that is not two whole numbers above 0";
                    return false;
                }
                break;
            case 'C':
                colour = value;
                break;
            case 'X':
                // rangeGiven sets a stated limited range apart from the default. Other X
                // parameters are passed over.
                if (value == "COLORRANGE=FULL") {
                    format.range = KEST_PRODUCER_RANGE_FULL;
                    format.rangeGiven = true;
                } else if (value == "COLORRANGE=LIMITED") {
                    format.range = KEST_PRODUCER_RANGE_LIMITED;
                    format.rangeGiven = true;
                }
                break;
            default:
                // Interlacing, pixel aspect and comments change nothing in the bytes.
                break;
        }
    }
    if (!widthGiven || !heightGiven) {
        error = "has no YUV4MPEG2 width and height";
        return false;
    }
    ColourSpace space;
    if (!FindColourSpace(colour, space)) {
        error = "has the YUV4MPEG2 colour space '" + std::string(colour) +
                "'; kest-feed reads 420 (jpeg, paldv, mpeg2), 422, 444, 444alpha and mono of "
                "8 bits, and 420, 422, 444 and mono of 9 to 16 bits (ffmpeg's -pix_fmt "
                "yuv420p makes any video one it reads)";
        return false;
    }
    format.pixelFormat = space.format;
    format.bitDepth = space.bitDepth;
    extraPlanes = space.extraPlanes;
    // A result above 0 also means that both sides are within the SDK's limits, which bounds the
    // products below.
    const std::size_t bytes = Y4mFrameBytes(format.pixelFormat, format.width, format.height);
    if (bytes == 0) {
        error = "has pictures of " + std::to_string(format.width) + "x" +
                std::to_string(format.height) + "; kest-feed takes 2x2 to 7680x4320";
        return false;
    }
    const std::size_t sampleBytes = format.bitDepth > 8 ? 2 : 1;
    // 1920x1080 in 420p10 takes 2 * 3110400 = 6220800 bytes; 640x480 in 444alpha takes 921600 +
    // 307200 = 1228800, its alpha plane included so that the next FRAME line is found where it
    // begins.
    format.frameBytes = sampleBytes * (bytes + std::size_t(extraPlanes) *
                                                   std::size_t(format.width) * format.height);
    return true;
}

ReadStatus Y4mReader::ReadHeader(std::string& error) {
    std::string line;
    const LineStatus status = ReadLine(source_, line, partialBytes_);
    // Whatever else is wrong, a stream that does not begin as one is not one.
    constexpr std::string_view kMagic = "YUV4MPEG2";
    // Compares only as many characters as came: input that stops after "YUV4" is reported as
    // ending early, and one that begins "RIFF" as not a stream. An empty first line passes here
    // and is refused by ParseY4mHeader.
    if (status != LineStatus::Failed && !line.empty() &&
        std::string_view(line).substr(0, kMagic.size()) !=
            kMagic.substr(0, std::min(line.size(), kMagic.size()))) {
        error = "is not a YUV4MPEG2 stream";
        return ReadStatus::Bad;
    }
    switch (status) {
        case LineStatus::Line:
            break;
        case LineStatus::Failed:
            return ReadStatus::Failed;
        case LineStatus::TooLong:
            error = "has a YUV4MPEG2 header longer than 4096 bytes";
            return ReadStatus::Bad;
        case LineStatus::End:
        case LineStatus::Truncated:
            error = "ends before its YUV4MPEG2 header does";
            return ReadStatus::Bad;
    }
    // Frame stands for success here; no picture has been read yet.
    return ParseY4mHeader(line, format_, error) ? ReadStatus::Frame : ReadStatus::Bad;
}

ReadStatus Y4mReader::ReadFrame(std::vector<std::uint8_t>& frame, std::string& error) {
    std::string line;
    partialBytes_ = 0;
    switch (ReadLine(source_, line, partialBytes_)) {
        case LineStatus::Line:
            break;
        // The one clean end of a Y4M stream: right after a whole frame, before any byte of the
        // next marker.
        case LineStatus::End:
            return ReadStatus::End;
        // partialBytes_ counts bytes of the marker line here, but bytes of the picture when the
        // cut comes later.
        case LineStatus::Truncated:
            return ReadStatus::Truncated;
        case LineStatus::Failed:
            return ReadStatus::Failed;
        case LineStatus::TooLong:
            error = "has a YUV4MPEG2 FRAME line longer than 4096 bytes";
            return ReadStatus::Bad;
    }
    const std::string_view marker(line);
    // Parameters after "FRAME " are accepted and ignored.
    if (marker.substr(0, 5) != "FRAME" || (marker.size() > 5 && marker[5] != ' ')) {
        error = "has no YUV4MPEG2 FRAME marker where a frame should begin";
        return ReadStatus::Bad;
    }
    const ReadStatus status = ReadFrameBytes(source_, format_.frameBytes, frame, partialBytes_);
    // A frame whose marker came is cut short even when none of its bytes did.
    return status == ReadStatus::End ? ReadStatus::Truncated : status;
}

// With no marker between frames, stopping on a frame boundary is the clean end. frameBytes must be
// above 0, or each call would return Frame without reading and the input would never end.
ReadStatus RawReader::ReadFrame(std::vector<std::uint8_t>& frame, std::string&) {
    partialBytes_ = 0;
    return ReadFrameBytes(source_, format_.frameBytes, frame, partialBytes_);
}

}  // namespace velmora::kest::camera
