// Stream descriptors with their media type handler, and presentation descriptors with
// their selection and clones: references held and given back, independence of clones,
// use from several threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace {

using velmora::kest::ComPtr;

// Sets just the major type and the subtype, which is all these tests need to tell one format from
// another.
ComPtr<IMFMediaType> VideoType(REFGUID subtype) {
    ComPtr<IMFMediaType> type;
    EXPECT_HR(MFCreateMediaType(type.Put()), S_OK);
    EXPECT_HR(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video), S_OK);
    EXPECT_HR(type->SetGUID(MF_MT_SUBTYPE, subtype), S_OK);
    return type;
}

// Offers NV12 first and RGB32 second. The fixture keeps its own reference to both types, so a test
// can compare pointers and count what the descriptor adds.
struct TwoTypeStream {
    ComPtr<IMFMediaType> nv12 = VideoType(MFVideoFormat_NV12);
    ComPtr<IMFMediaType> rgb32 = VideoType(MFVideoFormat_RGB32);
    ComPtr<IMFStreamDescriptor> descriptor;

    // The member initializers have already created both types when this body runs, so the array
    // holds valid pointers. The array itself is only needed during the call.
    explicit TwoTypeStream(DWORD identifier = 0) {
        IMFMediaType* types[] = {nv12.Get(), rgb32.Get()};
        EXPECT_HR(MFCreateStreamDescriptor(identifier, 2, types, descriptor.Put()), S_OK);
    }
    ComPtr<IMFMediaTypeHandler> Handler() const {
        ComPtr<IMFMediaTypeHandler> handler;
        EXPECT_HR(descriptor->GetMediaTypeHandler(handler.Put()), S_OK);
        return handler;
    }
};

TEST(StreamDescriptor, RefusesAStreamWithoutTypesOrWithANullOne) {
    ComPtr<IMFMediaType> nv12 = VideoType(MFVideoFormat_NV12);
    // The valid type comes before the null one, so a creation that takes references as it walks
    // the array has one to give back when it fails.
    IMFMediaType* withNull[] = {nv12.Get(), nullptr};
    struct Case {
        const char* what;
        DWORD count;
        IMFMediaType** types;
    };
    // Each case is wrong in one way only: a usable array with count 0, a count of 1 without an
    // array, and a count of 2 that reaches the null entry.
    const Case cases[] = {
        {"no types", 0, withNull},
        {"no array", 1, nullptr},
        {"a null type", 2, withNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A non-null marker, never dereferenced. It shows that the failing call itself writes
        // null; starting from nullptr would pass even if the out argument were left untouched.
        IMFStreamDescriptor* descriptor = reinterpret_cast<IMFStreamDescriptor*>(0x1);
        EXPECT_HR(MFCreateStreamDescriptor(0, c.count, c.types, &descriptor), E_INVALIDARG);
        EXPECT_EQ(descriptor, nullptr);
    }
    // Only the test's own reference is left, so the refused calls kept none.
    EXPECT_REF(nv12.Get(), 1);
}

TEST(StreamDescriptor, HandlerHoldsTheTypesAndTheCurrentOneAndGivesThemBack) {
    // On the heap so that the test can destroy the descriptor and the fixture's references midway
    // and then look at the counts.
    auto stream = std::make_unique<TwoTypeStream>(3);
    // One reference from the fixture and one from the descriptor's list of offered types.
    EXPECT_REF(stream->nv12.Get(), 2);
    DWORD identifier = 0;
    EXPECT_HR(stream->descriptor->GetStreamIdentifier(&identifier), S_OK);
    EXPECT_EQ(identifier, 3u);

    ComPtr<IMFMediaTypeHandler> handler = stream->Handler();
    EXPECT_EQ(stream->Handler().Get(), handler.Get());  // one handler per descriptor
    ComPtr<IMFMediaType> type;
    // Offering types does not choose one: there is no current type until SetCurrentMediaType, even
    // though the major type can already be read.
    EXPECT_HR(handler->GetCurrentMediaType(type.Put()), MF_E_NOT_INITIALIZED);
    GUID major = GUID_NULL;
    EXPECT_HR(handler->GetMajorType(&major), S_OK);  // from the first offered type
    EXPECT_EQ(major, MFMediaType_Video);
    // Two types are offered at indexes 0 and 1, so 2 is the first index past the end.
    EXPECT_HR(handler->GetMediaTypeByIndex(2, type.Put()), MF_E_NO_MORE_TYPES);
    EXPECT_FALSE(type);

    ASSERT_HR(handler->SetCurrentMediaType(stream->rgb32.Get()), S_OK);
    // The fixture, the offered list and now the current type each hold one reference.
    EXPECT_REF(stream->rgb32.Get(), 3);
    ASSERT_HR(handler->SetCurrentMediaType(stream->nv12.Get()), S_OK);
    EXPECT_REF(stream->rgb32.Get(), 2);  // the replaced current type is let go
    EXPECT_REF(stream->nv12.Get(), 3);
    EXPECT_HR(handler->GetMajorType(&major), S_OK);
    EXPECT_EQ(major, MFMediaType_Video);
    ASSERT_HR(handler->GetCurrentMediaType(type.Put()), S_OK);
    EXPECT_EQ(type.Get(), stream->nv12.Get());
    // This reference to NV12 would otherwise make the final count 2 and not 1.
    type = nullptr;

    // Taken before the fixture goes, so that the types outlive it and their counts can still be
    // read.
    ComPtr<IMFMediaType> nv12 = stream->nv12;
    ComPtr<IMFMediaType> rgb32 = stream->rgb32;
    // The handler goes first, so the reset below drops the last of the test's references to the
    // descriptor and its handler. A count of 1 on both types then shows that the offered list and
    // the current type were released.
    handler = nullptr;
    stream.reset();
    EXPECT_REF(nv12.Get(), 1);
    EXPECT_REF(rgb32.Get(), 1);
}

TEST(StreamDescriptor, SupportedMeansTheSameFormatAsAnOfferedType) {
    TwoTypeStream stream;
    ComPtr<IMFMediaTypeHandler> handler = stream.Handler();

    // A separate object with the same attributes as the offered RGB32 type, so S_OK here means the
    // comparison goes by content and not by pointer.
    ComPtr<IMFMediaType> copy;
    ASSERT_HR(MFCreateMediaType(copy.Put()), S_OK);
    ASSERT_HR(stream.rgb32->CopyAllItems(copy.Get()), S_OK);
    ComPtr<IMFMediaType> closest;
    EXPECT_HR(handler->IsMediaTypeSupported(copy.Get(), closest.Put()), S_OK);

    // Differs from both offered subtypes while the major type still matches, so the subtype alone
    // must cause the refusal.
    constexpr GUID kOtherSubtype = {0x5ab1e5a1, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 3}};
    ComPtr<IMFMediaType> other = VideoType(kOtherSubtype);
    EXPECT_HR(handler->IsMediaTypeSupported(other.Get(), closest.Put()), MF_E_INVALIDMEDIATYPE);
    // No nearest match is suggested on refusal; the out pointer comes back null.
    EXPECT_FALSE(closest);
    EXPECT_HR(handler->IsMediaTypeSupported(nullptr, nullptr), E_POINTER);
}

