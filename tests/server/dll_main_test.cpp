// The library's part of DllMain: it records the module handle at process attach, and
// nothing else happens for any reason.
#include <gtest/gtest.h>

#include "com/module_lifetime.h"

// Calls DllMain as a plain function and watches the global ModuleHandle for what it changes. The
// tests overwrite that handle, so the fixture saves it before each one and puts it back
// afterwards.
extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

namespace velmora::kest::camera {
namespace {

class DllMainTest : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = ModuleHandle; }
    void TearDown() override { ModuleHandle = saved_; }
    HMODULE saved_ = nullptr;
};

TEST_F(DllMainTest, ProcessAttachRecordsTheModule) {
    HMODULE program = GetModuleHandleW(nullptr);
    ModuleHandle = nullptr;
    EXPECT_EQ(DllMain(program, DLL_PROCESS_ATTACH, nullptr), TRUE);
    EXPECT_EQ(ModuleHandle, program);
}

TEST_F(DllMainTest, EveryOtherReasonChangesNothing) {
    HMODULE program = GetModuleHandleW(nullptr);
    // Only compared, never used as a module; a reset to null and a write of program would both
    // show.
    const HMODULE recorded = reinterpret_cast<HMODULE>(0x10000);
    // 7 is no defined reason and must be ignored as well.
    for (DWORD reason : {DWORD{DLL_PROCESS_DETACH}, DWORD{DLL_THREAD_ATTACH},
                         DWORD{DLL_THREAD_DETACH}, DWORD{7}}) {
        ModuleHandle = recorded;
        EXPECT_EQ(DllMain(program, reason, nullptr), TRUE) << "reason " << reason;
        EXPECT_EQ(ModuleHandle, recorded) << "reason " << reason;
    }
}

}  // namespace
}  // namespace velmora::kest::camera
