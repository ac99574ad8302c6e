#include "tests/kest_pipewire/frame_consumer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string_view>

#include "tests/black_box/expected_nv12.h"
#include "tests/black_box/numbered_frames.h"
#include "tests/kest_feed/pattern_reading.h"

namespace velmora::kest::camera::testing {
namespace {

std::size_t FrameBytes(SampleFormat format) {
    return format == SampleFormat::Nv12 ? kNv12Bytes : kBgraBytes;
}

// The standard library's byte hash runs at memory speed even in an instrumented build.
std::size_t HashOf(std::span<const std::uint8_t> picture) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(picture.data()), picture.size()));
}

// The pattern's "FRAME 00000123" counter; 0 when a digit does not read.
std::uint32_t PatternFrameNumber(std::span<const std::uint8_t> picture) {
    const std::string digits = ReadCounterDigits(picture);
    if (digits.find('?') != std::string::npos)
        return 0;
    return static_cast<std::uint32_t>(std::stoul(digits));
}

const char* CapsFormat(SampleFormat format) {
    return format == SampleFormat::Nv12 ? "NV12" : "BGRx";
}

}  // namespace

FrameConsumer::FrameConsumer(SampleFormat format, std::uint32_t buffers,
                             std::filesystem::path folder, FedPictures fed)
    : format_(format),
      buffers_(buffers),
      fifo_(folder / ("consumer-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)))),
      fed_(fed) {}

FrameConsumer::~FrameConsumer() {
    process_.Kill();
    stop_.store(true);
    if (reader_.joinable())
        reader_.join();
    if (fifoDescriptor_ >= 0)
        close(fifoDescriptor_);
    unlink(fifo_.c_str());
}

bool FrameConsumer::Start(const std::string& sourceProperties) {
    if (mkfifo(fifo_.c_str(), 0600) != 0)
        return false;
    // Opened before the writer exists, without blocking; poll then waits for it.
    fifoDescriptor_ = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifoDescriptor_ < 0)
        return false;
    std::vector<std::string> arguments = {"-q", "pipewiresrc"};
    for (std::size_t start = 0; start < sourceProperties.size();) {
        std::size_t end = sourceProperties.find(' ', start);
        if (end == std::string::npos)
            end = sourceProperties.size();
        arguments.push_back(sourceProperties.substr(start, end - start));
        start = end + 1;
    }
    if (buffers_ != 0)
        arguments.push_back("num-buffers=" + std::to_string(buffers_));
    const std::string caps = std::string("video/x-raw,format=") + CapsFormat(format_) +
                             ",width=1920,height=1080,framerate=60/1";
    for (const char* part : {"!", caps.c_str(), "!", "filesink"})
        arguments.push_back(part);
    arguments.push_back("location=" + fifo_.string());
    arguments.push_back("buffer-mode=unbuffered");
    if (!process_.Start("gst-launch-1.0", arguments, ChildOutput::Separate))
        return false;
    reader_ = std::thread([this] { Read(); });
    return true;
}

void FrameConsumer::Read() {
    std::vector<std::uint8_t> picture(FrameBytes(format_));
    std::size_t filled = 0;
    bool writerSeen = false;
    while (!stop_.load()) {
        pollfd waiting{fifoDescriptor_, POLLIN, 0};
        const int ready = poll(&waiting, 1, 100);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;
        const ssize_t got = read(fifoDescriptor_, picture.data() + filled, picture.size() - filled);
        if (got < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return;
        }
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
            if (fed_ == FedPictures::TestPattern && BarsAreRight(picture)) {
                buffer.number = PatternFrameNumber(picture);
                buffer.wellFormed = buffer.number != 0;
            } else {
                buffer.number = format_ == SampleFormat::Nv12 ? FrameNumberOfNv12(picture)
                                                              : FrameNumberOfBgra(picture);
                buffer.hash = HashOf(picture);
                // Without its bars the pattern can only be the placeholder.
                buffer.wellFormed = fed_ == FedPictures::Numbered || buffer.number == 0;
            }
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
    if (!placeholder.empty()) {
        const ::testing::AssertionResult noted = expected.NotePlaceholder(format_, placeholder);
        if (!noted)
            frames.mismatch = std::string("the placeholder: ") + noted.message();
        placeholderHash = HashOf(placeholder);
    }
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
        if (fed_ == FedPictures::TestPattern && buffer.number != 0)
            continue;
        std::size_t wanted = placeholderHash;
        if (buffer.number != 0) {
            auto known = frameHashes.find(buffer.number);
            if (known == frameHashes.end()) {
                PaintNumberedFrame(bgra, buffer.number);
                const std::vector<std::uint8_t> nv12 =
                    format_ == SampleFormat::Nv12
                        ? ExpectedNv12(bgra, kPictureWidth, kPictureHeight)
                        : std::vector<std::uint8_t>();
                known =
                    frameHashes
                        .emplace(buffer.number, HashOf(format_ == SampleFormat::Nv12
                                                           ? std::span<const std::uint8_t>(nv12)
                                                           : std::span<const std::uint8_t>(bgra)))
                        .first;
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

int FrameConsumer::WaitForEnd(std::chrono::milliseconds limit) {
    if (!process_.WaitFor(limit))
        return -2;
    const int code = process_.Wait();
    // The reader ends at the FIFO's end once the writer has gone.
    stop_.store(false);
    if (reader_.joinable())
        reader_.join();
    return code;
}

std::string OrderProblem(const std::vector<std::uint32_t>& numbers) {
    std::uint32_t latest = 0;
    bool placeholderAfterFrames = false;
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        const std::uint32_t number = numbers[index];
        if (number == 0) {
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
