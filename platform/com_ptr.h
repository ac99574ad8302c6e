// Owning smart pointer for COM references: the one place, besides the objects' own
// IUnknown methods, where AddRef and Release are called by hand.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/api.h"

namespace velmora::kest {

template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference to `raw`.
    explicit ComPtr(T* raw) : ptr_(raw) {
        if (ptr_)
            ptr_->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.ptr_) {}
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    template <class U>
    ComPtr(ComPtr<U>&& other) noexcept : ptr_(other.Detach()) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Adopts a reference the caller already owns (for example one returned by a
    // creating call).
    static ComPtr Adopt(T* raw) {
        ComPtr result;
        result.ptr_ = raw;
        return result;
    }

    T* Get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // Releases the held reference and returns the slot for an out argument.
    T** Put() {
        Reset();
        return &ptr_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    // Gives up ownership without releasing.
    [[nodiscard]] T* Detach() { return std::exchange(ptr_, nullptr); }

    void Reset() {
        // Cleared before the release, so a re-entrant destructor never sees the old value.
        if (T* old = std::exchange(ptr_, nullptr))
            old->Release();
    }

    void Swap(ComPtr& other) noexcept { std::swap(ptr_, other.ptr_); }

    // Writes a new counted reference into an out argument.
    void CopyTo(T** out) const {
        *out = ptr_;
        if (ptr_)
            ptr_->AddRef();
    }

  private:
    T* ptr_ = nullptr;
};

template <class T, class U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) {
    return a.Get() == b.Get();
}

}  // namespace velmora::kest
