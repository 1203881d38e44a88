// The class factory in-process, with stand-in classes whose lifetimes are
// counted, so that leaked or over-released instances show.

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "pluginterfaces/base/ipluginbase.h"
#include "sdk/plugin_factory.h"

using namespace Steinberg;
using tidewell::CPluginFactory;

namespace {

// Answers FUnknown and IPluginBase only; deletes itself at reference zero.
class Counted : public IPluginBase {
public:
    // One tally for all instances, raised by the constructor and lowered by the destructor, so a
    // test can tell whether an object it no longer holds still exists.
    static inline int live = 0;
    Counted() { ++live; }
    virtual ~Counted() { --live; }
    tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(iid, IPluginBase::iid)) {
            // The reference is taken before the pointer goes out, so whoever asked owns it and
            // owes one release.
            addRef();
            *obj = static_cast<IPluginBase*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override {
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return refs;
    }

private:
    // Starts at one for the creator. In a successful createInstance the query raises it to 2,
    // dropping the creation reference brings it back to 1, and the caller's release ends it at 0.
    uint32 refs = 1;
};

FUnknown* makeCounted(void*) {
    return static_cast<IPluginBase*>(new Counted);
}
// This and the next two functions each fail in their own way: a null result, an ordinary exception
// and an allocation failure. FailedCreationsLeaveNoObject expects a specific result code for each.
FUnknown* makeNull(void*) {
    return nullptr;
}
FUnknown* makeThrowing(void*) {
    throw std::runtime_error("constructor failed");
}
FUnknown* makeOutOfMemory(void*) {
    throw std::bad_alloc();
}

const FUID goodId(0x11111111, 0x22222222, 0x33333333, 0x44444444);
// The three failing classes differ only in their last word, so a lookup that compared just the
// start of an identifier would refuse the second one as a duplicate and SetUp would fail.
const FUID nullId(0x55555555, 0, 0, 1);
const FUID throwingId(0x55555555, 0, 0, 2);
const FUID oomId(0x55555555, 0, 0, 3);
const FUID unknownId(0x66666666, 0, 0, 0);

// Only identifier, name and vendor vary; the fixed values are the ones ClassInfoInAllThreeForms
// reads back. Callers here leave the vendor empty.
PClassInfo2 record(const FUID& id, const char* name, const char* vendor = "") {
    return PClassInfo2(id, PClassInfo::kManyInstances, "Test Class", name, 1, "Fx|Delay", vendor,
                       "2.3.4.5", "VST 3.8.0");
}

// Reads up to the terminating zero, so the field must be terminated. The result compares directly
// with u"" literals.
std::u16string u16(const char16* s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s));
}

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tally is static and outlives each fixture; without the reset, a leak in one test
        // would also fail the next.
        Counted::live = 0;
        // "Tidewell Ω" and an emoji beyond the basic plane, in UTF-8.
        ASSERT_TRUE(factory->registerClass(record(goodId, "Tidewell \xCE\xA9 \xF0\x9F\x8C\x8A"),
                                           makeCounted));
        // Registration order gives the indices: goodId is 0, then 1, 2 and 3 for the failing
        // classes. The tests read index 0 and use 4 as the first index out of range.
        ASSERT_TRUE(factory->registerClass(record(nullId, "null"), makeNull));
        ASSERT_TRUE(factory->registerClass(record(throwingId, "throws"), makeThrowing));
        ASSERT_TRUE(factory->registerClass(record(oomId, "oom"), makeOutOfMemory));
    }
    void TearDown() override {
        // Zero here means the test gave back each factory reference it took. The factory is gone
        // before the instances are counted, so nothing it held can hide in the tally.
        EXPECT_EQ(factory->release(), 0u);
        EXPECT_EQ(Counted::live, 0) << "an instance leaked or was freed twice";
    }

    // Built anew for each test with a single reference, which TearDown releases.
    CPluginFactory* factory = new CPluginFactory(PFactoryInfo(
        "Vendor", "https://example.invalid", "mailto:a@b.invalid", PFactoryInfo::kUnicode));
};

