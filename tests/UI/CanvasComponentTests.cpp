// Canvases, canvas groups and canvas renderers as components: defaults and
// clamps, the manager's order, nesting and override sorting, gathering and
// order indices, dirty copies into the draw entries, group alphas, the
// layering key and the rect-transform geometry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/UI/CanvasDrawing.h"
#include "Runtime/UI/CanvasGeometryJobs.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasUpdate.h"
#include "Runtime/UI/RectTransformUtility.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"
#include "tests/UI/UITestSupport.h"

using namespace UI;

namespace
{
// Base for these tests: UITest supplies the makers and Frame(), and EntryOf adds the step from a
// renderer to the draw entry its canvas keeps for it.
class CanvasTest : public UITest
{
protected:
    // The slot's entryIndex is assigned by gathering, so this is valid only after a Frame() has
    // placed the renderer under a canvas; neither the canvas pointer nor the index is checked. The
    // reference points into the entries array, which a later gathering can rearrange, so look it
    // up again after each Frame().
    CanvasDrawEntry& EntryOf(CanvasRenderer& renderer) { return renderer.GetCanvas()->GetRenderData().entries[renderer.GetSlot().entryIndex]; }
};

// A canvas as a file of the given version stores it, with the fields it
// names only.
struct StoredCanvas
{
    int version = 3;
    int renderMode = 0;
    int channels = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version has to travel in the type tree, since the canvas decides by it whether the
        // channels are upgraded on reading.
        transfer.SetVersion(version);
        transfer.Transfer(renderMode, "m_RenderMode");
        transfer.Transfer(channels, "m_AdditionalShaderChannelsFlag");
    }
};
} // namespace

// The upgrade replaces the stored channels and does not merge them: version 1 with 4 stored reads
// as 25, where an OR would give 29. From version 3 on the stored value stands, 0 included.
TEST_F(CanvasTest, StoredCanvasesBeforeVersionThreeHaveTheExtraChannels)
{
    struct Case
    {
        int version, stored, expected;
    } cases[] = {{2, 0, 25}, {1, 4, 25}, {3, 8, 8}, {3, 0, 0}};
    for (const Case& c : cases)
    {
        StoredCanvas old{c.version, 1, c.stored};
        TypeTree tree;
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        WriteWithTypeTree(old, "Canvas", tree, bytes);
        Canvas* canvas = static_cast<Canvas*>(AddComponents(*MakeObject("Stored", nullptr, {"RectTransform"}), TypeOf<Canvas>(), nullptr));
        // Set before the read, because StoredCanvas has no plane distance; 40 must survive the
        // read, where a reset to a default would show.
        canvas->SetPlaneDistance(40);
        ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *canvas));
        EXPECT_EQ(c.expected, canvas->GetAdditionalShaderChannelsFlag()) << "version " << c.version;
        // The own mode is asked for because the canvas has no camera here, and GetRenderMode()
        // would then report an overlay in place of the stored 1.
        EXPECT_EQ(1, canvas->GetOwnRenderMode());
        EXPECT_FLOAT_EQ(40, canvas->GetPlaneDistance()) << "a field the file lacks keeps its value";
    }
}

TEST_F(CanvasTest, NewCanvasesAreWorldSpaceAndSettersClampOrTruncate)
{
    Canvas* canvas = MakeCanvas("C", 2);
    // Made without MakeCanvas, which is given a mode, so that the component's own default is what
    // gets tested.
    Canvas* fresh = static_cast<Canvas*>(AddComponents(*MakeObject("F", nullptr, {"RectTransform"}), TypeOf<Canvas>(), nullptr));
    EXPECT_EQ(kRenderModeWorldSpace, fresh->GetRenderMode());
    canvas->SetScaleFactor(0);
    EXPECT_FLOAT_EQ(0.0001f, canvas->GetScaleFactor());
    // The factor is already at its lower limit here, so the check shows that NaN is not stored:
    // afterwards the value still compares equal to 0.0001.
    canvas->SetScaleFactor(NAN);
    EXPECT_FLOAT_EQ(0.0001f, canvas->GetScaleFactor());
    // CheckConsistency has a higher floor than the setter: the 0.0001 that SetScaleFactor accepts
    // is raised to 0.001.
    canvas->CheckConsistency();
    EXPECT_FLOAT_EQ(0.001f, canvas->GetScaleFactor());
    canvas->SetReferencePixelsPerUnit(-3);
    EXPECT_FLOAT_EQ(0.0001f, canvas->GetReferencePixelsPerUnit());
    // Sorting orders are cut to 16 signed bits and not clamped: 70000 - 65536 = 4464, and 40000,
    // above 32767, wraps to 40000 - 65536 = -25536.
    canvas->SetSortingOrder(70000);
    EXPECT_EQ(4464, canvas->GetSortingOrder());
    canvas->SetSortingOrder(40000);
    EXPECT_EQ(-25536, canvas->GetSortingOrder());
    // A camera canvas without a camera draws as an overlay.
    canvas->SetRenderMode(kRenderModeScreenSpaceCamera);
    EXPECT_EQ(kRenderModeScreenSpaceOverlay, canvas->GetRenderMode());
}

