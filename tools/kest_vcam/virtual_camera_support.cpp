#include "tools/kest_vcam/virtual_camera_support.h"

#include <cstdio>

namespace velmora::kest::vcam {
namespace {

// Windows 11's first build, where mfsensorgroup.dll gained the virtual-camera functions.
constexpr DWORD kFirstBuildWithVirtualCameras = 22000;

std::string Missing(const SupportFacts& facts) {
    if (!facts.libraryLoaded)
        return "the system folder has no mfsensorgroup.dll";
    if (facts.hasTypeQuery) {
        if (FAILED(facts.queryResult)) {
            char text[80];
            std::snprintf(text, sizeof text, "MFIsVirtualCameraTypeSupported failed: 0x%08lX",
                          static_cast<unsigned long>(facts.queryResult));
            return text;
        }
        if (!facts.typeSupported) {
            return "MFIsVirtualCameraTypeSupported answers that this system cannot make "
                   "software camera sources";
        }
    }
    if (!facts.hasCreate)
        return "mfsensorgroup.dll has no MFCreateVirtualCamera";
    return {};
}

}  // namespace

Support JudgeSupport(const SupportFacts& facts) {
    Support support;
    support.missing = Missing(facts);
    support.supported = support.missing.empty();
    if (!support.supported && facts.build != 0 && facts.build < kFirstBuildWithVirtualCameras) {
        support.missing +=
            "; virtual cameras need Windows 11, build 22000 or later, and this is "
            "build " +
            std::to_string(facts.build);
    }
    return support;
}

}  // namespace velmora::kest::vcam