TEST_F(FactoryTest, RegistrationRefusesDuplicatesAndMissingCreateFunctions) {
    // The name is new but the identifier is not: duplicates are judged by identifier alone.
    EXPECT_FALSE(factory->registerClass(record(goodId, "again"), makeCounted));
    EXPECT_FALSE(factory->registerClass(record(unknownId, "none"), nullptr));
    // Still the four from SetUp, so neither refused call left an entry behind.
    EXPECT_EQ(factory->countClasses(), 4);
    EXPECT_TRUE(factory->isRegistered(goodId));
    EXPECT_FALSE(factory->isRegistered(unknownId));
}

TEST_F(FactoryTest, ClassInfoInAllThreeForms) {
    PFactoryInfo fi;
    ASSERT_EQ(factory->getFactoryInfo(&fi), kResultOk);
    EXPECT_STREQ(fi.vendor, "Vendor");
    EXPECT_EQ(fi.flags, PFactoryInfo::kUnicode);

    PClassInfo c1;
    ASSERT_EQ(factory->getClassInfo(0, &c1), kResultOk);
    EXPECT_EQ(FUID::fromTUID(c1.cid), goodId);
    EXPECT_STREQ(c1.category, "Test Class");
    EXPECT_EQ(c1.cardinality, PClassInfo::kManyInstances);

    PClassInfo2 c2;
    ASSERT_EQ(factory->getClassInfo2(0, &c2), kResultOk);
    EXPECT_STREQ(c2.name, "Tidewell \xCE\xA9 \xF0\x9F\x8C\x8A");
    EXPECT_STREQ(c2.subCategories, "Fx|Delay");
    EXPECT_EQ(c2.classFlags, 1u);

    PClassInfoW w;
    ASSERT_EQ(factory->getClassInfoUnicode(0, &w), kResultOk);
    EXPECT_EQ(FUID::fromTUID(w.cid), goodId);
    // The two UTF-8 bytes CE A9 become one UTF-16 unit, 03A9, while the four bytes of the emoji
    // become the surrogate pair D83C DF0A. A conversion limited to single units would lose the
    // second.
    EXPECT_EQ(u16(w.name), u"Tidewell \u03A9 \U0001F30A");
    // An empty class vendor stays empty; the factory's own "Vendor" is not filled in.
    EXPECT_EQ(u16(w.vendor), u"");
    EXPECT_EQ(u16(w.version), u"2.3.4.5");
    EXPECT_EQ(u16(w.sdkVersion), u"VST 3.8.0");
    EXPECT_STREQ(w.subCategories, "Fx|Delay");
    EXPECT_EQ(w.classFlags, 1u);
}

