/*
 * Runs UI::RectTransform through layout, folding of plain moves, re-parenting, sprite sizing,
 * animation binding and serialization, using the fixture's real object model. A typical test
 * builds rects with MakeRect, sets placement fields, triggers one action, and then compares the
 * getters and the journal with expected values. The journal is shared by message callbacks,
 * hierarchy callbacks and the scripting stub, so its order shows which came first. Handlers in
 * Recorder::onMessage and the installed service stubs refer to locals of a test, so they are
 * unhooked before those locals go out of scope.
 */
#include "TransformFixture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
// EXPECT_FLOAT_EQ allows 4 units in the last place, so layout sums may round differently but a
// real offset still fails.
void ExpectRect(const Rectf& expected, const Rectf& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.width, actual.width);
    EXPECT_FLOAT_EQ(expected.height, actual.height);
}

class RectTransformTest : public TransformTest
{
protected:
    // The parent is a root, so its size is the size delta itself, and with the pivot in the middle
    // its rect starts at (-100, -50). The journal is cleared last so that the resize made here is
    // not counted by the test.
    UI::RectTransform* Parent200x100()
    {
        UI::RectTransform* parent = MakeRect("parent");
        parent->SetSizeDelta(Vector2f(200, 100));
        Journal().clear();
        return parent;
    }
};

TEST_F(RectTransformTest, LayoutFromAnchorsPivotAndSizeDelta)
{
    struct Case
    {
        // Inputs for one layout. Size is the parent's size times (anchorMax - anchorMin) plus
        // sizeDelta, and the rect starts at minus pivot times size, in the child's own space.
        Vector2f anchorMin, anchorMax, sizeDelta, pivot, anchoredPosition;
        Rectf rect;
        // The anchor point, taken between the anchors at the pivot's fraction, plus
        // anchoredPosition.
        Vector3f localPosition;
    };
    // The last row traced: the width is 200 * 1 - 20 = 180 and the height 100 * 0 + 30 = 30, so
    // the rect starts at (-0.5 * 180, -1 * 30) = (-90, -30). The anchor point is the middle of the
    // parent's top edge, (0, 50), and the anchored offset of -10 brings the local position to (0,
    // 40). In the third row the anchor is the corner (-100, -50), which with (5, 5) gives (-95,
    // -45).
    const Case cases[] = {
        { Vector2f(0.5f, 0.5f), Vector2f(0.5f, 0.5f), Vector2f(100, 100), Vector2f(0.5f, 0.5f), Vector2f(0, 0), Rectf(-50, -50, 100, 100), Vector3f(0, 0, 0) },
        { Vector2f(0, 0), Vector2f(1, 1), Vector2f(0, 0), Vector2f(0.5f, 0.5f), Vector2f(0, 0), Rectf(-100, -50, 200, 100), Vector3f(0, 0, 0) },
        { Vector2f(0, 0), Vector2f(0, 0), Vector2f(20, 10), Vector2f(0, 0), Vector2f(5, 5), Rectf(0, 0, 20, 10), Vector3f(-95, -45, 0) },
        { Vector2f(0, 1), Vector2f(1, 1), Vector2f(-20, 30), Vector2f(0.5f, 1), Vector2f(0, -10), Rectf(-90, -30, 180, 30), Vector3f(0, 40, 0) },
    };
    for (const Case& c : cases)
    {
        UI::RectTransform* parent = Parent200x100();
        // Checks the parent first, because each expected row is worked out from this rectangle.
        ExpectRect(Rectf(-100, -50, 200, 100), parent->GetRect());
        UI::RectTransform* child = MakeRect("child", parent);
        // The setters run one by one, each on a child that is already laid out, so the final rect
        // must not depend on the values passed through on the way.
        child->SetAnchorMin(c.anchorMin);
        child->SetAnchorMax(c.anchorMax);
        child->SetSizeDelta(c.sizeDelta);
        child->SetPivot(c.pivot);
        child->SetAnchoredPosition(c.anchoredPosition);
        ExpectRect(c.rect, child->GetRect());
        ExpectNear(c.localPosition, child->GetLocalPosition());
    }
    // Under a plain transform the anchors have no effect.
    Transform* plain = Make("plain");
    // With no parent rectangle to anchor to, the anchored position (7, 8) is the local position as
    // it stands. Under a 200x100 rect the zero anchorMin would have shifted it.
    UI::RectTransform* child = MakeRect("child", plain);
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchoredPosition(Vector2f(7, 8));
    ExpectNear(Vector3f(7, 8, 0), child->GetLocalPosition());
}

