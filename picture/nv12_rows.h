// The row functions behind ConvertBgraToNv12, and the conversion driven by a chosen set.
#pragma once

#include <cstdint>
#include <span>

#include "picture/nv12_conversion.h"

namespace velmora::kest::camera {

// Writes `width` Y bytes for one BGRA row.
using BgraToLumaRowFunction = void (*)(const std::uint8_t* bgra, std::uint8_t* luma,
                                       std::uint32_t width);

// Writes width / 2 (Cb, Cr) pairs for the BGRA rows `upper` and `lower`; width is even.
using BgraToChromaRowFunction = void (*)(const std::uint8_t* upper, const std::uint8_t* lower,
                                         std::uint8_t* chroma, std::uint32_t width);

// Both luma rows and the chroma row of one row pair, reading each source row once.
using BgraToNv12RowPairFunction = void (*)(const std::uint8_t* upper, const std::uint8_t* lower,
                                           std::uint8_t* upperLuma, std::uint8_t* lowerLuma,
                                           std::uint8_t* chroma, std::uint32_t width);

// A whole conversion whose arguments its caller has checked: the NV12 picture written to
// `destination` and, when `second` is not null, the same bytes to `second` (same stride);
// when `sourceCopy` is not null, each source row's width * 4 bytes copied there too, at the
// source's stride. The source is read once: pictures and copy come from the same reads.
// The chroma rows start `chromaOffset` bytes past the luma rows: height * stride for a
// whole picture, more for a band of rows of a taller one.
struct Nv12Pass {
    const std::uint8_t* source;
    std::uint64_t sourceStride;
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t* destination;
    std::uint8_t* second;
    std::uint64_t destinationStride;
    std::uint8_t* sourceCopy;
    std::uint64_t chromaOffset;
};

// Carries out one Nv12Pass. The copy and the second picture bypass the caches where the
// processor allows it. The picture takes ordinary stores: its consumer reads it next and
// finds it in the shared cache (streamed, it would read it from memory).
using BgraToNv12PassFunction = void (*)(const Nv12Pass& pass);

// One interchangeable implementation of the conversion. Every set must give the reference
// result byte for byte. A set with a `pair` function converts in one pass over the source;
// without one, in the reference's two passes (all luma rows, then all chroma rows). A set
// without a `pass` function makes a pass of plain copies around its conversion.
struct Nv12RowFunctions {
    BgraToLumaRowFunction luma;
    BgraToChromaRowFunction chroma;
    BgraToNv12RowPairFunction pair;
    BgraToNv12PassFunction pass;
};

void BgraToLumaRow_C(const std::uint8_t* bgra, std::uint8_t* luma, std::uint32_t width);
void BgraToChromaRow_C(const std::uint8_t* upper, const std::uint8_t* lower, std::uint8_t* chroma,
                       std::uint32_t width);

// The definition of the result: two passes of the plain rows.
inline constexpr Nv12RowFunctions kReferenceNv12Rows{BgraToLumaRow_C, BgraToChromaRow_C, nullptr,
                                                     nullptr};

// The implementations a process may use, fastest last.
enum class Nv12Variant { kReference, kSse2, kAvx2 };

inline constexpr Nv12Variant kNv12Variants[] = {Nv12Variant::kReference, Nv12Variant::kSse2,
                                                Nv12Variant::kAvx2};

const char* Nv12VariantName(Nv12Variant variant);

// The set of `variant` when this build has it and this processor (and its operating
// system) can run it; null otherwise. Lets tests and benchmarks force each variant.
const Nv12RowFunctions* Nv12RowsFor(Nv12Variant variant);

// The set ConvertBgraToNv12 uses: the fastest available, chosen once per process.
const Nv12RowFunctions& SelectedNv12Rows();

// Carries out `pass` with the set's pass function, or with plain copies around its rows.
void RunNv12Pass(const Nv12RowFunctions& rows, const Nv12Pass& pass);

// ConvertBgraToNv12 with an explicit set, so that every set can be held against the
// reference. Validates exactly as ConvertBgraToNv12 does.
bool ConvertBgraToNv12With(const Nv12RowFunctions& rows, std::span<const std::uint8_t> source,
                           std::uint64_t sourceStride, std::uint32_t width, std::uint32_t height,
                           std::span<std::uint8_t> destination, std::uint64_t destinationStride);

// ConvertBgraToNv12Pass with an explicit set. Validates exactly as ConvertBgraToNv12Pass does.
bool ConvertBgraToNv12PassWith(const Nv12RowFunctions& rows, std::span<const std::uint8_t> source,
                               std::uint64_t sourceStride, std::uint32_t width,
                               std::uint32_t height, const Nv12PassTargets& targets);

}  // namespace velmora::kest::camera
