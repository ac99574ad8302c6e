// Hostile bytes through kest-feed's video readers, YUV4MPEG2 and raw frames of a size and
// format given beforehand, from a byte stream that may answer short reads and fail. Every
// answer is held against the bytes themselves: a header takes exactly its line and gives the
// size it names; a frame is exactly the bytes after its FRAME line (or the next bytes of a
// raw stream); the end and a cut frame are told apart as the input ends; and the planes made
// for the SDK lie inside the frame. A wrong answer is a crash like any other.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/kest_feed/video_input/byte_source.h"
#include "tools/kest_feed/video_input/sample_depth.h"
#include "tools/kest_feed/video_input/video_format.h"
#include "tools/kest_feed/video_input/video_reader.h"

namespace velmora::kest::camera {
namespace {

constexpr KestProducerPixelFormat kRawFormats[] = {
    KEST_PRODUCER_FORMAT_BGRA,  KEST_PRODUCER_FORMAT_RGBA,  KEST_PRODUCER_FORMAT_BGR24,
    KEST_PRODUCER_FORMAT_RGB24, KEST_PRODUCER_FORMAT_GRAY8, KEST_PRODUCER_FORMAT_I420,
    KEST_PRODUCER_FORMAT_NV12,  KEST_PRODUCER_FORMAT_YUY2,  KEST_PRODUCER_FORMAT_UYVY,
    KEST_PRODUCER_FORMAT_I422,  KEST_PRODUCER_FORMAT_I444,  KEST_PRODUCER_FORMAT_I400,
};
constexpr std::size_t kFormatCount = sizeof kRawFormats / sizeof kRawFormats[0];

// The input as a pipe would give it: at most `longestRead` bytes a read (0: any), and a read
// error once `failAt` bytes have been read.
class FuzzSource : public ByteSource {
  public:
    FuzzSource(std::span<const std::uint8_t> bytes, std::size_t longestRead, std::size_t failAt)
        : bytes_(bytes), longestRead_(longestRead), failAt_(failAt) {}

    std::size_t Read(std::span<std::uint8_t> into) override {
        KEST_FUZZ_CHECK(!failed_);  // a reader must stop at the first error
        std::size_t count = std::min(into.size(), bytes_.size() - position_);
        if (longestRead_ != 0)
            count = std::min(count, longestRead_);
        if (position_ + count > failAt_)
            count = failAt_ - position_;
        if (count == 0 && position_ == failAt_ && !into.empty()) {
            failed_ = true;
            return 0;
        }
        if (count > 0)
            std::memcpy(into.data(), bytes_.data() + position_, count);
        position_ += count;
        return count;
    }
    bool Failed() const override { return failed_; }

