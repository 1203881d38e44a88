#pragma once
// Base types shared by the whole GUI layer: integer and coordinate types, the
// intrusive reference count every GUI object carries, and a smart pointer for it.

#include <cstdint>
#include <utility>

namespace VSTGUI {

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;

using CCoord = double;
using IdStringPtr = const char*;
using UTF8StringPtr = const char*;

enum CMessageResult { kMessageUnknown = 0, kMessageNotified = 1 };

/// Anything SharedPointer can hold: remember() adds a reference, forget() drops one.
class IReference {
public:
    virtual void remember() = 0;
    virtual void forget() = 0;

protected:
    ~IReference() noexcept = default;
};

/// Intrusive, non-atomic reference count. A new object starts with one
/// reference, owned by whoever created it; the last forget() deletes it.
/// Everything here lives on the user-interface thread. The IReference base is
/// virtual so that a class may implement an interface deriving from IReference
/// and take the count from here.
class ReferenceCounted : virtual public IReference {
public:
    ReferenceCounted() = default;
    // A copy is a new object: it starts with its own single reference.
    ReferenceCounted(const ReferenceCounted&) noexcept {}
    ReferenceCounted& operator=(const ReferenceCounted&) noexcept { return *this; }
    virtual ~ReferenceCounted() noexcept = default;

    void forget() override {
        if (nbReference == 1) {
            beforeDelete();
            nbReference = 0;
            delete this;
            return;
        }
        if (nbReference > 0) --nbReference;
    }
    void remember() override { ++nbReference; }
    virtual int32_t getNbReference() const { return nbReference; }

protected:
    /// Called once, just before the last reference deletes the object.
    virtual void beforeDelete() {}

private:
    int32_t nbReference{1};
};

/// Base of every GUI object: reference counted and able to receive messages.
class CBaseObject : public ReferenceCounted {
public:
    CBaseObject() = default;
    CBaseObject(const CBaseObject&) = default;
    CBaseObject& operator=(const CBaseObject&) = default;
    ~CBaseObject() noexcept override = default;

    virtual CMessageResult notify(CBaseObject* sender, IdStringPtr message) {
        (void)sender;
        (void)message;
        return kMessageUnknown;
    }
    /// A fresh copy with one reference, or nullptr for objects that cannot be copied.
    virtual CBaseObject* newCopy() const { return nullptr; }
};

/// Holds one reference to a counted object.
template <class T> class SharedPointer {
public:
    SharedPointer() noexcept = default;
    /// Takes a new reference unless `remember` is false (the pointer's reference is adopted).
    SharedPointer(T* p, bool remember = true) noexcept : ptr(p) {
        if (ptr && remember) ptr->remember();
    }
    SharedPointer(const SharedPointer& o) noexcept : SharedPointer(o.ptr) {}
    template <class U> SharedPointer(const SharedPointer<U>& o) noexcept : SharedPointer(o.get()) {}
    SharedPointer(SharedPointer&& o) noexcept : ptr(std::exchange(o.ptr, nullptr)) {}
    ~SharedPointer() noexcept {
        if (ptr) ptr->forget();
    }

    SharedPointer& operator=(const SharedPointer& o) noexcept { return *this = o.ptr; }
    template <class U> SharedPointer& operator=(const SharedPointer<U>& o) noexcept {
        return *this = static_cast<T*>(o.get());
    }
    SharedPointer& operator=(SharedPointer&& o) noexcept {
        if (this != &o) {
            T* old = std::exchange(ptr, std::exchange(o.ptr, nullptr));
            if (old) old->forget();
        }
        return *this;
    }
    SharedPointer& operator=(T* p) noexcept {
        if (p != ptr) {
            if (p) p->remember();
            T* old = std::exchange(ptr, p);
            if (old) old->forget();
        }
        return *this;
    }

    T* get() const noexcept { return ptr; }
    T* operator->() const noexcept { return ptr; }
    T& operator*() const noexcept { return *ptr; }
    operator T*() const noexcept { return ptr; }
    explicit operator bool() const noexcept { return ptr != nullptr; }

    template <class U> SharedPointer<U> cast() const {
        return SharedPointer<U>(dynamic_cast<U*>(ptr));
    }

private:
    T* ptr{nullptr};
};

/// Adopts the creator's reference of a new object.
template <class T> SharedPointer<T> owned(T* p) noexcept {
    return SharedPointer<T>(p, false);
}
/// Adds a reference to an existing object.
template <class T> SharedPointer<T> shared(T* p) noexcept {
    return SharedPointer<T>(p, true);
}
template <class T, class... Args> SharedPointer<T> makeOwned(Args&&... args) {
    return owned(new T(std::forward<Args>(args)...));
}

/// Keeps an object alive for the scope of a call that may release it.
class CBaseObjectGuard {
public:
    explicit CBaseObjectGuard(CBaseObject* o) : obj(o) {
        if (obj) obj->remember();
    }
    ~CBaseObjectGuard() noexcept {
        if (obj) obj->forget();
    }
    CBaseObjectGuard(const CBaseObjectGuard&) = delete;
    CBaseObjectGuard& operator=(const CBaseObjectGuard&) = delete;

private:
    CBaseObject* obj;
};

} // namespace VSTGUI