TEST_F(CanvasTest, TheManagerListsOverlaysBySortingOrderThenCamerasByDistance)
{
    Canvas* five = MakeCanvas("Five", 0);
    five->SetSortingOrder(5);
    Canvas* minusTwo = MakeCanvas("MinusTwo", 0);
    minusTwo->SetSortingOrder(-2);
    Canvas* tie = MakeCanvas("Tie", 0);
    tie->SetSortingOrder(5);
    CanvasManager& manager = *GetCanvasManager();
    // The render order is the canvas's place in the sorted list, so the expected values 0, 1 and 2
    // hold only after this sort and while these three are the only canvases.
    manager.SortCanvases();
    EXPECT_EQ(0, minusTwo->GetRenderOrder());
    // Equal orders: the lower instance id first.
    Canvas* first = five->GetInstanceID() < tie->GetInstanceID() ? five : tie;
    // Which of the two tied canvases has the lower id is not assumed from the order of creation,
    // so the expectation is worked out from the ids.
    Canvas* second = first == five ? tie : five;
    EXPECT_EQ(1, first->GetRenderOrder());
    EXPECT_EQ(2, second->GetRenderOrder());

    GameObject* camGo = CreateGameObjectWithComponents("Cam", {"Transform", "Camera"});
    Camera* camera = camGo->QueryComponent<Camera>();
    Canvas* near = MakeCanvas("Near", 1);
    // Both canvases share one camera, so only the plane distance can order them: the one at 200
    // comes before the one at 100, which draws far before near.
    near->SetCamera(camera);
    near->SetPlaneDistance(100);
    Canvas* far = MakeCanvas("Far", 1);
    far->SetCamera(camera);
    far->SetPlaneDistance(200);
    manager.SortCanvases();
    EXPECT_LT(far->GetRenderOrder(), near->GetRenderOrder());
    EXPECT_LT(second->GetRenderOrder(), far->GetRenderOrder());
    // Listing twice changes nothing.
    const size_t count = manager.GetCanvases().size();
    manager.AddCanvas(far);
    EXPECT_EQ(count, manager.GetCanvases().size());
}

TEST_F(CanvasTest, ScreenSpaceRootsCoverTheScreenOrSitInFrontOfTheirCamera)
{
    GameObject* holder = MakeObject("Holder", nullptr, {"Transform"});
    // The parent's offset must not leak into the result: the expected local x is 160, where
    // placing the canvas at world x 160 would give a local x of 150.
    holder->QueryComponent<Transform>()->SetPosition(Vector3f(10, 0, 0));
    Canvas* overlay = MakeCanvas("Overlay", 0, holder->QueryComponent<Transform>());
    RectTransform* rect = static_cast<RectTransform*>(TransformOf(overlay));
    rect->SetPosition(Vector3f(1, 2, 5));
    overlay->SetScaleFactor(2);
    overlay->UpdateCanvasRectTransform(true);
    // The test screen is 320 by 240, so its centre is (160, 120). With a scale factor of 2 the
    // size becomes 320 / 2 by 240 / 2, and size times scale covers the screen again. The z of 5
    // set above is overwritten with 0.
    EXPECT_EQ(Vector3f(160, 120, 0), rect->GetLocalPosition());
    EXPECT_EQ(Vector3f(2, 2, 2), rect->GetLocalScale());
    EXPECT_EQ(Vector2f(160, 120), rect->GetSizeDelta());
    EXPECT_EQ(Vector2f(0, 0), rect->GetAnchorMax());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect->GetPivot());

    GameObject* camGo = CreateGameObjectWithComponents("Cam", {"Transform", "Camera"});
    Camera* camera = camGo->QueryComponent<Camera>();
    // A field of view of 90 degrees makes the tangent of its half 1, so the visible height at
    // distance 50 is exactly 100 units.
    camera->SetFieldOfView(90);
    camGo->QueryComponent<Transform>()->SetPosition(Vector3f(0, 1, 0));
    Canvas* facing = MakeCanvas("Facing", 1);
    facing->SetCamera(camera);
    facing->SetPlaneDistance(50);
    facing->UpdateCanvasRectTransform(true);
    Transform* placed = TransformOf(facing);
    // The canvas lands at the camera's position plus the plane distance along its view: (0, 1, 0)
    // plus 50 along z.
    const Vector3f at = placed->GetPosition();
    EXPECT_NEAR(0, at.x, 1e-4f);
    EXPECT_NEAR(1, at.y, 1e-4f);
    EXPECT_NEAR(50, at.z, 1e-4f);
    // The plane's height over the screen's: 2 * 50 * tan(45 degrees) / 240.
    EXPECT_NEAR(100.0f / 240.0f, placed->GetLocalScale().x, 1e-5f);
    // Once its camera is gone the canvas covers the screen as an overlay.
    DestroyObjectImmediate(camGo);
    EXPECT_EQ(kRenderModeScreenSpaceOverlay, facing->GetRenderMode());
}

