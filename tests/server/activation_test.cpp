// The chain COM walks: DllGetClassObject -> factory -> activator -> source.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "channel/frame_channel_layout.h"
#include "com/module_lifetime.h"
#include "platform/com_ptr.h"
#include "platform/sensor_profile.h"
#include "server/camera_source_clsid.h"
#include "server/library_exports.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"
#ifndef _WIN32
#include "platform/portable/testing.h"
#endif

namespace velmora::kest::camera {
namespace {

// Drives the COM server from its exported entry points down to a media source, and checks which
// interfaces each stage grants, what a refusal writes and which objects stay alive. The fixture
// takes a factory from DllGetClassObject and an activator from that factory; Activate then asks
// the activator for its source, which it keeps handing out until somebody shuts that source down.
// ModuleObjectCount and ServerLockCount outlive a single test, so a test must give back what it
// takes: the fixture wants a count of zero at the start and an unloadable library at the end.
constexpr GUID kForeignClsid = {0x5977AE4F, 0x1C65, 0x48A0, {0xB4, 0x5F, 0, 0, 0, 0, 0, 0}};
// A key of the caller's own, used to follow one attribute from the activator to the source.
constexpr GUID kCallerKey = {0x0f2d9a11, 0x7c4e, 0x4b2a, {0x8e, 0x33, 1, 2, 3, 4, 5, 6}};

// The text form must name the very GUID DllGetClassObject answers for.
TEST(CameraSourceClsid, TextNamesTheSameGuid) {
    std::basic_string<WCHAR> text(CameraSourceClsidText);
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters; the buffer below has one more for
    // the terminating null.
    ASSERT_EQ(text.size(), 38u);
    char expected[39];
    const GUID& g = CameraSourceClsid;
    // The first three fields are printed as numbers and Data4 byte by byte, its first two bytes
    // forming a group of their own. The digits are upper case, so the text must be too.
    std::snprintf(expected, sizeof expected, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string(expected));
}

class ActivationTest : public ::testing::Test {
  protected:
    // Builds the chain as far as the activator and makes no source yet, so that a test can set
    // attributes or arm faults before the first activation. If an assertion fails here, googletest
    // skips the test body but still runs TearDown, which therefore has to cope with an empty
    // activator.
    void SetUp() override {
        testing::UsePrivateObjectNamespace();
        ASSERT_EQ(ModuleObjectCount.load(), 0) << "an earlier test leaked an object";
        ASSERT_HR(DllGetClassObject(CameraSourceClsid, IID_IClassFactory, factory_.PutVoid()),
                  S_OK);
        ASSERT_HR(factory_->CreateInstance(nullptr, IID_IMFActivate, activator_.PutVoid()), S_OK);
    }
    void TearDown() override {
#ifndef _WIN32
        // Must come first: a fault still armed by the test could otherwise make the ActivateObject
        // below fail, and the source would not be shut down.
        portable::testing::ResetFaults();
#endif
        // As the source's owner does: the activator's source, whichever it holds now, is shut
        // down before the activator goes.
        if (activator_) {
            // Lives only inside this block, so its reference is gone before the activator's. If
            // the activator holds no live source, the call makes one just to shut it down.
            ComPtr<IMFMediaSource> source;
            if (SUCCEEDED(activator_->ActivateObject(IID_IMFMediaSource, source.PutVoid())))
                source->Shutdown();
        }
        activator_ = nullptr;
        factory_ = nullptr;
        // The leak check for each fixture test: one object or server lock left over would give
        // S_FALSE.
        EXPECT_HR(DllCanUnloadNow(), S_OK);
        testing::RemoveSection(kFrameChannelName);
    }

    // Returns a reference that belongs to the caller, beside the one the activator keeps. A
    // failure is recorded but does not stop the test, and the result is then empty, so callers
    // assert on it before use where that matters.
    ComPtr<IMFMediaSource> Activate() {
        ComPtr<IMFMediaSource> source;
        EXPECT_HR(activator_->ActivateObject(IID_IMFMediaSource, source.PutVoid()), S_OK);
        return source;
    }

