/*
 * Drives renderers through the scene that holds their culling nodes, through a camera's culling
 * and through player frames, then checks the state, messages and stored bytes that result. The
 * fixture makes a renderer with a hand-set bounding box, and its Visible helper culls a camera and
 * turns the resulting node indices into names. Several tests compare the shared camera journal,
 * where the order of entries matters as much as their presence. Tests that install listeners,
 * callbacks or player services put the old state back themselves, because those are global and
 * outlive the test body.
 */
#include <functional>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/Player/PlayerLoopSlots.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/Argv.h"
#include "tests/Camera/CameraTestSupport.h"
#include "tests/Support/StoredForm.h"

// The key packs the layer value into the high 16 bits and the order into the low 16, each shifted
// up by 0x8000 so that negative values compare correctly as unsigned. Layer 1 with order 2 gives
// 0x8001 and 0x8002, so 0x80018002; layer -1 gives 0x7FFF, just below layer 0's 0x8000.
TEST(SortingKey, LayerValueThenOrder)
{
    const struct { int16_t layer, order; uint32_t key; } cases[] = {
        {0, 0, 0x80008000u}, {0, -32768, 0x80000000u}, {0, 32767, 0x8000FFFFu}, {-1, 0, 0x7FFF8000u}, {1, 2, 0x80018002u}};
    for (const auto& c : cases)
        EXPECT_EQ(c.key, MakeSortingKey(c.layer, c.order)) << c.layer << " " << c.order;
    // The layer outranks any order: (-1, 100) is 0x7FFF8064, still below (0, -100), which is
    // 0x80007F9C.
    EXPECT_LT(MakeSortingKey(-1, 100), MakeSortingKey(0, -100));
}

namespace
{
// A renderer stored before the occludee, motion and probe fields, with
// flag values wider than their fields.
struct OldRenderer
{
    bool m_Enabled = true;
    // Both values overflow their fields on purpose. 5 is binary 101 and keeps 01, so 1, in two
    // bits; 2 is binary 10 and keeps 0 in one bit.
    UInt8 m_CastShadows = 5, m_ReceiveShadows = 2;
    template<class T>
    void Transfer(T& transfer)
    {
        // The names have to match those of the current renderer, because the reader finds the old
        // fields by the names in the type tree.
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_CastShadows, "m_CastShadows");
        transfer.Transfer(m_ReceiveShadows, "m_ReceiveShadows");
        transfer.Align();
    }
};

class RendererTest : public CameraTest
{
protected:
    // The box is set directly and the transform is left where it is, so a test places a renderer
    // for culling by its bounds. The layer is set after the components exist, so the node has to
    // follow that change as well.
    TestRenderer* MakeRenderer(const char* name, const Vector3f& center, int layer = 0)
    {
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "TestRenderer", "CameraProbe"});
        go->SetLayer(layer);
        TestRenderer* renderer = go->QueryComponent<TestRenderer>();
        renderer->SetWorldAABB(AABB(center, Vector3f(0.5f, 0.5f, 0.5f)));
        return renderer;
    }
    // The renderers the camera sees, by game object name.
    std::vector<std::string> Visible(Camera& camera)
    {
        // Culling here has side effects that the tests rely on: it adds "OnPreCull" to the
        // journal, marks the renderers it finds as seen and sends "OnBecameVisible" to those that
        // were not visible before. Calling it once more therefore changes what a later transition
        // update does.
        CullingResults results;
        camera.Cull(results);
        std::vector<std::string> names;
        RendererScene& scene = GetRendererScene();
        for (int i = 0; i < results.visible[1].count; ++i)
        {
            // The results hold indices into the scene's node array, not pointers, so they must be
            // read before nodes are added, removed or moved. The cast below needs every visible
            // node to belong to a TestRenderer, which holds for the tests that call this helper.
            const RenderSceneNode& node = scene.GetNodes()[results.visible[1].indices[static_cast<size_t>(i)]];
            names.push_back(static_cast<TestRenderer*>(node.renderer)->GetGameObject().GetName());
        }
        return names;
    }
};
}

// With a batch, the subset is the first submesh plus the material index, held to the last submesh
// of the batch. For first 4 and count 2, index 1 gives 5 and index 5 also gives 4 + 1 = 5. With
// count 0 there is no upper limit, so first 2 and index 1 give 3.
TEST_F(RendererTest, StaticBatchSubsetsAndMaterialCount)
{
    TestRenderer* r = MakeRenderer("R", Vector3f(0, 0, 5));
    r->SetMaterialCount(6);
    EXPECT_EQ(3, r->GetSubsetIndex(3));
    r->SetStaticBatchInfo(4, 2);
    EXPECT_EQ(4, r->GetSubsetIndex(0));
    EXPECT_EQ(5, r->GetSubsetIndex(1));
    EXPECT_EQ(5, r->GetSubsetIndex(5));
    r->SetStaticBatchInfo(2, 0);
    EXPECT_EQ(3, r->GetSubsetIndex(1)) << "not batched: the first submesh still counts";
    r->SetStaticBatchInfo(4, 2);
    // Fewer materials than batched submeshes cut the batch down: its count drops from 2 to 1.
    r->SetMaterialCount(1);
    EXPECT_EQ(1, r->GetStaticBatchInfo().subMeshCount);
}