TEST_F(CanvasTest, NestedCanvasesReportTheirSortingRootUntilTheyOverride)
{
    Canvas* root = MakeCanvas("Root", 0);
    root->SetSortingOrder(3);
    Canvas* nested = MakeCanvas("Nested", 2, TransformOf(root));
    // Refreshes the cached parent pointer, through which the sorting and render mode getters below
    // reach the root.
    nested->UpdateParentCanvas();
    EXPECT_EQ(root, nested->GetParentCanvas());
    EXPECT_EQ(3, nested->GetSortingOrder());
    nested->SetSortingOrder(9); // ignored without override sorting
    EXPECT_EQ(3, nested->GetSortingOrder());
    // A nested canvas that does not override is not in the manager's list. Its render order is
    // then the list's size, one past the last valid index, so it must not be used to index the
    // list.
    EXPECT_EQ(GetCanvasManager()->GetCanvases().size(), static_cast<size_t>(nested->GetRenderOrder()));
    nested->SetOverrideSorting(true);
    // Set again because the earlier 9 was dropped, not remembered for the time when overriding is
    // switched on.
    nested->SetSortingOrder(9);
    EXPECT_EQ(9, nested->GetSortingOrder());
    EXPECT_LT(nested->GetRenderOrder(), static_cast<int>(GetCanvasManager()->GetCanvases().size()));
    // Overriding moves the canvas from its root's child list to the manager's list, but the render
    // mode still comes from the root, although this canvas was made with mode 2.
    EXPECT_TRUE(root->GetChildCanvases().empty());
    EXPECT_EQ(kRenderModeScreenSpaceOverlay, nested->GetRenderMode());
    // Torn down first (as a whole scene is), the root leaves no parent
    // pointer behind in the overriding canvas, which is outside its list.
    DestroyObject(root);
    EXPECT_EQ(nullptr, nested->GetParentCanvas());
    // Runs an update with the root gone, so that a leftover reference to it in the manager or the
    // orphaned canvas would be used here.
    Frame();
}

TEST_F(CanvasTest, GatheringPutsPopEntriesAfterTheChildrenAndNumbersTheElements)
{
    Canvas* canvas = MakeCanvas("C", 2);
    Material* material = MakeMaterial();
    CanvasRenderer* parent = MakeElement("Parent", TransformOf(canvas), Rectf(0, 0, 10, 10), material);
    // A pop instruction gives one renderer two entries: its own before the children and another
    // after them, so that state it sets up can be undone once they are drawn.
    parent->SetHasPopInstruction(true);
    parent->SetPopMaterialCount(1);
    CanvasRenderer* one = MakeElement("One", TransformOf(parent), Rectf(0, 0, 5, 5), material);
    CanvasRenderer* two = MakeElement("Two", TransformOf(parent), Rectf(5, 0, 5, 5), material);
    EXPECT_EQ(-1, one->GetAbsoluteDepth());
    Frame();
    CanvasRenderData& data = canvas->GetRenderData();
    // In order: Parent, One, Two, then the pop entry of Parent.
    ASSERT_EQ(4u, data.entries.size());
    EXPECT_EQ(0, parent->GetSlot().entryIndex);
    EXPECT_EQ(1, one->GetSlot().entryIndex);
    EXPECT_EQ(2, two->GetSlot().entryIndex);
    EXPECT_EQ(3, parent->GetPopSlot().entryIndex);
    EXPECT_EQ(0, parent->GetAbsoluteDepth());
    EXPECT_EQ(2, two->GetAbsoluteDepth());
    // The pop draw counts the element twice.
    EXPECT_EQ(8u + 4u + 4u, data.vertexTotal);
    // An inactive element leaves the list at the next gathering.
    one->GetGameObject().SetActive(false);
    // Requests the gathering directly, so the test depends only on what gathering does with an
    // inactive element.
    canvas->GetRenderData().flags |= kCanvasRegather;
    Frame();
    EXPECT_EQ(3u, data.entries.size());
    EXPECT_EQ(-1, one->GetAbsoluteDepth());
}

