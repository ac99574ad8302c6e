// The road from the library's exports to a media source, as COM and the Frame Server walk
// it: class object, activator, source.
#pragma once

#include <gtest/gtest.h>

#include "platform/api.h"
#include "platform/com_ptr.h"
#include "server/camera_source_clsid.h"
#include "tests/black_box/camera_library.h"

namespace velmora::kest::camera::testing {

struct ActivatedCamera {
    ComPtr<IClassFactory> factory;
    ComPtr<IMFActivate> activator;
    ComPtr<IMFMediaSource> source;

    // Shuts the source down, as its owner does (also when a test or a consumer did already),
    // and drops every reference, last made first.
    ::testing::AssertionResult Close();
};

// Camera 1's class unless another is named.
::testing::AssertionResult Activate(const CameraLibrary& library, ActivatedCamera& camera,
                                    REFCLSID clsid = CameraSourceClsid);

}  // namespace velmora::kest::camera::testing