// A game object's transform follows re-parenting while any of its renderers
// is in the scene; a re-parented renderer leaves its sorting group.
TEST_F(RendererTest, AReparentedRendererLooksForItsSortingGroupAgain)
{
    GameObject* go = CreateGameObjectWithComponents("Two", {"Transform", "TestRenderer", "OtherTestRenderer"});
    GameObject* parent = CreateGameObjectWithComponents("Parent", {"Transform"});
    Renderer* renderers[2] = {go->QueryComponent<TestRenderer>(), go->QueryComponent<OtherTestRenderer>()};
    Transform& transform = *go->QueryComponent<Transform>();
    const int system = GetRenderersHierarchySystem();
    ASSERT_GE(system, 0);
    const auto interested = [&] {
        // The access is fetched on every call, so that after SetParent the check looks at the
        // hierarchy and index the transform has then, not at those from before the move.
        const TransformAccess access = transform.GetTransformAccess();
        return TransformHierarchyChangeDispatch::GetSystemInterested(*access.hierarchy, access.index, system);
    };
    const auto setGroups = [&] {
        for (Renderer* r : renderers)
            r->SetSortingGroupIndex(5);
    };
    EXPECT_TRUE(interested());
    // Interest is recorded per transform and system, and both renderers share the one transform.
    // Leaving the scene may therefore clear it only when no other renderer of the game object is
    // still there.
    renderers[0]->SetEnabled(false);
    EXPECT_TRUE(interested()) << "the other renderer is still in the scene";
    renderers[0]->SetEnabled(true);
    setGroups();
    // The index 5 set just before serves as a marker: the hierarchy change has to reset it on both
    // renderers, so that each looks for a group under its new parent.
    transform.SetParent(parent->QueryComponent<Transform>());
    for (Renderer* r : renderers)
        EXPECT_EQ(BaseRenderer::kSortingGroupIndexNone, r->GetSortingGroupIndex());
    EXPECT_TRUE(interested());

    for (Renderer* r : renderers)
        r->SetEnabled(false);
    EXPECT_FALSE(interested());
    // The same marker again, now with both renderers out of the scene. It survives the move
    // because no interest is left to report the change.
    setGroups();
    transform.SetParent(nullptr);
    for (Renderer* r : renderers)
        EXPECT_EQ(5u, r->GetSortingGroupIndex()) << "out of the scene nothing follows the hierarchy";
}

// A renderer's node carries the cull mask of its game object's scene: all
// bits in no scene (on the "OnCullSceneChanged" message and on entering the
// renderer scene), the scene's mask once the root joins one, for the root's
// renderers and those below it.
TEST_F(RendererTest, NodesTakeTheCullMaskOfTheirGameObjectsScene)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr();
    ASSERT_NE(nullptr, scenes);
    TestRenderer* root = MakeRenderer("Root", Vector3f(0, 0, 5));
    TestRenderer* child = MakeRenderer("Child", Vector3f(0, 0, 5));
    Transform& rootTransform = *root->GetGameObject().QueryComponent<Transform>();
    child->GetGameObject().QueryComponent<Transform>()->SetParent(&rootTransform);
    // The child is parented first, so taking the root out of its scene takes the child along, and
    // both can be checked in no scene.
    scenes->RemoveRootFromScene(rootTransform);
    const auto mask = [](Renderer* r) { return GetRendererScene().GetNode(r->GetSceneHandle()).sceneCullMask; };
    for (TestRenderer* r : {root, child})
    {
        MessageData data;
        // A node holds its own copy of the mask, and this message makes the renderer read it
        // again. Joining a scene further down needs no message from the test.
        r->GetGameObject().SendMessageAny(kCullSceneChanged, data);
        EXPECT_EQ(~0ull, mask(r)) << r->GetGameObject().GetName();
    }

    RuntimeScene* scene = VELMO_NEW(RuntimeScene, kMemSceneManager, kMemSceneManager, 77);
    scenes->AddRootToScene(*scene, rootTransform);
    EXPECT_EQ(1ull << 63, mask(root));
    EXPECT_EQ(1ull << 63, mask(child)) << "below the root";
    scenes->RemoveRootFromScene(rootTransform);
    scene->Release();
    // Leaving and entering the renderer scene makes a new node, which has to take its mask from
    // the game object's present state and not keep the single bit from the scene it left.
    root->SetEnabled(false);
    root->SetEnabled(true);
    EXPECT_EQ(~0ull, mask(root)) << "entering the renderer scene in no scene";
}

