// Stream and presentation descriptors and the media type handler: the list of types, the
// current type, selection, and what Clone shares and what it copies.
#include <gtest/gtest.h>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/contract/contract_objects.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest::contract {
namespace {

// A key made up for the test, so that a value read from a clone can only have come from the
// original's SetUINT32.
constexpr GUID KeyMarker = {0xe0000001, 0x5555, 0x4000, {0xc0, 0, 0, 0, 0, 0, 0, 1}};

// Builds a fresh stream descriptor for each test, with identifier 3 and two types: NV12 at index 0
// and RGB32 at index 1, in array order. The fixture keeps its own reference to each object, which
// the reference counts in the tests include.
class DescriptorsContract : public ::testing::Test {
  protected:
    void SetUp() override {
        nv12_ = NewVideoType(MFVideoFormat_NV12);
        rgb32_ = NewVideoType(MFVideoFormat_RGB32);
        // NewVideoType answers null on failure. A fatal failure in SetUp makes gtest skip the test
        // body, so the tests can use these members without checking them.
        ASSERT_TRUE(nv12_ && rgb32_);
        IMFMediaType* types[] = {nv12_.Get(), rgb32_.Get()};
        ASSERT_HR(MFCreateStreamDescriptor(3, 2, types, stream_.Put()), S_OK);
        ASSERT_HR(stream_->GetMediaTypeHandler(handler_.Put()), S_OK);
    }

