// The media type: its interfaces, major type, compression hint and IsEqual's flags.
#include <gtest/gtest.h>

#include <functional>

#include "platform/com_ptr.h"
#include "tests/platform/attributes/test_keys.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::testing {
namespace {

// Builds media types and compares them, pinning down which attributes decide the major type, the
// compression answer and the flags of IsEqual. VideoType supplies a base of three attributes; the
// comparison tests make two such types, change one or both, then read the result and the flags. It
// returns null when creation fails, so callers assert the pointer before using it. Where a
// platform's own library answers differently, the test is skipped or the check compiled out.
ComPtr<IMFMediaType> VideoType(REFGUID subtype) {
    ComPtr<IMFMediaType> type;
    if (FAILED(MFCreateMediaType(type.Put())))
        return nullptr;
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
    return type;
}

TEST(MediaType, AnswersItsInterfaces) {
    ComPtr<IMFMediaType> type;
    ASSERT_HR(MFCreateMediaType(type.Put()), S_OK);
    EXPECT_REF(type.Get(), 1);
    CHECK_INTERFACE(type.Get(), IID_IUnknown, true);
    CHECK_INTERFACE(type.Get(), IID_IMFAttributes, true);
    CHECK_INTERFACE(type.Get(), IID_IMFMediaType, true);
    CHECK_INTERFACE(type.Get(), IID_IClassFactory, false);
    // Starts at 99 so that a GetCount that wrote nothing could not pass for an empty type.
    UINT32 count = 99;
    EXPECT_HR(type->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
}

TEST(MediaType, MajorTypeAndCompression) {
    ComPtr<IMFMediaType> type;
    ASSERT_HR(MFCreateMediaType(type.Put()), S_OK);
    GUID major{};
    EXPECT_HR(type->GetMajorType(&major), MF_E_ATTRIBUTENOTFOUND);
    // Starts as the opposite of the expected answer, which proves that the call wrote it.
    BOOL compressed = FALSE;
    EXPECT_HR(type->IsCompressedFormat(&compressed), S_OK);
    EXPECT_TRUE(compressed);  // nothing says the samples stand alone
    ASSERT_HR(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), S_OK);
    // The compression answer is the reverse of this attribute: 1 gives FALSE, and an absent value
    // gives TRUE as above.
    ASSERT_HR(type->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, 1), S_OK);
    EXPECT_HR(type->GetMajorType(&major), S_OK);
    EXPECT_TRUE(IsEqualGUID(major, MFMediaType_Video));
    EXPECT_HR(type->IsCompressedFormat(&compressed), S_OK);
    EXPECT_FALSE(compressed);
}

// One change to the second of two equal types, with the result and flags IsEqual must then give.
// The change is a std::function because one case captures a local array.
struct EqualCase {
    const char* name;
    std::function<void(IMFMediaType*)> changeTheirs;
    HRESULT expectedResult;
    DWORD expectedFlags;
};

