// View tree: the size cascade, hit lists and ownership of children.

#include "gui_test_support.h"

#include <gtest/gtest.h>

using namespace VSTGUI;
using guitest::Log;
using guitest::ProbeContainer;
using guitest::ProbeView;

namespace {

/// outer(0,0,100,100) holds a, b and inner(10,10,60,60) holding d.
struct SizeTree : ::testing::Test {
    Log log;
    SharedPointer<ProbeContainer> outer =
        makeOwned<ProbeContainer>(CRect(0, 0, 100, 100), "outer", &log);
    // A plain pointer is enough: outer takes over the reference in SetUp and keeps the view alive.
    ProbeContainer* inner = new ProbeContainer(CRect(10, 10, 60, 60), "inner", &log);

    void SetUp() override {
        // Empty rectangles do here, because a notification does not depend on the child's own
        // size.
        outer->addView(new ProbeView(CRect(), "a", &log));
        outer->addView(new ProbeView(CRect(), "b", &log));
        outer->addView(inner);
        inner->addView(new ProbeView(CRect(), "d", &log));
    }
};

TEST_F(SizeTree, ChangedSizeNotifiesTheContainerThenEveryChildInOrder) {
    outer->setViewSize(CRect(0, 0, 200, 100));
    EXPECT_EQ(outer->getViewSize(), CRect(0, 0, 200, 100));
    // The order is depth first, each container ahead of its children. The leaves are told even
    // though their rectangles did not change.
    EXPECT_EQ(log, (Log{"outer size", "a size", "b size", "inner size", "d size"}));
}

TEST_F(SizeTree, UnchangedSizeNotifiesNobody) {
    outer->setViewSize(CRect(0, 0, 100, 100));
    inner->setViewSize(CRect(10, 10, 60, 60));
    EXPECT_TRUE(log.empty());
}

TEST_F(SizeTree, AResizedInnerContainerNotifiesOnlyItsOwnSubtree) {
    inner->setViewSize(CRect(10, 10, 70, 70));
    // Neither outer nor the siblings a and b hear of it; the notification only travels downwards.
    EXPECT_EQ(log, (Log{"inner size", "d size"}));
}

TEST_F(SizeTree, ChildrenKnowTheirParentBeforeAnyFrameExists) {
    // Children are indexed in the order they were added: a is 0, b is 1 and inner is 2.
    EXPECT_EQ(outer->getView(2), inner);
    EXPECT_EQ(inner->getParentView(), outer.get());
    EXPECT_EQ(inner->getView(0)->getParentView(), inner);
    EXPECT_EQ(outer->getFrame(), nullptr);
}

// --- getViewsAt ---------------------------------------------------------------

/// box(10,10,110,110) holds back(0,0,100,100) and, above it, group(20,20,60,60)
/// holding leaf(5,5,15,15) and a mouse-disabled cover(0,0,40,40) above the leaf.
struct HitTree : ::testing::Test {
    SharedPointer<CViewContainer> box = makeOwned<CViewContainer>(CRect(10, 10, 110, 110));
    CView* back = new CView(CRect(0, 0, 100, 100));
    CViewContainer* group = new CViewContainer(CRect(20, 20, 60, 60));
    CView* leaf = new CView(CRect(5, 5, 15, 15));
    CView* cover = new CView(CRect(0, 0, 40, 40));

