// The cameras' table: one class, one channel and one default name per camera number, camera 1
// as it always was, and a class object for every class that makes activators of its camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "channel/camera_channel_name.h"
#include "com/module_lifetime.h"
#include "pipeline/kest_camera_source.h"
#include "platform/com_ptr.h"
#include "server/camera_identity.h"
#include "server/library_exports.h"
#include "tests/support/hresult.h"
#include "tests/support/object_names.h"

namespace velmora::kest::camera {
namespace {

// Keeps the low byte of each unit, so the result is exact for ASCII text only. The pointer must
// not be null, and the loop needs a terminating NUL to stop.
std::string Narrow(const WCHAR* text) {
    std::string narrow;
    for (; *text != 0; ++text)
        narrow.push_back(static_cast<char>(*text));
    return narrow;
}

std::string TextOfGuid(const GUID& g) {
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters, and the NUL makes 39. The digits
    // are upper case, so text compared with this result must be too.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

TEST(CameraClasses, CameraOneKeepsItsClassChannelAndName) {
    const CameraIdentity* first = FindCamera(1);
    ASSERT_NE(first, nullptr);
    // The class is spelled out as a literal because the next check alone would still pass if the
    // constant and the table changed together.
    EXPECT_EQ(TextOfGuid(*first->clsid), "{5977AE4F-1C65-48A0-B45F-8D50B8E2A014}");
    EXPECT_TRUE(IsEqualCLSID(*first->clsid, CameraSourceClsid));
    EXPECT_EQ(Narrow(first->channelName), "Global\\KestCamera.frames");
    EXPECT_EQ(Narrow(first->defaultName), "Kest Camera");
}

TEST(CameraClasses, EveryCameraHasItsOwnClassChannelAndName) {
    std::set<std::string> classes, channels, names;
    for (std::uint32_t number = 1; number <= kCameraCount; ++number) {
        SCOPED_TRACE(::testing::Message() << "camera " << number);
        const CameraIdentity* camera = FindCamera(number);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->number, number);
        EXPECT_EQ(Narrow(camera->clsidText), TextOfGuid(*camera->clsid));
        // Compares addresses, not contents: both lookups must lead to the same table entry.
        EXPECT_EQ(FindCameraByClsid(*camera->clsid), camera);
        EXPECT_EQ(Narrow(camera->channelName), Narrow(CameraChannelName(number)));
        // Camera 1 has no number in its channel or name, so the pattern starts at 2, which gives
        // "Global\\KestCamera.2.frames" and "Kest Camera 2".
        if (number > 1) {
            const std::string digit = std::to_string(number);
            EXPECT_EQ(Narrow(camera->channelName), "Global\\KestCamera." + digit + ".frames");
            EXPECT_EQ(Narrow(camera->defaultName), "Kest Camera " + digit);
        }
        classes.insert(TextOfGuid(*camera->clsid));
        channels.insert(Narrow(camera->channelName));
        names.insert(Narrow(camera->defaultName));
    }
    // A set drops duplicates, so two cameras sharing a class would leave its size one short of the
    // count.
    EXPECT_EQ(classes.size(), kCameraCount);
    EXPECT_EQ(channels.size(), kCameraCount);
    EXPECT_EQ(names.size(), kCameraCount);
}

TEST(CameraClasses, NumbersOutsideOneToEightNameNoCamera) {
    // 0 and 9 sit just outside the range, and 0xFFFFFFFF is the largest value, where adding one
    // wraps to 0. These are literals, so they don't follow a change of kCameraCount.
    for (std::uint32_t number : {0u, 9u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(::testing::Message() << "number " << number);
        EXPECT_FALSE(IsCameraNumber(number));
        EXPECT_EQ(FindCamera(number), nullptr);
        EXPECT_EQ(CameraChannelName(number), nullptr);
        ComPtr<KestCameraSource> source;
        EXPECT_HR(KestCameraSource::Create(nullptr, number, &source), E_INVALIDARG);
        EXPECT_FALSE(source);
    }
    // A refused Create must leave no object counted. The count is compared with zero, so an object
    // still alive from an earlier test in this process would fail it too.
    EXPECT_EQ(ModuleObjectCount.load(), 0);
}

// Each class object makes activators that stand for that class, and the source an activator
// hands out carries that class too.
TEST(CameraClasses, EachClassObjectMakesActivatorsOfItsOwnCamera) {
    testing::UsePrivateObjectNamespace();
    for (std::uint32_t number = 1; number <= kCameraCount; ++number) {
        SCOPED_TRACE(::testing::Message() << "camera " << number);
        const CLSID& clsid = *FindCamera(number)->clsid;
        ComPtr<IClassFactory> factory;
        ASSERT_HR(DllGetClassObject(clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
        ComPtr<IMFActivate> activator;
        ASSERT_HR(factory->CreateInstance(nullptr, IID_IMFActivate, activator.PutVoid()), S_OK);
        GUID stored{};
        EXPECT_HR(activator->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &stored), S_OK);
        EXPECT_TRUE(IsEqualGUID(stored, clsid));

        ComPtr<IMFMediaSourceEx> source;
        ASSERT_HR(activator->ActivateObject(IID_IMFMediaSourceEx, source.PutVoid()), S_OK);
        ComPtr<IMFAttributes> attributes;
        ASSERT_HR(source->GetSourceAttributes(attributes.Put()), S_OK);
        // Cleared so that the activator's class, read above, can't pass for the source's.
        stored = GUID{};
        EXPECT_HR(attributes->GetGUID(MFT_TRANSFORM_CLSID_Attribute, &stored), S_OK);
        EXPECT_TRUE(IsEqualGUID(stored, clsid));
        EXPECT_HR(source->Shutdown(), S_OK);
    }
    // The pointers live inside the loop body and are released each round, so a reference leaked by
    // any camera would show here as S_FALSE.
    EXPECT_HR(DllCanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace velmora::kest::camera