TEST_F(FactoryTest, BadIndicesAndNullPointersAreRefused) {
    PClassInfo c1;
    PClassInfo2 c2;
    PClassInfoW w;
    for (int32 index : {-1, 4, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(factory->getClassInfo(index, &c1), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfo2(index, &c2), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfoUnicode(index, &w), kInvalidArgument);
    }
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo2(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfoUnicode(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->queryInterface(IPluginFactory::iid, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(goodId, IPluginBase::iid, nullptr), kInvalidArgument);

    // Points at something real first, so the null check below proves that the refusal overwrote
    // it.
    void* obj = &w;
    EXPECT_EQ(factory->createInstance(nullptr, IPluginBase::iid, &obj), kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
    obj = &w;
    EXPECT_EQ(factory->createInstance(goodId, nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
}

TEST_F(FactoryTest, FactoryAnswersItsThreeInterfaces) {
    for (const FUID* iid :
         {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid}) {
        void* obj = nullptr;
        ASSERT_EQ(factory->queryInterface(*iid, &obj), kResultOk);
        EXPECT_EQ(obj, static_cast<IPluginFactory3*>(factory));
        // Each successful query added a reference; without this release TearDown would not reach
        // zero.
        factory->release();
    }
    void* obj = factory;
    EXPECT_EQ(factory->queryInterface(IPluginBase::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

TEST_F(FactoryTest, CreateInstanceHandsOverExactlyOneReference) {
    void* obj = nullptr;
    ASSERT_EQ(factory->createInstance(goodId, IPluginBase::iid, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(Counted::live, 1);
    // The creation reference is gone: the caller's is the only one left.
    EXPECT_EQ(static_cast<IPluginBase*>(obj)->release(), 0u);
    EXPECT_EQ(Counted::live, 0);
}

struct CreateCase {
    const char* what;
    const FUID* cid;
    const FUID* iid;
    tresult expected;
};

TEST_F(FactoryTest, FailedCreationsLeaveNoObject) {
    // Only the second case builds an object: Counted is created, refuses the interface, and must
    // then be destroyed by dropping its creation reference. Exceptions have to come back as result
    // codes, with bad_alloc kept apart from other errors.
    const CreateCase cases[] = {
        {"unknown class", &unknownId, &IPluginBase::iid, kNoInterface},
        {"interface the object lacks", &goodId, &IPluginFactory::iid, kNoInterface},
        {"create function returns null", &nullId, &IPluginBase::iid, kOutOfMemory},
        {"create function throws", &throwingId, &IPluginBase::iid, kInternalError},
        {"create function runs out of memory", &oomId, &IPluginBase::iid, kOutOfMemory},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(c.what);
        void* obj = factory; // garbage the factory must overwrite
        EXPECT_EQ(factory->createInstance(*c.cid, *c.iid, &obj), c.expected);
        EXPECT_EQ(obj, nullptr);
        EXPECT_EQ(Counted::live, 0);
    }
}

// The module-wide factory: built once, shared with a new reference per call,
// rebuilt after the last reference is gone.
int builds = 0;
// The builder takes no arguments, so the tests steer it through these globals and set both before
// use, since values persist between tests.
bool buildFails = false;

CPluginFactory* buildTestFactory() {
    // Counted before the failure check, so failed attempts show up too.
    ++builds;
    if (buildFails) return nullptr;
    auto* f = new CPluginFactory(PFactoryInfo("V", "", "", 0));
    f->registerClass(record(goodId, "x"), makeCounted);
    return f;
}

TEST(SharedFactory, SharedUntilReleasedThenRebuilt) {
    builds = 0;
    buildFails = false;
    IPluginFactory* a = tidewell::sharedFactory(buildTestFactory);
    ASSERT_NE(a, nullptr);
    // addRef returns the raised count, so one less is the count before it; the release below
    // restores it.
    const uint32 countAfterFirst = a->addRef() - 1;
    a->release();
    IPluginFactory* b = tidewell::sharedFactory(buildTestFactory);
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->addRef() - 1, countAfterFirst + 1);
    b->release();
    EXPECT_EQ(builds, 1);

    // One reference remains after two calls and one release, so the module itself holds none that
    // would keep the factory alive.
    EXPECT_EQ(b->release(), 1u);
    EXPECT_EQ(a->release(), 0u); // destroyed: the module forgets it

    IPluginFactory* c = tidewell::sharedFactory(buildTestFactory);
    ASSERT_NE(c, nullptr);
    // The build count proves the rebuild; comparing pointers would not, as a new factory may land
    // at the old address.
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(c->countClasses(), 1);
    EXPECT_EQ(c->release(), 0u);
}

TEST(SharedFactory, AFailedBuildIsRetriedByTheNextCall) {
    builds = 0;
    buildFails = true;
    EXPECT_EQ(tidewell::sharedFactory(buildTestFactory), nullptr);
    buildFails = false;
    IPluginFactory* f = tidewell::sharedFactory(buildTestFactory);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(f->release(), 0u);
    // Runs only after f is released: while a shared factory lives, it is handed out without
    // calling the builder. The exception must end as null.
    EXPECT_EQ(tidewell::sharedFactory([]() -> CPluginFactory* { throw std::bad_alloc(); }),
              nullptr);
}

} // namespace
