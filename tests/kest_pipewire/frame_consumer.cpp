/*
 * Starts gst-launch-1.0 with a pipeline ending in a FIFO, and cuts the byte stream from that FIFO
 * into pictures of one fixed size. Start makes the FIFO, launches the child and then the reader
 * thread; Read appends a number and a hash per picture under mutex_. Frames copies those records
 * and does the slow comparison later, on the caller's thread, by painting the expected picture and
 * comparing hashes. Call WaitForEnd before Frames to judge a complete run, since it joins the
 * reader. OrderProblem then judges the sequence of numbers alone.
 */
#include "tests/kest_pipewire/frame_consumer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <string_view>

#include "tests/black_box/expected_nv12.h"
#include "tests/black_box/numbered_frames.h"
#include "tests/kest_feed/pattern_reading.h"

namespace velmora::kest::camera::testing {
namespace {

// Read splits the stream by this size alone, as nothing in the FIFO marks where a picture ends.
// YUY2 takes two bytes a pixel against BGRx's four, hence the half.
std::size_t FrameBytes(StreamFormat format) {
    switch (format) {
        case StreamFormat::Nv12:
            return kNv12Bytes;
        case StreamFormat::Yuy2:
            return kBgraBytes / 2;
        case StreamFormat::Bgrx:
            break;
    }
    return kBgraBytes;
}

// YUY2 from the published formulas, through the NV12 reference: with every row doubled, its
// 2x2 chroma averages are averages over each row's horizontal pairs.
std::vector<std::uint8_t> ExpectedYuy2(std::span<const std::uint8_t> bgra) {
    // Row y lands on rows 2y and 2y + 1, so source row 3 fills rows 6 and 7. Chroma row 3 of the
    // NV12 result then averages two identical rows, which leaves just the horizontal average.
    std::vector<std::uint8_t> doubled(2 * kBgraBytes);
    for (std::uint32_t y = 0; y < kPictureHeight; ++y)
        for (std::uint32_t copy = 0; copy < 2; ++copy)
            std::copy_n(bgra.data() + y * kBgraStride, kBgraStride,
                        doubled.data() + (2 * y + copy) * kBgraStride);
    const std::vector<std::uint8_t> nv12 = ExpectedNv12(doubled, kPictureWidth, 2 * kPictureHeight);
    // The chroma plane follows the luma of the doubled picture, so it starts after 2 *
    // kPictureHeight rows.
    const std::uint8_t* chroma = nv12.data() + std::size_t{kPictureWidth} * 2 * kPictureHeight;
    std::vector<std::uint8_t> yuy2(kBgraBytes / 2);
    for (std::size_t y = 0; y < kPictureHeight; ++y) {
        // Luma steps by two rows to skip the duplicates, while chroma has one row for each
        // original row.
        const std::uint8_t* luma = nv12.data() + 2 * y * kPictureWidth;
        const std::uint8_t* pairs = chroma + y * kPictureWidth;
        std::uint8_t* out = yuy2.data() + y * kPictureWidth * 2;
        // Two pixels become four bytes: luma, U, luma, V. At x = 2, out[4] and out[6] take luma[2]
        // and luma[3], and out[5] and out[7] take the pair's U and V from pairs[2] and pairs[3].
        for (std::size_t x = 0; x < kPictureWidth; x += 2) {
            out[2 * x] = luma[x];
            out[2 * x + 1] = pairs[x];
            out[2 * x + 2] = luma[x + 1];
            out[2 * x + 3] = pairs[x + 1];
        }
    }
    return yuy2;
}

// The band's number read from a YUY2 picture's luma, as from NV12's luma plane. Only the
// top rows, where the band lies, are copied: the reader must keep up with the camera.
std::uint32_t FrameNumberOfYuy2(std::span<const std::uint8_t> picture) {
    constexpr std::size_t kBandPixels = std::size_t{kPictureWidth} * 64;
    // Kept between calls to spare an allocation per picture. Rows below the first 64 stay zero
    // from construction, so the number must be readable from the band alone.
    thread_local std::vector<std::uint8_t> nv12(kNv12Bytes);
    // In YUY2 the luma bytes sit at the even offsets: pixel 5 is byte 10.
    for (std::size_t pixel = 0; pixel < kBandPixels; ++pixel)
        nv12[pixel] = picture[2 * pixel];
    return FrameNumberOfNv12(nv12);
}

std::uint32_t FrameNumberOf(StreamFormat format, std::span<const std::uint8_t> picture) {
    switch (format) {
        case StreamFormat::Nv12:
            return FrameNumberOfNv12(picture);
        case StreamFormat::Yuy2:
            return FrameNumberOfYuy2(picture);
        case StreamFormat::Bgrx:
            break;
    }
    return FrameNumberOfBgra(picture);
}

// The numbered frame as the stream carries it.
std::vector<std::uint8_t> ExpectedFrame(StreamFormat format,
                                        const std::vector<std::uint8_t>& bgra) {
    switch (format) {
        case StreamFormat::Nv12:
            return ExpectedNv12(bgra, kPictureWidth, kPictureHeight);
        case StreamFormat::Yuy2:
            return ExpectedYuy2(bgra);
        case StreamFormat::Bgrx:
            break;
    }
    return bgra;
}

// The standard library's byte hash runs at memory speed even in an instrumented build.
std::size_t HashOf(std::span<const std::uint8_t> picture) {
    // Hashes are compared within one process, which is as far as std::hash promises equal results
    // for equal bytes. Differing hashes prove differing pictures.
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(picture.data()), picture.size()));
}

