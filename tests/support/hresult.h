// Assertions on HRESULTs that name the call, the result and the expectation in hex.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/api.h"

namespace velmora::kest::testing {

std::string HresultText(HRESULT hr);

::testing::AssertionResult HresultIs(const char* callText, const char* expectedText, HRESULT actual,
                                     HRESULT expected);

}  // namespace velmora::kest::testing

// EXPECT_HR(call, S_OK) fails with "call -> 0x80004005, expected 0x00000000".
#define EXPECT_HR(call, expected) \
    EXPECT_PRED_FORMAT2(::velmora::kest::testing::HresultIs, call, expected)
#define ASSERT_HR(call, expected) \
    ASSERT_PRED_FORMAT2(::velmora::kest::testing::HresultIs, call, expected)