    ComPtr<IClassFactory> factory_;
    ComPtr<IMFActivate> activator_;
};

// Covers both reasons for refusal. A foreign class is turned away even for IUnknown, and the right
// class is turned away for interfaces that belong to the activator or the source rather than the
// factory.
TEST(ClassObject, OnlyTheCameraClassAndOnlyFactoryInterfaces) {
    struct Case {
        const GUID& clsid;
        const IID& iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {CameraSourceClsid, IID_IClassFactory, S_OK},
        {CameraSourceClsid, IID_IUnknown, S_OK},
        {CameraSourceClsid, IID_IMFActivate, E_NOINTERFACE},
        {CameraSourceClsid, IID_IMFMediaSource, E_NOINTERFACE},
        {kForeignClsid, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {GUID_NULL, IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Case& c : cases) {
        // A non-null junk value, so that a refusal that writes nothing can be told from one that
        // writes null.
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_HR(DllGetClassObject(c.clsid, c.iid, &object), c.expected);
        if (SUCCEEDED(c.expected)) {
            ASSERT_NE(object, nullptr);
            // One object: asking for the factory must not already create an activator or a source.
            EXPECT_EQ(ModuleObjectCount.load(), 1);
            // The cast holds for both accepted interfaces, since every COM interface begins with
            // the methods of IUnknown.
            static_cast<IUnknown*>(object)->Release();
        } else {
            EXPECT_EQ(object, nullptr) << "written null, not left untouched";
        }
        EXPECT_EQ(ModuleObjectCount.load(), 0);
        EXPECT_HR(DllCanUnloadNow(), S_OK);
    }
    EXPECT_HR(DllGetClassObject(CameraSourceClsid, IID_IClassFactory, nullptr), E_POINTER);
}

TEST(ClassObject, EveryCallMakesANewFactory) {
    ComPtr<IClassFactory> first;
    ComPtr<IClassFactory> second;
    ASSERT_HR(DllGetClassObject(CameraSourceClsid, IID_IClassFactory, first.PutVoid()), S_OK);
    ASSERT_HR(DllGetClassObject(CameraSourceClsid, IID_IClassFactory, second.PutVoid()), S_OK);
    // Both are still held here, so different addresses do mean different objects; a released
    // factory's address could be used again.
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_REF(first.Get(), 1);
    EXPECT_HR(DllCanUnloadNow(), S_FALSE);
    first = nullptr;
    second = nullptr;
    EXPECT_HR(DllCanUnloadNow(), S_OK);
}

TEST(ClassObject, ServerLocksKeepTheLibraryLoaded) {
    ComPtr<IClassFactory> factory;
    ASSERT_HR(DllGetClassObject(CameraSourceClsid, IID_IClassFactory, factory.PutVoid()), S_OK);
    // Lock count 1. With the factory released next, no object is left, so the S_FALSE that follows
    // comes from the lock alone.
    EXPECT_HR(factory->LockServer(TRUE), S_OK);
    factory = nullptr;
    EXPECT_HR(DllCanUnloadNow(), S_FALSE);
    // A different factory undoes the lock, which shows that the count belongs to the library and
    // not to the factory that raised it.
    ASSERT_HR(DllGetClassObject(CameraSourceClsid, IID_IClassFactory, factory.PutVoid()), S_OK);
    EXPECT_HR(factory->LockServer(FALSE), S_OK);
    EXPECT_HR(factory->LockServer(FALSE), S_OK);  // below zero: still not unloadable
    factory = nullptr;
    EXPECT_HR(DllCanUnloadNow(), S_FALSE);
    // The count stands at -1 after one lock and two unlocks. It is shared with the tests that run
    // later, whose unload checks would fail if it stayed there.
    ServerLockCount.store(0);
    EXPECT_HR(DllCanUnloadNow(), S_OK);
}

TEST_F(ActivationTest, FactoryInterfacesAndCreateInstance) {
    CHECK_INTERFACE(factory_.Get(), IID_IUnknown, true);
    CHECK_INTERFACE(factory_.Get(), IID_IClassFactory, true);
    CHECK_INTERFACE(factory_.Get(), IID_IMFActivate, false);
    EXPECT_HR(factory_->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    void* object = reinterpret_cast<void*>(0x1);
    // IUnknown is the one interface COM lets an aggregating caller ask for, so the refusal here is
    // due to the outer object and not to the interface.
    EXPECT_HR(factory_->CreateInstance(factory_.Get(), IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(0x1);
    // Counts the fixture's factory and activator. The refused call below must leave the same
    // number, whatever it created on the way.
    const int before = ModuleObjectCount.load();
    EXPECT_HR(factory_->CreateInstance(nullptr, IID_IMFMediaStream, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(ModuleObjectCount.load(), before) << "no activator left alive";
    EXPECT_HR(factory_->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    // Asked separately from IUnknown because a media source request is answered with a source
    // instead of an activator; both must refuse a null output pointer.
    EXPECT_HR(factory_->CreateInstance(nullptr, IID_IMFMediaSource, nullptr), E_POINTER);

    ComPtr<IUnknown> other;
    ASSERT_HR(factory_->CreateInstance(nullptr, IID_IUnknown, other.PutVoid()), S_OK);
    // COM identity is decided by the pointer returned for IUnknown, so both sides are fetched as
    // IUnknown before they are compared.
    ComPtr<IUnknown> first;
    ASSERT_HR(activator_->QueryInterface(IID_IUnknown, first.PutVoid()), S_OK);
    EXPECT_NE(other.Get(), first.Get());
}

TEST_F(ActivationTest, ActivatorInterfacesAndAttributes) {
    CHECK_INTERFACE(activator_.Get(), IID_IUnknown, true);
    CHECK_INTERFACE(activator_.Get(), IID_IMFActivate, true);
    CHECK_INTERFACE(activator_.Get(), IID_IMFAttributes, true);
    CHECK_INTERFACE(activator_.Get(), IID_IMFMediaSource, false);
    ComPtr<IMFAttributes> attributes;
    ASSERT_HR(activator_->QueryInterface(IID_IMFAttributes, attributes.PutVoid()), S_OK);
    // The same address: the attributes are the activator itself, not a separate store that a
    // caller could hold after the activator is gone.
    EXPECT_EQ(static_cast<void*>(attributes.Get()), static_cast<void*>(activator_.Get()));

    UINT32 count = 0;
    EXPECT_HR(activator_->GetCount(&count), S_OK);
    // A new activator carries one item, its class identifier. The source's attribute count in a
    // later test builds on this.
    EXPECT_EQ(count, 1u);
    GUID clsid{};
    EXPECT_HR(activator_->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, CameraSourceClsid));
}

TEST_F(ActivationTest, OneSourceUntilItIsLetGo) {
    ComPtr<IMFMediaSource> first = Activate();
    ComPtr<IMFMediaSource> second = Activate();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.Get(), second.Get());
    // Counts the activator's own reference, first and second. A leaked reference in ActivateObject
    // would make this 4.
    EXPECT_REF(first.Get(), 3) << "the cache and the two callers";

    void* object = reinterpret_cast<void*>(0x1);
    // The source exists but does not offer this interface. The refusal must write null and still
    // keep the source for the next caller.
    EXPECT_HR(activator_->ActivateObject(IID_IMFActivate, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(Activate().Get(), first.Get()) << "still cached after a refused interface";
    EXPECT_HR(activator_->ActivateObject(IID_IMFMediaSource, nullptr), E_POINTER);
}

TEST_F(ActivationTest, SourceInterfacesThroughTheActivator) {
    struct Case {
        const IID& iid;
        HRESULT expected;
    };
    // The first round creates the source and the later ones query the same one, the two refusals
    // included. The IIDs are held by reference, which works because they are objects that outlive
    // the list.
    for (const Case& c :
         {Case{IID_IUnknown, S_OK}, Case{IID_IMFMediaEventGenerator, S_OK},
          Case{IID_IMFMediaSource, S_OK}, Case{IID_IMFMediaSourceEx, S_OK},
          Case{IID_IMFGetService, S_OK}, Case{IID_IKsControl, S_OK},
          Case{IID_IMFSampleAllocatorControl, S_OK}, Case{IID_IMFAttributes, S_OK},
          Case{IID_IMFMediaStream, E_NOINTERFACE}, Case{IID_IClassFactory, E_NOINTERFACE}}) {
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_HR(activator_->ActivateObject(c.iid, &object), c.expected);
        if (SUCCEEDED(c.expected)) {
            ASSERT_NE(object, nullptr);
            // Gives back only this call's reference; the activator still holds the source for the
            // next round.
            static_cast<IUnknown*>(object)->Release();
        } else {
            EXPECT_EQ(object, nullptr);
        }
    }
}

// Asked for a media source, the class gives a working source of its own camera, described
// from an activator's attributes as the activator's sources are, and keeps nothing else.
TEST_F(ActivationTest, TheClassObjectGivesASourceOfItsCamera) {
    // Both interfaces lead to a source straight from the factory, without the caller ever seeing
    // an activator.
    for (const IID* iid : {&IID_IMFMediaSource, &IID_IMFMediaSourceEx}) {
        SCOPED_TRACE(iid == &IID_IMFMediaSource ? "IMFMediaSource" : "IMFMediaSourceEx");
        const int before = ModuleObjectCount.load();
        ComPtr<IUnknown> made;
        ASSERT_HR(factory_->CreateInstance(nullptr, *iid, made.PutVoid()), S_OK);
        ComPtr<IMFMediaSourceEx> source;
        // The pointer is typed as IUnknown, whichever interface was asked for, so the extended
        // interface is queried for rather than cast to.
        ASSERT_HR(made->QueryInterface(IID_IMFMediaSourceEx, source.PutVoid()), S_OK);
        made = nullptr;
        {
            // These are scoped so that they are released before the source is shut down and the
            // objects are counted.
            ComPtr<IMFAttributes> attributes;
            ASSERT_HR(source->GetSourceAttributes(attributes.Put()), S_OK);
            GUID clsid{};
            EXPECT_HR(attributes->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid), S_OK);
            EXPECT_TRUE(IsEqualGUID(clsid, CameraSourceClsid));
            ComPtr<IMFPresentationDescriptor> descriptor;
            EXPECT_HR(source->CreatePresentationDescriptor(descriptor.Put()), S_OK);
        }
        EXPECT_HR(source->Shutdown(), S_OK);
        source = nullptr;
        EXPECT_EQ(ModuleObjectCount.load(), before) << "the activator that made it is gone too";
    }
}

// ShutdownObject and DetachObject are not the way to end a source: both answer E_NOTIMPL,
// in every state, and leave the source working and handed out again.
TEST_F(ActivationTest, ShutdownObjectAndDetachObjectChangeNothing) {
    // Asked first while no source exists, then with a live one, and further down with a dead and a
    // replaced one.
    EXPECT_HR(activator_->ShutdownObject(), E_NOTIMPL);
    EXPECT_HR(activator_->DetachObject(), E_NOTIMPL);

    ComPtr<IMFMediaSource> first = Activate();
    ASSERT_TRUE(first);
    EXPECT_HR(activator_->ShutdownObject(), E_NOTIMPL);
    EXPECT_HR(activator_->DetachObject(), E_NOTIMPL);
    DWORD characteristics = 0;
    // Used as a sign of life: a Media Foundation source that has been shut down answers this with
    // MF_E_SHUTDOWN.
    EXPECT_HR(first->GetCharacteristics(&characteristics), S_OK);
    EXPECT_EQ(Activate().Get(), first.Get()) << "still the one source";

    // Ended by its owner: the next activation makes a new one, which both calls leave alone.
    EXPECT_HR(first->Shutdown(), S_OK);
    EXPECT_HR(activator_->ShutdownObject(), E_NOTIMPL);
    ComPtr<IMFMediaSource> second = Activate();
    ASSERT_TRUE(second);
    // The dead source is still held by first, so the new one cannot have been given its address.
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_HR(activator_->DetachObject(), E_NOTIMPL);
    EXPECT_HR(second->GetCharacteristics(&characteristics), S_OK);
    EXPECT_EQ(Activate().Get(), second.Get());
}

TEST_F(ActivationTest, ActivatorAttributesAtActivationReachTheSourceOnly) {
    // Set before the activation, because the source takes its copy of the attributes when it is
    // made.
    ASSERT_HR(activator_->SetUINT32(kCallerKey, 5), S_OK);
    ComPtr<IMFMediaSource> source = Activate();
    ComPtr<IMFMediaSourceEx> sourceEx;
    ASSERT_HR(source->QueryInterface(IID_IMFMediaSourceEx, sourceEx.PutVoid()), S_OK);
    ComPtr<IMFAttributes> sourceAttributes;
    ASSERT_HR(sourceEx->GetSourceAttributes(sourceAttributes.Put()), S_OK);
    UINT32 value = 0;
    EXPECT_HR(sourceAttributes->GetUINT32(kCallerKey, &value), S_OK);
    EXPECT_EQ(value, 5u);
    GUID clsid{};
    EXPECT_HR(sourceAttributes->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &clsid), S_OK);
    EXPECT_TRUE(IsEqualGUID(clsid, CameraSourceClsid));
    UINT32 count = 0;
    EXPECT_HR(sourceAttributes->GetCount(&count), S_OK);
    // The class identifier, the caller's key and the profile collection: 1 + 1 + 1.
    EXPECT_EQ(count, 3u) << "the activator's two items and the profile collection";

    // Later changes on either side do not cross over.
    ASSERT_HR(activator_->SetUINT32(kCallerKey, 6), S_OK);
    EXPECT_HR(sourceAttributes->GetUINT32(kCallerKey, &value), S_OK);
    EXPECT_EQ(value, 5u);
    // Serves only as a key the activator does not have; its usual meaning plays no part, which is
    // why a plain number will do.
    ASSERT_HR(sourceAttributes->SetUINT32(MF_MT_SUBTYPE, 1), S_OK);
    EXPECT_HR(activator_->GetUINT32(MF_MT_SUBTYPE, &value), MF_E_ATTRIBUTENOTFOUND);
}

TEST_F(ActivationTest, SensorProfilesWithTheirFilters) {
    ComPtr<IMFMediaSource> source = Activate();
    ComPtr<IMFAttributes> attributes;
    ASSERT_HR(source->QueryInterface(IID_IMFAttributes, attributes.PutVoid()), S_OK);
    ComPtr<IMFSensorProfileCollection> collection;
    ASSERT_HR(attributes->GetUnknown(MF_DEVICEMFT_SENSORPROFILE_COLLECTION,
                                     IID_IMFSensorProfileCollection, collection.PutVoid()),
              S_OK);
    ASSERT_EQ(collection->GetProfileCount(), 2u);
    struct Expected {
        const GUID& type;
        const char* filter;
    };
    // An empty condition such as RES== admits any value, while FRT>=60,1 asks for at least 60/1
    // frames a second. A 30 fps type therefore passes the first filter and fails the second.
    const Expected expected[] = {{KSCAMERAPROFILE_Legacy, "((RES==;FRT==;SUT==))"},
                                 {KSCAMERAPROFILE_HighFrameRate, "((RES==;FRT>=60,1;SUT==))"}};
    for (DWORD index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        ComPtr<IMFSensorProfile> profile;
        ASSERT_HR(collection->GetProfile(index, profile.Put()), S_OK);
        SENSORPROFILEID id{};
        EXPECT_HR(profile->GetProfileId(&id), S_OK);
        EXPECT_TRUE(IsEqualGUID(id.Type, expected[index].type));
        // Two profiles can share index 0 because they differ in type.
        EXPECT_EQ(id.Index, 0u);
        ComPtr<portable::ISensorProfileContents> contents;
        if (FAILED(profile->QueryInterface(portable::IID_ISensorProfileContents,
                                           contents.PutVoid()))) {
            // The system's own profiles (Windows 11) keep their filters to themselves.
            continue;
        }
        LPWSTR filter = nullptr;
        ASSERT_HR(contents->GetProfileFilter(0, &filter), S_OK);
        // Copied before the string is freed: the caller owns the memory and must return it with
        // CoTaskMemFree.
        std::basic_string<WCHAR> text(filter);
        CoTaskMemFree(filter);
        EXPECT_EQ(std::string(text.begin(), text.end()), expected[index].filter);
        LPWSTR constraints = reinterpret_cast<LPWSTR>(0x1);
        // S_FALSE is also a success code, so SUCCEEDED could not tell this answer from S_OK. The
        // junk value above shows that null is really written.
        EXPECT_HR(contents->GetConstraints(&constraints), S_FALSE);
        EXPECT_EQ(constraints, nullptr);
    }
}

// What the Frame Server asks of each published profile: which of stream 0's offered types it
// admits. The legacy profile is the one every app that asks for none gets.
TEST_F(ActivationTest, EveryProfileAdmitsEveryOfferedType) {
    // Per offered type, in the descriptor's order: whether the legacy and the high-frame-rate
    // profile admit it. Only the 60 fps types (1080p and 720p) run at a high frame rate.
    struct Expected {
        // Size and rate are packed as Media Foundation stores them, with width or numerator in the
        // high 32 bits and height or denominator in the low 32.
        UINT64 size;
        UINT64 rate;
        const GUID& subtype;
        BOOL legacy;
        BOOL highFrameRate;
    };
    // The ull suffix matters: shifting a 32-bit value by 32 is undefined. As an example, k60 is 60
    // in the upper half and 1 in the lower, or 60/1.
    constexpr UINT64 k1080 = (1920ull << 32) | 1080, k720 = (1280ull << 32) | 720,
                     k360 = (640ull << 32) | 360, k60 = (60ull << 32) | 1, k30 = (30ull << 32) | 1;
    // The row number is the media type index, so the rows must stay in the order the descriptor
    // offers: five size and rate pairs with three subtypes each, 15 in all.
    const Expected expected[] = {
        {k1080, k60, MFVideoFormat_NV12, TRUE, TRUE},
        {k1080, k60, MFVideoFormat_RGB32, TRUE, TRUE},
        {k1080, k60, MFVideoFormat_YUY2, TRUE, TRUE},
        {k1080, k30, MFVideoFormat_NV12, TRUE, FALSE},
        {k1080, k30, MFVideoFormat_RGB32, TRUE, FALSE},
        {k1080, k30, MFVideoFormat_YUY2, TRUE, FALSE},
        {k720, k60, MFVideoFormat_NV12, TRUE, TRUE},
        {k720, k60, MFVideoFormat_RGB32, TRUE, TRUE},
        {k720, k60, MFVideoFormat_YUY2, TRUE, TRUE},
        {k720, k30, MFVideoFormat_NV12, TRUE, FALSE},
        {k720, k30, MFVideoFormat_RGB32, TRUE, FALSE},
        {k720, k30, MFVideoFormat_YUY2, TRUE, FALSE},
        {k360, k30, MFVideoFormat_NV12, TRUE, FALSE},
        {k360, k30, MFVideoFormat_RGB32, TRUE, FALSE},
        {k360, k30, MFVideoFormat_YUY2, TRUE, FALSE},
    };
    ComPtr<IMFMediaSource> source = Activate();
    ASSERT_TRUE(source);
    ComPtr<IMFAttributes> attributes;
    ASSERT_HR(source->QueryInterface(IID_IMFAttributes, attributes.PutVoid()), S_OK);
    ComPtr<IMFSensorProfileCollection> collection;
    ASSERT_HR(attributes->GetUnknown(MF_DEVICEMFT_SENSORPROFILE_COLLECTION,
                                     IID_IMFSensorProfileCollection, collection.PutVoid()),
              S_OK);
    ComPtr<IMFPresentationDescriptor> presentation;
    ASSERT_HR(source->CreatePresentationDescriptor(presentation.Put()), S_OK);
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> stream;
    ASSERT_HR(presentation->GetStreamDescriptorByIndex(0, &selected, stream.Put()), S_OK);
    ComPtr<IMFMediaTypeHandler> handler;
    ASSERT_HR(stream->GetMediaTypeHandler(handler.Put()), S_OK);
    DWORD typeCount = 0;
    ASSERT_HR(handler->GetMediaTypeCount(&typeCount), S_OK);
    // Must stop the test on a mismatch, because the loop below uses the type index to read the
    // table.
    ASSERT_EQ(typeCount, std::size(expected));
    ASSERT_EQ(collection->GetProfileCount(), 2u);

    for (DWORD p = 0; p < collection->GetProfileCount(); ++p) {
        ComPtr<IMFSensorProfile> profile;
        ASSERT_HR(collection->GetProfile(p, profile.Put()), S_OK);
        SENSORPROFILEID id{};
        ASSERT_HR(profile->GetProfileId(&id), S_OK);
        const bool legacy = IsEqualGUID(id.Type, KSCAMERAPROFILE_Legacy);
        // The flag alone would treat an unknown profile as the high-frame-rate one. Profiles are
        // told apart by their identifier here, not by their position in the collection.
        ASSERT_TRUE(legacy || IsEqualGUID(id.Type, KSCAMERAPROFILE_HighFrameRate));
        for (DWORD t = 0; t < typeCount; ++t) {
            SCOPED_TRACE(::testing::Message() << "profile " << p << ", type " << t);
            ComPtr<IMFMediaType> type;
            ASSERT_HR(handler->GetMediaTypeByIndex(t, type.Put()), S_OK);
            GUID subtype = GUID_NULL;
            UINT64 size = 0, rate = 0;
            ASSERT_HR(type->GetGUID(MF_MT_SUBTYPE, &subtype), S_OK);
            ASSERT_HR(type->GetUINT64(MF_MT_FRAME_SIZE, &size), S_OK);
            ASSERT_HR(type->GetUINT64(MF_MT_FRAME_RATE, &rate), S_OK);
            EXPECT_TRUE(IsEqualGUID(subtype, expected[t].subtype));
            EXPECT_EQ(size, expected[t].size);
            EXPECT_EQ(rate, expected[t].rate);
            // Neither TRUE nor FALSE, so an answer that was never written cannot pass for one.
            BOOL admitted = 7;
            EXPECT_HR(profile->IsMediaTypeSupported(0, type.Get(), &admitted), S_OK);
            // For type 3, 1080p NV12 at 30 fps, the legacy profile must say TRUE and the
            // high-frame-rate one FALSE.
            EXPECT_EQ(admitted, legacy ? expected[t].legacy : expected[t].highFrameRate);
        }
    }
}

// A holder that shuts the source down itself and asks again gets a new, working source; the
// dead one is let go.
TEST_F(ActivationTest, ASourceShutDownByItsHolderIsReplaced) {
    ComPtr<IMFMediaSource> first = Activate();
    ASSERT_TRUE(first);
    EXPECT_HR(first->Shutdown(), S_OK);
    // Taken while the dead source still exists, held by both this test and the activator.
    const int withFirst = ModuleObjectCount.load();
    ComPtr<IMFMediaSource> second = Activate();
    ASSERT_TRUE(second);
    EXPECT_NE(second.Get(), first.Get());
    // Only the test's own reference is left; a count of 2 would mean that the activator still kept
    // the dead source.
    EXPECT_REF(first.Get(), 1) << "the activator let the dead source go";
    DWORD characteristics = 0;
    EXPECT_HR(second->GetCharacteristics(&characteristics), S_OK);
    EXPECT_EQ(Activate().Get(), second.Get()) << "the new source is cached";
    first = nullptr;
    // The second source has taken the place of the first, one for one, so the total is what it was
    // when only the first existed.
    EXPECT_EQ(ModuleObjectCount.load(), withFirst) << "the dead source and its stream are gone";

    EXPECT_HR(second->Shutdown(), S_OK);
    second = nullptr;
    // Released here and not in TearDown, so that nothing replaces the shut-down source before the
    // unload check. TearDown then finds no activator and skips its own activation.
    activator_ = nullptr;
    factory_ = nullptr;
    EXPECT_HR(DllCanUnloadNow(), S_OK);
}

TEST_F(ActivationTest, ReleasingTheActivatorLetsItsSourceGoWithoutShutdown) {
    ComPtr<IMFMediaSource> source = Activate();
    activator_ = nullptr;
    // The activator's reference went with it, which leaves the caller's.
    EXPECT_REF(source.Get(), 1);
    DWORD characteristics = 0;
    EXPECT_HR(source->GetCharacteristics(&characteristics), S_OK);
    // The test has to do this itself: with the activator gone, TearDown can no longer reach the
    // source.
    EXPECT_HR(source->Shutdown(), S_OK);
}

#ifndef _WIN32
// Each failing step of the source's initialisation: its result comes back from
// ActivateObject, nothing is left alive, and the next activation starts afresh.
TEST_F(ActivationTest, AFailedInitializationLeavesNothingAndIsTriedAgain) {
    // One injected failure and the result the caller must see. The two can differ: E_OUTOFMEMORY
    // from MFCreateEventQueue comes out as E_FAIL, while other steps pass their result on
    // unchanged.
    struct Case {
        const char* operation;
        unsigned nth;  // counted from the start of ActivateObject
        HRESULT injected;
        HRESULT expected;
    };
    // Each position counts the earlier calls of the same name too. A call added to the
    // initialisation therefore shifts the positions after it; 106 for SetUINT32 would move with
    // one more such call before it.
    const Case cases[] = {
        {"MFCreateEventQueue", 1, E_OUTOFMEMORY, E_FAIL},  // the source's queue
        {"MFCreateAttributes", 1, E_OUTOFMEMORY, E_FAIL},  // the source's store
        {"IMFAttributes::CopyAllItems", 1, E_ACCESSDENIED, E_ACCESSDENIED},
        {"MFCreateSensorProfileCollection", 1, E_OUTOFMEMORY, E_OUTOFMEMORY},
        {"MFCreateSensorProfile", 1, E_OUTOFMEMORY, E_OUTOFMEMORY},
        {"MFCreateSensorProfile", 2, E_ACCESSDENIED, E_ACCESSDENIED},
        {"IMFAttributes::SetUnknown", 1, E_ACCESSDENIED, E_ACCESSDENIED},
        {"MFCreateMediaType", 2, E_OUTOFMEMORY, E_FAIL},   // RGB32 after NV12
        {"MFCreateMediaType", 15, E_OUTOFMEMORY, E_FAIL},  // the last offered type
        {"MFCreateStreamDescriptor", 1, E_OUTOFMEMORY, E_OUTOFMEMORY},
        {"IMFStreamDescriptor::GetMediaTypeHandler", 1, E_ACCESSDENIED, E_ACCESSDENIED},
        {"IMFMediaTypeHandler::SetCurrentMediaType", 1, E_ACCESSDENIED, E_ACCESSDENIED},
        {"MFCreateEventQueue", 2, E_OUTOFMEMORY, E_FAIL},         // the stream's queue
        {"MFCreateAttributes", 3, E_OUTOFMEMORY, E_OUTOFMEMORY},  // the stream's store
        {"IMFAttributes::SetUINT32", 106, E_ACCESSDENIED,
         E_ACCESSDENIED},  // MF_DEVICESTREAM_STREAM_ID
        {"MFCreatePresentationDescriptor", 1, E_OUTOFMEMORY, E_OUTOFMEMORY},
        {"IMFPresentationDescriptor::SelectStream", 1, E_ACCESSDENIED, E_ACCESSDENIED},
    };
    // The factory and the activator; a source shut down in the round before is let go by
    // the failing activation.
    const int before = ModuleObjectCount.load();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.operation << " #" << c.nth);
        // Starts the round with no fault armed, before the one failure of this row is set up.
        portable::testing::ResetFaults();
        portable::testing::FailCall(c.operation, c.nth, c.injected);
        void* object = reinterpret_cast<void*>(0x1);
        EXPECT_HR(activator_->ActivateObject(IID_IMFMediaSource, &object), c.expected);
        EXPECT_EQ(object, nullptr);
        // No part of the half-built source may survive, however late the step that failed.
        EXPECT_EQ(ModuleObjectCount.load(), before);
        // The fault is cleared before the retry, which has to run the whole initialisation
        // undisturbed.
        portable::testing::ResetFaults();
        ComPtr<IMFMediaSource> source = Activate();
        EXPECT_TRUE(source) << "the next activation tries again";
        if (source) {
            // Needed for the next round: a live source would simply be handed out again, and the
            // step that is meant to fail would not run.
            EXPECT_HR(source->Shutdown(), S_OK);
        }
    }
}
#endif

}  // namespace
}  // namespace velmora::kest::camera