// Takes the vector by value because the creation call wants a pointer to non-const elements, which
// data() gives for this local copy. The pointers are borrowed from the caller for the length of
// the call.
ComPtr<IMFPresentationDescriptor> PresentationOf(std::vector<IMFStreamDescriptor*> streams) {
    ComPtr<IMFPresentationDescriptor> presentation;
    EXPECT_HR(MFCreatePresentationDescriptor(static_cast<DWORD>(streams.size()), streams.data(),
                                             presentation.Put()),
              S_OK);
    return presentation;
}

bool IsSelected(IMFPresentationDescriptor* presentation, DWORD index) {
    // Starts as TRUE, so a call that never wrote the flag would fail the checks that expect a
    // deselected stream.
    BOOL selected = TRUE;
    ComPtr<IMFStreamDescriptor> stream;
    EXPECT_HR(presentation->GetStreamDescriptorByIndex(index, &selected, stream.Put()), S_OK);
    return selected != FALSE;
}

TEST(PresentationDescriptor, StreamsStartDeselectedAndIndexesAreChecked) {
    TwoTypeStream first(0), second(1);
    ComPtr<IMFPresentationDescriptor> presentation =
        PresentationOf({first.descriptor.Get(), second.descriptor.Get()});
    EXPECT_FALSE(IsSelected(presentation.Get(), 0));
    EXPECT_FALSE(IsSelected(presentation.Get(), 1));
    // Selects the second stream and then looks at both, which would catch a selection applied to
    // the wrong index or to the whole presentation.
    EXPECT_HR(presentation->SelectStream(1), S_OK);
    EXPECT_TRUE(IsSelected(presentation.Get(), 1));
    EXPECT_FALSE(IsSelected(presentation.Get(), 0));

    // With two streams the valid indexes are 0 and 1, so 2 tests the exact boundary in all three
    // calls that take an index.
    EXPECT_HR(presentation->SelectStream(2), E_INVALIDARG);
    EXPECT_HR(presentation->DeselectStream(2), E_INVALIDARG);
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> stream;
    EXPECT_HR(presentation->GetStreamDescriptorByIndex(2, &selected, stream.Put()), E_INVALIDARG);
    EXPECT_FALSE(stream);

    IMFStreamDescriptor* withNull[] = {first.descriptor.Get(), nullptr};
    // The same non-null marker idea as for stream descriptors: the refusal has to overwrite it
    // with null.
    IMFPresentationDescriptor* refused = reinterpret_cast<IMFPresentationDescriptor*>(0x1);
    EXPECT_HR(MFCreatePresentationDescriptor(2, withNull, &refused), E_INVALIDARG);
    EXPECT_EQ(refused, nullptr);
}