namespace
{
// Points the renderer's static batch root (the one reference stored with
// meta flag 1) at a transform.
struct BatchRootSetter : GenerateIDFunctor
{
    SInt32 root;
    SInt32 MapInstanceID(SInt32 id, TransferMetaFlags metaFlags) override
    {
        // The flags are compared whole, not tested for one bit. The game object reference is
        // stored with flags 65, which include bit 1 too, so a bit test would redirect it to the
        // batch root as well.
        return metaFlags == kHideInEditorMask ? root : id;
    }
};
}

// A statically batched renderer draws in its batch root's space, and in the
// hidden identity transform's once the root is gone.
TEST_F(RendererTest, ABatchedRendererWithoutItsRootDrawsWithTheIdentityTransform)
{
    Renderer::PostInitializeClass();
    Transform* identity = GetInternalIdentityTransform();
    ASSERT_NE(nullptr, identity);
    EXPECT_STREQ("InternalIdentityTransform", identity->GetGameObject().GetName());
    EXPECT_EQ(125, identity->GetGameObject().GetHideFlags());
    EXPECT_EQ(nullptr, identity->GetScene());
    Renderer::PostInitializeClass();
    EXPECT_EQ(identity, GetInternalIdentityTransform()) << "made once";

    TestRenderer* r = MakeRenderer("Batched", Vector3f(0, 0, 5));
    GameObject* root = CreateGameObjectWithComponents("Root", {"Transform"});
    BatchRootSetter setter;
    setter.root = root->QueryComponent<Transform>()->GetInstanceID();
    PPtrRemapper remapper(kNoTransferInstructionFlags, true);
    remapper.SetGenerateIDFunctor(&setter);
    // The remapper visits the renderer's stored references and puts back the ID the functor
    // returns for each, which sets the batch root through the serialized field.
    r->VirtualRedirectTransfer(remapper);
    ASSERT_EQ(setter.root, r->GetStaticBatchRootID());
    EXPECT_EQ(r->GetGameObject().QueryComponent<Transform>(), r->GetRenderingTransform()) << "not batched";
    // The root counts only while the batch has at least one submesh. With the reference set but a
    // count of 0, the renderer still used its own transform in the check above.
    r->SetStaticBatchInfo(0, 1);
    EXPECT_EQ(root->QueryComponent<Transform>(), r->GetRenderingTransform());
    // The renderer refers to the root by instance ID, so destroying the root leaves an ID that no
    // longer finds an object, and the hidden identity transform takes its place.
    DestroyObjectImmediate(root);
    EXPECT_EQ(identity, r->GetRenderingTransform());
}

TEST_F(RendererTest, SortingOrderAndInvalidLayerID)
{
    TestRenderer* r = MakeRenderer("R", Vector3f(0, 0, 5));
    // The lowest order becomes 0 in the low half of the key while layer 0 stays 0x8000 in the high
    // half. An unknown layer ID then logs one error and must leave this key as it is.
    r->SetSortingOrder(-32768);
    EXPECT_EQ(0x80000000u, r->GetSortingKey());
    r->SetSortingLayerID(12345);
    EXPECT_EQ(1, CountLogs("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list)."));
    EXPECT_EQ(0x80000000u, r->GetSortingKey());
}

namespace
{
// The listener is a plain function without user data, so what it hears has to go into a global,
// which the test clears before it installs the listener.
std::vector<Renderer*> s_SortingChanged;
void RecordSortingChanged(Renderer& renderer)
{
    s_SortingChanged.push_back(&renderer);
}
} // namespace

// The module keeping the sorting groups hears of a new key only for a
// renderer in a group.
TEST_F(RendererTest, ANewSortingKeyIsToldOnlyForARendererInAGroup)
{
    TestRenderer* r = MakeRenderer("R", Vector3f(0, 0, 5));
    s_SortingChanged.clear();
    SetRendererSortingChangedListener(&RecordSortingChanged);
    r->SetSortingOrder(3);
    EXPECT_TRUE(s_SortingChanged.empty());
    r->SetSortingGroupIndex(2);
    // The renderer is in a group now, so the step from order 3 to 4 is told. Setting 4 again gives
    // the same key and is not, which leaves one entry in the list.
    r->SetSortingOrder(4);
    r->SetSortingOrder(4);
    SetRendererSortingChangedListener(nullptr);
    EXPECT_EQ((std::vector<Renderer*>{r}), s_SortingChanged) << "once: the same order again changes no key";
}

