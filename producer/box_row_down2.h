// Halving a plane both ways, one output row at a time: each output byte is the average of a
// 2x2 box, rounded to the nearest, (sum + 2) / 4, as libyuv's halving rounds it. libyuv's own
// rows do it elsewhere; these are for processors where a wider row is faster.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::kest::camera {

// Output row of `outWidth` bytes from the two source rows at `in` and `in + stride`, each of
// 2 * outWidth bytes; no byte past them is read.
using BoxRowDown2Function = void (*)(const std::uint8_t* in, std::ptrdiff_t stride,
                                     std::uint8_t* out, int outWidth);

// The definition of the result: out[x] = (sum of the box + 2) / 4.
void BoxRowDown2_C(const std::uint8_t* in, std::ptrdiff_t stride, std::uint8_t* out, int outWidth);

// Not for 64-bit Windows under GCC, which cannot align the stack for a 64-byte register it
// spills there (its bug 54412).
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(__MINGW32__)
#define KEST_BOX_ROW_DOWN2_AVX512 1
// Only where the processor has AVX-512's byte instructions; BoxRowDown2Avx512 says.
void BoxRowDown2_AVX512(const std::uint8_t* in, std::ptrdiff_t stride, std::uint8_t* out,
                        int outWidth);
#else
#define KEST_BOX_ROW_DOWN2_AVX512 0
#endif

// The AVX-512 row where this build and processor have it; null otherwise.
BoxRowDown2Function BoxRowDown2Avx512();

// A row faster than libyuv's halving where this processor has one, chosen once per process;
// null where libyuv's is the fastest.
BoxRowDown2Function FasterBoxRowDown2();

}  // namespace velmora::kest::camera
