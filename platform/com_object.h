// The IUnknown of every COM class of the library and of its tests, written once: one atomic
// reference count shared by all the class's interfaces, and QueryInterface answered from the
// class's table of interfaces.
#pragma once

#include <atomic>
#include <type_traits>

#include "platform/api.h"

namespace velmora::kest {

namespace com_object_detail {

// A forwarding part (AttributeStore<T>, for one) names the interface it stands for, so that
// QueryInterface hands out that interface and not the part.
template <class Base, class = void>
struct HandedOut {
    using Type = Base;
};
template <class Base>
struct HandedOut<Base, std::void_t<typename Base::Interface>> {
    using Type = typename Base::Interface;
};

}  // namespace com_object_detail

// One row of a class's interface table: a base of the class, and every interface identifier
// for which QueryInterface hands out that base's interface.
template <class Base, const IID&... Iids>
struct Implements {
    using BaseClass = Base;
    using Interface = typename com_object_detail::HandedOut<Base>::Type;
    static bool Answers(REFIID riid) { return (IsEqualIID(riid, Iids) || ...); }
};

// class Thing final : public ComObject<Thing, Implements<IThing, IID_IUnknown, IID_IThing>>
// Thing starts with one reference and is destroyed as its own class, Thing, by the Release
// that brings the count to 0; Thing names `friend ComObject;` when its destructor is private.
// A Thing with a member ReleasedTo(ULONG) hears every other Release with the count it left.
template <class Self, class... Rows>
class ComObject : public Rows::BaseClass... {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override final {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (!(Answer<Rows>(riid, ppv) || ...))
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    ULONG STDMETHODCALLTYPE AddRef() override final {
        return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    // acq_rel: every use of the object by other threads happens before its destruction.
    ULONG STDMETHODCALLTYPE Release() override final {
        const ULONG count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0)
            delete static_cast<Self*>(this);
        else if constexpr (requires(Self & self, ULONG left) { self.ReleasedTo(left); })
            static_cast<Self*>(this)->ReleasedTo(count);  // may be the last touch of Self
        return count;
    }

  protected:
    ComObject() = default;
    // Not virtual: the object is destroyed only by Release, as Self.
    ~ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // A new reference only while the count has not reached 0, for holders of an uncounted
    // pointer that may meet the object on its way to destruction.
    bool AddRefUnlessReleased() {
        ULONG count = refCount_.load(std::memory_order_relaxed);
        while (count != 0) {
            if (refCount_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed))
                return true;
        }
        return false;
    }

    // For tests that wait for others to let go of an object.
    ULONG CurrentCount() const { return refCount_.load(std::memory_order_acquire); }

  private:
    template <class Row>
    bool Answer(REFIID riid, void** ppv) {
        if (!Row::Answers(riid))
            return false;
        *ppv = static_cast<typename Row::Interface*>(this);
        return true;
    }

    std::atomic<ULONG> refCount_{1};
};

}  // namespace velmora::kest
