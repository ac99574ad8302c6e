/*
 * HresultIs compares two HRESULTs for the EXPECT_HR and ASSERT_HR macros and has HresultText print
 * both when they differ.
 */
#include "tests/support/hresult.h"

#include <cstdio>

namespace velmora::kest::testing {

std::string HresultText(HRESULT hr) {
    // "0x", eight digits and the terminator take 11 of the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

::testing::AssertionResult HresultIs(const char* callText, const char*, HRESULT actual,
                                     HRESULT expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << callText << " -> " << HresultText(actual) << ", expected " << HresultText(expected);
}

}  // namespace velmora::kest::testing
