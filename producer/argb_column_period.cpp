#include "producer/argb_column_filter.h"

namespace velmora::kest::camera {
namespace {

// Whether output pixels [at, at + kPeriodicColumns) take the taps of those from `from` on
// `shift` source pixels further.
bool RepeatsPeriod(const ArgbColumnTaps& taps, int from, int at, int shift) {
    for (int i = 0; i < kPeriodicColumns; ++i) {
        if (taps.left[at + i] != taps.left[from + i] + shift ||
            taps.weights[2 * (at + i)] != taps.weights[2 * (from + i)] ||
            taps.weights[2 * (at + i) + 1] != taps.weights[2 * (from + i) + 1])
            return false;
    }
    return true;
}

}  // namespace

bool PlanPeriodicColumns(const ColumnSource& layout, const ArgbColumnTaps& taps, int outWidth,
                         PeriodicColumns& plan) {
    plan = PeriodicColumns{};
    // A clamped edge can break the first period: it starts at the first pixel from which two
    // periods repeat.
    int from = 0;
    auto stepFrom = [&](int x) { return taps.left[x + kPeriodicColumns] - taps.left[x]; };
    while (from < kPeriodicColumns && from + 2 * kPeriodicColumns <= outWidth &&
           !RepeatsPeriod(taps, from, from + kPeriodicColumns, stepFrom(from)))
        ++from;
    if (from == kPeriodicColumns || from + 2 * kPeriodicColumns > outWidth)
        return false;
    const int step = stepFrom(from);
    int to = from + 2 * kPeriodicColumns;
    while (to + kPeriodicColumns <= outWidth &&
           RepeatsPeriod(taps, from, to, (to - from) / kPeriodicColumns * step))
        to += kPeriodicColumns;

    const int pixelBytes = layout.pixelBytes;
    for (int group = 0; group < kPeriodicGroups; ++group) {
        const int groupStart = from + 4 * group;
        const int start = taps.left[groupStart];
        // The group's last pixel's right neighbour still within the one load.
        if ((taps.left[groupStart + 3] + 2 - start) * pixelBytes > 16)
            return false;
        plan.load[group] = start - taps.left[from];
        for (int pixel = 0; pixel < 4; ++pixel) {
            const int x = groupStart + pixel;
            const int a = (taps.left[x] - start) * pixelBytes;
            std::uint8_t* pairing = plan.pairing[group][pixel / 2] + 8 * (pixel % 2);
            std::int8_t* weights = plan.weights[group][pixel / 2] + 8 * (pixel % 2);
            // A pixel weighed alone (128, beyond a signed byte) is paired with itself at 64 each.
            const int wa = taps.weights[2 * x];
            const int first = wa == 0 ? a + pixelBytes : a;
            const int second = wa == 128 ? a : a + pixelBytes;
            const int wFirst = wa == 0 || wa == 128 ? 64 : wa;
            for (int byte = 0; byte < 4; ++byte) {
                const int source = layout.order[byte];
                pairing[2 * byte] = source < 0 ? 0x80 : static_cast<std::uint8_t>(first + source);
                pairing[2 * byte + 1] =
                    source < 0 ? 0x80 : static_cast<std::uint8_t>(second + source);
                weights[2 * byte] = static_cast<std::int8_t>(wFirst);
                weights[2 * byte + 1] = static_cast<std::int8_t>(128 - wFirst);
            }
        }
    }
    plan.from = from;
    plan.to = to;
    plan.step = step;
    return true;
}

}  // namespace velmora::kest::camera
