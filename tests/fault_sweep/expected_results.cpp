#include "tests/fault_sweep/expected_results.h"

#include <iterator>
#include <map>

#include "pipeline/video_format.h"

namespace velmora::kest::camera::testing {
namespace {

using enum Answer;

// Position matters: entry i labels the media type made for kVideoModes[i]. The names are
// descriptions for failure messages and take no part in matching calls.
const char* const kModeNames[] = {
    "1080p60 NV12", "1080p60 RGB32", "1080p60 YUY2", "1080p30 NV12", "1080p30 RGB32",
    "1080p30 YUY2", "720p60 NV12",   "720p60 RGB32", "720p60 YUY2",  "720p30 NV12",
    "720p30 RGB32", "720p30 YUY2",   "360p30 NV12",  "360p30 RGB32", "360p30 YUY2",
};
// ActivationSites indexes the names with positions from kVideoModes, so a mode added there without
// a name here would read past the end; this stops the build instead.
static_assert(std::size(kModeNames) == kVideoModes.size());

// CreateVideoMediaType: without the type, its major type, its subtype or its frame size
// there is no type, and the source refuses with E_FAIL; a later attribute that cannot be set
// is left out.
void AddMediaTypeSites(std::vector<CallSite>& sites, const char* type) {
    sites.push_back({"MFCreateMediaType", type, Fixed, E_FAIL});
    sites.push_back({"IMFAttributes::SetGUID", "MF_MT_MAJOR_TYPE", Fixed, E_FAIL});
    sites.push_back({"IMFAttributes::SetGUID", "MF_MT_SUBTYPE", Fixed, E_FAIL});
    sites.push_back({"IMFAttributes::SetUINT64", "MF_MT_FRAME_SIZE", Fixed, E_FAIL});
    for (const char* attribute :
         {"MF_MT_INTERLACE_MODE", "MF_MT_ALL_SAMPLES_INDEPENDENT", "MF_MT_FIXED_SIZE_SAMPLES",
          "MF_MT_YUV_MATRIX", "MF_MT_VIDEO_NOMINAL_RANGE"}) {
        sites.push_back({"IMFAttributes::SetUINT32", attribute, Ignored});
    }
    for (const char* attribute : {"MF_MT_FRAME_RATE", "MF_MT_PIXEL_ASPECT_RATIO"})
        sites.push_back({"IMFAttributes::SetUINT64", attribute, Ignored});
    for (const char* attribute : {"MF_MT_DEFAULT_STRIDE", "MF_MT_SAMPLE_SIZE"})
        sites.push_back({"IMFAttributes::SetUINT32", attribute, Ignored});
}

// The source's construction and Initialize, step by step.
std::vector<CallSite> ActivationSites() {
    std::vector<CallSite> sites = {
        {"MFCreateEventQueue", "the source's event queue", Fixed, E_FAIL},
        {"MFCreateAttributes", "the source's store", Fixed, E_FAIL},
        {"IMFAttributes::CopyAllItems", "copying the activator's items", PassedOn},
        {"MFCreateSensorProfileCollection", "the profile collection", PassedOn},
        {"MFCreateSensorProfile", "KSCAMERAPROFILE_Legacy", PassedOn},
        {"MFCreateSensorProfile", "KSCAMERAPROFILE_HighFrameRate", PassedOn},
        {"IMFAttributes::SetUnknown", "MF_DEVICEMFT_SENSORPROFILE_COLLECTION", PassedOn},
    };
    for (std::size_t index = 0; index < kVideoModes.size(); ++index)
        AddMediaTypeSites(sites, kModeNames[index]);
    // Kept apart from the first seven sites because the media types, thirteen sites each, are made
    // in between: with fifteen modes the list comes to 7 + 195 + 11 = 213 sites.
    const CallSite rest[] = {
        {"MFCreateStreamDescriptor", "the stream descriptor", PassedOn},
        {"IMFStreamDescriptor::GetMediaTypeHandler", "the descriptor's handler", PassedOn},
        {"IMFMediaTypeHandler::SetCurrentMediaType", "NV12 made current", PassedOn},
        {"MFCreateEventQueue", "the stream's event queue", Fixed, E_FAIL},
        {"MFCreateAttributes", "the stream's store", PassedOn},
        {"IMFAttributes::SetGUID", "MF_DEVICESTREAM_STREAM_CATEGORY", PassedOn},
        {"IMFAttributes::SetUINT32", "MF_DEVICESTREAM_STREAM_ID", PassedOn},
        {"IMFAttributes::SetUINT32", "MF_DEVICESTREAM_FRAMESERVER_SHARED", PassedOn},
        {"IMFAttributes::SetUINT32", "MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES", PassedOn},
        {"MFCreatePresentationDescriptor", "the presentation descriptor", PassedOn},
        {"IMFPresentationDescriptor::SelectStream", "selecting stream 0", PassedOn},
    };
    sites.insert(sites.end(), std::begin(rest), std::end(rest));
    return sites;
}

// A request: the type and its sample first, so that a new frame is read straight into the
// sample.
std::vector<CallSite> RequestSites() {
    return {
        {"IMFStreamDescriptor::GetMediaTypeHandler", "the media type handler", PassedOn},
        // Without a current type the first offered type decides.
        {"IMFMediaTypeHandler::GetCurrentMediaType", "the current type", Ignored},
        {"IMFAttributes::GetGUID", "MF_MT_SUBTYPE", PassedOn},
        {"IMFAttributes::GetUINT64", "MF_MT_FRAME_SIZE", PassedOn},
        {"IMFAttributes::GetUINT64", "MF_MT_FRAME_RATE", PassedOn},
        // Only after a start that could not make or initialize the allocator.
        {"MFCreateVideoSampleAllocatorEx", "the stream's own allocator", PassedOn, S_OK, true},
        {"IMFVideoSampleAllocatorEx::InitializeSampleAllocatorEx", "the allocator's pool", PassedOn,
         S_OK, true},
        {"IMFVideoSampleAllocator::AllocateSample", "the pool's sample", PassedOn},
        // Only while the consumer holds the whole pool.
        {"MFCreateSample", "the fallback's sample", PassedOn, S_OK, true},
        {"MFCreate2DMediaBuffer", "the fallback's buffer", PassedOn, S_OK, true},
        {"IMFSample::AddBuffer", "adding the fallback's buffer", PassedOn, S_OK, true},
        {"IMF2DBuffer2::Lock2DSize", "locking the buffer", PassedOn},
        // An unusable channel is never reported: the placeholder takes its place.
        {"ConvertStringSecurityDescriptorToSecurityDescriptorW", "the channel's access rule",
         Ignored, S_OK, true},
        {"CreateFileMappingW", "creating the channel", Ignored, S_OK, true},
        {"MapViewOfFile", "mapping the channel", Ignored, S_OK, true},
        {"IMFMediaBuffer::SetCurrentLength", "the buffer's length", Ignored},
        {"IMFAttributes::DeleteItem", "an earlier request's token", Ignored},
        {"IMFSample::SetSampleTime", "the sample time", Ignored},
        {"IMFSample::SetSampleDuration", "the sample duration", Ignored},
        {"IMFAttributes::SetUnknown", "MFSampleExtension_Token", PassedOn},
        {"IMFMediaEventQueue::QueueEventParamUnk", "MEMediaSample", PassedOn},
    };
}

const std::map<Step, std::vector<CallSite>>& Table() {
    static const std::map<Step, std::vector<CallSite>> table = {
        {Step::CreateInstance,
         {
             {"MFCreateAttributes", "the activator's store", PassedOn},
             {"IMFAttributes::SetGUID", "MFT_TRANSFORM_CLSID_Attribute", PassedOn},
         }},
        {Step::ActivateObject, ActivationSites()},
        {Step::CreatePresentationDescriptor,
         {
             {"IMFPresentationDescriptor::Clone", "the caller's copy", PassedOn},
         }},
        {Step::Start,
         {
             // Read before anything is queued: a Start that fails queues no event.
             {"IMFPresentationDescriptor::GetStreamDescriptorByIndex",
              "whether the descriptor selects stream 0", PassedOn, S_OK, false, true},
             // The stream is made ready before any event: the allocator is made and
             // initialized for the current type; where that fails, the first request tries
             // again.
             {"IMFStreamDescriptor::GetMediaTypeHandler", "the media type handler", Ignored},
             {"IMFMediaTypeHandler::GetCurrentMediaType", "the current type", Ignored},
             {"IMFAttributes::GetGUID", "MF_MT_SUBTYPE", Ignored},
             {"IMFAttributes::GetUINT64", "MF_MT_FRAME_SIZE", Ignored},
             {"IMFAttributes::GetUINT64", "MF_MT_FRAME_RATE", Ignored},
             {"MFCreateVideoSampleAllocatorEx", "the stream's own allocator", Ignored},
             {"IMFVideoSampleAllocatorEx::InitializeSampleAllocatorEx", "the allocator's pool",
              Ignored},
             {"IMFMediaEventQueue::QueueEventParamUnk", "MENewStream on the source's queue",
              Ignored},
             {"IMFMediaEventQueue::QueueEventParamVar", "MESourceStarted on the source's queue",
              Ignored},
             {"IMFMediaEventQueue::QueueEventParamVar", "MEStreamStarted on the stream's queue",
              PassedOn},
         }},
        {Step::SourceEvents,
         {
             {"IMFMediaEventQueue::GetEvent", "the source's queue", PassedOn},
         }},
        {Step::StreamEvents,
         {
             {"IMFMediaEventQueue::GetEvent", "the stream's queue", PassedOn},
         }},
        {Step::RequestSample, RequestSites()},
        {Step::HeldRequestSample, RequestSites()},
        {Step::Stop,
         {
             {"IMFMediaEventQueue::QueueEventParamVar", "MESourceStopped on the source's queue",
              Ignored},
             {"IMFMediaEventQueue::QueueEventParamVar", "MEStreamStopped on the stream's queue",
              PassedOn},
         }},
        // The stream's destruction closes the channel; a destructor has no one to tell.
        {Step::Release,
         {
             {"UnmapViewOfFile", "unmapping the channel", Ignored},
             {"CloseHandle", "closing the channel's handle", Ignored},
         }},
    };
    return table;
}

}  // namespace

const std::vector<CallSite>& CallSitesOf(Step step) {
    // Static because the function returns a reference, which must outlive the call for steps that
    // have no entry too.
    static const std::vector<CallSite> none;
    auto it = Table().find(step);
    return it == Table().end() ? none : it->second;
}

// Gives one entry per call, in call order. With sites A, B (optional) and C, the calls A, x, C, A
// become A, inner of A, C, inner of C: B is passed over, and the last A is inner because its site
// has already begun.
std::vector<AssignedCall> AssignCallSites(const StepRecord& step,
                                          const std::vector<std::string>& calls) {
    const std::vector<CallSite>& sites = CallSitesOf(step.step);
    std::vector<AssignedCall> assigned;
    std::size_t next = 0;  // the first site not yet begun
    const CallSite* current = nullptr;
    for (std::size_t i = 0; i < step.callCount; ++i) {
        const std::string& name = calls[step.firstCall + i];
        // A call counts as inner until it matches the marker of a site that may begin now.
        bool inner = true;
        // Only optional sites may be passed over on the way to the next marker.
        for (std::size_t candidate = next; candidate < sites.size(); ++candidate) {
            if (name == sites[candidate].marker) {
                current = &sites[candidate];
                // Moving past the match also gives up the optional sites skipped on the way. In a
                // later request, SetCurrentLength can follow Lock2DSize directly, and the three
                // channel sites between them can then no longer begin.
                next = candidate + 1;
                inner = false;
                break;
            }
            // A required site ends the search, so a call cannot jump ahead of it. If the camera
            // stops making that call, the later ones pile up as inner calls of the current site
            // and the required one is never begun.
            if (!sites[candidate].optional)
                break;
        }
        // Before the first site has begun there is no operation to be inside, so such a call gets
        // a null site and inner false. Callers have to test the site before using it.
        assigned.push_back({current, inner && current != nullptr});
    }
    return assigned;
}

HRESULT OrdinaryResult(Step step) {
    // Draining ends on the empty queue.
    if (step == Step::SourceEvents || step == Step::StreamEvents)
        return MF_E_NO_EVENTS_AVAILABLE;
    return S_OK;
}

HRESULT LaterResult(Step step, const CallSite& failedSite, HRESULT failedResult) {
    if (failedSite.leavesStopped && FAILED(failedResult) &&
        (step == Step::RequestSample || step == Step::HeldRequestSample))
        return MF_E_MEDIA_SOURCE_WRONGSTATE;
    return OrdinaryResult(step);
}

// With 0x80047A5E injected, a failing SetCurrentMediaType must make activation return that same
// code, a failing MFCreateMediaType must give E_FAIL, and a failing MF_MT_FRAME_SIZE must still
// give S_OK.
HRESULT ExpectedResult(Step step, const CallSite& site, HRESULT injected) {
    switch (site.answer) {
        case PassedOn:
            return injected;
        case Fixed:
            return site.fixed;
        case Ignored:
            return OrdinaryResult(step);
    }
    // Reached only for a value outside the three enumerators; it gives every path a result.
    return injected;
}

// A PassedOn site therefore allows two results, the injected code or the ordinary one. A Fixed
// site allows its own code or the ordinary one, but not the injected code. For an Ignored site
// both comparisons are the same, so only the ordinary result passes.
bool IsAcceptedForInnerCall(Step step, const CallSite& site, HRESULT injected, HRESULT result) {
    return result == ExpectedResult(step, site, injected) || result == OrdinaryResult(step);
}

}  // namespace velmora::kest::camera::testing