// The pattern's "FRAME 00000123" counter; 0 when a digit does not read.
std::uint32_t PatternFrameNumber(std::span<const std::uint8_t> picture) {
    // Unread digits come back as '?'. They are caught before std::stoul, which would stop at one
    // and return the digits before it, or throw if it came first.
    const std::string digits = ReadCounterDigits(picture);
    if (digits.find('?') != std::string::npos)
        return 0;
    return static_cast<std::uint32_t>(std::stoul(digits));
}

const char* CapsFormat(StreamFormat format) {
    switch (format) {
        case StreamFormat::Nv12:
            return "NV12";
        case StreamFormat::Yuy2:
            return "YUY2";
        case StreamFormat::Bgrx:
            break;
    }
    return "BGRx";
}

}  // namespace

// The object's address goes into the FIFO's name, so consumers alive together in one process can
// share a folder.
FrameConsumer::FrameConsumer(StreamFormat format, std::uint32_t buffers,
                             std::filesystem::path folder, FedPictures fed)
    : format_(format),
      buffers_(buffers),
      fifo_(folder / ("consumer-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)))),
      fed_(fed) {}

// The order matters: the child is killed first so that it writes no more, and the reader is joined
// before the descriptor it polls is closed. Closing earlier would leave Read using a descriptor
// number that another open could have taken.
FrameConsumer::~FrameConsumer() {
    process_.Kill();
    stop_.store(true);
    if (reader_.joinable())
        reader_.join();
    if (fifoDescriptor_ >= 0)
        close(fifoDescriptor_);
    unlink(fifo_.c_str());
}

// Returns false when the FIFO cannot be made or opened, or when the child does not start; the
// destructor cleans up after each of these. The FIFO must exist before the launch, or filesink
// would create a regular file at that path.
bool FrameConsumer::Start(const std::string& sourceProperties) {
    if (mkfifo(fifo_.c_str(), 0600) != 0)
        return false;
    // Opened before the writer exists, without blocking; poll then waits for it.
    fifoDescriptor_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifoDescriptor_ < 0)
        return false;
    std::vector<std::string> arguments = {"-q", "pipewiresrc"};
    // Splits at spaces, so "fd=5 a=1" gives the arguments "fd=5" and "a=1", and an empty string
    // adds none. A property's value therefore cannot contain a space.
    for (std::size_t start = 0; start < sourceProperties.size();) {
        std::size_t end = sourceProperties.find(' ', start);
        if (end == std::string::npos)
            end = sourceProperties.size();
        arguments.push_back(sourceProperties.substr(start, end - start));
        start = end + 1;
    }
    // Must come before the first "!" to be a property of pipewiresrc.
    if (buffers_ != 0)
        arguments.push_back("num-buffers=" + std::to_string(buffers_));
    // The caps filter pins format and size, which Read depends on: a picture of another size would
    // shift every later boundary.
    const std::string caps = std::string("video/x-raw,format=") + CapsFormat(format_) +
                             ",width=1920,height=1080,framerate=60/1";
    for (const char* part : {"!", caps.c_str(), "!", "filesink"})
        arguments.push_back(part);
    arguments.push_back("location=" + fifo_.string());
    // Without buffering in filesink, Count follows the stream closely instead of lagging behind
    // data held in the child.
    arguments.push_back("buffer-mode=unbuffered");
    if (!process_.Start("gst-launch-1.0", arguments, ChildOutput::Separate))
        return false;
    reader_ = std::thread([this] { Read(); });
    return true;
}

// Runs on reader_ until stop_ is set, the writer closes the FIFO, or a call fails for good. Bytes
// of an unfinished last picture are dropped, since a record is added just when the buffer is full.
void FrameConsumer::Read() {
    std::vector<std::uint8_t> picture(FrameBytes(format_));
    std::size_t filled = 0;
    bool writerSeen = false;
    while (!stop_.load()) {
        // The 100 ms timeout bounds how long a stop goes unnoticed while no data comes.
        pollfd waiting{fifoDescriptor_, POLLIN, 0};
        const int ready = poll(&waiting, 1, 100);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;
        // Asks for no more than the current picture still lacks, so a read cannot run into the
        // next one. A picture is far larger than a FIFO's usual capacity and arrives in many
        // pieces.
        const ssize_t got = read(fifoDescriptor_, picture.data() + filled, picture.size() - filled);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return;
        }
        // HasExited covers a gst-launch that ended before it ever opened the FIFO; writerSeen
        // alone would keep the loop waiting.
        if (got == 0) {
            // No writer: before gst-launch opens the FIFO that is no end yet.
            if (writerSeen || process_.HasExited())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        writerSeen = true;
        filled += static_cast<std::size_t>(got);
        if (filled == picture.size()) {
            ReadBuffer buffer;
            // A pattern picture is judged here by its bars and counter and gets no hash.
            // Everything else is numbered and hashed for Frames to compare.
            if (fed_ == FedPictures::TestPattern && BarsAreRight(picture)) {
                buffer.number = PatternFrameNumber(picture);
                buffer.wellFormed = buffer.number != 0;
            } else {
                buffer.number = FrameNumberOf(format_, picture);
                buffer.hash = HashOf(picture);
                // Without its bars the pattern can only be the placeholder.
                buffer.wellFormed = fed_ == FedPictures::Numbered || buffer.number == 0;
            }
            // Taken after the hashing, so Count and Frames wait for no more than the append.
            std::lock_guard lock(mutex_);
            if (buffer.number == 0 && firstPlaceholder_.empty())
                firstPlaceholder_ = picture;
            read_.push_back(buffer);
            filled = 0;
        }
    }
}

std::size_t FrameConsumer::Count() const {
    std::lock_guard lock(mutex_);
    return read_.size();
}

// May be called while the reader still runs: it works on a copy, so painting and converting do not
// hold the lock. Just the first mismatch is kept, but the numbers are listed for all buffers.
ConsumedFrames FrameConsumer::Frames() {
    std::vector<ReadBuffer> read;
    std::vector<std::uint8_t> placeholder;
    {
        std::lock_guard lock(mutex_);
        read = read_;
        placeholder = firstPlaceholder_;
    }
    ConsumedFrames frames;
    ExpectedPictures expected;
    std::size_t placeholderHash = 0;
    // The placeholder's own form is judged in NV12 and RGB32; in YUY2 every placeholder buffer
    // must still be the first one.
    if (!placeholder.empty() && format_ != StreamFormat::Yuy2) {
        const ::testing::AssertionResult noted = expected.NotePlaceholder(
            format_ == StreamFormat::Nv12 ? SampleFormat::Nv12 : SampleFormat::Rgb32, placeholder);
        if (!noted)
            frames.mismatch = std::string("the placeholder: ") + noted.message();
    }
    if (!placeholder.empty())
        placeholderHash = HashOf(placeholder);
    std::map<std::uint32_t, std::size_t> frameHashes;
    std::vector<std::uint8_t> bgra(kBgraBytes);
    for (std::size_t index = 0; index < read.size(); ++index) {
        const ReadBuffer& buffer = read[index];
        frames.numbers.push_back(buffer.number);
        if (!buffer.wellFormed) {
            if (frames.mismatch.empty())
                frames.mismatch = "buffer " + std::to_string(index) +
                                  " is neither the pattern nor the placeholder";
            continue;
        }
        // These passed the bars and counter check in Read and carry no hash to compare.
        if (fed_ == FedPictures::TestPattern && buffer.number != 0)
            continue;
        // Number 0 is held against the first placeholder seen, so a placeholder that changes
        // during the run is a mismatch.
        std::size_t wanted = placeholderHash;
        if (buffer.number != 0) {
            // Expected hashes are cached by number: buffers 7, 7, 8 paint and convert two
            // pictures, not three.
            auto known = frameHashes.find(buffer.number);
            if (known == frameHashes.end()) {
                PaintNumberedFrame(bgra, buffer.number);
                known =
                    frameHashes.emplace(buffer.number, HashOf(ExpectedFrame(format_, bgra))).first;
            }
            wanted = known->second;
        }
        if (buffer.hash != wanted && frames.mismatch.empty())
            frames.mismatch = "buffer " + std::to_string(index) + " is not the picture of " +
                              (buffer.number == 0 ? std::string("the placeholder")
                                                  : "frame " + std::to_string(buffer.number));
    }
    return frames;
}

// On -2 the child is still running and the reader is not joined, so the call can be repeated.
int FrameConsumer::WaitForEnd(std::chrono::milliseconds limit) {
    if (!process_.WaitFor(limit))
        return -2;
    const int code = process_.Wait();
    // The reader ends at the FIFO's end once the writer has gone.
    stop_.store(false);
    // Once joined, the reader adds nothing more, and a following Frames sees the whole run.
    if (reader_.joinable())
        reader_.join();
    return code;
}

// Repeats and gaps are allowed: 0, 0, 1, 1, 3, 0 gives "". In 0, 1, 0, 2 buffer 3 is reported,
// since frame 2 follows a placeholder that came after frame 1; in 5, 4 buffer 1 goes back.
std::string OrderProblem(const std::vector<std::uint32_t>& numbers) {
    std::uint32_t latest = 0;
    bool placeholderAfterFrames = false;
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        const std::uint32_t number = numbers[index];
        if (number == 0) {
            // Placeholders before the first frame leave this false, because latest is still 0.
            placeholderAfterFrames = latest != 0;
            continue;
        }
        if (placeholderAfterFrames)
            return "buffer " + std::to_string(index) + " shows frame " + std::to_string(number) +
                   " after the placeholder had followed the feed";
        if (number < latest)
            return "buffer " + std::to_string(index) + " goes back from frame " +
                   std::to_string(latest) + " to " + std::to_string(number);
        latest = number;
    }
    return "";
}

}  // namespace velmora::kest::camera::testing