// A resize must be reported from the leaves up, and only for rects whose own size changed.
TEST_F(RectTransformTest, DimensionChangesReachChildrenBeforeParents)
{
    UI::RectTransform* parent = Parent200x100();
    UI::RectTransform* stretched = MakeRect("stretched", parent);
    stretched->SetAnchorMin(Vector2f(0, 0));
    stretched->SetAnchorMax(Vector2f(1, 1));
    // Keeps its default anchors, which coincide, so its size does not follow the parent's and it
    // must not appear in the journal.
    UI::RectTransform* fixed = MakeRect("fixed", parent);
    Journal().clear();
    parent->SetSizeDelta(Vector2f(300, 100));
    // The whole list is compared, so an extra message, a missing one or parent before child all
    // fail.
    const std::vector<std::string> expected = { "OnRectTransformDimensionsChange:stretched", "OnRectTransformDimensionsChange:parent" };
    EXPECT_EQ(expected, Journal());
    ExpectRect(Rectf(-50, -50, 100, 100), fixed->GetRect());
    // Within 10 units in the last place nothing happens.
    Journal().clear();
    // Adding 5 to the bit pattern moves the float up 5 representable steps. Near 300 a step is
    // 2^-15, so the new width is about 300.00015, inside the tolerance of 10.
    float nudged = 300.0f;
    int32_t bits;
    memcpy(&bits, &nudged, 4);
    bits += 5;
    memcpy(&nudged, &bits, 4);
    parent->SetSizeDelta(Vector2f(nudged, 100));
    EXPECT_TRUE(Journal().empty());
    // Compared exactly: the near-equal value is not stored either, so the old 300 stays bit for
    // bit.
    EXPECT_EQ(300.0f, parent->GetSizeDelta().x);
    // The two zeros are equal although their bit patterns are far apart. The smallest positive and
    // negative denormals are not, although only zero lies between them: a difference of sign is
    // not covered by the tolerance.
    EXPECT_TRUE(UI::CompareApproximatelyULPs(Vector2f(0.0f, 1), Vector2f(-0.0f, 1)));
    EXPECT_FALSE(UI::CompareApproximatelyULPs(Vector2f(1e-45f, 1), Vector2f(-1e-45f, 1)));
}

// SetLocalPosition does not touch the anchored position at once. The difference waits and is
// folded in when a getter or a layout needs the placement.
TEST_F(RectTransformTest, PlainTransformMovesFoldIntoAnchoredPosition)
{
    UI::RectTransform* parent = Parent200x100();
    UI::RectTransform* child = MakeRect("child", parent);
    child->SetAnchoredPosition(Vector2f(1, 2));
    // From (1, 2, 0) this goes to (11, 7, 3). The x and y parts end up in the anchored position,
    // while z has no anchored counterpart and stays in the local position.
    child->SetLocalPosition(child->GetLocalPosition() + Vector3f(10, 5, 3));
    const Vector2f anchored = child->GetAnchoredPosition();
    EXPECT_FLOAT_EQ(11.0f, anchored.x);
    EXPECT_FLOAT_EQ(7.0f, anchored.y);
    ExpectNear(Vector3f(11, 7, 3), child->GetLocalPosition());
    // Rotation only: the anchored position stays.
    child->SetLocalRotation(Quaternionf(0, 0, 1, 1));
    EXPECT_EQ(anchored, child->GetAnchoredPosition());
    // A move still waiting when the parent's setter lays the child out is
    // folded first, not overwritten.
    child->SetLocalPosition(child->GetLocalPosition() + Vector3f(10, 5, 0));
    // The child's anchors sit at the parent's centre, which stays at 0 when the width grows, so
    // the result is simply (11 + 10, 7 + 5). Laying out from the old anchored position would put
    // the child back at (11, 7).
    parent->SetSizeDelta(Vector2f(300, 100));
    EXPECT_EQ(anchored + Vector2f(10, 5), child->GetAnchoredPosition());
    ExpectNear(Vector3f(21, 12, 3), child->GetLocalPosition());
}

