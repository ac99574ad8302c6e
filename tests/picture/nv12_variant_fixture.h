// Runs a test once per row set, skipping the sets this processor or build cannot run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "picture/nv12_rows.h"

namespace velmora::kest::camera {

class Nv12VariantTest : public ::testing::TestWithParam<Nv12Variant> {
  protected:
    // A skip in SetUp keeps the test body from running, so bodies may dereference rows_ without a
    // check.
    void SetUp() override {
        rows_ = Nv12RowsFor(GetParam());
        if (rows_ == nullptr) {
            GTEST_SKIP() << "the " << Nv12VariantName(GetParam())
                         << " rows are not available: this processor lacks the instruction set"
                            " or this build has no such rows";
        }
    }

    const Nv12RowFunctions* rows_ = nullptr;
};

inline void PrintTo(Nv12Variant variant, std::ostream* out) {
    *out << Nv12VariantName(variant);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
inline std::string Nv12VariantParamName(const ::testing::TestParamInfo<Nv12Variant>& info) {
    return Nv12VariantName(info.param);
}

// The same count and seed give the same bytes within one build. The distribution draws int because
// the standard does not allow it for 8-bit types.
inline std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& value : bytes) {
        value = static_cast<std::uint8_t>(byte(generator));
    }
    return bytes;
}

}  // namespace velmora::kest::camera