TEST_F(RendererTest, SceneRegistrationFollowsEnabledOwnerAndActive)
{
    TestRenderer* a = MakeRenderer("A", Vector3f(0, 0, 5));
    TestRenderer* b = MakeRenderer("B", Vector3f(0, 0, 5));
    TestRenderer* c = MakeRenderer("C", Vector3f(0, 0, 5));
    RendererScene& scene = GetRendererScene();
    ASSERT_EQ(3, scene.GetNodeCount());
    // The handle is the node's index in the scene's array, so A, B and C start at 0, 1 and 2. When
    // another node is moved, its renderer's handle must be updated too, or it would point at the
    // wrong node.
    EXPECT_EQ(0, a->GetSceneHandle());
    // Removing the first node moves the last into its place.
    a->SetEnabled(false);
    EXPECT_EQ(-1, a->GetSceneHandle());
    EXPECT_EQ(0, c->GetSceneHandle());
    EXPECT_EQ(c, scene.GetNodes()[0].renderer);
    EXPECT_EQ(2, scene.GetNodeCount());
    // The owner's switch is separate from the renderer's own enabled flag, and either of them
    // being off keeps the renderer out of the scene.
    b->SetOwnerEnabled(false);
    EXPECT_EQ(1, scene.GetNodeCount());
    b->SetOwnerEnabled(true);
    EXPECT_EQ(2, scene.GetNodeCount());
    c->GetGameObject().Deactivate(0);
    c->GetGameObject().SetActive(false);
    EXPECT_EQ(-1, c->GetSceneHandle());
    // One node is left, so index 7 is out of range: the call returns null and logs an error
    // instead of touching the array.
    EXPECT_EQ(nullptr, scene.RemoveNode(7));
    EXPECT_EQ(1, CountLogs("Invalid SceneHandle"));
}

TEST_F(RendererTest, ChangesWhileLockedWaitUntilApplied)
{
    TestRenderer* a = MakeRenderer("A", Vector3f(0, 0, 5));
    RendererScene& scene = GetRendererScene();
    scene.SetLocked(true);
    // While the scene is locked, the removal only flags the node and the return waits, so indices
    // held by others stay valid. Applying the changes drops the flagged node and adds a fresh one,
    // which again has index 0 and no flag.
    a->SetEnabled(false);
    a->SetEnabled(true);
    EXPECT_EQ(1, scene.GetNodeCount());
    EXPECT_TRUE(scene.GetNodes()[0].flags & RenderSceneNode::kRemovedWhileLocked);
    scene.SetLocked(false);
    scene.ApplyPendingChanges();
    ASSERT_EQ(1, scene.GetNodeCount());
    EXPECT_EQ(0, a->GetSceneHandle());
    EXPECT_EQ(0u, scene.GetNodes()[0].flags & RenderSceneNode::kRemovedWhileLocked);
}

TEST_F(RendererTest, CullingKeepsOnlyWhatTheCameraSees)
{
    Camera* camera = MakeCamera("Camera");
    // This one passes every test and the others fail one each: behind the camera, to the side of
    // the view, on masked layer 8, past layer 9's limit of 500, past the far plane, and casting
    // shadows without being drawn itself.
    MakeRenderer("Inside", Vector3f(0, 0, 10));
    MakeRenderer("Behind", Vector3f(0, 0, -10));
    MakeRenderer("Aside", Vector3f(100, 0, 10));
    MakeRenderer("MaskedLayer", Vector3f(0, 0, 10), 8);
    MakeRenderer("Far", Vector3f(0, 0, 900), 9);
    MakeRenderer("TooFar", Vector3f(0, 0, 1100));
    MakeRenderer("ShadowsOnly", Vector3f(0, 0, 10))->SetCastShadows(3);
    camera->SetCullingMask(~(1u << 8));
    float distances[32] = {};
    distances[9] = 500.0f;
    // A planar limit beyond the far plane leaves the far plane's cut.
    distances[0] = 5000.0f;
    camera->SetLayerCullDistances(distances);
    EXPECT_EQ(std::vector<std::string>({"Inside"}), Visible(*camera));
    // Spherical distances limit by the distance from the camera.
    camera->SetLayerCullSpherical(true);
    // The renderer at 900 now lies within its layer's limit of 950 and comes back, which also
    // shows that the far plane never cut it. The one at 1100 stays out although its layer allows
    // 5000.
    distances[9] = 950.0f;
    camera->SetLayerCullDistances(distances);
    EXPECT_EQ(std::vector<std::string>({"Inside", "Far"}), Visible(*camera));
    camera->SetCullingMask(0);
    EXPECT_TRUE(Visible(*camera).empty());
}

namespace
{
// What a renderer type's callback list was handed, one entry per call.
struct TypeCallbackCall
{
    // A plane count of -1 records that no culling parameters were handed over, which keeps that
    // case apart from parameters with 0 planes.
    int32_t type, count;
    BaseRenderer* renderer;
    int32_t planeCount;
    uint32_t cullingMask;
    Matrix4x4f worldToCamera;
};
std::vector<TypeCallbackCall> s_TypeCalls;
void RecordTypeCallback(void* data)
{
    const VisibleRenderersOfType& r = *static_cast<const VisibleRenderersOfType*>(data);
    s_TypeCalls.push_back({r.rendererType, r.count, r.count > 0 ? r.renderers[0] : nullptr,
                           r.culling ? r.culling->cullingPlaneCount : -1, r.culling ? r.culling->cullingMask : 0u,
                           r.worldToCamera});
}
} // namespace