TEST(MediaType, IsEqualSetsOneFlagPerAspect) {
    // Each row takes away the flags its change should cost. S_OK goes with the full set and
    // S_FALSE with anything less: a conflicting interlace mode, for example, loses FORMAT_DATA
    // alone and gives S_FALSE.
    constexpr DWORD all = MF_MEDIATYPE_EQUAL_MAJOR_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_TYPES |
                          MF_MEDIATYPE_EQUAL_FORMAT_DATA | MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA;
    const BYTE userData[1] = {1};
    // An attribute present on one side only does not cost FORMAT_DATA; one that differs on both
    // sides does. So another subtype loses both FORMAT_TYPES and FORMAT_DATA, while a missing
    // subtype loses only FORMAT_TYPES. User data has its own flag and loses that one even when
    // just one side has it.
    const EqualCase cases[] = {
        {"identical", [](IMFMediaType*) {}, S_OK, all},
        {"other subtype", [](IMFMediaType* t) { t->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB32); },
         S_FALSE, all & ~(MF_MEDIATYPE_EQUAL_FORMAT_TYPES | MF_MEDIATYPE_EQUAL_FORMAT_DATA)},
        {"no subtype", [](IMFMediaType* t) { t->DeleteItem(MF_MT_SUBTYPE); }, S_FALSE,
         all & ~MF_MEDIATYPE_EQUAL_FORMAT_TYPES},
        {"extra attribute", [](IMFMediaType* t) { t->SetUINT32(MF_MT_DEFAULT_STRIDE, 1920); }, S_OK,
         all},
        {"conflicting attribute", [](IMFMediaType* t) { t->SetUINT32(MF_MT_INTERLACE_MODE, 3); },
         S_FALSE, all & ~MF_MEDIATYPE_EQUAL_FORMAT_DATA},
        {"user data on one side",
         [&](IMFMediaType* t) { t->SetBlob(MF_MT_USER_DATA, userData, 1); }, S_FALSE,
         all & ~MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA},
        {"frame-rate range is not format data",
         [](IMFMediaType* t) { t->SetUINT64(MF_MT_FRAME_RATE_RANGE_MIN, 5); }, S_OK, all},
    };
    ComPtr<IMFMediaType> ours = VideoType(MFVideoFormat_NV12);
    ASSERT_TRUE(ours);
    for (const EqualCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so one row's change cannot reach the next; ours stays the same
        // throughout.
        ComPtr<IMFMediaType> theirs = VideoType(MFVideoFormat_NV12);
        ASSERT_TRUE(theirs);
        c.changeTheirs(theirs.Get());
        DWORD flags = 0;
        EXPECT_HR(ours->IsEqual(theirs.Get(), &flags), c.expectedResult);
        EXPECT_EQ(flags, c.expectedFlags);
    }
}

TEST(MediaType, IsEqualNeedsAMajorTypeOnBothSides) {
    ComPtr<IMFMediaType> ours = VideoType(MFVideoFormat_NV12);
    ComPtr<IMFMediaType> theirs = VideoType(MFVideoFormat_NV12);
    ASSERT_TRUE(ours && theirs);
    ASSERT_HR(theirs->DeleteItem(MF_MT_MAJOR_TYPE), S_OK);
    // Starts with bits set, so the zero expected below must have been written by the failing call.
    DWORD flags = 0xFF;
    EXPECT_HR(ours->IsEqual(theirs.Get(), &flags), E_INVALIDARG);
    EXPECT_EQ(flags, 0u);
#ifndef _WIN32
    // Wine 8's mfplat reads through a null type once its own has a major type.
    EXPECT_HR(ours->IsEqual(nullptr, &flags), E_INVALIDARG);
#endif
}

TEST(MediaType, DifferentUserDataIsNotEqual) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so nothing below runs on Windows, though it still has to
    // compile there.
    GTEST_SKIP() << "Wine 8's mfplat sets MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA for user data of "
                    "different content";
#endif
    // Both blobs are one byte long, so only their content, 1 against 2, can tell them apart.
    const BYTE a[1] = {1};
    const BYTE b[1] = {2};
    ComPtr<IMFMediaType> ours = VideoType(MFVideoFormat_NV12);
    ComPtr<IMFMediaType> theirs = VideoType(MFVideoFormat_NV12);
    ASSERT_TRUE(ours && theirs);
    ASSERT_HR(ours->SetBlob(MF_MT_USER_DATA, a, 1), S_OK);
    ASSERT_HR(theirs->SetBlob(MF_MT_USER_DATA, b, 1), S_OK);
    DWORD flags = 0;
    EXPECT_HR(ours->IsEqual(theirs.Get(), &flags), S_FALSE);
    // The mask looks at the user-data bit alone; this test leaves the other flags open.
    EXPECT_EQ(flags & MF_MEDIATYPE_EQUAL_FORMAT_USER_DATA, 0u);
}

TEST(MediaType, StructureRepresentationsAreNotGiven) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine 8's mfplat answers E_NOTIMPL for every representation";
#endif
    ComPtr<IMFMediaType> type = VideoType(MFVideoFormat_NV12);
    ASSERT_TRUE(type);
    // Pointed at itself merely to be non-null, so the null checked below must come from the
    // refusing call.
    void* representation = &representation;
    EXPECT_HR(type->GetRepresentation(AM_MEDIA_TYPE_REPRESENTATION, &representation),
              MF_E_UNSUPPORTED_REPRESENTATION);
    EXPECT_EQ(representation, nullptr);
}

}  // namespace
}  // namespace velmora::kest::testing