// A marker is an entry in the parent's list that stands for a nested canvas, holding its place
// among the elements. An overriding canvas is sorted by the manager instead, so it gets neither a
// marker nor a place in the child list.
TEST_F(CanvasTest, NestedCanvasesBecomeMarkersButOverrideSortingOnesDoNot)
{
    Canvas* canvas = MakeCanvas("C", 2);
    Material* material = MakeMaterial();
    MakeElement("Before", TransformOf(canvas), Rectf(0, 0, 10, 10), material);
    Canvas* nested = MakeCanvas("Nested", 2, TransformOf(canvas));
    Canvas* sorted = MakeCanvas("Sorted", 2, TransformOf(canvas));
    MakeElement("InNested", TransformOf(nested), Rectf(0, 0, 10, 10), material);
    MakeElement("InSorted", TransformOf(sorted), Rectf(0, 0, 10, 10), material);
    nested->UpdateParentCanvas();
    sorted->UpdateParentCanvas();
    sorted->SetOverrideSorting(true);
    Frame();
    int markers = 0;
    for (const CanvasDrawEntry& e : canvas->GetRenderData().entries)
        markers += e.nestedCanvas;
    EXPECT_EQ(1, markers);
    // Nested orders count the nested canvases alone: the element Before comes earlier in the
    // hierarchy, yet this one is 0.
    EXPECT_EQ(0.0f, nested->GetNestedOrder());
    ASSERT_EQ(1u, canvas->GetChildCanvases().size());
}

TEST_F(CanvasTest, NestedCanvasesWithoutElementsSortLastAndOthersKeepHierarchyOrder)
{
    Canvas* canvas = MakeCanvas("C", 2);
    Material* material = MakeMaterial();
    Canvas* empty = MakeCanvas("Empty", 2, TransformOf(canvas));
    Canvas* first = MakeCanvas("First", 2, TransformOf(canvas));
    Canvas* second = MakeCanvas("Second", 2, TransformOf(canvas));
    MakeElement("InFirst", TransformOf(first), Rectf(0, 0, 10, 10), material);
    MakeElement("InSecond", TransformOf(second), Rectf(0, 0, 10, 10), material);
    for (Canvas* c : {empty, first, second})
        c->UpdateParentCanvas();
    Frame();
    // -1 means no place was assigned. It is not compared as a plain number: the child list below
    // puts this canvas last, although -1 is less than 0 and although it comes first in the
    // hierarchy.
    EXPECT_EQ(-1.0f, empty->GetNestedOrder());
    EXPECT_EQ(0.0f, first->GetNestedOrder());
    EXPECT_EQ(1.0f, second->GetNestedOrder());
    const dynamic_array<Canvas*>& children = canvas->GetChildCanvases();
    ASSERT_EQ(3u, children.size());
    EXPECT_EQ((std::vector<Canvas*>{first, second, empty}), std::vector<Canvas*>(children.begin(), children.end()));
}

namespace
{
// The sorting layers of a stored tag manager, the rest of it absent.
struct StoredSortingLayers
{
    dynamic_array<SortingLayerEntry> layers;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The field name has to match the one TagManager reads, since reading through the type
        // tree pairs fields by name.
        transfer.Transfer(layers, "m_SortingLayers");
        transfer.Align();
    }
};
} // namespace

TEST_F(CanvasTest, NestedCanvasesSortByTheirOwnSortingLayerFirst)
{
    // A nested canvas without override sorting still carries the layer it
    // was stored with: its siblings are ordered by it before their places.
    StoredSortingLayers stored;
    stored.layers.emplace_back().name = "Default";
    stored.layers.back().uniqueID = 0;
    stored.layers.emplace_back().name = "Front";
    stored.layers.back().uniqueID = 44;
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(stored, "TagManager", tree, bytes);
    TagManager* tags =
        static_cast<TagManager*>(Object::Produce(TypeOf<TagManager>(), TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *tags));
    // A layer's value is its position in the list, not its unique id: id 44 is the second layer,
    // hence 1. Sorting compares these values.
    ASSERT_EQ(1, tags->GetSortingLayerValueFromUniqueID(44));
    // Layer ids are resolved through the registered manager, so it must be in place before any
    // canvas is given the layer 44.
    SetGameManager(kTagManager, tags);

    Canvas* canvas = MakeCanvas("C", 2);
    Material* material = MakeMaterial();
    // Made as a root and given its layer before it is moved under the canvas, because sorting
    // setters on a nested canvas without overriding may be ignored, as SetSortingOrder is.
    Canvas* front = MakeCanvas("Front", 2);
    front->SetSortingLayerID(44);
    TransformOf(front)->SetParent(TransformOf(canvas), 0);
    Canvas* plain = MakeCanvas("Plain", 2, TransformOf(canvas));
    MakeElement("InFront", TransformOf(front), Rectf(0, 0, 10, 10), material);
    MakeElement("InPlain", TransformOf(plain), Rectf(0, 0, 10, 10), material);
    front->UpdateParentCanvas();
    plain->UpdateParentCanvas();
    Frame();
    // The places follow the hierarchy, Front 0 and Plain 1, yet the child list below is Plain,
    // Front: layer value 0 sorts before 1, and the place only decides within one layer.
    EXPECT_EQ(0.0f, front->GetNestedOrder());
    EXPECT_EQ(1.0f, plain->GetNestedOrder());
    EXPECT_EQ(0, front->GetSortingLayerValue()) << "its sorting value is still its root's";
    const dynamic_array<Canvas*>& children = canvas->GetChildCanvases();
    EXPECT_EQ((std::vector<Canvas*>{plain, front}), std::vector<Canvas*>(children.begin(), children.end()));
    // Unregistered before it is destroyed, so that the manager slot never points to a dead object.
    SetGameManager(kTagManager, nullptr);
    DestroyObject(tags);
}

