// The COM base answers QueryInterface from its table with the right part of the object, keeps
// one count for all of it, and destroys the object as its own class.
#include "platform/com_object.h"

#include <gtest/gtest.h>

#include "platform/attribute_store.h"
#include "platform/com_ptr.h"
#include "tests/support/com_checks.h"
#include "tests/support/hresult.h"

namespace velmora::kest {
namespace {

struct Observed {
    bool destroyed = false;
    bool countTakenDuringDestruction = true;
};

// Three bases, the last a forwarding part, so every interface but the first lies at an
// offset from the object's start.
class Tripartite final
    : public ComObject<Tripartite, Implements<IMFAsyncCallback, IID_IUnknown, IID_IMFAsyncCallback>,
                       Implements<IMFGetService, IID_IMFGetService>,
                       Implements<AttributeStore<IMFAttributes>, IID_IMFAttributes>> {
  public:
    explicit Tripartite(Observed& observed) : observed_(observed) {}

    HRESULT STDMETHODCALLTYPE GetParameters(DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(IMFAsyncResult*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetService(REFGUID, REFIID, LPVOID*) override { return E_NOTIMPL; }

    bool TakeCountUnlessReleased() { return AddRefUnlessReleased(); }

  private:
    friend ComObject;
    ~Tripartite() {
        observed_.destroyed = true;
        observed_.countTakenDuringDestruction = AddRefUnlessReleased();
    }

    Observed& observed_;
};

class ComObjectTest : public ::testing::Test {
  protected:
    void SetUp() override { object_ = new Tripartite(observed_); }
    void TearDown() override {
        if (!observed_.destroyed)
            object_->Release();
    }

    IUnknown* Primary() const { return static_cast<IMFAsyncCallback*>(object_); }

    Observed observed_;
    Tripartite* object_ = nullptr;
};

TEST_F(ComObjectTest, EachIdentifierGetsItsRowsInterface) {
    struct Case {
        const char* name;
        const IID& iid;
        void* expected;
    };
    const Case cases[] = {
        {"IUnknown", IID_IUnknown, static_cast<IMFAsyncCallback*>(object_)},
        {"IMFAsyncCallback", IID_IMFAsyncCallback, static_cast<IMFAsyncCallback*>(object_)},
        {"IMFGetService", IID_IMFGetService, static_cast<IMFGetService*>(object_)},
        {"IMFAttributes", IID_IMFAttributes, static_cast<IMFAttributes*>(object_)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* answer = nullptr;
        ASSERT_HR(Primary()->QueryInterface(c.iid, &answer), S_OK);
        EXPECT_EQ(answer, c.expected);
        EXPECT_REF(Primary(), 2);
        static_cast<IUnknown*>(answer)->Release();
        EXPECT_REF(Primary(), 1);
    }
    // The parts are distinct subobjects: a cast that ignored the offsets would pass the table.
    EXPECT_NE(static_cast<void*>(static_cast<IMFGetService*>(object_)),
              static_cast<void*>(static_cast<IMFAsyncCallback*>(object_)));
    EXPECT_NE(static_cast<void*>(static_cast<IMFAttributes*>(object_)),
              static_cast<void*>(static_cast<IMFAsyncCallback*>(object_)));
}

TEST_F(ComObjectTest, EveryPartAnswersForTheWholeTable) {
    IUnknown* parts[] = {Primary(), static_cast<IMFGetService*>(object_),
                         static_cast<IMFAttributes*>(object_)};
    for (IUnknown* part : parts) {
        CHECK_INTERFACE(part, IID_IUnknown, true);
        CHECK_INTERFACE(part, IID_IMFAsyncCallback, true);
        CHECK_INTERFACE(part, IID_IMFGetService, true);
        CHECK_INTERFACE(part, IID_IMFAttributes, true);
        CHECK_INTERFACE(part, IID_IMFMediaEventGenerator, false);
    }
}

TEST_F(ComObjectTest, AnUnlistedInterfaceIsRefusedWithNullWritten) {
    void* answer = object_;
    EXPECT_HR(Primary()->QueryInterface(IID_IClassFactory, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    EXPECT_REF(Primary(), 1);
    EXPECT_HR(Primary()->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_REF(Primary(), 1);
}

TEST_F(ComObjectTest, OneCountForAllPartsAndTheLastReleaseDestroysTheObjectAsItself) {
    IMFGetService* service = object_;
    IMFAttributes* attributes = object_;
    EXPECT_EQ(Primary()->AddRef(), 2u);
    EXPECT_EQ(service->AddRef(), 3u);
    EXPECT_EQ(attributes->AddRef(), 4u);
    EXPECT_EQ(Primary()->Release(), 3u);
    EXPECT_EQ(service->Release(), 2u);
    EXPECT_EQ(attributes->Release(), 1u);
    EXPECT_FALSE(observed_.destroyed);
    // Through the part furthest from the object's start: a delete of anything but the whole
    // object would run no destructor of it, or free the wrong address.
    EXPECT_EQ(attributes->Release(), 0u);
    EXPECT_TRUE(observed_.destroyed);
}

TEST_F(ComObjectTest, ACountIsTakenOnlyBeforeTheLastRelease) {
    EXPECT_TRUE(object_->TakeCountUnlessReleased());
    EXPECT_REF(Primary(), 2);
    EXPECT_EQ(Primary()->Release(), 1u);
    EXPECT_EQ(Primary()->Release(), 0u);
    ASSERT_TRUE(observed_.destroyed);
    EXPECT_FALSE(observed_.countTakenDuringDestruction);
}

}  // namespace
}  // namespace velmora::kest