// ReadPlacementIfSettled hands out all five fields in one go, but refuses while a plain move is
// pending, since the stored anchored position would then be out of date.
TEST_F(RectTransformTest, ThePlacementIsReadTogetherOnlyWithNoMoveWaitingToFold)
{
    UI::RectTransform* parent = Parent200x100();
    UI::RectTransform* child = MakeRect("child", parent);
    child->SetAnchorMin(Vector2f(0.25f, 0));
    child->SetAnchorMax(Vector2f(0.75f, 1));
    child->SetAnchoredPosition(Vector2f(1, 2));
    child->SetSizeDelta(Vector2f(30, 40));
    child->SetPivot(Vector2f(0, 1));
    // Filled in the order anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot. Callers index
    // into it, so the order is part of the contract.
    Vector2f fields[5];
    ASSERT_TRUE(child->ReadPlacementIfSettled(fields));
    const Vector2f expected[5] = {child->GetAnchorMin(), child->GetAnchorMax(), child->GetAnchoredPosition(), child->GetSizeDelta(),
                                  child->GetPivot()};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], fields[i]) << i;
    // A plain move waits to be folded into the anchored position: the
    // getters fold it, so the fields are not read together.
    child->SetLocalPosition(child->GetLocalPosition() + Vector3f(10, 5, 0));
    // Starts at zero to show that a refused read writes nothing: index 2 would otherwise hold the
    // old anchored position (1, 2).
    Vector2f untouched[5] = {};
    EXPECT_FALSE(child->ReadPlacementIfSettled(untouched));
    EXPECT_EQ(Vector2f(0, 0), untouched[2]);
    // This getter does the folding, (1, 2) + (10, 5), and thereby settles the rect, so the same
    // read succeeds right after it.
    EXPECT_EQ(Vector2f(11, 7), child->GetAnchoredPosition());
    ASSERT_TRUE(child->ReadPlacementIfSettled(fields));
    EXPECT_EQ(Vector2f(11, 7), fields[2]);
}

// Both rects stretch over their parent with zero size delta, so each must end with exactly the new
// parent's rectangle.
TEST_F(RectTransformTest, ReparentingRecomputesTheMovedRectOnce)
{
    UI::RectTransform* a = Parent200x100();
    UI::RectTransform* b = MakeRect("b");
    b->SetSizeDelta(Vector2f(400, 400));
    UI::RectTransform* moved = MakeRect("moved", a);
    moved->SetAnchorMin(Vector2f(0, 0));
    moved->SetAnchorMax(Vector2f(1, 1));
    moved->SetSizeDelta(Vector2f(0, 0));
    UI::RectTransform* inner = MakeRect("inner", moved);
    inner->SetAnchorMin(Vector2f(0, 0));
    inner->SetAnchorMax(Vector2f(1, 1));
    inner->SetSizeDelta(Vector2f(0, 0));
    Journal().clear();
    ASSERT_TRUE(moved->SetParent(b, kLocalPositionStays));
    ExpectRect(Rectf(-200, -200, 400, 400), moved->GetRect());
    ExpectRect(Rectf(-200, -200, 400, 400), inner->GetRect());
    // Counting catches a second layout pass, which the final rectangles alone could not show.
    int innerMessages = 0;
    for (const std::string& line : Journal())
        innerMessages += line == "OnRectTransformDimensionsChange:inner" ? 1 : 0;
    EXPECT_EQ(1, innerMessages);

    // Keeping the world pose keeps the size.
    UI::RectTransform* kept = MakeRect("kept", a);
    kept->SetAnchoredPosition(Vector2f(30, 0));
    ASSERT_TRUE(kept->SetParent(b, kWorldPositionStays));
    ExpectRect(Rectf(-50, -50, 100, 100), kept->GetRect());
    ExpectNear(Vector3f(30, 0, 0), kept->GetPosition());
}