TEST_F(CanvasTest, AMovedCanvasTakesItsNewMatrixAndAnInvisibleOneBatchesNothing)
{
    Canvas* canvas = MakeCanvas("C", 2);
    MakeElement("E", TransformOf(canvas), Rectf(0, 0, 10, 10), MakeMaterial());
    Frame();
    ASSERT_EQ(1u, canvas->GetBatchData().batches.size());
    TransformOf(canvas)->SetPosition(Vector3f(7, 0, 0));
    Frame();
    // The matrix is the inverse of the canvas's placement, so a move by +7 shows as -7. No flag is
    // set by hand: a plain Frame() has to notice the move.
    EXPECT_FLOAT_EQ(-7.0f, canvas->GetRenderData().rootWorldToLocal.GetPosition().x);
    CanvasGroup* group = static_cast<CanvasGroup*>(AddComponents(canvas->GetGameObject(), TypeOf<CanvasGroup>(), nullptr));
    group->SetAlpha(0);
    canvas->GetRenderData().flags |= kCanvasRebatch;
    Frame();
    EXPECT_TRUE(canvas->GetBatchData().batches.empty());
    EXPECT_NE(nullptr, canvas->GetBatchData().buffers) << "the buffers stay";
}

TEST_F(CanvasTest, FlatScreenElementsAreDroppedAndBuffersServeWhileLargeEnough)
{
    Material* material = MakeMaterial();
    Canvas* overlay = MakeCanvas("Overlay", 0);
    // Zero width and a height of 10: no area, but still a mesh. An overlay drops it, while the
    // world canvas below batches the same shape.
    MakeElement("Line", TransformOf(overlay), Rectf(0, 0, 0, 10), material);
    Canvas* world = MakeCanvas("World", 2);
    CanvasRenderer* line = MakeElement("Line", TransformOf(world), Rectf(0, 0, 0, 10), material);
    Frame();
    EXPECT_TRUE(overlay->GetBatchData().batches.empty()) << "no area on the screen";
    EXPECT_EQ(1u, world->GetBatchData().batches.size());

    // The counter is shared by all canvases and keeps running, so the checks compare against this
    // reading and not against fixed numbers.
    const int made = GetCanvasBufferCreationCount();
    // A colour change rebuilds the vertex contents but leaves the counts alone, so the old buffers
    // still fit. The second quad below outgrows them and costs exactly one creation.
    line->SetColor(ColorRGBAf(1, 0, 0, 1));
    Frame();
    EXPECT_EQ(made, GetCanvasBufferCreationCount()) << "the same sizes reuse the buffers";
    MakeElement("More", TransformOf(world), Rectf(0, 0, 10, 10), material);
    Frame();
    EXPECT_EQ(made + 1, GetCanvasBufferCreationCount());
}

TEST_F(CanvasTest, RendererSettersMarkOnlyRealChangesButColourAlways)
{
    Canvas* canvas = MakeCanvas("C", 2);
    CanvasRenderer* r = MakeElement("E", TransformOf(canvas), Rectf(0, 0, 10, 10), MakeMaterial());
    Frame();
    EXPECT_EQ(0, r->GetDirtyFlags());
    // The colour setter does not compare with the current value, so even assigning the same colour
    // costs a rebatch.
    r->SetColor(r->GetColor());
    EXPECT_EQ(kDirtyColor | kDirtyRebatch, r->GetDirtyFlags());
    Frame();
    // These three calls repeat the state the renderer already has, so none of them may leave a
    // flag.
    r->SetCull(false);
    r->DisableRectClipping();
    r->SetMaterialCount(1);
    EXPECT_EQ(0, r->GetDirtyFlags());
    r->SetMaterialCount(-4); // counts as 0
    EXPECT_EQ(0, r->GetMaterialCount());
    LogCapture::Clear();
    // With the count at 0 even index 0 is out of bounds. SetMaterial does not grow the array, so
    // SetMaterialCount has to come first.
    r->SetMaterial(MakeMaterial(), 0);
    r->SetMaterial(MakeMaterial(), -1);
    EXPECT_EQ(2, LogCapture::Count("Failed setting material. Index is out of bounds."));
    r->SetMaterialCount(1);
    r->SetPopMaterialCount(2);
    // Clear drops the materials but leaves the pop material count as it was.
    r->Clear();
    EXPECT_EQ(0, r->GetMaterialCount());
    EXPECT_EQ(2, r->GetPopMaterialCount());
}

