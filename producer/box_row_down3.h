// Shrinking a plane to a third both ways, one output row at a time: each output byte is the
// average of a 3x3 box of source bytes, rounded to the nearest, as every other box shrink here
// rounds it. The common case of shrinking by boxes (5760x3240 to the frame) runs here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::kest::camera {

// Output row of `outWidth` bytes from the three source rows at `in`, `in + stride` and
// `in + 2 * stride`, each of 3 * outWidth bytes; no byte past them is read.
using BoxRowDown3Function = void (*)(const std::uint8_t* in, std::ptrdiff_t stride,
                                     std::uint8_t* out, int outWidth);

// The definition of the result: out[x] = (sum of the box + 4) / 9.
void BoxRowDown3_C(const std::uint8_t* in, std::ptrdiff_t stride, std::uint8_t* out, int outWidth);

#if defined(__x86_64__) || defined(_M_X64)
// Only where the processor has SSSE3; BoxRowDown3Ssse3 says.
void BoxRowDown3_SSSE3(const std::uint8_t* in, std::ptrdiff_t stride, std::uint8_t* out,
                       int outWidth);
#endif

// Not for 64-bit Windows under GCC, which cannot align the stack for a 32- or 64-byte
// register it spills there (its bug 54412).
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(__MINGW32__)
#define KEST_BOX_ROW_DOWN3_AVX2 1
#define KEST_BOX_ROW_DOWN3_AVX512 1
// Only where the processor has AVX2; BoxRowDown3Avx2 says.
void BoxRowDown3_AVX2(const std::uint8_t* in, std::ptrdiff_t stride, std::uint8_t* out,
                      int outWidth);
// Only where the processor has AVX-512's byte instructions and byte permutation;
// BoxRowDown3Avx512 says.
void BoxRowDown3_AVX512(const std::uint8_t* in, std::ptrdiff_t stride, std::uint8_t* out,
                        int outWidth);
#else
#define KEST_BOX_ROW_DOWN3_AVX2 0
#define KEST_BOX_ROW_DOWN3_AVX512 0
#endif

// The SSSE3 row where this build and processor have it; null otherwise.
BoxRowDown3Function BoxRowDown3Ssse3();

// The AVX2 row where this build and processor have it; null otherwise.
BoxRowDown3Function BoxRowDown3Avx2();

// The AVX-512 row where this build and processor have it; null otherwise.
BoxRowDown3Function BoxRowDown3Avx512();

// The fastest available, chosen once per process.
BoxRowDown3Function SelectedBoxRowDown3();

}  // namespace velmora::kest::camera