    std::size_t Position() const { return position_; }
    bool AtEnd() const { return position_ == bytes_.size(); }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t longestRead_;
    std::size_t failAt_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

// The planes of one packed frame as the format lays them: rows, and bytes a row.
struct PlaneShape {
    std::size_t rows;
    std::size_t rowBytes;
};

int ShapesOf(KestProducerPixelFormat format, std::size_t w, std::size_t h, PlaneShape* shapes) {
    switch (format) {
        case KEST_PRODUCER_FORMAT_BGRA:
        case KEST_PRODUCER_FORMAT_RGBA:
            shapes[0] = {h, 4 * w};
            return 1;
        case KEST_PRODUCER_FORMAT_BGR24:
        case KEST_PRODUCER_FORMAT_RGB24:
            shapes[0] = {h, 3 * w};
            return 1;
        case KEST_PRODUCER_FORMAT_GRAY8:
        case KEST_PRODUCER_FORMAT_I400:
            shapes[0] = {h, w};
            return 1;
        case KEST_PRODUCER_FORMAT_YUY2:
        case KEST_PRODUCER_FORMAT_UYVY:
            shapes[0] = {h, 2 * w};
            return 1;
        case KEST_PRODUCER_FORMAT_I420:
            // Halved chroma sides round up, as Y4M packs odd pictures.
            shapes[0] = {h, w};
            shapes[1] = shapes[2] = {(h + 1) / 2, (w + 1) / 2};
            return 3;
        case KEST_PRODUCER_FORMAT_NV12:
            shapes[0] = {h, w};
            shapes[1] = {h / 2, w};
            return 2;
        case KEST_PRODUCER_FORMAT_I422:
            shapes[0] = {h, w};
            shapes[1] = shapes[2] = {h, (w + 1) / 2};
            return 3;
        case KEST_PRODUCER_FORMAT_I444:
            shapes[0] = shapes[1] = shapes[2] = {h, w};
            return 3;
    }
    return 0;
}

// The planes handed to the SDK tile the front of the frame, row after row, and end inside it;
// an odd side that the chroma halves is shown without its last column or row.
void CheckPicture(const VideoFormat& format, std::span<const std::uint8_t> frame) {
    const KestProducerPicture picture = PictureOf(format, frame, KEST_PRODUCER_MATRIX_BT709);
    const KestProducerPixelFormat f = format.pixelFormat;
    const bool halvedAcross = f == KEST_PRODUCER_FORMAT_I420 || f == KEST_PRODUCER_FORMAT_I422 ||
                              f == KEST_PRODUCER_FORMAT_NV12 || f == KEST_PRODUCER_FORMAT_YUY2 ||
                              f == KEST_PRODUCER_FORMAT_UYVY;
    const bool halvedDown = f == KEST_PRODUCER_FORMAT_I420 || f == KEST_PRODUCER_FORMAT_NV12;
    KEST_FUZZ_CHECK(picture.width == (halvedAcross ? format.width & ~1u : format.width));
    KEST_FUZZ_CHECK(picture.height == (halvedDown ? format.height & ~1u : format.height));
    KEST_FUZZ_CHECK(picture.width >= KEST_PRODUCER_MIN_SIDE &&
                    picture.height >= KEST_PRODUCER_MIN_SIDE);
    KEST_FUZZ_CHECK(picture.format == format.pixelFormat && picture.range == format.range);
    PlaneShape shapes[3];
    const int planes = ShapesOf(format.pixelFormat, format.width, format.height, shapes);
    KEST_FUZZ_CHECK(planes > 0);
    const std::uint8_t* next = frame.data();
    for (int plane = 0; plane < planes; ++plane) {
        KEST_FUZZ_CHECK(picture.planes[plane] == next);
        KEST_FUZZ_CHECK(picture.strides[plane] == shapes[plane].rowBytes);
        next += shapes[plane].rows * shapes[plane].rowBytes;
    }
    for (int plane = planes; plane < 3; ++plane)
        KEST_FUZZ_CHECK(picture.planes[plane] == nullptr);
    KEST_FUZZ_CHECK(next <= frame.data() + frame.size());
}

// The last value of a parameter in a header line, as the line reads: "W16" gives 16.
bool LastParameter(std::string_view line, char name, std::string_view& value) {
    bool found = false;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        const std::string_view token = line.substr(start, end - start);
        if (!token.empty() && token[0] == name && start != 0) {
            value = token.substr(1);
            found = true;
        }
        start = end + 1;
    }
    return found;
}

std::uint64_t Number(std::string_view text) {
    std::uint64_t value = 0;
    for (char c : text)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

std::vector<std::uint8_t>& FrameBuffer() {
    static auto* frame = new std::vector<std::uint8_t>;  // kept until exit
    return *frame;
}

std::vector<std::uint8_t>& ReducedBuffer() {
    static auto* reduced = new std::vector<std::uint8_t>;  // kept until exit
    return *reduced;
}

// After a frame: the bytes read since `before` are its record, a FRAME line (Y4M only) and
// then exactly the frame's bytes.
void CheckFrameRecord(const FuzzSource& source, std::size_t before,
                      std::span<const std::uint8_t> frame, bool y4m) {
    const std::size_t after = source.Position();
    KEST_FUZZ_CHECK(after - before >= frame.size());
    const std::size_t dataStart = after - frame.size();
    KEST_FUZZ_CHECK(std::memcmp(source.Bytes().data() + dataStart, frame.data(), frame.size()) ==
                    0);
    if (!y4m) {
        KEST_FUZZ_CHECK(dataStart == before);
        return;
    }
    const std::string_view marker(reinterpret_cast<const char*>(source.Bytes().data()) + before,
                                  dataStart - before);
    KEST_FUZZ_CHECK(marker.size() <= kMaxY4mLine);
    KEST_FUZZ_CHECK(marker.substr(0, 5) == "FRAME");
    KEST_FUZZ_CHECK(marker.back() == '\n' && marker.find('\n') == marker.size() - 1);
    KEST_FUZZ_CHECK(marker.size() == 6 || marker[5] == ' ');
}

void CheckHeader(const FuzzSource& source, const VideoFormat& format) {
    const std::span<const std::uint8_t> bytes = source.Bytes();
    // Not one byte past the header line: the frames behind it may come from a pipe.
    KEST_FUZZ_CHECK(source.Position() >= 10 && bytes[source.Position() - 1] == '\n');
    const std::string_view line(reinterpret_cast<const char*>(bytes.data()), source.Position() - 1);
    KEST_FUZZ_CHECK(line.find('\n') == std::string_view::npos);
    KEST_FUZZ_CHECK(line.substr(0, 9) == "YUV4MPEG2" && (line.size() == 9 || line[9] == ' '));
    std::string_view width, height, colour = "420jpeg";
    KEST_FUZZ_CHECK(LastParameter(line, 'W', width) && Number(width) == format.width);
    KEST_FUZZ_CHECK(LastParameter(line, 'H', height) && Number(height) == format.height);
    LastParameter(line, 'C', colour);
    const std::size_t packed = Y4mFrameBytes(format.pixelFormat, format.width, format.height);
    KEST_FUZZ_CHECK(packed != 0);
    const std::size_t alpha = colour == "444alpha" ? std::size_t{format.width} * format.height : 0;
    // Wider samples take two bytes each; only a depth the colour space names is wider.
    const bool wide = format.bitDepth != 8;
    KEST_FUZZ_CHECK(format.bitDepth >= 8 && format.bitDepth <= 16);
    KEST_FUZZ_CHECK(!wide || colour.ends_with(std::to_string(format.bitDepth)));
    KEST_FUZZ_CHECK(format.frameBytes == (packed + alpha) * (wide ? 2 : 1));
}

// A frame of wider samples reaches the SDK as one byte a sample, each the sample rounded.
void CheckReduction(const VideoFormat& format, std::span<const std::uint8_t> frame) {
    std::vector<std::uint8_t>& reduced = ReducedBuffer();
    reduced.assign(frame.size() / 2, 0);
    ReduceToEightBits(frame, format.bitDepth, reduced);
    const std::uint32_t largest = (1u << format.bitDepth) - 1;
    for (std::size_t i = 0; i < reduced.size(); i += 997) {
        const std::uint32_t sample = frame[2 * i] | (std::uint32_t{frame[2 * i + 1]} << 8);
        const std::uint32_t exact = sample > largest ? 255 : (sample * 255 + largest / 2) / largest;
        KEST_FUZZ_CHECK(reduced[i] + 1 >= exact && reduced[i] <= exact + 1);
    }
    CheckPicture(format, reduced);
}

void RunOne(FuzzedDataProvider& input) {
    const bool raw = input.ConsumeBool();
    VideoFormat rawFormat;
    if (raw) {
        rawFormat.pixelFormat =
            kRawFormats[input.ConsumeIntegralInRange<std::size_t>(0, kFormatCount - 1)];
        rawFormat.width = input.ConsumeIntegralInRange<std::uint32_t>(0, 7700);
        rawFormat.height = input.ConsumeIntegralInRange<std::uint32_t>(0, 4400);
        rawFormat.frameBytes =
            PackedFrameBytes(rawFormat.pixelFormat, rawFormat.width, rawFormat.height);
    }
    const std::size_t longestRead = input.ConsumeIntegral<std::uint16_t>();
    std::size_t failAt = SIZE_MAX;
    if (input.ConsumeBool())
        failAt = input.ConsumeIntegral<std::uint32_t>();
    const std::vector<std::uint8_t> stream = input.ConsumeRemainingBytes<std::uint8_t>();
    FuzzSource source(stream, longestRead, failAt);

    // kest-feed refuses a raw size or format of the command line before it reads a byte.
    if (raw && rawFormat.frameBytes == 0)
        return;
    Y4mReader y4m(source);
    RawReader rawReader(source, rawFormat);
    VideoReader& reader = raw ? static_cast<VideoReader&>(rawReader) : y4m;

    std::string error;
    const ReadStatus header = reader.ReadHeader(error);
    if (!raw) {
        switch (header) {
            case ReadStatus::Frame:
                CheckHeader(source, reader.Format());
                break;
            case ReadStatus::Bad:
                KEST_FUZZ_CHECK(!error.empty() && !source.Failed());
                return;
            case ReadStatus::Failed:
                KEST_FUZZ_CHECK(source.Failed());
                return;
            case ReadStatus::End:
            case ReadStatus::Truncated:
                KEST_FUZZ_CHECK(!"a header is whole or refused");
        }
    }
    const std::size_t frameBytes = reader.Format().frameBytes;
    std::vector<std::uint8_t>& frame = FrameBuffer();
    for (;;) {
        const std::size_t before = source.Position();
        error.clear();
        const ReadStatus status = reader.ReadFrame(frame, error);
        switch (status) {
            case ReadStatus::Frame:
                KEST_FUZZ_CHECK(frame.size() == frameBytes && !source.Failed());
                CheckFrameRecord(source, before, frame, !raw);
                if (reader.Format().bitDepth == 8)
                    CheckPicture(reader.Format(), frame);
                else
                    CheckReduction(reader.Format(), frame);
                continue;
            case ReadStatus::End:
                KEST_FUZZ_CHECK(before == stream.size() && source.AtEnd() && !source.Failed());
                return;
            case ReadStatus::Truncated:
                KEST_FUZZ_CHECK(source.AtEnd() && !source.Failed() && before < stream.size());
                KEST_FUZZ_CHECK(reader.PartialBytes() <= stream.size() - before);
                if (raw) {
                    KEST_FUZZ_CHECK(reader.PartialBytes() == stream.size() - before &&
                                    reader.PartialBytes() < frameBytes);
                }
                return;
            case ReadStatus::Bad:
                KEST_FUZZ_CHECK(!raw && !error.empty() && !source.Failed());
                return;
            case ReadStatus::Failed:
                KEST_FUZZ_CHECK(source.Failed());
                return;
        }
    }
}

}  // namespace
}  // namespace velmora::kest::camera

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    velmora::kest::camera::RunOne(input);
    return 0;
}