// An element draws the smaller of its submesh and material counts, with at most 8: 5 submeshes and
// 3 materials give 3, while 9 and 9 give 8.
TEST_F(CanvasTest, DrawCountsFollowSubmeshesAndMaterialsAndWarnPastEight)
{
    Canvas* canvas = MakeCanvas("C", 2);
    CanvasRenderer* r = MakeElement("E", TransformOf(canvas), Rectf(0, 0, 10, 10), MakeMaterial());
    r->SetMaterialCount(3);
    for (int i = 0; i < 3; ++i)
        r->SetMaterial(MakeMaterial(), i);
    LogCapture::Clear();
    r->SetMesh(MakeQuadMesh(Rectf(0, 0, 10, 10), 0, 5));
    Frame();
    EXPECT_EQ(3, EntryOf(*r).drawCount);
    // The warning comes from SetMesh itself, before any frame runs, so it is given once per
    // assignment and not once per frame.
    r->SetMesh(MakeQuadMesh(Rectf(0, 0, 10, 10), 0, 9));
    EXPECT_EQ(1, LogCapture::Count("has more than the 8 submeshes. Extra submeshes will be ignored."));
    r->SetMaterialCount(9);
    Frame();
    EXPECT_EQ(8, EntryOf(*r).drawCount);
    // A submesh past the 16-bit vertex range cannot be drawn: said once, and
    // the canvas draws nothing of it.
    Mesh* huge = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    huge->Reset();
    std::vector<Vector3f> positions(65536, Vector3f(1, 1, 0));
    huge->SetVertices(positions.data(), 65536);
    // Three indices are enough, because the range from the lowest to the highest index is what
    // counts: 0 to 65535 spans 65536 vertices, one more than allowed.
    const uint32_t triangle[3] = {0, 1, 65535};
    huge->SetIndices(triangle, 3, 0, kMeshTopologyTriangles, 0, 0);
    huge->RecalculateBounds();
    r->SetMaterialCount(1);
    LogCapture::Clear();
    r->SetMesh(huge);
    EXPECT_EQ(1, LogCapture::Count("has a submesh of 65536 vertices; a UI element draws at most 65535 vertices per submesh"));
    Frame();
    int drawn = 0;
    const CanvasBatchData& batches = canvas->GetBatchData();
    // usedDrawCalls, not the size of the array, says how many draw calls belong to the current
    // batches.
    for (int32_t i = 0; i < batches.usedDrawCalls; ++i)
        drawn += batches.drawCalls[static_cast<size_t>(i)].range.vertexCount;
    EXPECT_EQ(0, drawn);
}

TEST_F(CanvasTest, ElementsWithinAThousandthOfThePlaneAreFlat)
{
    Canvas* canvas = MakeCanvas("C", 2);
    Material* material = MakeMaterial();
    // The limit is inclusive: an offset of exactly 0.001 is still flat, 0.002 is not.
    CanvasRenderer* flat = MakeElement("Flat", TransformOf(canvas), Rectf(0, 0, 10, 10), material, nullptr, 0.001f);
    CanvasRenderer* raised = MakeElement("Raised", TransformOf(canvas), Rectf(0, 0, 10, 10), material, nullptr, 0.002f);
    Frame();
    EXPECT_EQ(1, EntryOf(*flat).flat);
    EXPECT_EQ(0, EntryOf(*raised).flat);
}