// A script that re-parents the tree a rect was just moved into, from that
// rect's dimension message: the message comes once the hierarchy systems
// have all been told (the journaling one is told after the rect system), and
// the re-parenting that sent it ends on the tree as the script left it.
TEST_F(RectTransformTest, DimensionHandlersMayReparentTheTreeBeingReported)
{
    UI::RectTransform* a = Parent200x100();
    UI::RectTransform* b = MakeRect("b");
    b->SetSizeDelta(Vector2f(400, 400));
    UI::RectTransform* c = MakeRect("c");
    UI::RectTransform* moved = MakeRect("moved", a);
    moved->SetAnchorMin(Vector2f(0, 0));
    moved->SetAnchorMax(Vector2f(1, 1));
    moved->SetSizeDelta(Vector2f(0, 0));
    // Registered after moved is placed under a, because interest is set only on nodes that are in
    // the tree at that moment. Registered earlier, the later "kind4:moved" line could be missing.
    RegisterJournalingHierarchySystem(kHierarchyChangeParent, *a);
    Journal().clear();
    bool fired = false;
    // Acts once, on the first dimension message for moved; fired keeps later messages from
    // re-parenting b again. It runs inside moved->SetParent, so the tree changes while that call
    // is still on the stack.
    Recorder::onMessage = [&](const std::string& m, Recorder& r) {
        if (fired || m != "OnRectTransformDimensionsChange" || r.GetName() != std::string("moved"))
            return;
        fired = true;
        b->SetParent(c, kLocalPositionStays);
    };
    ASSERT_TRUE(moved->SetParent(b, kLocalPositionStays));
    // The handler captures locals by reference, so it is dropped as soon as the call under test
    // returns.
    Recorder::onMessage = nullptr;
    ASSERT_TRUE(fired);
    EXPECT_EQ(b, moved->GetParent());
    EXPECT_EQ(c, b->GetParent());
    EXPECT_EQ(c->GetHierarchy(), moved->GetHierarchy());
    // Entry 0 is the root and counts itself: c, b and moved make 3.
    EXPECT_EQ(3, c->GetHierarchy()->deepChildCount[0]);
    ExpectRect(Rectf(-200, -200, 400, 400), moved->GetRect());
    // A reference to the shared journal, not a copy, so the second half of the test sees the new
    // entries through it after the clear.
    const std::vector<std::string>& journal = Journal();
    const auto told = std::find(journal.begin(), journal.end(), std::string("kind4:moved"));
    const auto message = std::find(journal.begin(), journal.end(), std::string("OnRectTransformDimensionsChange:moved"));
    ASSERT_NE(journal.end(), told);
    // Compares positions in the journal: the hierarchy callback must have written its line before
    // the dimension message was sent.
    EXPECT_LT(told - journal.begin(), message - journal.begin());

    // A handler that destroys the moved rect: both fathers are still told
    // that their children changed.
    UI::RectTransform* doomed = MakeRect("doomed", a);
    doomed->SetAnchorMin(Vector2f(0, 0));
    doomed->SetAnchorMax(Vector2f(1, 1));
    doomed->SetSizeDelta(Vector2f(0, 0));
    // Fetched beforehand, because the handler destroys only the transform. The game object
    // outlives it and is destroyed separately below.
    GameObject* doomedGO = doomed->GetGameObjectPtr();
    Journal().clear();
    Recorder::onMessage = [&](const std::string& m, Recorder& r) {
        if (m == "OnRectTransformDimensionsChange" && r.GetName() == std::string("doomed"))
            DestroyObject(doomed);
    };
    // The move still counts as done although the rect is gone when the call returns, so the caller
    // must not use the pointer afterwards.
    EXPECT_TRUE(doomed->SetParent(b, kLocalPositionStays));
    Recorder::onMessage = nullptr;
    DestroyObject(doomedGO);
    // The rect made by Parent200x100 is named "parent", so this is the old father. Each father is
    // told exactly once, and the destroyed rect itself gets no message about its new parent.
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), std::string("OnTransformChildrenChanged:parent")));
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), std::string("OnTransformChildrenChanged:b")));
    EXPECT_EQ(0, std::count(journal.begin(), journal.end(), std::string("OnTransformParentChanged:doomed")));
    // Only moved from the first half is left under b.
    EXPECT_EQ(1u, b->GetChildrenCount());
}

