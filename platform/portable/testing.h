// Test seams of the portable layer: planned failures, a controllable clock and a private
// namespace for named kernel objects. Nothing in the product calls these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/portable/win32_types.h"

namespace velmora::kest::portable::testing {

// Makes the `nth` (1-based) call of `operation` from now on fail with `hr`, once.
void FailCall(const std::string& operation, unsigned nth, HRESULT hr);
// Makes the `index`-th (1-based) fallible call from now on, whatever its operation, fail.
void FailNthCall(unsigned index, HRESULT hr);
// Starts recording the names of all fallible calls (see RecordedCalls).
void StartRecording();
std::vector<std::string> RecordedCalls();
// Number of times `operation` was called since the last ResetFaults.
unsigned CallCount(const std::string& operation);
// Forgets every plan, count and record.
void ResetFaults();

// While manual, MFGetSystemTime, the performance counter and the timers of scheduled work
// items follow this clock instead of the system's: an item comes due when the clock passes
// its time, and runs on a callback thread, never inside these calls.
void UseManualClock(std::uint64_t startNanoseconds);
void AdvanceClock(std::uint64_t nanoseconds);
void SetClock(std::uint64_t nanoseconds);
void UseSystemClock();

// Prefix put in front of every named object's POSIX name ("Global\X" -> "/<prefix>X"), so
// that test processes running side by side never meet. Empty by default.
void SetObjectNamespace(const std::string& prefix);
std::string ObjectNamespace();

// The folder the registry stand-in keeps its tree in; give each test case its own. Empty
// restores the per-user default.
void SetRegistryRoot(const std::string& directory);
std::string RegistryRoot();

// While set, GetModuleFileNameW reports `path` for every module, so that paths of any
// length can be registered.
void SetModulePath(const std::u16string& path);
void ClearModulePath();

// While not 0, every 2D buffer made from now on adds `bytes` to the pitch it would choose,
// as a platform that pads rows for its own reasons may. 0 restores the plain pitch.
void SetExtraPitchOf2DBuffers(std::uint32_t bytes);

// While set, freed media-buffer blocks above the large-block threshold wait, poisoned for
// AddressSanitizer, for the next allocation of their size instead of going back to the
// system: for a fuzzer whose every input switches layouts, where fresh pages cost more than
// the work under test. A kept block comes back with the bytes it last held, not zeroed: the
// platform promises nothing of a new media buffer's first contents, and a request that left
// any byte unwritten then shows stale picture rather than black. Clearing it gives every
// kept block back.
void KeepFreedLargeBlocks(bool keep);

// Waits until every asynchronous callback handed to the layer's callback threads so far,
// and every scheduled work item due by the clock's time, has run; false when they are
// still busy after ten seconds.
bool WaitForCallbacks();

}  // namespace velmora::kest::portable::testing