TEST_F(RendererTest, ARendererHandsItselfToItsTypesCallbacksWithTheCurrentCamerasView)
{
    TestRenderer* r = MakeRenderer("R", Vector3f(0, 0, 10));
    Camera* camera = MakeCamera("Camera");
    // Moving the camera away from the origin makes its view differ from the identity, so the two
    // recorded calls cannot pass with the same matrix.
    camera->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1, 2, -3));
    camera->SetCullingMask(0x0Fu);
    s_TypeCalls.clear();
    GetEngineCallbacks().visibleMeshRenderers.Register(&RecordTypeCallback);
    GetCameraRegistry().SetCurrentCamera(nullptr);
    r->InvokeRendererTypeCallbacks();
    GetCameraRegistry().SetCurrentCamera(camera);
    r->InvokeRendererTypeCallbacks();
    // The registry and the callback list are global, so both are put back before the ASSERT below,
    // which would leave the function early on failure.
    GetCameraRegistry().SetCurrentCamera(nullptr);
    GetEngineCallbacks().visibleMeshRenderers.Unregister(&RecordTypeCallback);

    ASSERT_EQ(2u, s_TypeCalls.size());
    for (const TypeCallbackCall& call : s_TypeCalls)
    {
        EXPECT_EQ(static_cast<int32_t>(kRendererMesh), call.type);
        EXPECT_EQ(1, call.count);
        EXPECT_EQ(static_cast<BaseRenderer*>(r), call.renderer);
    }
    // Without a current camera: no planes and an identity view.
    EXPECT_EQ(0, s_TypeCalls[0].planeCount);
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    const Matrix4x4f view = camera->GetWorldToViewMatrix();
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(identity.m_Data[i], s_TypeCalls[0].worldToCamera.m_Data[i]) << i;
        EXPECT_NEAR(view.m_Data[i], s_TypeCalls[1].worldToCamera.m_Data[i], 1e-6f) << i;
    }
    EXPECT_EQ(6, s_TypeCalls[1].planeCount);
    EXPECT_EQ(0x0Fu, s_TypeCalls[1].cullingMask);
}

TEST_F(RendererTest, ALayerChangedInTheSceneIsCulledByItsNewLayer)
{
    Camera* camera = MakeCamera("Camera");
    camera->SetCullingMask(~(1u << 8));
    TestRenderer* renderer = MakeRenderer("Moved", Vector3f(0, 0, 10));
    EXPECT_EQ(std::vector<std::string>({"Moved"}), Visible(*camera));
    // The renderer stays enabled and in the scene throughout, so the layer in its existing node
    // has to be updated for the next culling to see the change.
    renderer->GetGameObject().SetLayer(8);
    EXPECT_TRUE(Visible(*camera).empty());
    renderer->GetGameObject().SetLayer(0);
    EXPECT_EQ(std::vector<std::string>({"Moved"}), Visible(*camera));
}

namespace
{
// What an animator watching the renderer hears.
void JournalRendererEvent(void*, Object* object, int event)
{
    CameraJournal().push_back("event " + std::to_string(event) + ":" + std::string(static_cast<Renderer*>(object)->GetGameObject().GetName()));
}
} // namespace

// Becoming invisible takes an update that finds no culling hit since the previous update. After
// the move the first update still counts the hit from the second frame, the culling then misses,
// and only the next update sends the change. The journal also fixes the order: the event callback
// comes before "OnBecameVisible" but after "OnBecameInvisible".
TEST_F(RendererTest, VisibilityNotificationsOncePerTransition)
{
    Camera* camera = MakeCamera("Camera");
    TestRenderer* r = MakeRenderer("R", Vector3f(0, 0, 10));
    r->AddEventCallback(&JournalRendererEvent, nullptr);
    RendererScene& scene = GetRendererScene();
    for (int frame = 0; frame < 2; ++frame)
    {
        scene.UpdateVisibilityTransitions();
        Visible(*camera);
    }
    EXPECT_TRUE(r->IsVisibleInScene());
    r->SetWorldAABB(AABB(Vector3f(0, 0, -50), Vector3f(1, 1, 1)));
    scene.UpdateVisibilityTransitions();
    Visible(*camera);
    EXPECT_TRUE(r->IsVisibleInScene());
    scene.UpdateVisibilityTransitions();
    EXPECT_FALSE(r->IsVisibleInScene());
    EXPECT_EQ(std::vector<std::string>({"OnPreCull:Camera", "event 0:R", "OnBecameVisible:R", "OnPreCull:Camera",
                                        "OnPreCull:Camera", "OnBecameInvisible:R", "event 1:R"}),
              CameraJournal());
    r->RemoveEventCallback(&JournalRendererEvent, nullptr);
}

