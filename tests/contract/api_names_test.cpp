// Every platform name the pipeline and the COM server use resolves on this target and has
// the platform's value: interface identifiers, attribute keys, formats, result codes, enum
// values and the creating functions. A name a target lacks fails the build here first.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "platform/api.h"
#include "tests/support/hresult.h"

namespace velmora::kest::contract {
namespace {

// One row of a GUID table: the constant as this target defines it, beside the value written out by
// hand. The name is the text printed on a mismatch.
struct NamedGuid {
    const char* name;
    // A reference, so building the table copies nothing. The constant is read when the test runs,
    // and the row does not depend on which of the two was initialized first.
    const GUID& actual;
    GUID expected;
};

// Builds a media GUID from a 32-bit format code: the code becomes the first field and the other
// fields are the fixed base shared by the whole family. MediaSubtype(22), for example, gives
// 00000016-0000-0010-8000-00aa00389b71, since 22 is 0x16.
constexpr GUID MediaSubtype(std::uint32_t format) {
    return {format, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
}

// clang-format off
const NamedGuid InterfaceIds[] = {
    {"IID_IUnknown", IID_IUnknown, {0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}},
    {"IID_IClassFactory", IID_IClassFactory, {0x00000001, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}},
    {"IID_IMFAttributes", IID_IMFAttributes, {0x2cd2d921, 0xc447, 0x44a7, {0xa1, 0x3c, 0x4a, 0xda, 0xbf, 0xc2, 0x47, 0xe3}}},
    {"IID_IMFActivate", IID_IMFActivate, {0x7fee9e9a, 0x4a89, 0x47a6, {0x89, 0x9c, 0xb6, 0xa5, 0x3a, 0x70, 0xfb, 0x67}}},
    {"IID_IMFMediaEventGenerator", IID_IMFMediaEventGenerator, {0x2cd0bd52, 0xbcd5, 0x4b89, {0xb6, 0x2c, 0xea, 0xdc, 0x0c, 0x03, 0x1e, 0x7d}}},
    {"IID_IMFMediaSource", IID_IMFMediaSource, {0x279a808d, 0xaec7, 0x40c8, {0x9c, 0x6b, 0xa6, 0xb4, 0x92, 0xc7, 0x8a, 0x66}}},
    {"IID_IMFMediaSourceEx", IID_IMFMediaSourceEx, {0x3c9b2eb9, 0x86d5, 0x4514, {0xa3, 0x94, 0xf5, 0x66, 0x64, 0xf9, 0xf0, 0xd8}}},
    {"IID_IMFMediaSource2", IID_IMFMediaSource2, {0xfbb03414, 0xd13b, 0x4786, {0x83, 0x19, 0x5a, 0xc5, 0x1f, 0xc0, 0xa1, 0x36}}},
    {"IID_IMFMediaStream", IID_IMFMediaStream, {0xd182108f, 0x4ec6, 0x443f, {0xaa, 0x42, 0xa7, 0x11, 0x06, 0xec, 0x82, 0x5f}}},
    {"IID_IMFMediaStream2", IID_IMFMediaStream2, {0xc5bc37d6, 0x75c7, 0x46a1, {0xa1, 0x32, 0x81, 0xb5, 0xf7, 0x23, 0xc2, 0x0f}}},
    {"IID_IMFGetService", IID_IMFGetService, {0xfa993888, 0x4383, 0x415a, {0xa9, 0x30, 0xdd, 0x47, 0x2a, 0x8c, 0xf6, 0xf7}}},
    {"IID_IKsControl", IID_IKsControl, {0x28f54685, 0x06fd, 0x11d2, {0xb2, 0x7a, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}}},
    {"IID_IMFSampleAllocatorControl", IID_IMFSampleAllocatorControl, {0xda62b958, 0x3a38, 0x4a97, {0xbd, 0x27, 0x14, 0x9c, 0x64, 0x0c, 0x07, 0x71}}},
    {"IID_IMFVideoSampleAllocator", IID_IMFVideoSampleAllocator, {0x86cbc910, 0xe533, 0x4751, {0x8e, 0x3b, 0xf1, 0x9b, 0x5b, 0x80, 0x6a, 0x03}}},
    {"IID_IMFVideoSampleAllocatorEx", IID_IMFVideoSampleAllocatorEx, {0x545b3a48, 0x3283, 0x4f62, {0x86, 0x6f, 0xa6, 0x2d, 0x8f, 0x59, 0x8f, 0x9f}}},
    {"IID_IMFVideoSampleAllocatorNotify", IID_IMFVideoSampleAllocatorNotify, {0xa792cdbe, 0xc374, 0x4e89, {0x83, 0x35, 0x27, 0x8e, 0x7b, 0x99, 0x56, 0xa4}}},
    {"IID_IMFVideoSampleAllocatorCallback", IID_IMFVideoSampleAllocatorCallback, {0x992388b4, 0x3372, 0x4f67, {0x8b, 0x6f, 0xc8, 0x4c, 0x07, 0x1f, 0x47, 0x51}}},
    {"IID_IMFVideoCaptureSampleAllocator", IID_IMFVideoCaptureSampleAllocator, {0x725b77c7, 0xca9f, 0x4fe5, {0x9d, 0x72, 0x99, 0x46, 0xbf, 0x9b, 0x3c, 0x70}}},
    {"IID_IMFMediaEventQueue", IID_IMFMediaEventQueue, {0x36f846fc, 0x2256, 0x48b6, {0xb5, 0x8e, 0xe2, 0xb6, 0x38, 0x31, 0x65, 0x81}}},
    {"IID_IMFMediaEvent", IID_IMFMediaEvent, {0xdf598932, 0xf10c, 0x4e39, {0xbb, 0xa2, 0xc3, 0x08, 0xf1, 0x01, 0xda, 0xa3}}},
    {"IID_IMFAsyncCallback", IID_IMFAsyncCallback, {0xa27003cf, 0x2354, 0x4f2a, {0x8d, 0x6a, 0xab, 0x7c, 0xff, 0x15, 0x43, 0x7e}}},
    {"IID_IMFAsyncResult", IID_IMFAsyncResult, {0xac6b7889, 0x0740, 0x4d51, {0x86, 0x19, 0x90, 0x59, 0x94, 0xa5, 0x5c, 0xc6}}},
    {"IID_IMFStreamDescriptor", IID_IMFStreamDescriptor, {0x56c03d9c, 0x9dbb, 0x45f5, {0xab, 0x4b, 0xd8, 0x0f, 0x47, 0xc0, 0x59, 0x38}}},
    {"IID_IMFPresentationDescriptor", IID_IMFPresentationDescriptor, {0x03cb2711, 0x24d7, 0x4db6, {0xa1, 0x7f, 0xf3, 0xa7, 0xa4, 0x79, 0xa5, 0x36}}},
    {"IID_IMFMediaTypeHandler", IID_IMFMediaTypeHandler, {0xe93dcf6c, 0x4b07, 0x4e1e, {0x81, 0x23, 0xaa, 0x16, 0xed, 0x6e, 0xad, 0xf5}}},
    {"IID_IMFMediaType", IID_IMFMediaType, {0x44ae0fa8, 0xea31, 0x4109, {0x8d, 0x2e, 0x4c, 0xae, 0x49, 0x97, 0xc5, 0x55}}},
    {"IID_IMFMediaBuffer", IID_IMFMediaBuffer, {0x045fa593, 0x8799, 0x42b8, {0xbc, 0x8d, 0x89, 0x68, 0xc6, 0x45, 0x35, 0x07}}},
    {"IID_IMFSensorProfile", IID_IMFSensorProfile, {0x22f765d1, 0x8dab, 0x4107, {0x84, 0x6d, 0x56, 0xba, 0xf7, 0x22, 0x15, 0xe7}}},
    {"IID_IMFSensorProfileCollection", IID_IMFSensorProfileCollection, {0xc95ea55b, 0x0187, 0x48be, {0x93, 0x53, 0x8d, 0x25, 0x07, 0x66, 0x23, 0x51}}},
    {"IID_IMFSample", IID_IMFSample, {0xc40a00f2, 0xb93a, 0x4d80, {0xae, 0x8c, 0x5a, 0x1c, 0x63, 0x4f, 0x58, 0xe4}}},
};

// Attributes are stored and looked up by the value of their key, so a single wrong digit here
// would not fail a call that sets one; a reader using the right key would just not find it. Rows
// that follow the common media base go through MediaSubtype, which leaves one number to check
// instead of a full GUID.
const NamedGuid KeysAndFormats[] = {
    {"GUID_NULL", GUID_NULL, {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}},
    {"MF_MT_MAJOR_TYPE", MF_MT_MAJOR_TYPE, {0x48eba18e, 0xf8c9, 0x4687, {0xbf, 0x11, 0x0a, 0x74, 0xc9, 0xf9, 0x6a, 0x8f}}},
    {"MF_MT_SUBTYPE", MF_MT_SUBTYPE, {0xf7e34c9a, 0x42e8, 0x4714, {0xb7, 0x4b, 0xcb, 0x29, 0xd7, 0x2c, 0x35, 0xe5}}},
    {"MF_MT_INTERLACE_MODE", MF_MT_INTERLACE_MODE, {0xe2724bb8, 0xe676, 0x4806, {0xb4, 0xb2, 0xa8, 0xd6, 0xef, 0xb4, 0x4c, 0xcd}}},
    {"MF_MT_ALL_SAMPLES_INDEPENDENT", MF_MT_ALL_SAMPLES_INDEPENDENT, {0xc9173739, 0x5e56, 0x461c, {0xb7, 0x13, 0x46, 0xfb, 0x99, 0x5c, 0xb9, 0x5f}}},
    {"MF_MT_FIXED_SIZE_SAMPLES", MF_MT_FIXED_SIZE_SAMPLES, {0xb8ebefaf, 0xb718, 0x4e04, {0xb0, 0xa9, 0x11, 0x67, 0x75, 0xe3, 0x32, 0x1b}}},
    {"MF_MT_YUV_MATRIX", MF_MT_YUV_MATRIX, {0x3e23d450, 0x2c75, 0x4d25, {0xa0, 0x0e, 0xb9, 0x16, 0x70, 0xd1, 0x23, 0x27}}},
    {"MF_MT_VIDEO_NOMINAL_RANGE", MF_MT_VIDEO_NOMINAL_RANGE, {0xc21b8ee5, 0xb956, 0x4071, {0x8d, 0xaf, 0x32, 0x5e, 0xdf, 0x5c, 0xab, 0x11}}},
    {"MF_MT_FRAME_SIZE", MF_MT_FRAME_SIZE, {0x1652c33d, 0xd6b2, 0x4012, {0xb8, 0x34, 0x72, 0x03, 0x08, 0x49, 0xa3, 0x7d}}},
    {"MF_MT_FRAME_RATE", MF_MT_FRAME_RATE, {0xc459a2e8, 0x3d2c, 0x4e44, {0xb1, 0x32, 0xfe, 0xe5, 0x15, 0x6c, 0x7b, 0xb0}}},
    {"MF_MT_PIXEL_ASPECT_RATIO", MF_MT_PIXEL_ASPECT_RATIO, {0xc6376a1e, 0x8d0a, 0x4027, {0xbe, 0x45, 0x6d, 0x9a, 0x0a, 0xd3, 0x9b, 0xb6}}},
    {"MF_MT_DEFAULT_STRIDE", MF_MT_DEFAULT_STRIDE, {0x644b4e48, 0x1e02, 0x4516, {0xb0, 0xeb, 0xc0, 0x1c, 0xa9, 0xd4, 0x9a, 0xc6}}},
    {"MF_MT_SAMPLE_SIZE", MF_MT_SAMPLE_SIZE, {0xdad3ab78, 0x1990, 0x408b, {0xbc, 0xe2, 0xeb, 0xa6, 0x73, 0xda, 0xcc, 0x10}}},
    {"MFMediaType_Video", MFMediaType_Video, MediaSubtype(0x73646976)},
    {"MFVideoFormat_NV12", MFVideoFormat_NV12, MediaSubtype(0x3231564e)},
    {"MFVideoFormat_RGB32", MFVideoFormat_RGB32, MediaSubtype(22)},
    {"MFSampleExtension_Token", MFSampleExtension_Token, {0x8294da66, 0xf328, 0x4805, {0xb5, 0x51, 0x00, 0xde, 0xb4, 0xc5, 0x7a, 0x61}}},
    {"MFT_TRANSFORM_CLSID_Attribute", MFT_TRANSFORM_CLSID_Attribute, {0x6821c42b, 0x65a4, 0x4e82, {0x99, 0xbc, 0x9a, 0x88, 0x20, 0x5e, 0xcd, 0x0c}}},
    {"PINNAME_VIDEO_CAPTURE", PINNAME_VIDEO_CAPTURE, {0xfb6c4281, 0x0353, 0x11d1, {0x90, 0x5f, 0x00, 0x00, 0xc0, 0xcc, 0x16, 0xba}}},
    {"MF_DEVICESTREAM_STREAM_CATEGORY", MF_DEVICESTREAM_STREAM_CATEGORY, {0x2939e7b8, 0xa62e, 0x4579, {0xb6, 0x74, 0xd4, 0x07, 0x3d, 0xfa, 0xbb, 0xba}}},
    {"MF_DEVICESTREAM_STREAM_ID", MF_DEVICESTREAM_STREAM_ID, {0x11bd5120, 0xd124, 0x446b, {0x88, 0xe6, 0x17, 0x06, 0x02, 0x57, 0xff, 0xf9}}},
    {"MF_DEVICESTREAM_FRAMESERVER_SHARED", MF_DEVICESTREAM_FRAMESERVER_SHARED, {0x1cb378e9, 0xb279, 0x41d4, {0xaf, 0x97, 0x34, 0xa2, 0x43, 0xe6, 0x83, 0x20}}},
    {"MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES", MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, {0x17145fd1, 0x1b2b, 0x423c, {0x80, 0x01, 0x2b, 0x68, 0x33, 0xed, 0x35, 0x88}}},
    {"MF_DEVICEMFT_SENSORPROFILE_COLLECTION", MF_DEVICEMFT_SENSORPROFILE_COLLECTION, {0x36ebdc44, 0xb12c, 0x441b, {0x89, 0xf4, 0x08, 0xb2, 0xf4, 0x1a, 0x9c, 0xfc}}},
    {"KSCAMERAPROFILE_Legacy", KSCAMERAPROFILE_Legacy, {0xb4894d81, 0x62b7, 0x4eec, {0x87, 0x40, 0x80, 0x65, 0x8c, 0x4a, 0x9d, 0x3e}}},
    {"KSCAMERAPROFILE_HighFrameRate", KSCAMERAPROFILE_HighFrameRate, {0x566e6113, 0x8c35, 0x48e7, {0xb8, 0x9f, 0xd2, 0x3f, 0xdc, 0x12, 0x19, 0xdc}}},
};

// One row of the result code table. HRESULT is a signed 32-bit type, while the expected value is
// unsigned so that failure codes can be written in their usual hexadecimal form: 0x80004005 does
// not fit a signed 32-bit integer, and a braced initializer would reject the narrowing.
struct NamedCode {
    const char* name;
    HRESULT actual;
    std::uint32_t expected;
};

const NamedCode ResultCodes[] = {
    {"S_OK", S_OK, 0x00000000}, {"S_FALSE", S_FALSE, 0x00000001},
    {"E_NOTIMPL", E_NOTIMPL, 0x80004001}, {"E_NOINTERFACE", E_NOINTERFACE, 0x80004002},
    {"E_POINTER", E_POINTER, 0x80004003}, {"E_FAIL", E_FAIL, 0x80004005},
    {"E_UNEXPECTED", E_UNEXPECTED, 0x8000FFFF}, {"E_OUTOFMEMORY", E_OUTOFMEMORY, 0x8007000E},
    {"E_INVALIDARG", E_INVALIDARG, 0x80070057},
    {"E_NOT_SUFFICIENT_BUFFER", E_NOT_SUFFICIENT_BUFFER, 0x8007007A},
    {"CLASS_E_NOAGGREGATION", CLASS_E_NOAGGREGATION, 0x80040110},
    {"CLASS_E_CLASSNOTAVAILABLE", CLASS_E_CLASSNOTAVAILABLE, 0x80040111},
    {"MF_E_SHUTDOWN", MF_E_SHUTDOWN, 0xC00D3E85},
    {"MF_E_INVALID_STATE_TRANSITION", MF_E_INVALID_STATE_TRANSITION, 0xC00D3E82},
    {"MF_E_INVALIDREQUEST", MF_E_INVALIDREQUEST, 0xC00D36B2},
    {"MF_E_MEDIA_SOURCE_WRONGSTATE", MF_E_MEDIA_SOURCE_WRONGSTATE, 0xC00D3E9B},
    {"MF_E_INVALIDMEDIATYPE", MF_E_INVALIDMEDIATYPE, 0xC00D36B4},
    {"MF_E_INVALIDSTREAMNUMBER", MF_E_INVALIDSTREAMNUMBER, 0xC00D36B3},
    {"MF_E_UNSUPPORTED_SERVICE", MF_E_UNSUPPORTED_SERVICE, 0xC00D36BA},
    {"MF_E_UNSUPPORTED_TIME_FORMAT", MF_E_UNSUPPORTED_TIME_FORMAT, 0xC00D36C5},
    {"MF_E_ATTRIBUTENOTFOUND", MF_E_ATTRIBUTENOTFOUND, 0xC00D36E6},
    {"MF_E_INVALIDTYPE", MF_E_INVALIDTYPE, 0xC00D36BD},
    {"MF_E_NOT_INITIALIZED", MF_E_NOT_INITIALIZED, 0xC00D36B6},
    {"MF_E_NO_MORE_TYPES", MF_E_NO_MORE_TYPES, 0xC00D36B9},
    {"MF_E_BUFFERTOOSMALL", MF_E_BUFFERTOOSMALL, 0xC00D36B1},
    {"MF_E_NO_SAMPLE_TIMESTAMP", MF_E_NO_SAMPLE_TIMESTAMP, 0xC00D36C8},
    {"MF_E_NO_SAMPLE_DURATION", MF_E_NO_SAMPLE_DURATION, 0xC00D36C9},
    {"MF_E_NO_EVENTS_AVAILABLE", MF_E_NO_EVENTS_AVAILABLE, 0xC00D3E80},
    {"MF_E_MULTIPLE_SUBSCRIBERS", MF_E_MULTIPLE_SUBSCRIBERS, 0xC00D36DA},
    {"MF_E_MULTIPLE_BEGIN", MF_E_MULTIPLE_BEGIN, 0xC00D36D9},
    {"MF_S_MULTIPLE_BEGIN", MF_S_MULTIPLE_BEGIN, 0x000D36D8},
    {"MF_E_SAMPLEALLOCATOR_EMPTY", MF_E_SAMPLEALLOCATOR_EMPTY, 0xC00D4A3E},
    {"MF_E_MEDIA_SOURCE_WRONGSTATE", MF_E_MEDIA_SOURCE_WRONGSTATE, 0xC00D3E9B},
    {"HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND)", HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND), 0x80070492},
};

// One row for a plain number. Both sides are signed 64-bit, so constants of different enumerations
// and integer types fit one table without losing bits. The enumerators convert implicitly, which
// works for unscoped enumerations; a scoped one would not compile here without a cast.
struct NamedValue {
    const char* name;
    std::int64_t actual;
    std::int64_t expected;
};

// Values are written out because the enumerations have gaps: MEStreamStarted is 202 and
// MENewStream is 205. The attribute types use the same numbers as the variant type tags, which is
// why MF_ATTRIBUTE_IUNKNOWN and VT_UNKNOWN are both 13. ERROR_SET_NOT_FOUND appears here as the
// raw system code, and ResultCodes holds its HRESULT form.
const NamedValue EnumValues[] = {
    {"MF_STREAM_STATE_STOPPED", MF_STREAM_STATE_STOPPED, 0},
    {"MF_STREAM_STATE_PAUSED", MF_STREAM_STATE_PAUSED, 1},
    {"MF_STREAM_STATE_RUNNING", MF_STREAM_STATE_RUNNING, 2},
    {"MFSampleAllocatorUsage_UsesProvidedAllocator", MFSampleAllocatorUsage_UsesProvidedAllocator, 0},
    {"MFSampleAllocatorUsage_UsesCustomAllocator", MFSampleAllocatorUsage_UsesCustomAllocator, 1},
    {"MFSampleAllocatorUsage_DoesNotAllocate", MFSampleAllocatorUsage_DoesNotAllocate, 2},
    {"MFVideoInterlace_Progressive", MFVideoInterlace_Progressive, 2},
    {"MFVideoTransferMatrix_BT709", MFVideoTransferMatrix_BT709, 1},
    {"MFNominalRange_0_255", MFNominalRange_0_255, 1},
    {"MFNominalRange_16_235", MFNominalRange_16_235, 2},
    {"MFFrameSourceTypes_Color", MFFrameSourceTypes_Color, 1},
    {"MFMEDIASOURCE_IS_LIVE", MFMEDIASOURCE_IS_LIVE, 1},
    {"MF_EVENT_FLAG_NO_WAIT", MF_EVENT_FLAG_NO_WAIT, 1},
    {"MESourceStarted", MESourceStarted, 201},
    {"MEStreamStarted", MEStreamStarted, 202},
    {"MENewStream", MENewStream, 205},
    {"MEUpdatedStream", MEUpdatedStream, 206},
    {"MESourceStopped", MESourceStopped, 207},
    {"MEStreamStopped", MEStreamStopped, 208},
    {"MEMediaSample", MEMediaSample, 213},
    {"MF_ATTRIBUTE_UINT32", MF_ATTRIBUTE_UINT32, 19},
    {"MF_ATTRIBUTE_UINT64", MF_ATTRIBUTE_UINT64, 21},
    {"MF_ATTRIBUTE_DOUBLE", MF_ATTRIBUTE_DOUBLE, 5},
    {"MF_ATTRIBUTE_GUID", MF_ATTRIBUTE_GUID, 72},
    {"MF_ATTRIBUTE_STRING", MF_ATTRIBUTE_STRING, 31},
    {"MF_ATTRIBUTE_BLOB", MF_ATTRIBUTE_BLOB, 0x1011},
    {"MF_ATTRIBUTE_IUNKNOWN", MF_ATTRIBUTE_IUNKNOWN, 13},
    {"MF_ATTRIBUTES_MATCH_OUR_ITEMS", MF_ATTRIBUTES_MATCH_OUR_ITEMS, 0},
    {"MF_ATTRIBUTES_MATCH_THEIR_ITEMS", MF_ATTRIBUTES_MATCH_THEIR_ITEMS, 1},
    {"MF_ATTRIBUTES_MATCH_ALL_ITEMS", MF_ATTRIBUTES_MATCH_ALL_ITEMS, 2},
    {"MF_ATTRIBUTES_MATCH_INTERSECTION", MF_ATTRIBUTES_MATCH_INTERSECTION, 3},
    {"MF_ATTRIBUTES_MATCH_SMALLER", MF_ATTRIBUTES_MATCH_SMALLER, 4},
    {"VT_I8", VT_I8, 20},
    {"VT_UNKNOWN", VT_UNKNOWN, 13},
    {"VT_EMPTY", VT_EMPTY, 0},
    {"ERROR_SET_NOT_FOUND", ERROR_SET_NOT_FOUND, 1170},
};
// clang-format on

// The interfaces the camera implements derive as the platform declares them.
static_assert(std::is_base_of_v<IMFMediaEventGenerator, IMFMediaSourceEx>);
static_assert(std::is_base_of_v<IMFMediaSource, IMFMediaSourceEx>);
static_assert(std::is_base_of_v<IMFMediaStream, IMFMediaStream2>);
static_assert(std::is_base_of_v<IMFMediaEventGenerator, IMFMediaStream2>);
static_assert(std::is_base_of_v<IMFAttributes, IMFActivate>);
static_assert(std::is_base_of_v<IUnknown, IMFGetService>);
static_assert(std::is_base_of_v<IUnknown, IKsControl>);
static_assert(std::is_base_of_v<IUnknown, IMFSampleAllocatorControl>);
static_assert(std::is_base_of_v<IMFAttributes, IMFMediaType>);
static_assert(std::is_base_of_v<IMFAttributes, IMFSample>);
static_assert(std::is_base_of_v<IMFVideoSampleAllocator, IMFVideoSampleAllocatorEx>);
static_assert(std::is_base_of_v<IMFVideoSampleAllocator, IMFVideoCaptureSampleAllocator>);
static_assert(std::is_base_of_v<IUnknown, IMFVideoSampleAllocatorCallback>);
static_assert(std::is_base_of_v<IMFAttributes, IMFMediaEvent>);
static_assert(std::is_base_of_v<IMFAttributes, IMFStreamDescriptor>);
static_assert(std::is_base_of_v<IMFAttributes, IMFPresentationDescriptor>);
static_assert(sizeof(PROPVARIANT) == 24);
static_assert(sizeof(KSPROPERTY) == 24);

// The platform operations the pipeline calls, with the argument types it passes.
static_assert(std::is_invocable_r_v<HRESULT, decltype(&MFCreateEventQueue), IMFMediaEventQueue**>);
static_assert(
    std::is_invocable_r_v<HRESULT, decltype(&MFCreateAttributes), IMFAttributes**, UINT32>);
static_assert(std::is_invocable_r_v<HRESULT, decltype(&MFCreateMediaType), IMFMediaType**>);
static_assert(std::is_invocable_r_v<HRESULT, decltype(&MFCreateStreamDescriptor), DWORD, DWORD,
                                    IMFMediaType**, IMFStreamDescriptor**>);
static_assert(std::is_invocable_r_v<HRESULT, decltype(&MFCreatePresentationDescriptor), DWORD,
                                    IMFStreamDescriptor**, IMFPresentationDescriptor**>);
static_assert(
    std::is_invocable_r_v<HRESULT, decltype(&MFCreateMemoryBuffer), DWORD, IMFMediaBuffer**>);
static_assert(std::is_invocable_r_v<HRESULT, decltype(&MFCreateSample), IMFSample**>);
static_assert(
    std::is_invocable_r_v<HRESULT, decltype(&MFCreateVideoSampleAllocatorEx), REFIID, void**>);
static_assert(std::is_invocable_r_v<HRESULT, decltype(&MFCreateMediaEvent), MediaEventType, REFGUID,
                                    HRESULT, const PROPVARIANT*, IMFMediaEvent**>);
static_assert(std::is_invocable_r_v<LONGLONG, decltype(&MFGetSystemTime)>);
static_assert(std::is_invocable_r_v<HRESULT, decltype(&MFCreateSensorProfile), REFGUID, UINT32,
                                    LPCWSTR, IMFSensorProfile**>);
static_assert(std::is_invocable_r_v<HRESULT, decltype(&MFCreateSensorProfileCollection),
                                    IMFSensorProfileCollection**>);
static_assert(sizeof(SENSORPROFILEID) == 24);
static_assert(std::is_invocable_r_v<HRESULT, decltype(&PropVariantClear), PROPVARIANT*>);

// EXPECT_TRUE lets the loop go on after a mismatch, so one run lists all the wrong identifiers. It
// prints just a false condition, not the GUIDs, which makes the streamed name the way to find the
// row.
TEST(ApiNames, InterfaceIdentifiersHaveThePlatformValues) {
    for (const NamedGuid& id : InterfaceIds)
        EXPECT_TRUE(IsEqualGUID(id.actual, id.expected)) << id.name;
}

// IsEqualGUID compares all 16 bytes, so two keys that differ in their last byte alone are still
// told apart.
TEST(ApiNames, AttributeKeysAndFormatsHaveThePlatformValues) {
    for (const NamedGuid& key : KeysAndFormats)
        EXPECT_TRUE(IsEqualGUID(key.actual, key.expected)) << key.name;
}

TEST(ApiNames, ResultCodesHaveThePlatformValues) {
    for (const NamedCode& code : ResultCodes) {
        // The trace lasts for one turn of the loop, so a failure is labelled with its own row's
        // name and not with those before it.
        SCOPED_TRACE(code.name);
        // The cast keeps the bits and changes the sign: 0x80004005 becomes -2147467259, the value
        // a signed HRESULT holds for E_FAIL.
        EXPECT_HR(code.actual, static_cast<HRESULT>(code.expected));
    }
}

// Both sides are 64-bit integers, so a mismatch prints in decimal: the 0x1011 expected for
// MF_ATTRIBUTE_BLOB would show as 4113.
TEST(ApiNames, EnumerationsHaveThePlatformValues) {
    for (const NamedValue& value : EnumValues)
        EXPECT_EQ(value.actual, value.expected) << value.name;
}

// Unlike the signature checks above, this calls the platform function, so it also needs a working
// implementation at link time and at run time.
TEST(ApiNames, SystemTimeRunsForward) {
    LONGLONG first = MFGetSystemTime();
    LONGLONG second = MFGetSystemTime();
    EXPECT_GT(first, 0);
    // Equal readings are accepted because two calls in a row can fall within the same clock tick;
    // a strict comparison would fail now and then.
    EXPECT_GE(second, first);
}

}  // namespace
}  // namespace velmora::kest::contract
