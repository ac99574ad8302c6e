// Whether this system can make virtual cameras and, when it cannot, what it lacks: judged
// from what mfsensorgroup.dll exports and answers, and the system's build.
#pragma once

#include <string>

#include "platform/api.h"

namespace velmora::kest::vcam {

// What kest-vcam found on the system.
struct SupportFacts {
    bool libraryLoaded = false;  // mfsensorgroup.dll, from the system folder
    bool hasCreate = false;      // it exports MFCreateVirtualCamera
    bool hasTypeQuery = false;   // it exports MFIsVirtualCameraTypeSupported
    HRESULT queryResult = S_OK;  // what that answered for a software camera source
    BOOL typeSupported = FALSE;
    DWORD build = 0;  // the system's build number; 0 when unknown
};

struct Support {
    bool supported = false;
    std::string missing;  // what the system lacks, as a phrase; empty when supported
};

// MFIsVirtualCameraTypeSupported decides where the system has it; older builds have only the
// export to go by. The build is named only when it is older than the first that has the API.
Support JudgeSupport(const SupportFacts& facts);

}  // namespace velmora::kest::vcam
