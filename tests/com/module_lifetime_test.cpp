/*
 * Checks that DllCanUnloadNow answers S_OK when ModuleObjectCount and ServerLockCount are both
 * zero, and S_FALSE otherwise. Tokens move the first count by living and dying, while the tests
 * store the second directly. Both are shared by the whole process, so a test has to leave them at
 * zero for the next one.
 */
#include "com/module_lifetime.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "tests/support/hresult.h"

namespace velmora::kest::camera {
namespace {

TEST(ModuleLifetime, UnloadableRightAfterLoad) {
    EXPECT_HR(DllCanUnloadNow(), S_OK);
}

TEST(ModuleLifetime, EveryLiveTokenKeepsTheModuleLoaded) {
    auto first = std::make_unique<ModuleObjectToken>();
    auto second = std::make_unique<ModuleObjectToken>();
    EXPECT_EQ(ModuleObjectCount.load(), 2);
    EXPECT_HR(DllCanUnloadNow(), S_FALSE);
    first.reset();
    EXPECT_HR(DllCanUnloadNow(), S_FALSE);
    second.reset();
    EXPECT_EQ(ModuleObjectCount.load(), 0);
    EXPECT_HR(DllCanUnloadNow(), S_OK);
}

TEST(ModuleLifetime, ServerLocksCountInEitherDirection) {
    struct Case {
        int lockDelta;
        HRESULT expected;
    };
    // A count driven below zero by an unmatched unlock keeps the module loaded too.
    for (const Case& c : {Case{1, S_FALSE}, Case{-1, S_FALSE}, Case{2, S_FALSE}, Case{0, S_OK}}) {
        ServerLockCount.store(c.lockDelta);
        EXPECT_HR(DllCanUnloadNow(), c.expected) << "ServerLockCount " << c.lockDelta;
    }
    ServerLockCount.store(0);
}

TEST(ModuleLifetime, ObjectsAndLocksAreBothNeeded) {
    ServerLockCount.store(1);
    {
        // The inner scope destroys the token before the next check, so the S_FALSE after it comes
        // from the lock alone.
        ModuleObjectToken token;
        EXPECT_HR(DllCanUnloadNow(), S_FALSE);
    }
    EXPECT_HR(DllCanUnloadNow(), S_FALSE);
    ServerLockCount.store(0);
    EXPECT_HR(DllCanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace velmora::kest::camera
