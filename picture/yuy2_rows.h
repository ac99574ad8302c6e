// The row functions behind ConvertBgraToYuy2, one set per instruction set, chosen once per
// process as NV12's are.
#pragma once

#include <cstdint>

#include "picture/nv12_rows.h"

namespace velmora::kest::camera {

// Writes width / 2 macropixels (Y0, Cb, Y1, Cr) for one BGRA row; width is even.
using BgraToYuy2RowFunction = void (*)(const std::uint8_t* bgra, std::uint8_t* yuy2,
                                       std::uint32_t width);

// A whole conversion whose arguments its caller has checked: the YUY2 picture written to
// `destination` and, when `second` is not null, the same bytes to `second` at its own
// stride; when `sourceCopy` is not null, each source row's width * 4 bytes copied there
// too, at the source's stride. The source is read once: pictures and copy come from the
// same reads.
struct Yuy2Pass {
    const std::uint8_t* source;
    std::uint64_t sourceStride;
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t* destination;
    std::uint64_t destinationStride;
    std::uint8_t* second;
    std::uint64_t secondStride;
    std::uint8_t* sourceCopy;
};

// Carries out one Yuy2Pass. The copy and the second picture bypass the caches where the
// processor allows it. The picture takes ordinary stores: its consumer reads it next and
// finds it in the shared cache (streamed, it would read it from memory).
using BgraToYuy2PassFunction = void (*)(const Yuy2Pass& pass);

// One interchangeable implementation. Every set must give the reference result byte for
// byte. A set without a `pass` function makes a pass of plain copies around its rows.
struct Yuy2RowFunctions {
    BgraToYuy2RowFunction row;
    BgraToYuy2PassFunction pass;
};

void BgraToYuy2Row_C(const std::uint8_t* bgra, std::uint8_t* yuy2, std::uint32_t width);

// The definition of the result.
inline constexpr Yuy2RowFunctions kReferenceYuy2Rows{BgraToYuy2Row_C, nullptr};

// The set of `variant` (the instruction sets are NV12's) when this build has it and this
// processor can run it; null otherwise. Lets tests and benchmarks force each variant.
const Yuy2RowFunctions* Yuy2RowsFor(Nv12Variant variant);

// The set ConvertBgraToYuy2 uses: the fastest available, chosen once per process.
const Yuy2RowFunctions& SelectedYuy2Rows();

// Carries out `pass` with the set's pass function, or with plain copies around its rows.
void RunYuy2Pass(const Yuy2RowFunctions& rows, const Yuy2Pass& pass);

}  // namespace velmora::kest::camera