TEST_F(CanvasTest, GroupAlphasMultiplyAndStopAtAGroupIgnoringParents)
{
    Canvas* canvas = MakeCanvas("C", 2);
    GameObject& canvasGo = canvas->GetGameObject();
    CanvasGroup* outer = static_cast<CanvasGroup*>(AddComponents(canvasGo, TypeOf<CanvasGroup>(), nullptr));
    outer->SetAlpha(0.5f);
    GameObject* panel = MakeObject("Panel", TransformOf(canvas), {"RectTransform"});
    CanvasGroup* inner = static_cast<CanvasGroup*>(AddComponents(*panel, TypeOf<CanvasGroup>(), nullptr));
    inner->SetAlpha(1.5f);
    EXPECT_FLOAT_EQ(1.0f, inner->GetAlpha());
    inner->SetAlpha(-2);
    EXPECT_FLOAT_EQ(0.0f, inner->GetAlpha());
    inner->SetAlpha(0.5f);
    CanvasRenderer* r = MakeElement("E", static_cast<Transform*>(panel->QueryTransform()), Rectf(0, 0, 10, 10), MakeMaterial());
    Frame();
    EXPECT_FLOAT_EQ(0.5f, GetInheritedCanvasAlpha(*canvas));
    // The entry holds only the groups between the element and its canvas, so it is 0.5 from the
    // inner group and not 0.5 * 0.5 = 0.25. The group on the canvas itself is kept apart as the
    // canvas part, read by GetInheritedCanvasAlpha.
    EXPECT_FLOAT_EQ(0.5f, EntryOf(*r).groupAlpha);
    inner->SetIgnoreParentGroups(true);
    inner->SetAlpha(0.25f);
    Frame();
    EXPECT_FLOAT_EQ(0.25f, EntryOf(*r).groupAlpha);
    // A disabled group counts for nothing.
    inner->SetEnabled(false);
    // Marked by hand so that the entry's alpha is copied again; both flags are given, one for the
    // value and one for the batches built from it.
    r->MarkDirty(kDirtyGroupAlpha | kDirtyRebatch);
    Frame();
    EXPECT_FLOAT_EQ(1.0f, EntryOf(*r).groupAlpha);
    // A canvas part of 0 builds no batches.
    outer->SetAlpha(0);
    canvas->GetRenderData().flags |= kCanvasRebatch;
    Frame();
    EXPECT_TRUE(canvas->GetBatchData().batches.empty());
}

TEST_F(CanvasTest, ADirtyRendererOfAnInactiveCanvasIsNotListed)
{
    Canvas* canvas = MakeCanvas("C", 2);
    CanvasRenderer* r = MakeElement("E", TransformOf(canvas), Rectf(0, 0, 10, 10), MakeMaterial());
    Frame();
    canvas->GetGameObject().SetActive(false);
    // Calls the manager directly, past the renderer's own setters, so that the manager's refusal
    // is what is tested.
    GetCanvasManager()->MarkRendererDirty(canvas, r);
    EXPECT_FALSE(GetCanvasManager()->IsRendererDirty(canvas, r));
}

TEST_F(CanvasTest, TheLayeringKeyPutsOrderAndLayerInTheLowWordAndSetsTheGroupBits)
{
    // The low word is 0x80000000, plus the layer shifted left by 16, plus the order offset by
    // 32768. Order -1 becomes 32767, or 0x7FFF, so negative orders stay below positive ones in an
    // unsigned comparison.
    const uint64_t key = CanvasLayeringKey(0, -1);
    EXPECT_EQ(0xFFFFF00080007FFFull, key);
    EXPECT_EQ(0x80000000u | (1u << 16) | 32768u, static_cast<uint32_t>(CanvasLayeringKey(1, 0)));
}

TEST_F(CanvasTest, OverlayRectanglesContainPointsOnTheirEdges)
{
    GameObject* go = MakeObject("R", nullptr, {"RectTransform"});
    RectTransform* rect = go->QueryComponent<RectTransform>();
    // With the pivot at the corner the rectangle spans 0 to 100 by 0 to 50, so x = 100 lies
    // exactly on the right edge.
    rect->SetPivot(Vector2f(0, 0));
    rect->SetSizeDelta(Vector2f(100, 50));
    // Without a camera the point is taken as it is, in the same space as the rectangle's world
    // corners.
    EXPECT_TRUE(RectangleContainsScreenPoint(rect, Vector2f(100, 25), nullptr));
    EXPECT_FALSE(RectangleContainsScreenPoint(rect, Vector2f(100.5f, 25), nullptr));
    EXPECT_FALSE(RectangleContainsScreenPoint(nullptr, Vector2f(1, 1), nullptr));
}