    // Adding order is stacking order: a later child lies above the earlier ones, so group covers
    // back and cover lies over leaf.
    void SetUp() override {
        box->addView(back);
        box->addView(group);
        group->addView(leaf);
        group->addView(cover);
        cover->setMouseEnabled(false);
    }
    // The list holds smart pointers; they are turned into plain ones so that it compares directly
    // with the expected views.
    std::vector<CView*> at(CPoint p, const GetViewOptions& o) {
        CViewContainer::ViewList list;
        box->getViewsAt(p, list, o);
        std::vector<CView*> out;
        for (auto& v : list)
            out.push_back(v.get());
        return out;
    }
};

TEST_F(HitTree, ViewsUnderAPointTopmostFirst) {
    // (10,10) is box's origin: (40,40) lies on back, group, and in group on leaf and cover.
    const CPoint onLeaf(10 + 20 + 8, 10 + 20 + 8);
    // In box this is (90,90), past the group's edge at 60, so only back is hit. The point above is
    // (28,28) in box and (8,8) in group, within the leaf's 5 to 15.
    const CPoint onBackOnly(10 + 90, 10 + 90);
    // A shallow search returns direct children only. A deep one replaces a container by its hit
    // children, unless containers are asked for; then it comes after its children and before what
    // lies beneath.
    struct Case {
        const char* name;
        CPoint where;
        GetViewOptions options;
        std::vector<CView*> expected;
    } cases[] = {
        {"shallow", onLeaf, GetViewOptions(), {group, back}},
        {"deep", onLeaf, GetViewOptions().deep(), {cover, leaf, back}},
        {"deep with containers",
         onLeaf,
         GetViewOptions().deep().includeViewContainer(),
         {cover, leaf, group, back}},
        {"deep, mouse-enabled", onLeaf, GetViewOptions().deep().mouseEnabled(), {leaf, back}},
        {"outside the group", onBackOnly, GetViewOptions().deep(), {back}},
        {"outside everything", CPoint(5, 5), GetViewOptions().deep(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(at(c.where, c.options), c.expected) << c.name;
}

TEST_F(HitTree, InvisibleViewsAreSkippedUnlessAskedFor) {
    leaf->setVisible(false);
    const CPoint onLeaf(38, 38);
    // The mouse-enabled filter drops cover and the hidden leaf is skipped, which leaves nothing
    // from the group.
    EXPECT_EQ(at(onLeaf, GetViewOptions().deep().mouseEnabled()), (std::vector<CView*>{back}));
    EXPECT_EQ(at(onLeaf, GetViewOptions().deep().mouseEnabled().includeInvisible()),
              (std::vector<CView*>{leaf, back}));
}

TEST_F(HitTree, TopmostDeepViewAt) {
    EXPECT_EQ(box->getViewAt(CPoint(38, 38), GetViewOptions().deep().mouseEnabled()), leaf);
    // Without options the search does not descend, so the topmost direct child is returned.
    EXPECT_EQ(box->getViewAt(CPoint(38, 38)), group);
}

// --- ownership ----------------------------------------------------------------

struct CountedView : CView {
    // The constructor counts up and the destructor down, so the counter shows how many of these
    // views exist at the moment.
    CountedView(int* alive) : CView(CRect(0, 0, 1, 1)), alive(alive) { ++*alive; }
    ~CountedView() noexcept override { --*alive; }
    int* alive;
};

TEST(ViewOwnership, ContainerTakesTheCreatorsReferenceAndReleasesItOnRemoval) {
    int alive = 0;
    auto box = makeOwned<CViewContainer>(CRect(0, 0, 10, 10));
    auto* kept = new CountedView(&alive);
    auto* dropped = new CountedView(&alive);
    ASSERT_TRUE(box->addView(kept));
    ASSERT_TRUE(box->addView(dropped));
    // A new view starts with its creator's reference, and addView takes that one over instead of
    // adding its own. The count stays 1 and the test must not release it.
    EXPECT_EQ(kept->getNbReference(), 1);
    EXPECT_FALSE(box->addView(kept)) << "a view has one parent";

    EXPECT_TRUE(box->removeView(dropped));
    EXPECT_EQ(alive, 1);
    // Passing false removes the view without releasing it. The reference is back with the caller,
    // who has to call forget().
    EXPECT_TRUE(box->removeView(kept, false));
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(kept->getParentView(), nullptr);
    kept->forget();
    EXPECT_EQ(alive, 0);

    box->addView(new CountedView(&alive));
    // This was the last reference to the container, so it is destroyed together with the view just
    // added.
    box = nullptr;
    EXPECT_EQ(alive, 0) << "a released container releases its children";
}

TEST(ViewOwnership, SharedPointerCountsReferences) {
    int alive = 0;
    {
        // owned() adopts the reference the object was created with, so the count is 1 and not 2.
        SharedPointer<CView> a = owned<CView>(new CountedView(&alive));
        EXPECT_EQ(a->getNbReference(), 1);
        SharedPointer<CView> b = a;
        EXPECT_EQ(a->getNbReference(), 2);
        // A copy adds a reference, while a move hands over the existing one and leaves its source
        // null.
        SharedPointer<CView> c = std::move(b);
        EXPECT_EQ(a->getNbReference(), 2);
        EXPECT_EQ(b.get(), nullptr);
        // The object survives because c still holds it; the end of the block releases that last
        // reference.
        a = nullptr;
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

} // namespace
