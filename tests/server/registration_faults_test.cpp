// Every failure of registration, driven through the portable layer's planned faults, with
// the registry it leaves; and module paths of any length through the module-path seam.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/portable/testing.h"
#include "server/module_path.h"
#include "server/registration.h"
#include "tests/server/registry_test_support.h"
#include "tests/support/hresult.h"

namespace velmora::kest::camera::testing {
namespace {

namespace seams = velmora::kest::portable::testing;

// Makes registration and unregistration fail at a chosen call, then checks the HRESULT returned
// and the registry left behind. A fault names an operation and which of its calls is to fail, so
// the expected results depend on the order in which registration works: path, class key, friendly
// name, server key, library path, threading model. Nothing is rolled back, and each later fault
// leaves one more piece in place. The remaining tests set module paths of chosen lengths, to
// follow the doubling buffer of GetModulePath and to see long paths stored whole.
class RegistrationFaultsTest : public RegistryTest {};

// The fields stand in the order in which registration creates them, so a run that stopped halfway
// reads as some trues followed by falses.
struct RegistryState {
    bool classKey;
    bool friendlyName;
    bool serverKey;
    bool path;
    bool threadingModel;
};

bool operator==(const RegistryState& a, const RegistryState& b) {
    return a.classKey == b.classKey && a.friendlyName == b.friendlyName &&
           a.serverKey == b.serverKey && a.path == b.path && a.threadingModel == b.threadingModel;
}

// Found by GoogleTest when a comparison fails; without it the state would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const RegistryState& state) {
    return out << "{classKey " << state.classKey << ", friendlyName " << state.friendlyName
               << ", serverKey " << state.serverKey << ", path " << state.path
               << ", threadingModel " << state.threadingModel << "}";
}

// A missing key and a missing value both give false, as does any other read error. A null name
// asks for the key's default value.
bool HasValue(const WCHAR* key, const WCHAR* name) {
    StoredValue ignored;
    return ReadValue(HKEY_LOCAL_MACHINE, key, name, ignored) == 0;
}

RegistryState CurrentState() {
    return {KeyExists(HKEY_LOCAL_MACHINE, CameraSourceKeyPath),
            HasValue(CameraSourceKeyPath, nullptr),
            KeyExists(HKEY_LOCAL_MACHINE, CameraSourceServerKeyPath),
            HasValue(CameraSourceServerKeyPath, nullptr),
            HasValue(CameraSourceServerKeyPath, ThreadingModelName)};
}

struct FailureRow {
    const char* situation;
    const char* operation;
    // Counted from 1 within the named operation alone: the second RegSetValueExW is the library
    // path, whatever other calls came between.
    unsigned nth;
    DWORD error;
    RegistryState after;
    // Includes the write that failed, so a fault at the second write gives 2 although one value
    // was stored.
    unsigned valuesAttempted;
    // Equals the number of keys opened before the failure, so a handle left open on an early
    // return shows. When the second key cannot be created, only the first is there to close.
    unsigned keysClosed;
};

const FailureRow kFailureRows[] = {
    {"library path not obtainable",
     "GetModuleFileNameW",
     1,
     ERROR_MOD_NOT_FOUND,
     {false, false, false, false, false},
     0,
     0},
    {"CLSID key cannot be created",
     "RegCreateKeyExW",
     1,
     ERROR_ACCESS_DENIED,
     {false, false, false, false, false},
     0,
     0},
    {"friendly name cannot be written",
     "RegSetValueExW",
     1,
     ERROR_DISK_FULL,
     {true, false, false, false, false},
     1,
     1},
    {"InprocServer32 key cannot be created",
     "RegCreateKeyExW",
     2,
     ERROR_ACCESS_DENIED,
     {true, true, false, false, false},
     1,
     1},
    {"library path cannot be written",
     "RegSetValueExW",
     2,
     ERROR_NOT_ENOUGH_MEMORY,
     {true, true, true, false, false},
     2,
     2},
    {"ThreadingModel cannot be written",
     "RegSetValueExW",
     3,
     ERROR_GEN_FAILURE,
     {true, true, true, true, false},
     3,
     2},
};

TEST_F(RegistrationFaultsTest, EachFailingStepReportsItsErrorAndLeavesWhatWasWritten) {
    for (const FailureRow& row : kFailureRows) {
        SCOPED_TRACE(row.situation);
        // Each row starts without the keys of the row before. This precedes ResetFaults, which
        // restarts the call counts, so that the cleanup's own calls are not counted.
        ASSERT_HR(DllUnregisterServer(), S_OK);
        seams::ResetFaults();
        seams::FailCall(row.operation, row.nth, HRESULT_FROM_WIN32(row.error));

        EXPECT_HR(DllRegisterServer(), HRESULT_FROM_WIN32(row.error));
        // Counted before the read-back below adds calls of its own.
        EXPECT_EQ(seams::CallCount("RegSetValueExW"), row.valuesAttempted);
        EXPECT_EQ(seams::CallCount("RegCloseKey"), row.keysClosed);
        EXPECT_EQ(CurrentState(), row.after);
    }
}

TEST_F(RegistrationFaultsTest, FriendlyNameFailureKeepsTheDefaultValueThatWasThere) {
    // An older registration's name, which a failed write must neither clear nor replace.
    ASSERT_TRUE(WriteString(HKEY_LOCAL_MACHINE, CameraSourceKeyPath, nullptr, KEST_WIDE("Old")));
    seams::FailCall("RegSetValueExW", 1, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_HR(DllRegisterServer(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    StoredValue name;
    ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, CameraSourceKeyPath, nullptr, name), 0);
    EXPECT_EQ(name.bytes, StringBytes(KEST_WIDE("Old")));
}

TEST_F(RegistrationFaultsTest, PathFailureWithoutAnErrorCodeIsStillAFailure) {
    // A Win32 code of 0 behind the failure would otherwise convert to S_OK.
    seams::FailCall("GetModuleFileNameW", 1, static_cast<HRESULT>(0x80070000u));
    EXPECT_HR(DllRegisterServer(), E_FAIL);
    // The path is fetched before the first key is created, so this failure leaves the registry
    // untouched.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CameraSourceKeyPath));
}

TEST_F(RegistrationFaultsTest, UnregisterReportsADeleteFailureAndKeepsTheKey) {
    ASSERT_HR(DllRegisterServer(), S_OK);
    seams::FailCall("RegDeleteTreeW", 1, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_HR(DllUnregisterServer(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    // A refused delete must leave the whole registration, not a part of it.
    EXPECT_EQ(CurrentState(), (RegistryState{true, true, true, true, true}));
}

TEST_F(RegistrationFaultsTest, UnregisterNeedsNoModulePath) {
    ASSERT_HR(DllRegisterServer(), S_OK);
    // Restarts the counts, since registering has just asked for the module path itself; the zero
    // expected below covers unregistering alone.
    seams::ResetFaults();
    seams::FailCall("GetModuleFileNameW", 1, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
    EXPECT_HR(DllUnregisterServer(), S_OK);
    EXPECT_EQ(seams::CallCount("GetModuleFileNameW"), 0u);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CameraSourceKeyPath));
}

// Permissions do not bind the superuser; /sys refuses new folders to everyone.
std::string UnwritableRoot(const std::string& scratch) {
    // Mode 0500 lets the owner list and enter the folder but add nothing, so the registry folder
    // named inside it cannot be created.
    if (geteuid() != 0) {
        const std::string folder = scratch + "/locked";
        if (mkdir(folder.c_str(), 0500) != 0)
            return {};
        return folder + "/registry";
    }
    const std::string probe = "/sys/kest-registry-probe";
    // If the folder could be made after all, it is removed again and the empty result makes the
    // test skip.
    if (mkdir(probe.c_str(), 0700) == 0) {
        rmdir(probe.c_str());
        return {};
    }
    // Only a refusal for lack of rights will do; another error, such as a missing /sys, would not
    // lead to the access-denied code under test.
    return errno == EPERM || errno == EACCES ? probe + "/registry" : std::string();
}

TEST_F(RegistrationFaultsTest, RootWithoutWriteAccessGivesAccessDenied) {
    const std::string root = UnwritableRoot(rootParent_);
    if (root.empty())
        GTEST_SKIP() << "no folder here refuses this process new entries";
    seams::SetRegistryRoot(root);
    EXPECT_HR(DllRegisterServer(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, CameraSourceKeyPath));
}

// Builds a path of exactly the given length, which must be at least 13: ten characters of folder
// and three of ".so". For 259 the letters fill up to 256 and the ending does the rest. The letters
// cycle, so a lost or shifted piece shows in a comparison.
WideString PathOfLength(std::size_t length) {
    WideString path = KEST_WIDE("/opt/kest/");
    while (path.size() < length - 3)
        path.push_back(static_cast<WCHAR>(u'a' + path.size() % 26));
    return path + KEST_WIDE(".so");
}

TEST_F(RegistrationFaultsTest, ModulePathDoublesItsBufferUntilThePathFits) {
    const struct {
        std::size_t length;
        unsigned calls;  // buffers of 260, 520, 1040, 2080 characters
    } cases[] = {{259, 1}, {260, 2}, {519, 2}, {520, 3}, {521, 3}, {2000, 4}};
    // A path of 260 fills the first buffer and leaves no place for the NUL, so it counts as cut
    // and takes a second call with 520. In the same way 519 still fits that buffer and 520 needs a
    // third call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const WideString path = PathOfLength(c.length);
        ASSERT_EQ(path.size(), c.length);
        seams::SetModulePath(path);
        // Restarts the count, so that each length is judged by its own calls.
        seams::ResetFaults();
        EXPECT_EQ(GetModulePath(), path);
        EXPECT_EQ(seams::CallCount("GetModuleFileNameW"), c.calls);
    }
}

TEST_F(RegistrationFaultsTest, ModulePathFailureInALaterRoundGivesNoPath) {
    // 600 characters would need three rounds, 260, 520 and 1040, so the planned fault strikes
    // while the loop is still growing its buffer.
    seams::SetModulePath(PathOfLength(600));
    SetLastError(ERROR_SUCCESS);
    seams::FailCall("GetModuleFileNameW", 2, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY));
    // The cut path from the first round must not come back as if it were whole.
    EXPECT_TRUE(GetModulePath().empty());
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST_F(RegistrationFaultsTest, LibraryPathLongerThan260CharactersIsStoredWhole) {
    // The second pass registers over the first, so the longer path must replace the shorter one.
    for (std::size_t length : {261u, 2000u}) {
        SCOPED_TRACE(length);
        const WideString path = PathOfLength(length);
        seams::SetModulePath(path);
        ASSERT_HR(DllRegisterServer(), S_OK);
        StoredValue stored;
        ASSERT_EQ(ReadValue(HKEY_LOCAL_MACHINE, CameraSourceServerKeyPath, nullptr, stored), 0);
        EXPECT_EQ(stored.bytes, StringBytes(path));
        // Two bytes for each UTF-16 unit, with the NUL stored too: 261 characters give 524 bytes.
        EXPECT_EQ(stored.bytes.size(), (length + 1) * 2);
    }
}

}  // namespace
}  // namespace velmora::kest::camera::testing