// Under unrotated parents a rect's test takes its two x and two y values;
// it must answer as the quad of its transformed corners does, on and beside
// the edges too, for scaled, mirrored and turned chains.
TEST_F(CanvasTest, OverlayRectanglesAnswerAsTheirTransformedQuad)
{
    // The chains cover no change, uneven scales with values that round, a mirrored x, which swaps
    // left and right, and a turn of 45 degrees about z (sine and cosine of 22.5 degrees), where
    // the two x and two y values are not enough.
    const struct
    {
        Vector3f parentScale;
        Vector3f parentPosition;
        Quaternionf childRotation;
    } chains[] = {
        {Vector3f(1, 1, 1), Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1)},
        {Vector3f(1.37f, 0.61f, 1), Vector3f(10.3f, -7.9f, 3), Quaternionf(0, 0, 0, 1)},
        {Vector3f(-2, 1, 1), Vector3f(400.25f, 0.1f, 0), Quaternionf(0, 0, 0, 1)},
        {Vector3f(1, 1, 1), Vector3f(5, 5, 0), Quaternionf(0, 0, 0.38268343f, 0.92387953f)},
    };
    for (const auto& chain : chains)
    {
        SCOPED_TRACE(chain.parentScale.x);
        GameObject* parent = MakeObject("P", nullptr, {"RectTransform"});
        RectTransform* parentRect = parent->QueryComponent<RectTransform>();
        parentRect->SetLocalScale(chain.parentScale);
        parentRect->SetLocalPosition(chain.parentPosition);
        GameObject* go = MakeObject("R", parentRect, {"RectTransform"});
        RectTransform* rect = go->QueryComponent<RectTransform>();
        rect->SetPivot(Vector2f(0.3f, 0.7f));
        rect->SetSizeDelta(Vector2f(33.3f, 17.1f));
        rect->SetLocalPosition(Vector3f(2.2f, 1.1f, 0.5f));
        rect->SetLocalRotation(chain.childRotation);
        const Rectf r = rect->GetRect();
        // The corners go round the outline, so each one and the next, modulo 4, form an edge; the
        // midpoints below rely on that.
        Vector3f corners[4] = {{r.x, r.y, 0}, {r.x, r.y + r.height, 0}, {r.x + r.width, r.y + r.height, 0}, {r.x + r.width, r.y, 0}};
        rect->TransformPoints(corners, 4);
        std::vector<Vector2f> points;
        for (const Vector3f& c : corners)
            for (float dx : {-1.0f, 0.0f, 1.0f})
                for (float dy : {-1.0f, 0.0f, 1.0f})
                    points.push_back(Vector2f(dx == 0 ? c.x : std::nextafter(c.x, dx * INFINITY), dy == 0 ? c.y : std::nextafter(c.y, dy * INFINITY)));
        // Edge midpoints, the centre and far away.
        for (int i = 0; i < 4; ++i)
            points.push_back(Vector2f((corners[i].x + corners[(i + 1) % 4].x) / 2, (corners[i].y + corners[(i + 1) % 4].y) / 2));
        points.push_back(Vector2f((corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2));
        points.push_back(Vector2f(-1e6f, 3));
        // The quad test inside the corners' bounds.
        float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
        for (const Vector3f& c : corners)
        {
            minX = std::min(minX, c.x);
            maxX = std::max(maxX, c.x);
            minY = std::min(minY, c.y);
            maxY = std::max(maxY, c.y);
        }
        for (const Vector2f& p : points)
        {
            const bool inBounds = p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY;
            // Exact equality is intended: a shortcut that rounds differently from the corner
            // transform would disagern at the neighbouring floats. For the turned chain the bounds
            // alone are too wide, so the quad distance decides.
            EXPECT_EQ(inBounds && PointInQuadDistance(corners, p) == 0.0f, RectangleContainsScreenPoint(rect, p, nullptr)) << p.x << ", " << p.y;
        }
    }
}

TEST_F(CanvasTest, PixelPerfectCanvasesSnapPointsAndRectangles)
{
    Canvas* canvas = MakeCanvas("C", 0);
    canvas->SetPixelPerfect(true);
    RectTransform* rect = canvas->GetGameObject().QueryComponent<RectTransform>();
    GameObject* element = MakeObject("E", TransformOf(canvas), {"RectTransform"});
    Transform* t = static_cast<Transform*>(element->QueryTransform());
    // Grid relative to the canvas rectangle's origin.
    canvas->SetScaleFactor(2);
    Frame();
    // Read again after each change of scale: the canvas's size is the screen divided by the scale,
    // so its origin moves too.
    const Rectf r2 = rect->GetRect();
    // At scale 2 a pixel is half a unit: 10.3 * 2 = 20.6 rounds to 21, giving 10.5, and 7.74 * 2 =
    // 15.48 rounds to 15, giving 7.5. At scale 1, below, the same offsets go to 10 and 8.
    Vector2f p = PixelAdjustPoint(Vector2f(r2.x + 10.3f, r2.y + 7.74f), t, canvas);
    EXPECT_NEAR(r2.x + 10.5f, p.x, 1e-3f);
    EXPECT_NEAR(r2.y + 7.5f, p.y, 1e-3f);
    canvas->SetScaleFactor(1);
    Frame();
    const Rectf r1 = rect->GetRect();
    p = PixelAdjustPoint(Vector2f(r1.x + 10.3f, r1.y + 7.74f), t, canvas);
    EXPECT_NEAR(r1.x + 10.0f, p.x, 1e-3f);
    EXPECT_NEAR(r1.y + 8.0f, p.y, 1e-3f);
    // Off pixel perfect, or in the world, nothing moves.
    canvas->SetPixelPerfect(false);
    // No Frame() is needed in between: the setting is read at the time of the call.
    p = PixelAdjustPoint(Vector2f(10.3f, 7.74f), t, canvas);
    EXPECT_FLOAT_EQ(10.3f, p.x);
}