    ComPtr<IMFMediaType> nv12_;
    ComPtr<IMFMediaType> rgb32_;
    ComPtr<IMFStreamDescriptor> stream_;
    ComPtr<IMFMediaTypeHandler> handler_;
};

TEST_F(DescriptorsContract, StreamDescriptorKeepsItsIdentifierAndTypes) {
    DWORD identifier = 0;
    EXPECT_HR(stream_->GetStreamIdentifier(&identifier), S_OK);
    EXPECT_EQ(identifier, 3u);
    CHECK_INTERFACE(stream_.Get(), IID_IMFAttributes, true);
    CHECK_INTERFACE(stream_.Get(), IID_IMFStreamDescriptor, true);

    DWORD count = 0;
    EXPECT_HR(handler_->GetMediaTypeCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    ComPtr<IMFMediaType> type;
    EXPECT_HR(handler_->GetMediaTypeByIndex(0, type.Put()), S_OK);
    // Comparing pointers shows that the handler returns the very object it was given, not an equal
    // copy.
    EXPECT_EQ(type.Get(), nv12_.Get());
    EXPECT_HR(handler_->GetMediaTypeByIndex(1, type.Put()), S_OK);
    EXPECT_EQ(type.Get(), rgb32_.Get());
    // Two types make index 2 the first one past the end. The pointer still held RGB32 from the
    // call before and must come back empty; a reference left in it would raise the count below
    // from 2 to 3.
    EXPECT_HR(handler_->GetMediaTypeByIndex(2, type.Put()), MF_E_NO_MORE_TYPES);
    EXPECT_FALSE(type);

    // The descriptor holds one reference to each type; this fixture the other.
    EXPECT_REF(nv12_.Get(), 2);
    EXPECT_REF(rgb32_.Get(), 2);
}

TEST_F(DescriptorsContract, HandlerHasNoCurrentTypeUntilOneIsSet) {
    ComPtr<IMFMediaType> current;
    // Having types on offer does not make the first one current; a client has to choose.
    EXPECT_HR(handler_->GetCurrentMediaType(current.Put()), MF_E_NOT_INITIALIZED);
    EXPECT_FALSE(current);
    EXPECT_HR(handler_->SetCurrentMediaType(nullptr), E_POINTER);
    // The major type is the stream's, known before any format is chosen.
    GUID offeredMajor{};
    EXPECT_HR(handler_->GetMajorType(&offeredMajor), S_OK);
    EXPECT_TRUE(IsEqualGUID(offeredMajor, MFMediaType_Video));

    EXPECT_HR(handler_->SetCurrentMediaType(rgb32_.Get()), S_OK);
    ASSERT_HR(handler_->GetCurrentMediaType(current.Put()), S_OK);
    GUID subtype{};
    // The chosen type is compared by subtype, not by pointer, so the test does not demand that the
    // handler return the same object.
    EXPECT_HR(current->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
    EXPECT_TRUE(IsEqualGUID(subtype, MFVideoFormat_RGB32));
    GUID major{};
    EXPECT_HR(handler_->GetMajorType(&major), S_OK);
    EXPECT_TRUE(IsEqualGUID(major, MFMediaType_Video));

    // The current type is the descriptor's state: a second handler sees it too.
    ComPtr<IMFMediaTypeHandler> again;
    ASSERT_HR(stream_->GetMediaTypeHandler(again.Put()), S_OK);
    EXPECT_HR(handler_->SetCurrentMediaType(nv12_.Get()), S_OK);
    // Set through one handler and read through the other, after both exist, so a handler that had
    // copied the state when it was created would still answer RGB32.
    ASSERT_HR(again->GetCurrentMediaType(current.Put()), S_OK);
    EXPECT_HR(current->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
    EXPECT_TRUE(IsEqualGUID(subtype, MFVideoFormat_NV12));
}

TEST_F(DescriptorsContract, PresentationDescriptorSelectsByIndex) {
    ComPtr<IMFPresentationDescriptor> presentation;
    IMFStreamDescriptor* streams[] = {stream_.Get()};
    ASSERT_HR(MFCreatePresentationDescriptor(1, streams, presentation.Put()), S_OK);
    CHECK_INTERFACE(presentation.Get(), IID_IMFAttributes, true);

    DWORD count = 0;
    EXPECT_HR(presentation->GetStreamDescriptorCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    // Starts as the opposite of the expected answer, so the check passes only if the call writes
    // it. A new presentation has its stream deselected.
    BOOL selected = TRUE;
    ComPtr<IMFStreamDescriptor> read;
    EXPECT_HR(presentation->GetStreamDescriptorByIndex(0, &selected, read.Put()), S_OK);
    EXPECT_FALSE(selected);
    EXPECT_EQ(read.Get(), stream_.Get());

    EXPECT_HR(presentation->SelectStream(0), S_OK);
    EXPECT_HR(presentation->GetStreamDescriptorByIndex(0, &selected, read.Put()), S_OK);
    EXPECT_TRUE(selected);
    EXPECT_HR(presentation->DeselectStream(0), S_OK);
    EXPECT_HR(presentation->GetStreamDescriptorByIndex(0, &selected, read.Put()), S_OK);
    EXPECT_FALSE(selected);

    // With one stream, index 1 is out of range. All three calls answer E_INVALIDARG, unlike the
    // type handler, which has a code of its own for running past the end.
    EXPECT_HR(presentation->SelectStream(1), E_INVALIDARG);
    EXPECT_HR(presentation->DeselectStream(1), E_INVALIDARG);
    EXPECT_HR(presentation->GetStreamDescriptorByIndex(1, &selected, read.Put()), E_INVALIDARG);
}

TEST_F(DescriptorsContract, CloneCopiesSelectionAndAttributesButSharesStreams) {
    ComPtr<IMFPresentationDescriptor> presentation;
    IMFStreamDescriptor* streams[] = {stream_.Get()};
    ASSERT_HR(MFCreatePresentationDescriptor(1, streams, presentation.Put()), S_OK);
    // Selection is off by default, so it is switched on here to give Clone a state that a newly
    // made descriptor would not have.
    ASSERT_HR(presentation->SelectStream(0), S_OK);
    ASSERT_HR(presentation->SetUINT32(KeyMarker, 1), S_OK);

    ComPtr<IMFPresentationDescriptor> copy;
    ASSERT_HR(presentation->Clone(copy.Put()), S_OK);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), presentation.Get());
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> read;
    EXPECT_HR(copy->GetStreamDescriptorByIndex(0, &selected, read.Put()), S_OK);
    EXPECT_TRUE(selected);
    // The stream is the same object in both presentations, so a current type set through one would
    // be seen through the other.
    EXPECT_EQ(read.Get(), stream_.Get());
    UINT32 marker = 0;
    EXPECT_HR(copy->GetUINT32(KeyMarker, &marker), S_OK);
    EXPECT_EQ(marker, 1u);

    // From here on the two are independent.
    EXPECT_HR(copy->DeselectStream(0), S_OK);
    EXPECT_HR(copy->SetUINT32(KeyMarker, 2), S_OK);
    // The copy was changed and the original is read: it must still be selected and hold 1, not 2.
    EXPECT_HR(presentation->GetStreamDescriptorByIndex(0, &selected, read.Put()), S_OK);
    EXPECT_TRUE(selected);
    EXPECT_HR(presentation->GetUINT32(KeyMarker, &marker), S_OK);
    EXPECT_EQ(marker, 1u);

    // Lets go of whatever may hold the stream: the pointer read back, both presentations and the
    // handler. The fixture's reference is then the one left, and a higher count would mean that
    // Clone or a getter leaked one.
    read = nullptr;
    copy = nullptr;
    presentation = nullptr;
    handler_ = nullptr;
    EXPECT_REF(stream_.Get(), 1);
}

}  // namespace
}  // namespace velmora::kest::contract
