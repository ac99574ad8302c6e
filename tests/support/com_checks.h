// The two checks every COM test uses: the reference count an object holds, and whether it
// answers QueryInterface for an interface.
#pragma once

#include <gtest/gtest.h>

#include "platform/api.h"

namespace velmora::kest::testing {

// AddRef then Release, so the count is read without changing it.
ULONG ReferenceCount(IUnknown* object);

::testing::AssertionResult InterfaceSupported(const char* objectText, const char* iidText,
                                              const char* supportedText, IUnknown* object,
                                              REFIID iid, bool supported);

}  // namespace velmora::kest::testing

#define EXPECT_REF(object, expected) \
    EXPECT_EQ(::velmora::kest::testing::ReferenceCount(object), static_cast<ULONG>(expected))
#define CHECK_INTERFACE(object, iid, supported) \
    EXPECT_PRED_FORMAT3(::velmora::kest::testing::InterfaceSupported, object, iid, supported)
