// Hostile pictures through the SDK's kest_producer_publish_picture into a channel of this
// process's own (a private object namespace): size, pixel format, colour encoding, planes and
// strides all come from the input. Each plane lies against an inaccessible page, so that a
// read past its last row's bytes (or, for some inputs, before its first) faults even inside
// libyuv, which the sanitizers do not see into. A picture the SDK must refuse gets its own
// result code and changes nothing in the channel; one it must take is published whole: the
// same picture published twice fills two slots byte for byte alike whatever they held, the
// third slot stays untouched, the bars are opaque black and the alpha opaque unless the
// format carries it.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "channel/frame_channel_layout.h"
#include "channel/mapped_view.h"
#include "channel/mapping_handle.h"
#include "fuzz/fuzz_check.h"
#include "producer/kest_producer.h"
#include "producer/picture_placement.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera {
namespace {

// Planes beyond this much address space are not hosted (a stride refused anyway, on many
// rows); such inputs are skipped before the publish.
constexpr std::size_t kLargestPlane = std::size_t{1} << 40;
constexpr std::uint8_t kFirstFill = 0x3C;
constexpr std::uint8_t kSecondFill = 0xC3;
constexpr std::uint8_t kUntouchedFill = 0x5A;

// What the header promises of each format: its planes, their rows and bytes a row, and
// which sizes its chroma layout needs even.
struct Shape {
    int planes = 0;  // 0: not a format of the SDK
    std::size_t rows[3] = {};
    std::size_t rowBytes[3] = {};
    bool evenWidth = false;
    bool evenHeight = false;
    bool keepsAlpha = false;
};

Shape ShapeOf(std::int32_t format, std::size_t w, std::size_t h) {
    const std::size_t halfW = (w + 1) / 2, halfH = (h + 1) / 2;
    switch (format) {
        case KEST_PRODUCER_FORMAT_BGRA:
        case KEST_PRODUCER_FORMAT_RGBA:
            return {1, {h}, {4 * w}, false, false, true};
        case KEST_PRODUCER_FORMAT_BGR24:
        case KEST_PRODUCER_FORMAT_RGB24:
            return {1, {h}, {3 * w}};
        case KEST_PRODUCER_FORMAT_GRAY8:
        case KEST_PRODUCER_FORMAT_I400:
            return {1, {h}, {w}};
        case KEST_PRODUCER_FORMAT_I420:
            return {3, {h, halfH, halfH}, {w, halfW, halfW}, true, true};
        case KEST_PRODUCER_FORMAT_NV12:
            return {2, {h, halfH}, {w, 2 * halfW}, true, true};
        case KEST_PRODUCER_FORMAT_YUY2:
        case KEST_PRODUCER_FORMAT_UYVY:
            return {1, {h}, {2 * w}, true};
        case KEST_PRODUCER_FORMAT_I422:
            return {3, {h, h, h}, {w, halfW, halfW}, true};
        case KEST_PRODUCER_FORMAT_I444:
            return {3, {h, h, h}, {w, w, w}};
    }
    return {};
}

// The result the header's rules give, checked in the order format, colour encoding, size,
// planes, strides.
KestProducerResult ExpectedResult(const KestProducerPicture& picture, const Shape& shape) {
    if (shape.planes == 0)
        return KEST_PRODUCER_UNKNOWN_FORMAT;
    if ((picture.matrix != KEST_PRODUCER_MATRIX_BT709 &&
         picture.matrix != KEST_PRODUCER_MATRIX_BT601) ||
        (picture.range != KEST_PRODUCER_RANGE_LIMITED && picture.range != KEST_PRODUCER_RANGE_FULL))
        return KEST_PRODUCER_UNKNOWN_COLOR_ENCODING;
    if (picture.width < KEST_PRODUCER_MIN_SIDE || picture.height < KEST_PRODUCER_MIN_SIDE)
        return KEST_PRODUCER_BAD_SIZE;
    if (picture.width > KEST_PRODUCER_MAX_WIDTH || picture.height > KEST_PRODUCER_MAX_HEIGHT)
        return KEST_PRODUCER_PICTURE_TOO_LARGE;
    if ((shape.evenWidth && picture.width % 2 != 0) ||
        (shape.evenHeight && picture.height % 2 != 0))
        return KEST_PRODUCER_BAD_SIZE;
    for (int plane = 0; plane < shape.planes; ++plane) {
        if (picture.planes[plane] == nullptr)
            return KEST_PRODUCER_NULL_PLANE;
    }
    for (int plane = 0; plane < shape.planes; ++plane) {
        if (picture.strides[plane] < shape.rowBytes[plane] ||
            picture.strides[plane] * shape.rows[plane] > static_cast<std::size_t>(INT32_MAX))
            return KEST_PRODUCER_BAD_STRIDE;
    }
    return KEST_PRODUCER_OK;
}

// The largest stride the header allows a plane of `rows` rows: all of them within 2^31-1 bytes.
std::size_t LargestStride(std::size_t rows) {
    return static_cast<std::size_t>(INT32_MAX) / (rows == 0 ? 1 : rows);
}

std::size_t PageSize() {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// A plane of exactly `bytes` between two inaccessible pages, against the one after it or,
// with `atStart`, against the one before it.
class GuardedPlane {
  public:
    GuardedPlane() = default;
    GuardedPlane(const GuardedPlane&) = delete;
    GuardedPlane& operator=(const GuardedPlane&) = delete;
    ~GuardedPlane() {
        if (region_ != nullptr)
            munmap(region_, regionBytes_);
    }

    bool Make(std::size_t bytes, bool atStart) {
        const std::size_t page = PageSize();
        const std::size_t dataPages = (bytes + page - 1) / page;
        regionBytes_ = (dataPages + 2) * page;
        void* region = mmap(nullptr, regionBytes_, PROT_NONE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (region == MAP_FAILED)
            return false;
        region_ = static_cast<std::uint8_t*>(region);
        if (mprotect(region_ + page, dataPages * page, PROT_READ | PROT_WRITE) != 0)
            return false;
        data_ = atStart ? region_ + page : region_ + page + dataPages * page - bytes;
        return true;
    }
    std::uint8_t* Data() const { return data_; }

  private:
    std::uint8_t* region_ = nullptr;
    std::size_t regionBytes_ = 0;
    std::uint8_t* data_ = nullptr;
};

// A page no picture may touch: what a refused picture's planes point at.
const void* Forbidden() {
    static void* page = mmap(nullptr, PageSize(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page;
}

struct Channel {
    KestProducer* producer = nullptr;
    MappingHandle handle;
    MappedView view;

    FrameChannelHeader& Header() const { return *static_cast<FrameChannelHeader*>(view.Get()); }
    std::uint8_t* Slot(std::size_t index) const {
        return static_cast<std::uint8_t*>(view.Get()) + kChannelHeaderBytes + index * kFrameBytes;
    }
};

// Made once: the SDK's handle and this fuzzer's own view of the same section. The name is
// removed at once, so that nothing outlives the process.
Channel& TheChannel() {
    static Channel* channel = [] {
        testing::UsePrivateObjectNamespace();
        auto* made = new Channel;  // kept until exit
        KEST_FUZZ_CHECK(kest_producer_open(&made->producer) == KEST_PRODUCER_OK);
        made->handle = MappingHandle(
            OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, kFrameChannelName));
        KEST_FUZZ_CHECK(made->handle);
        made->view = MappedView(
            MapViewOfFile(made->handle.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kChannelBytes));
        KEST_FUZZ_CHECK(made->view);
        testing::RemoveSection(kFrameChannelName);
        return made;
    }();
    return *channel;
}

struct Words {
    std::uint64_t latest;
    std::uint64_t slots[kChannelSlotCount];
};

Words ReadWords(const Channel& channel) {
    Words words{channel.Header().latestSequence, {}};
    for (std::size_t slot = 0; slot < kChannelSlotCount; ++slot)
        words.slots[slot] = channel.Header().slots[slot].sequenceWord;
    return words;
}

bool AllBytesAre(const std::uint8_t* bytes, std::size_t count, std::uint8_t value) {
    return count == 0 || (bytes[0] == value && std::memcmp(bytes, bytes + 1, count - 1) == 0);
}

// Bars opaque black around the placement; inside it opaque unless the format keeps alpha.
void CheckFrame(const std::uint8_t* frame, const KestProducerPicture& picture, bool keepsAlpha) {
    static const std::vector<std::uint8_t> black = [] {
        std::vector<std::uint8_t> row(kFrameStride, 0);
        for (std::size_t alpha = 3; alpha < row.size(); alpha += 4)
            row[alpha] = 0xFF;
        return row;
    }();
    const FitPlacement place = PlaceToFit(picture.width, picture.height);
    KEST_FUZZ_CHECK(place.width > 0 && place.height > 0 && place.left >= 0 && place.top >= 0);
    KEST_FUZZ_CHECK(place.left + place.width <= static_cast<int>(kFrameWidth));
    KEST_FUZZ_CHECK(place.top + place.height <= static_cast<int>(kFrameHeight));
    const std::size_t left = std::size_t(place.left) * 4;
    const std::size_t inside = std::size_t(place.width) * 4;
    for (std::size_t y = 0; y < kFrameHeight; ++y) {
        const std::uint8_t* row = frame + y * kFrameStride;
        if (y < std::size_t(place.top) || y >= std::size_t(place.top + place.height)) {
            KEST_FUZZ_CHECK(std::memcmp(row, black.data(), kFrameStride) == 0);
            continue;
        }
        KEST_FUZZ_CHECK(std::memcmp(row, black.data(), left) == 0);
        KEST_FUZZ_CHECK(
            std::memcmp(row + left + inside, black.data(), kFrameStride - left - inside) == 0);
        if (keepsAlpha)
            continue;
        for (std::size_t alpha = left + 3; alpha < left + inside; alpha += 4)
            KEST_FUZZ_CHECK(row[alpha] == 0xFF);
    }
}

// The input's pixels repeated, long enough to copy any row of `rowBytes` from any offset
// below the period; a pattern of its own when the input has none.
const std::vector<std::uint8_t>& Tile(const std::vector<std::uint8_t>& pixels,
                                      std::size_t rowBytes) {
    static auto* tile = new std::vector<std::uint8_t>;  // kept until exit
    const std::size_t period = pixels.empty() ? 1 : pixels.size();
    tile->resize(rowBytes + period);
    for (std::size_t i = 0; i < tile->size(); ++i)
        (*tile)[i] = pixels.empty() ? static_cast<std::uint8_t>(i * 7) : pixels[i % period];
    return *tile;
}

void RunOne(FuzzedDataProvider& input) {
    KestProducerPicture picture{};
    picture.format = input.ConsumeIntegralInRange<std::int32_t>(-1, 13);
    picture.matrix = input.ConsumeIntegralInRange<std::int32_t>(-1, 2);
    picture.range = input.ConsumeIntegralInRange<std::int32_t>(-1, 2);
    picture.width = input.ConsumeIntegralInRange<std::uint32_t>(0, 8191);
    picture.height = input.ConsumeIntegralInRange<std::uint32_t>(0, 4607);
    const Shape shape = ShapeOf(picture.format, picture.width, picture.height);
    bool nullPlane[3];
    bool atStart[3];
    for (int plane = 0; plane < 3; ++plane) {
        const std::uint8_t flags = input.ConsumeIntegral<std::uint8_t>();
        const std::size_t padding = input.ConsumeIntegral<std::uint8_t>();
        const std::size_t row = shape.rowBytes[plane];
        nullPlane[plane] = (flags & 1) != 0;
        atStart[plane] = (flags & 8) != 0;
        if ((flags & 2) != 0)
            picture.strides[plane] = std::size_t{1} << 31 | padding;
        else if ((flags & 4) != 0)
            picture.strides[plane] = LargestStride(shape.rows[plane]) + 8 - padding;
        else
            picture.strides[plane] = row + padding >= 8 ? row + padding - 8 : 0;
    }
    const std::vector<std::uint8_t> pixels = input.ConsumeRemainingBytes<std::uint8_t>();

    const KestProducerResult expected = [&] {
        KestProducerPicture probe = picture;
        for (int plane = 0; plane < 3; ++plane)
            probe.planes[plane] = nullPlane[plane] ? nullptr : Forbidden();
        return ExpectedResult(probe, shape);
    }();
    GuardedPlane planes[3];
    for (int plane = 0; plane < 3; ++plane) {
        if (nullPlane[plane])
            continue;
        if (expected != KEST_PRODUCER_OK || plane >= shape.planes) {
            picture.planes[plane] = Forbidden();
            continue;
        }
        // Exactly what the picture needs: the last row without its padding.
        const std::size_t rows = shape.rows[plane];
        const std::size_t stride = picture.strides[plane];
        const std::size_t bytes = (rows - 1) * stride + shape.rowBytes[plane];
        if (bytes > kLargestPlane || !planes[plane].Make(bytes, atStart[plane]))
            return;
        std::uint8_t* data = planes[plane].Data();
        const std::vector<std::uint8_t>& tile = Tile(pixels, shape.rowBytes[plane]);
        const std::size_t period = pixels.empty() ? 1 : pixels.size();
        for (std::size_t y = 0; y < rows; ++y) {
            std::memcpy(data + y * stride, tile.data() + (y * shape.rowBytes[plane]) % period,
                        shape.rowBytes[plane]);
        }
        picture.planes[plane] = data;
    }

    Channel& channel = TheChannel();
    const Words before = ReadWords(channel);
    if (expected != KEST_PRODUCER_OK) {
        KEST_FUZZ_CHECK(kest_producer_publish_picture(channel.producer, &picture, 1) == expected);
        const Words after = ReadWords(channel);
        KEST_FUZZ_CHECK(std::memcmp(&before, &after, sizeof before) == 0);
        return;
    }

    // The two slots the next two publishes take, and the one they must leave alone.
    const std::size_t first = (before.latest + 1) % kChannelSlotCount;
    const std::size_t second = (before.latest + 2) % kChannelSlotCount;
    const std::size_t untouched = before.latest % kChannelSlotCount;
    std::memset(channel.Slot(first), kFirstFill, kFrameBytes);
    std::memset(channel.Slot(second), kSecondFill, kFrameBytes);
    std::memset(channel.Slot(untouched), kUntouchedFill, kFrameBytes);
    for (int publish = 1; publish <= 2; ++publish) {
        const KestProducerResult result =
            kest_producer_publish_picture(channel.producer, &picture, publish);
        if (result == KEST_PRODUCER_OUT_OF_MEMORY) {
            const Words after = ReadWords(channel);
            KEST_FUZZ_CHECK(after.latest == before.latest + publish - 1);
            return;
        }
        KEST_FUZZ_CHECK(result == KEST_PRODUCER_OK);
    }
    const Words after = ReadWords(channel);
    KEST_FUZZ_CHECK(after.latest == before.latest + 2);
    KEST_FUZZ_CHECK(after.slots[untouched] == before.slots[untouched]);
    for (std::size_t slot : {first, second}) {
        KEST_FUZZ_CHECK(after.slots[slot] % 2 == 0 && after.slots[slot] != before.slots[slot]);
        KEST_FUZZ_CHECK(channel.Header().slots[slot].frameStamp == (slot == first ? 1u : 2u));
    }
    KEST_FUZZ_CHECK(AllBytesAre(channel.Slot(untouched), kFrameBytes, kUntouchedFill));
    KEST_FUZZ_CHECK(std::memcmp(channel.Slot(first), channel.Slot(second), kFrameBytes) == 0);
    CheckFrame(channel.Slot(first), picture, shape.keepsAlpha);
    // A BGRA picture of the frame's own size is the frame, row for row.
    if (picture.format == KEST_PRODUCER_FORMAT_BGRA && picture.width == kFrameWidth &&
        picture.height == kFrameHeight) {
        for (std::size_t y = 0; y < kFrameHeight; ++y) {
            KEST_FUZZ_CHECK(std::memcmp(channel.Slot(first) + y * kFrameStride,
                                        static_cast<const std::uint8_t*>(picture.planes[0]) +
                                            y * picture.strides[0],
                                        kFrameStride) == 0);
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