namespace
{
// A script on one renderer that disables another when it hears event 0 or 1.
void DisableOtherOnEvent(void* other, Object*, int)
{
    static_cast<Renderer*>(other)->SetEnabled(false);
}
} // namespace

// A renderer disabled by another's visibility message leaves the scene at
// once: it hears neither a late OnBecameVisible nor a second OnBecameInvisible.
TEST_F(RendererTest, ARendererDisabledDuringVisibilityMessagesHearsNoMore)
{
    Camera* camera = MakeCamera("Camera");
    TestRenderer* a = MakeRenderer("A", Vector3f(0, 0, 10));
    TestRenderer* b = MakeRenderer("B", Vector3f(0, 0, 12));
    RendererScene& scene = GetRendererScene();
    // B is passed as the user data, so A's first event disables B while the visibility changes of
    // the same culling are still being sent. B was found by that culling too, yet must not be
    // told.
    a->AddEventCallback(&DisableOtherOnEvent, b);
    Visible(*camera);
    EXPECT_FALSE(b->IsVisibleFlagSet());
    EXPECT_EQ(std::vector<std::string>({"OnPreCull:Camera", "OnBecameVisible:A"}), CameraJournal());
    a->RemoveEventCallback(&DisableOtherOnEvent, b);
    scene.UpdateVisibilityTransitions();

    // Both seen, then a frame in which no culling finds them: A's
    // OnBecameInvisible disables B.
    b->SetEnabled(true);
    Visible(*camera);
    // This update uses up the hits of the culling above, so both renderers stay visible. The later
    // update has no culling before it and turns both invisible.
    scene.UpdateVisibilityTransitions();
    ASSERT_TRUE(b->IsVisibleFlagSet());
    a->AddEventCallback(&DisableOtherOnEvent, b);
    CameraJournal().clear();
    // A's event disables B in the middle of this update, and disabling a visible renderer sends
    // "OnBecameInvisible" at once. The update must then pass over B, or B would hear it twice.
    scene.UpdateVisibilityTransitions();
    EXPECT_EQ(std::vector<std::string>({"OnBecameInvisible:A", "OnBecameInvisible:B"}), CameraJournal());
    a->RemoveEventCallback(&DisableOtherOnEvent, b);
    EXPECT_EQ(1, scene.GetNodeCount());
}

// The player's frames: a renderer that left the view hears so at the start
// of the next rendering frame, one in view again hears that it came back,
// and a camera drawing motion vectors keeps last frame's view-projection.
TEST_F(RendererTest, PlayerFramesSendVisibilityChangesAndMoveTheMotionHistoryOn)
{
    RegisterPlayerLoopCallbacks();
    const PlayerRenderServices before = GetPlayerRenderServices();
    InstallCameraPlayerRenderServices();
    PlayerRenderServices services = GetPlayerRenderServices();
    // The test culls by hand; the frames draw nothing.
    services.renderOffscreenCameras = nullptr;
    services.renderDisplayCameras = nullptr;
    SetPlayerRenderServices(services);
    SetPlayerLoopRenderingEnabled(true);

    Camera* camera = MakeCamera("Camera");
    TestRenderer* r = MakeRenderer("R", Vector3f(0, 0, 10));
    // The frame runs before the culling, so the transition update at its start judges the hits of
    // the previous round.
    const auto frame = [&] {
        PlayerLoop();
        Visible(*camera);
    };
    frame();
    frame();
    r->SetWorldAABB(AABB(Vector3f(0, 0, -50), Vector3f(1, 1, 1)));
    frame();
    // A frame without a culling after it: the miss in the frame before is reported here as
    // "OnBecameInvisible", before the renderer is moved back into view.
    PlayerLoop();
    r->SetWorldAABB(AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)));
    frame();
    EXPECT_EQ(std::vector<std::string>({"OnPreCull:Camera", "OnBecameVisible:R", "OnPreCull:Camera", "OnPreCull:Camera",
                                        "OnBecameInvisible:R", "OnPreCull:Camera", "OnBecameVisible:R"}),
              CameraJournal());

    camera->SetDepthTextureMode(1 | 4);
    Matrix4x4f drawn;
    drawn.SetTranslate(Vector3f(1, 2, 3));
    // Nothing is drawn, so the test sets the current matrix by hand. The next frame has to carry
    // it over to the previous one unchanged, hence the comparison byte by byte.
    camera->SetCurrentViewProjection(drawn);
    PlayerLoop();
    EXPECT_EQ(0, memcmp(drawn.GetPtr(), camera->GetPreviousViewProjection().GetPtr(), sizeof(float) * 16));

    SetPlayerRenderServices(before);
    UnregisterPlayerLoopCallbacks();
}

