#include "channel/frame_channel.h"

#include "channel/channel_view.h"
#include "channel/frame_channel_layout.h"
#include "channel/local_memory.h"
#include "channel/section_read_guard.h"

namespace velmora::kest::camera {

bool FrameChannel::Open() {
    if (viewBase_)
        return true;

    // Adopted only on success: a failed conversion may leave anything in the out argument.
    PSECURITY_DESCRIPTOR converted = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kFrameChannelAccessRule,
                                                              SDDL_REVISION_1, &converted, nullptr))
        return false;
    LocalMemory descriptor(converted);
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(SECURITY_ATTRIBUTES);
    attributes.lpSecurityDescriptor = descriptor.Get();
    attributes.bInheritHandle = FALSE;

    // An existing section is opened unchanged; whether it existed does not matter here.
    viewSize_ = kChannelBytes;
    mappingHandle_ =
        MappingHandle(CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0,
                                         static_cast<DWORD>(kChannelBytes), name_));
    if (mappingHandle_)
        viewBase_ = MappedView(
            MapViewOfFile(mappingHandle_.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, viewSize_));
    descriptor.Reset();

    if (!viewBase_) {
        mappingHandle_.Reset();
        return false;
    }
    // Not kept: every use validates the view again.
    ChannelView::InitializeHeader(MappedBytes());
    return true;
}

std::span<std::uint8_t> FrameChannel::MappedBytes() const {
    if (!viewBase_)
        return {};
    return {static_cast<std::uint8_t*>(viewBase_.Get()), viewSize_};
}

bool FrameChannel::StillWhole() const {
    return viewBase_ && SectionHoldsBytes(mappingHandle_.Get(), viewSize_);
}

void FrameChannel::Close() {
    viewBase_.Reset();
    mappingHandle_.Reset();
}

}  // namespace velmora::kest::camera