TEST(PresentationDescriptor, CloneHasItsOwnSelectionAndAttributesAndSharesTheStreams) {
    constexpr GUID kKey = {0x5ab1e5a1, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
    TwoTypeStream first(0), second(1);
    ComPtr<IMFPresentationDescriptor> original =
        PresentationOf({first.descriptor.Get(), second.descriptor.Get()});
    // Selection and attribute are both moved off their defaults before cloning, so a clone that
    // started fresh would be noticed.
    ASSERT_HR(original->SelectStream(0), S_OK);
    ASSERT_HR(original->SetUINT32(kKey, 1), S_OK);

    ComPtr<IMFPresentationDescriptor> clone;
    ASSERT_HR(original->Clone(clone.Put()), S_OK);
    ASSERT_NE(clone.Get(), original.Get());
    EXPECT_TRUE(IsSelected(clone.Get(), 0));
    EXPECT_FALSE(IsSelected(clone.Get(), 1));
    UINT32 value = 0;
    EXPECT_HR(clone->GetUINT32(kKey, &value), S_OK);
    EXPECT_EQ(value, 1u);

    // Turns the clone's selection round and changes its attribute. The original must still show
    // stream 0 selected, stream 1 deselected and the value 1, which fails if either state is
    // shared.
    ASSERT_HR(clone->DeselectStream(0), S_OK);
    ASSERT_HR(clone->SelectStream(1), S_OK);
    ASSERT_HR(clone->SetUINT32(kKey, 2), S_OK);
    EXPECT_TRUE(IsSelected(original.Get(), 0));
    EXPECT_FALSE(IsSelected(original.Get(), 1));
    EXPECT_HR(original->GetUINT32(kKey, &value), S_OK);
    EXPECT_EQ(value, 1u);

    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> fromClone;
    ASSERT_HR(clone->GetStreamDescriptorByIndex(1, &selected, fromClone.Put()), S_OK);
    // The same pointer as the test's own descriptor: the clone refers to the stream and does not
    // copy it.
    EXPECT_EQ(fromClone.Get(), second.descriptor.Get());
    // Let go first, or it would count as a fourth reference below.
    fromClone = nullptr;
    EXPECT_REF(second.descriptor.Get(), 3);  // the test, the original and the clone
    original = nullptr;
    clone = nullptr;
    // Both presentations are gone, so the two references they held must be back and only the
    // fixture's remains.
    EXPECT_REF(second.descriptor.Get(), 1);
}

TEST(PresentationDescriptor, SelectionAndClonesFromManyThreads) {
    TwoTypeStream first(0), second(1);
    ComPtr<IMFPresentationDescriptor> presentation =
        PresentationOf({first.descriptor.Get(), second.descriptor.Get()});
    std::vector<std::thread> threads;
    for (DWORD t = 0; t < 4; ++t) {
        // Threads 0 and 1 deselect and select stream 0, while 2 and 3 do the same to stream 1.
        // Each stream thus has two threads pulling its flag in opposite directions.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                EXPECT_HR(
                    t % 2 ? presentation->SelectStream(t / 2) : presentation->DeselectStream(t / 2),
                    S_OK);
                // Cloned while the other threads change the selection. Which streams the clone has
                // selected depends on timing, so only the stream count, which never changes, is
                // checked.
                ComPtr<IMFPresentationDescriptor> clone;
                EXPECT_HR(presentation->Clone(clone.Put()), S_OK);
                DWORD count = 0;
                EXPECT_HR(clone->GetStreamDescriptorCount(&count), S_OK);
                EXPECT_EQ(count, 2u);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The 4 * 200 = 800 clones were each released within their iteration. Once the presentation
    // goes too, a count above 1 would mean that a clone or the original leaked a stream.
    presentation = nullptr;
    EXPECT_REF(first.descriptor.Get(), 1);
    EXPECT_REF(second.descriptor.Get(), 1);
}

}  // namespace