// Draw requests last one frame even when nothing draws them: those for all
// cameras go at the end of every frame, a camera's own at the end of a
// batch-mode frame.
TEST_F(RendererTest, PlayerFramesDropTheirUndrawnDrawRequests)
{
    RegisterPlayerLoopCallbacks();
    const PlayerRenderServices before = GetPlayerRenderServices();
    InstallCameraPlayerRenderServices();
    Camera* camera = MakeCamera("Camera");
    const int32_t cameraID = camera->GetInstanceID();
    // The last argument picks the list: 0 queues the request for all cameras, a camera's instance
    // ID queues it for that camera.
    const auto request = [](int32_t id) {
        CreateMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, 0, 0, 0, false, 0, ~0ull, id);
    };
    struct Case
    {
        bool rendering, batch;
        int globalAfter, cameraAfter;
    };
    // The shared list is empty after each of these frames. The camera's own request goes only in
    // the case with both rendering and batch mode on; batch mode without rendering keeps it.
    const Case cases[] = { { false, false, 0, 1 }, { true, true, 0, 0 }, { false, true, 0, 1 } };
    for (const Case& c : cases)
    {
        SetPlayerLoopRenderingEnabled(c.rendering);
        SetBatchmode(c.batch);
        request(0);
        request(cameraID);
        PlayerLoop();
        EXPECT_EQ(c.globalAfter, GetGlobalIntermediateRenderers().GetCount()) << c.rendering << c.batch;
        EXPECT_EQ(c.cameraAfter, GetOrCreatePerCameraList(cameraID).GetCount()) << c.rendering << c.batch;
        // Two of the cases leave the camera's request behind, which would otherwise be counted in
        // the next one.
        ClearIntermediateRenderers();
    }
    SetBatchmode(false);
    SetPlayerLoopRenderingEnabled(true);
    SetPlayerRenderServices(before);
    UnregisterPlayerLoopCallbacks();
}

TEST_F(RendererTest, DisablingAVisibleRendererSendsBecameInvisible)
{
    Camera* camera = MakeCamera("Camera");
    TestRenderer* r = MakeRenderer("R", Vector3f(0, 0, 10));
    Visible(*camera);
    // Drops the entries of the culling above, so the journal shows what SetEnabled sends by
    // itself, without a transition update.
    CameraJournal().clear();
    r->SetEnabled(false);
    EXPECT_EQ(std::vector<std::string>({"OnBecameInvisible:R"}), CameraJournal());
}

TEST_F(RendererTest, StoredFormHasTheFieldsInOrder)
{
    TestRenderer* r = MakeRenderer("R", Vector3f(0, 0, 10));
    r->SetMaterialCount(2);
    r->SetMaterialAt(77, 1);
    r->SetCastShadows(2);
    r->SetSortingOrder(5);
    TypeTree tree;
    dynamic_array<UInt8> bytes;
    WriteWithTypeTree(*r, "TestRenderer", tree, bytes);
    std::vector<std::string> names;
    // Walks the direct children of the root, so the list has the top-level fields in stored order
    // and nothing nested inside them.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected = {
        "m_GameObject", "m_Enabled", "m_CastShadows", "m_ReceiveShadows", "m_DynamicOccludee", "m_MotionVectors",
        "m_LightProbeUsage", "m_ReflectionProbeUsage", "m_LightmapIndex", "m_LightmapIndexDynamic",
        "m_LightmapTilingOffset", "m_LightmapTilingOffsetDynamic", "m_Materials", "m_StaticBatchInfo",
        "m_StaticBatchRoot", "m_ProbeAnchor", "m_LightProbeVolumeOverride", "m_SortingLayerID", "m_SortingLayer",
        "m_SortingOrder"};
    EXPECT_EQ(expected, names);
    // Reading into a second renderer shows that the values come from the bytes and not from the
    // object that wrote them.
    TestRenderer* copy = MakeRenderer("Copy", Vector3f(0, 0, 10));
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *copy));
    EXPECT_EQ(2, copy->GetMaterialCount());
    EXPECT_EQ(77, copy->GetMaterial(1));
    EXPECT_EQ(2, copy->GetCastShadows());
    EXPECT_EQ(5, copy->GetSortingOrder());
}

