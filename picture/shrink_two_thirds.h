// Shrinking BGRA rows to two thirds in both directions with a bilinear filter whose weights
// sum to one, so that a flat picture keeps its colour: every three source rows give two
// shrunk rows, each source row read once. The row filter alone costs more than the rest of a
// request when it reads the rows again for each shrunk row.
#pragma once

#include <cstdint>

namespace velmora::kest::camera {

// `pairs` pairs of shrunk rows of `width` pixels (even) from the 3 * pairs source rows of
// 3 * width / 2 pixels at `source`. When `copy` is not null, each source row's pixels are
// also copied there, at the source's stride, and the shrunk rows are those of exactly the
// bytes copied even while another process rewrites the source.
struct TwoThirdsRows {
    const std::uint8_t* source = nullptr;
    std::uint64_t sourceStride = 0;
    std::uint8_t* shrunk = nullptr;
    std::uint64_t shrunkStride = 0;
    std::uint32_t width = 0;
    std::uint32_t pairs = 0;
    std::uint8_t* copy = nullptr;
    // The first of the rows the caller shrinks next, asked for while the last pair is shrunk;
    // null when none follow. Only asked for, never read here.
    const std::uint8_t* following = nullptr;
};

using ShrinkTwoThirdsFunction = void (*)(const TwoThirdsRows& rows);

// The definition of the result: shrunk row 2k blends source rows 3k and 3k + 1 as
// (3 * a + b + 2) >> 2, row 2k + 1 rows 3k + 1 and 3k + 2 as (a + 3 * b + 2) >> 2, each byte,
// and then each blended row is shrunk by ShrinkColumnsTwoThirds_C, the same blend across.
void ShrinkTwoThirds_C(const TwoThirdsRows& rows);

// The reference for `pixels` shrunk pixels (even) of one row pair from its three source
// rows: what the SIMD rows leave to it at a row's end.
void ShrinkTwoThirdsRowPair_C(const std::uint8_t* top, const std::uint8_t* middle,
                              const std::uint8_t* bottom, std::uint8_t* upper, std::uint8_t* lower,
                              std::uint32_t pixels);

// The AVX2 and the SSE2 rows where this build and processor have them; null otherwise.
ShrinkTwoThirdsFunction ShrinkTwoThirdsAvx2();
ShrinkTwoThirdsFunction ShrinkTwoThirdsSse2();

// The fastest available, chosen once per process.
ShrinkTwoThirdsFunction SelectedShrinkTwoThirds();

}  // namespace velmora::kest::camera
