/*
 * The code backs the macros EXPECT_REF and CHECK_INTERFACE with plain COM calls on the object
 * under test. Both functions release what they acquire, so a check leaves the reference count as
 * it was.
 */
#include "tests/support/com_checks.h"

#include "tests/support/hresult.h"

namespace velmora::kest::testing {

ULONG ReferenceCount(IUnknown* object) {
    object->AddRef();
    // Release returns the count that remains: with two references held, AddRef makes three and
    // this returns two.
    return object->Release();
}

::testing::AssertionResult InterfaceSupported(const char* objectText, const char* iidText,
                                              const char*, IUnknown* object, REFIID iid,
                                              bool supported) {
    // A refusal must also write null. The start value is non-null, so a QueryInterface that
    // refuses and leaves the pointer untouched fails the second check.
    IUnknown* answer = reinterpret_cast<IUnknown*>(0x1);
    HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&answer));
    if (SUCCEEDED(hr) && answer)
        answer->Release();
    HRESULT expected = supported ? S_OK : E_NOINTERFACE;
    if (hr != expected) {
        return ::testing::AssertionFailure()
               << objectText << "->QueryInterface(" << iidText << ") -> " << HresultText(hr)
               << ", expected " << HresultText(expected);
    }
    if (supported ? answer == nullptr : answer != nullptr) {
        return ::testing::AssertionFailure()
               << objectText << "->QueryInterface(" << iidText << ") wrote "
               << (answer ? "a pointer" : "null") << " with " << HresultText(hr);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace velmora::kest::testing