// An older layout without the occludee, motion and probe fields keeps their
// defaults; stored flag values are cut to their bit widths. The tree carries
// each field's meta flags.
TEST_F(RendererTest, StoredFlagFieldsAreCutToTheirWidthAndMissingOnesKeepTheirDefaults)
{
    OldRenderer old;
    TypeTree oldTree;
    dynamic_array<UInt8> oldBytes;
    WriteWithTypeTree(old, "TestRenderer", oldTree, oldBytes);
    TestRenderer* r = MakeRenderer("R", Vector3f(0, 0, 10));
    ASSERT_TRUE(ReadThroughTypeTree(oldTree, oldBytes, *r));
    EXPECT_EQ(1, r->GetCastShadows());
    EXPECT_FALSE(r->GetReceiveShadows());
    // The three modes share one word with the other flags, so each is masked out and shifted down
    // before it is compared.
    const uint32_t flags = r->GetRenderData().flags;
    EXPECT_NE(0u, flags & RendererFlagBits::kDynamicOccludee);
    EXPECT_EQ(1u, (flags & RendererFlagBits::kMotionVectorsMask) >> RendererFlagBits::kMotionVectorsShift);
    EXPECT_EQ(1u, (flags & RendererFlagBits::kLightProbeMask) >> RendererFlagBits::kLightProbeShift);
    EXPECT_EQ(1u, (flags & RendererFlagBits::kReflectionProbeMask) >> RendererFlagBits::kReflectionProbeShift);

    TypeTree tree;
    dynamic_array<UInt8> bytes;
    WriteWithTypeTree(*r, "TestRenderer", tree, bytes);
    // Keyed by field name, so this check covers the meta flags alone; the order of the fields is
    // checked in the test above.
    std::map<std::string, UInt32> metaFlags;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        metaFlags[child.Name()] = child.MetaFlags();
    const std::map<std::string, UInt32> expected = {
        {"m_GameObject", 65}, {"m_Enabled", 1}, {"m_CastShadows", 0}, {"m_ReceiveShadows", 256},
        {"m_DynamicOccludee", 256}, {"m_MotionVectors", 0}, {"m_LightProbeUsage", 0}, {"m_ReflectionProbeUsage", 0},
        {"m_LightmapIndex", 0x800001}, {"m_LightmapIndexDynamic", 0x800001}, {"m_LightmapTilingOffset", 0x800001},
        {"m_LightmapTilingOffsetDynamic", 0x800001}, {"m_Materials", 0}, {"m_StaticBatchInfo", 1},
        {"m_StaticBatchRoot", 1}, {"m_ProbeAnchor", 0}, {"m_LightProbeVolumeOverride", 0}, {"m_SortingLayerID", 0x800001},
        {"m_SortingLayer", 1}, {"m_SortingOrder", 1}};
    // Bits 14 and 15 mark alignment; vector nodes carry 0x200000 of their own.
    for (const auto& [name, meta] : expected)
        EXPECT_EQ(meta, metaFlags[name] & ~0x20C000u) << name;
}

// Renderers that register while a camera renders (a script, or a scene load
// finished by an asset fetched on demand) wait while its culling results
// point into the nodes, and land before the next culling.
TEST_F(RendererTest, RegistrationsDuringARenderWaitForTheNextCulling)
{
    Camera* camera = MakeCamera("Camera");
    MakeRenderer("Seen", Vector3f(0, 0, 10));
    RendererScene& scene = GetRendererScene();
    struct Hook : Camera::PerformRenderFunction
    {
        std::function<void()> during;
        int countInside = -1;
        bool ran = false;
        void Render(Camera& camera, int path, CullingResults& results) override
        {
            // By now the culling is done and its results index the node array, so the renderers
            // made here must wait. The default drawing below still uses those results.
            during();
            countInside = GetRendererScene().GetNodeCount();
            ran = true;
            Camera::DefaultPerformRenderFunction::Instance().Render(camera, path, results);
        }
    } hook;
    // Enough to move the node array were they added at once.
    hook.during = [this] {
        for (int i = 0; i < 64; ++i)
            MakeRenderer("Late", Vector3f(0, 0, 10));
    };
    camera->RenderWithStrategy(0, hook);
    ASSERT_TRUE(hook.ran);
    EXPECT_EQ(1, hook.countInside);
    EXPECT_FALSE(scene.IsLocked());
    // This culling has to take in the waiting renderers before it looks at the nodes: the one seen
    // before plus 64 new ones.
    EXPECT_EQ(65u, Visible(*camera).size());
    EXPECT_EQ(65, scene.GetNodeCount());
}

// The frame's walk applies what changed while a camera drew before it goes
// on, so a renderer made in the last camera's "OnPreRender" is in the scene
// when the frame's rendering ends.
TEST_F(RendererTest, RegistrationsDuringAWalkedCameraJoinTheSceneAfterIt)
{
    MakeCamera("Camera");
    MakeRenderer("Seen", Vector3f(0, 0, 10));
    RendererScene& scene = GetRendererScene();
    int inside = -1;
    CameraProbe::onMessage = [&](const std::string& message, CameraProbe&) {
        // The second condition lets the hook act once, since a later "OnPreRender" finds the count
        // already taken.
        if (message != "OnPreRender" || inside != -1)
            return;
        MakeRenderer("Late", Vector3f(0, 0, 10));
        inside = scene.GetNodeCount();
    };
    GetCameraRegistry().RenderCameras(-1);
    // The hook captures locals of this test by reference, so it is removed before the ASSERT can
    // return and end their lifetime.
    CameraProbe::onMessage = nullptr;
    ASSERT_EQ(1, inside) << "the scene is locked while the camera sends OnPreRender";
    // No culling ran after the walk, so the second node can only have been added by the walk
    // itself.
    EXPECT_EQ(2, scene.GetNodeCount());
}
