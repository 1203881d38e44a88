/*
 * Keeps a list of plug-in classes, describes them to a host by index and creates instances by
 * class id. Lifetime follows the atomic reference count: the release that reaches zero deletes the
 * factory, and its destructor clears the shared pointer under the lock that sharedFactory holds
 * while it reuses or builds one. The class list has no lock of its own, so registration must be
 * finished before several threads use the factory.
 */
#include "sdk/plugin_factory.h"

#include <cstring>
#include <mutex>
#include <new>

using namespace Steinberg;

namespace tidewell {
namespace {

// UTF-8 into a fixed UTF-16 field, always terminated. Truncation never splits
// a surrogate pair; malformed input becomes U+FFFD.
void utf8ToField(char16* dest, std::size_t size, const char8* src) {
    std::size_t out = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    while (*p) {
        char32_t c = 0xFFFD;
        int extra = 0;
        if (*p < 0x80) {
            c = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            c = *p & 0x1F, extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            c = *p & 0x0F, extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            c = *p & 0x07, extra = 3;
        }
        // The lead byte is consumed first. A byte that is no continuation stays unconsumed and is
        // decoded next as a lead, so E2 41 gives U+FFFD and then A. The terminating zero is no
        // continuation either, so a cut-off sequence cannot carry the read past the end.
        ++p;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        const std::size_t units = c > 0xFFFF ? 2 : 1;
        // Keeps one unit for the terminator: with size 64 and 62 units written, a single unit
        // still fits, but a pair is left out whole.
        if (out + units >= size) break;
        if (units == 2) {
            c -= 0x10000;
            dest[out++] = static_cast<char16>(0xD800 + (c >> 10));
            dest[out++] = static_cast<char16>(0xDC00 + (c & 0x3FF));
        } else {
            dest[out++] = static_cast<char16>(c);
        }
    }
    dest[out] = 0;
}

// A source that fills all N chars loses its last one to the terminator.
template <std::size_t N> void copyField(char8 (&dest)[N], const char8 (&src)[N]) {
    std::memcpy(dest, src, N);
    dest[N - 1] = 0;
}

// Recursive: a builder that gives up releases its factory, whose destructor
// takes this lock again on the same thread.
std::recursive_mutex& sharedMutex() {
    static std::recursive_mutex m;
    return m;
}

CPluginFactory* sharedInstance = nullptr;

} // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

CPluginFactory::~CPluginFactory() {
    std::lock_guard lock(sharedMutex());
    // A factory that sharedFactory has already replaced finds another pointer here and must leave
    // it alone.
    if (sharedInstance == this) sharedInstance = nullptr;
}

bool CPluginFactory::registerClass(const PClassInfo2& info, CreateFunction create, void* context) {
    // Unique class ids make the first match in createInstance the only one.
    if (!create || isRegistered(info.cid)) return false;
    try {
        classes.push_back({info, create, context});
    } catch (...) {
        return false;
    }
    return true;
}

bool CPluginFactory::isRegistered(const TUID cid) const {
    for (const Entry& e : classes)
        if (std::memcmp(e.info.cid, cid, sizeof(TUID)) == 0) return true;
    return false;
}

const CPluginFactory::Entry* CPluginFactory::entryAt(int32 index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= classes.size()) return nullptr;
    return &classes[static_cast<std::size_t>(index)];
}

bool CPluginFactory::tryAddRef() {
    uint32 n = refCount.load();
    // A failed exchange reloads n, so each round tests the current count for zero. A plain
    // increment could hand out an object whose release is already deleting it.
    while (n != 0)
        if (refCount.compare_exchange_weak(n, n + 1)) return true;
    return false;
}

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!iid) return kInvalidArgument;
    // The interfaces derive from one another in a single chain, so one pointer answers these four
    // ids.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid)) {
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef() {
    return ++refCount;
}

uint32 PLUGIN_API CPluginFactory::release() {
    // The count is kept in a local because the member is gone after the delete.
    const uint32 n = --refCount;
    if (n == 0) delete this;
    return n;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    *info = factoryInfo;
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() {
    return static_cast<int32>(classes.size());
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    const Entry* e = entryAt(index);
    if (!e || !info) return kInvalidArgument;
    std::memcpy(info->cid, e->info.cid, sizeof(TUID));
    info->cardinality = e->info.cardinality;
    copyField(info->category, e->info.category);
    copyField(info->name, e->info.name);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    const Entry* e = entryAt(index);
    if (!e || !info) return kInvalidArgument;
    *info = e->info;
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    const Entry* e = entryAt(index);
    if (!e || !info) return kInvalidArgument;
    const PClassInfo2& src = e->info;
    *info = PClassInfoW();
    std::memcpy(info->cid, src.cid, sizeof(TUID));
    info->cardinality = src.cardinality;
    copyField(info->category, src.category);
    utf8ToField(info->name, PClassInfo::kNameSize, src.name);
    info->classFlags = src.classFlags;
    copyField(info->subCategories, src.subCategories);
    utf8ToField(info->vendor, PClassInfoW::kVendorSize, src.vendor);
    utf8ToField(info->version, PClassInfoW::kVersionSize, src.version);
    utf8ToField(info->sdkVersion, PClassInfoW::kVersionSize, src.sdkVersion);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    for (const Entry& e : classes) {
        // cid points to the raw 16 bytes of a class id, not to a text, so zero bytes in it are
        // compared like any others.
        if (std::memcmp(e.info.cid, cid, sizeof(TUID)) != 0) continue;
        FUnknown* instance = nullptr;
        try {
            instance = e.create(e.context);
        } catch (const std::bad_alloc&) {
            return kOutOfMemory;
        } catch (...) {
            return kInternalError;
        }
        if (!instance) return kOutOfMemory;
        tresult result = kNoInterface;
        try {
            result = instance->queryInterface(iid, obj);
            // Success with a null pointer is treated as a refusal too, so the caller never gets
            // kResultOk without an object.
            if (result != kResultOk || !*obj) {
                result = kNoInterface;
                *obj = nullptr;
            }
            // The caller holds the reference queryInterface added; the creation
            // reference is ours to drop.
            instance->release();
        } catch (...) {
            *obj = nullptr;
            return kInternalError;
        }
        return result;
    }
    return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown*) {
    return kNotImplemented;
}

IPluginFactory* sharedFactory(FactoryBuilder build) {
    std::lock_guard lock(sharedMutex());
    // Another thread may have brought the count to zero and be waiting for this lock in the
    // destructor. The object's memory still exists then, tryAddRef refuses, and a new factory is
    // built below.
    if (sharedInstance && sharedInstance->tryAddRef()) return sharedInstance;
    if (!build) return nullptr;
    CPluginFactory* made = nullptr;
    try {
        made = build();
    } catch (...) {
        return nullptr;
    }
    // A builder that returned null leaves this null, so the next call builds again.
    sharedInstance = made;
    return made;
}

} // namespace tidewell