// A getter or setter first folds every rect's pending plain moves. The
// fold lays out another rect whose rectangle was out of date, and that
// rect's handler destroys the rect being read or written: the message waits
// until the getter has read its value or the setter has stored it.
TEST_F(RectTransformTest, AFoldsDimensionMessageWaitsForTheGetterOrSetter)
{
    const struct
    {
        const char* what;
        // A plain function pointer, which is why the lambdas in the table capture nothing. Each
        // reads its value and checks it inside the call, since the rect no longer exists
        // afterwards.
        void (*use)(UI::RectTransform& rt);
    } cases[] = {
        { "GetRect", [](UI::RectTransform& rt) { EXPECT_EQ(100.0f, rt.GetRect().width); } },
        { "GetAnchoredPosition", [](UI::RectTransform& rt) { EXPECT_EQ(1.0f, rt.GetAnchoredPosition().x); } },
        { "SetSizeDelta", [](UI::RectTransform& rt) { rt.SetSizeDelta(Vector2f(30, 30)); } },
        { "GetWorldRectPose", [](UI::RectTransform& rt) { Vector3f p; Vector2f s; rt.GetWorldRectPose(p, s); EXPECT_EQ(1.0f, p.x); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        UI::RectTransform* used = MakeRect("used");
        UI::RectTransform* stale = MakeRect("stale");
        stale->SetSizeDelta(Vector2f(50, 50));
        // Puts the default 100x100 size back while the computed rectangle still has the 50 from
        // before. The next layout therefore finds a changed size and sends the message this test
        // needs.
        stale->ResetLayoutDefaults();
        // The pending move on stale makes the fold visit it even when the call is made on used.
        stale->SetLocalPosition(Vector3f(4, 2, 0));
        used->SetLocalPosition(Vector3f(1, 0, 0));
        // Kept as an ID because the pointer dangles once the handler has run; looking the ID up
        // gives null for a destroyed object.
        const int32_t usedID = used->GetInstanceID();
        Journal().clear();
        // The ID lookup keeps a second message for stale from destroying used twice.
        Recorder::onMessage = [&](const std::string& m, Recorder& r) {
            if (m == "OnRectTransformDimensionsChange" && r.GetName() == std::string("stale") && Object::IDToPointer(usedID))
                DestroyObject(used);
        };
        // Taken before the call for the same reason as the ID: used cannot be asked for its game
        // object afterwards.
        GameObject* usedGO = used->GetGameObjectPtr();
        c.use(*used);
        Recorder::onMessage = nullptr;
        EXPECT_EQ(nullptr, Object::IDToPointer(usedID));
        // The fold on stale was completed as well: its move arrived and its rectangle has the
        // default width again.
        EXPECT_EQ(Vector2f(4, 2), stale->GetAnchoredPosition());
        EXPECT_EQ(100.0f, stale->GetRect().width);
        // Everything is destroyed before the next round, because a fold covers all rects with
        // pending moves and leftovers would take part in it.
        GameObject* staleGO = stale->GetGameObjectPtr();
        DestroyObject(stale);
        DestroyObject(staleGO);
        DestroyObject(usedGO);
    }
}

// Stands in for the sprite side and returns fixed answers. The return value says whether there is
// a renderer and hasSprite whether that renderer has a sprite, so the test can switch the two
// apart.
class RecordingSprites : public IRectTransformSpriteServices
{
public:
    bool GetRendererSprite(GameObject&, bool& hasSprite, RectTransformSpriteInfo& sprite) override
    {
        hasSprite = hasSpriteAnswer;
        sprite = info;
        return hasRenderer;
    }
    bool hasRenderer = true;
    bool hasSpriteAnswer = true;
    // Gives the size 64 / 32 = 2 by 32 / 32 = 1. The offset (-1, -0.25), negated and divided by
    // that size, gives the pivot (0.5, 0.25).
    RectTransformSpriteInfo info = { 64, 32, 32, Vector2f(-1, -0.25f) };
};

TEST_F(RectTransformTest, SizeFromASpriteRenderer)
{
    RecordingSprites sprites;
    SetRectTransformSpriteServices(&sprites);
    UI::RectTransform* rt = MakeRect("rt");
    rt->ResetFromSiblings();
    EXPECT_EQ(Vector2f(2, 1), rt->GetSizeDelta());
    EXPECT_EQ(Vector2f(0.5f, 0.25f), rt->GetPivot());
    // A renderer without a sprite gives a 1x1 size.
    sprites.hasSpriteAnswer = false;
    rt->ResetFromSiblings();
    EXPECT_EQ(Vector2f(1, 1), rt->GetSizeDelta());
    sprites.hasRenderer = false;
    // Sets a size that neither other branch would produce, so finding it unchanged proves that
    // without a renderer the size is left alone.
    rt->SetSizeDelta(Vector2f(5, 5));
    rt->ResetFromSiblings();
    EXPECT_EQ(Vector2f(5, 5), rt->GetSizeDelta());
    // The stub lives on this test's stack, so the pointer is taken back before it goes.
    SetRectTransformSpriteServices(nullptr);
}

// Of the paths tried here the binding accepts just the local z, and only with 0 as the second
// argument. Depth is the one position part that the anchored position does not hold.
TEST_F(RectTransformTest, AnimatedDepthBinding)
{
    UI::RectTransformPropertyBinding binding;
    UI::RectTransform* rt = MakeRect("rt");
    AnimationGenericBinding generic = { 0 };
    EXPECT_FALSE(binding.GenerateBinding("m_LocalPosition.x", 0, generic));
    EXPECT_FALSE(binding.GenerateBinding("m_LocalPosition.z", 1, generic));
    ASSERT_TRUE(binding.GenerateBinding("m_LocalPosition.z", 0, generic));
    EXPECT_EQ(UI::RectTransformPropertyBinding::GetAttribute(), generic.attribute);
    EXPECT_STREQ("", binding.PropertyPathToCurveAttribute(rt, "m_AnchoredPosition.x"));
    EXPECT_STREQ("m_LocalPosition.z", binding.PropertyPathToCurveAttribute(rt, "m_LocalPosition.z"));
    AnimationBoundCurve curve = { rt };
    binding.SetFloatValue(curve, 4.0f);
    // Only z changes; x and y stay where the layout put them.
    ExpectNear(Vector3f(0, 0, 4), rt->GetLocalPosition());
    EXPECT_EQ(4.0f, binding.GetFloatValue(curve));
    Transform* plain = Make("plain");
    // A curve may be bound to a plain transform. The getter then answers 0, even after a set of 4.
    AnimationBoundCurve other = { plain };
    binding.SetFloatValue(other, 4.0f);
    EXPECT_EQ(0.0f, binding.GetFloatValue(other));
}

TEST_F(RectTransformTest, RectFieldsTransferAfterTheTransformPart)
{
    UI::RectTransform* rt = MakeRect("rt");
    rt->SetAnchorMin(Vector2f(0.1f, 0.2f));
    rt->SetAnchorMax(Vector2f(0.3f, 0.4f));
    rt->SetAnchoredPosition(Vector2f(5, 6));
    rt->SetSizeDelta(Vector2f(7, 8));
    rt->SetPivot(Vector2f(0.9f, 1));
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(bytes);
        // Without the references to parent and children the transform part has a fixed size, which
        // the offset of 40 below relies on.
        BinaryStreamWriter writer(kDontTransferHierarchyReferences);
        writer.GetCachedWriter().InitWrite(cacher);
        rt->VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
    }
    // The second 40 bytes are five Vector2f fields of two 4-byte floats each.
    ASSERT_EQ(40u + 40u, bytes.size());
    float floats[10];
    memcpy(floats, bytes.data() + 40, sizeof(floats));
    // Same order as the transfer writes them: both anchors, anchored position, size delta, pivot.
    // The comparison is exact because the floats are copied, not computed.
    const float expected[10] = { 0.1f, 0.2f, 0.3f, 0.4f, 5, 6, 7, 8, 0.9f, 1 };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(expected[i], floats[i]);

    // A stored tree with the old name "m_Position" reads into the anchored position.
    TypeTree tree;
    {
        // The builder is driven by the same transfer function as the writer, so the tree describes
        // the bytes written above field by field.
        TypeTreeBuilder builder(tree, kDontTransferHierarchyReferences, rt, 0);
        rt->VirtualRedirectTransfer(builder);
    }
    std::vector<std::string> rectFields;
    bool renamed = false;
    for (TypeTreeIterator c = tree.Root().Children(); !c.IsNull(); c = c.Next())
    {
        // Skips the transform part, which has no Vector2f fields, so the list holds the rect
        // fields alone.
        if (strcmp(c.Type(), "Vector2f") != 0)
            continue;
        rectFields.push_back(c.Name());
        EXPECT_EQ(static_cast<UInt32>(kTransferAsValueType), c.MetaFlags() & kTransferAsValueType);
        EXPECT_STREQ("float", c.Children().Type());
        if (strcmp(c.Name(), "m_AnchoredPosition") == 0)
        {
            // Changes only the label in the tree. Type, order and data stay, so the reader has to
            // match the field by its old name.
            tree.SetFieldName(c, "m_Position");
            renamed = true;
        }
    }
    EXPECT_EQ(std::vector<std::string>({ "m_AnchorMin", "m_AnchorMax", "m_AnchoredPosition", "m_SizeDelta", "m_Pivot" }), rectFields);
    // Without this the test could pass having renamed nothing, as the current name would be read
    // as usual.
    ASSERT_TRUE(renamed);
    UI::RectTransform* copy = static_cast<UI::RectTransform*>(Object::Produce(TypeOf<UI::RectTransform>(), TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
    copy->Reset();
    MemoryCacheReader cacher(bytes);
    TypeTreeReader reader(kDontTransferHierarchyReferences);
    reader.InitRead(tree.Root(), cacher, 0, bytes.size());
    copy->VirtualRedirectTransfer(reader);
    reader.End();
    // Reading stores fields without laying out, so the rect must be marked for a later layout.
    EXPECT_TRUE(copy->IsRectDirty());
    EXPECT_EQ(Vector2f(5, 6), copy->GetAnchoredPosition());
    EXPECT_EQ(Vector2f(0.9f, 1), copy->GetPivot());
}
}

namespace
{
// Writes into the same journal as the messages, so the order of removal messages and reapply
// requests can be checked in one list. Setting loaded to false plays the state without a script
// manager.
class RecordingScripting : public IRectTransformScriptingServices
{
public:
    bool HasScriptManager() override { return loaded; }
    void SendReapplyDrivenProperties(UI::RectTransform& rt) override { Journal().push_back(std::string("reapply:") + rt.GetName()); }
    bool loaded = true;
};

TEST_F(RectTransformTest, DeactivationAndAnimationAskToReapplyDrivenProperties)
{
    RecordingScripting scripting;
    SetRectTransformScriptingServices(&scripting);
    UI::RectTransform* rt = MakeRect("rt");
    MakeRect("inner", rt);
    Journal().clear();
    // With a nonzero argument the removal goes to the rect and then down to its children, and the
    // reapply request follows for the deactivated rect alone. With 0 only the request is made.
    rt->Deactivate(1);
    EXPECT_EQ(std::vector<std::string>({ "OnRectTransformRemoved:rt", "OnRectTransformRemoved:inner", "reapply:rt" }), Journal());
    Journal().clear();
    rt->Deactivate(0);
    EXPECT_EQ(std::vector<std::string>({ "reapply:rt" }), Journal());
    // Waking from animation (mode 16) updates with notification and reapplies;
    // waking on activation (mode 8) reapplies too, loading (mode 3) does not.
    struct Case
    {
        int mode;
        bool reapply;
    };
    const Case cases[] = { { 16, true }, { 8, true }, { 3, false } };
    for (const Case& c : cases)
    {
        Journal().clear();
        rt->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(c.mode));
        // Searches for the one line rather than comparing the list, since waking may also journal
        // other messages.
        EXPECT_EQ(c.reapply, std::find(Journal().begin(), Journal().end(), "reapply:rt") != Journal().end()) << c.mode;
    }
    // Without a script manager the request is not sent at all, so the journal stays empty.
    scripting.loaded = false;
    Journal().clear();
    rt->Deactivate(0);
    EXPECT_TRUE(Journal().empty());
    SetRectTransformScriptingServices(nullptr);
}
}
