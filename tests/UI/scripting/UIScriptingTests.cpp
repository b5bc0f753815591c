// The UI module as scripts see it: the will-render event in the UI frame,
// canvas groups' raycast answer, the renderer's material-and-texture
// shortcut and vertex streams over the engine's canvases, and
// RectTransformUtility's screen conversions and layout mirroring.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasDrawing.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/CanvasUpdate.h"
#include "Runtime/UI/UIScriptBindings.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"

namespace VE = VelmoEngine;

namespace
{
// What the will-render handler saw each call: whether the renderer it
// watches was still waiting for its canvas's update.
std::vector<bool> g_SeenDirty;
// The handler is a static method without a target, so it reaches the canvas and the renderer
// through these globals. A test has to set both before it adds the handler, which uses them
// without a null check.
UI::Canvas* g_Canvas = nullptr;
UI::CanvasRenderer* g_Renderer = nullptr;

class Handlers : public XentraObject
{
public:
    // Changes the colour first and asks for the dirty state second, so each call records whether
    // the change was queued for the update still to come.
    static void OnWillRender()
    {
        // A change made now is taken by this frame's update.
        g_Renderer->SetColor(ColorRGBAf(1, 0, 0, 1));
        g_SeenDirty.push_back(UI::GetCanvasManager()->IsRendererDirty(g_Canvas, g_Renderer));
    }
};

// The initializer of the static local runs once per process: it declares the assembly with its
// builder, opens it and looks the class up. Later calls return the same class, so the fixture can
// call this before every test.
XentraClass* HandlersClass()
{
    static XentraClass* klass = [] {
        xentra_declare_assembly("UIScriptingTests.dll", [](XentraImage* image) {
            XentraClassBuilder<Handlers, XentraObject>(image, "Tests", "Handlers").Method("OnWillRender", &Handlers::OnWillRender);
        });
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "UIScriptingTests"));
        return xentra_class_from_name(image, "Tests", "Handlers");
    }();
    return klass;
}

// Makes a new delegate on each call, with a null target because the method is static. Removal
// therefore has to match by method and target rather than by identity, which the removals in the
// first test depend on.
VE::Canvas::WillRenderCanvases* WillRender()
{
    return static_cast<VE::Canvas::WillRenderCanvases*>(
        xentra_delegate_new(XentraClassOf<VE::Canvas::WillRenderCanvases>::Get(), nullptr, HandlersClass()->FindMethod("OnWillRender", 0)));
}

// The argument is room, not length: a new list counts zero elements until something is added, even
// when its array already has space for ten.
template<class T>
XentraListRef<T> List(int32_t capacity)
{
    XentraListRef<T> list;
    list.list = xentra_list_new(XentraClassOf<XentraListRef<T> >::Get(), capacity);
    return list;
}

void ExpectVector(VE::Vector2 v, float x, float y, const char* what)
{
    EXPECT_FLOAT_EQ(x, v.x) << what;
    EXPECT_FLOAT_EQ(y, v.y) << what;
}

// Adds the UI classes, their internal calls and the UI module's assembly to the rendering fixture.
// The members turn native objects into the wrappers that scripts hold, and Frame runs one UI frame
// by hand.
class UIScriptingTest : public RenderingApiTest
{
protected:
    // The base registers its classes first, since the UI classes build on them; the module's
    // assembly is opened last, once its native side is in place.
    void RegisterClasses() override
    {
        RenderingApiTest::RegisterClasses();
        UI::RectTransform::RegisterClass();
        UI::RegisterUIClasses();
        UI::RegisterUIInternalCalls();
        xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.UIModule.dll");
    }
    void SetUp() override
    {
        RenderingApiTest::SetUp();
        // Without a device the base has not set up an environment to work in, so nothing of the
        // managed side is touched here, and TearDown makes the same check.
        if (device == nullptr)
            return;
        HandlersClass();
        g_SeenDirty.clear();
    }
    void TearDown() override
    {
        // The event is static and outlives a test. Clearing it before the base tears down keeps a
        // handler from running in a later test with pointers to objects that are gone.
        if (device != nullptr)
            VE::Canvas::willRenderCanvases = nullptr;
        RenderingApiTest::TearDown();
    }

    // Creates the object first and parents it afterwards, so a canvas or renderer passed in exists
    // before it enters the hierarchy. Without a parent the object stays a root.
    GameObject* Node(const char* name, std::initializer_list<const char*> components, GameObject* parent = nullptr)
    {
        GameObject* go = CreateGameObjectWithComponents(name, components);
        if (parent)
            static_cast<Transform*>(go->QueryTransform())->SetParent(static_cast<Transform*>(parent->QueryTransform()), 0);
        return go;
    }
    // The cast is unchecked: W has to be the managed class that belongs to the native object's
    // type.
    template<class W>
    static W* Managed(Object* native)
    {
        return reinterpret_cast<W*>(GetOrCreateManagedWrapper(native));
    }
    VE::RectTransform* Rect(const char* name, GameObject* parent = nullptr)
    {
        return Managed<VE::RectTransform>(static_cast<Transform*>(Node(name, {"RectTransform"}, parent)->QueryTransform()));
    }
    // Placement comes before the update, so the update works with this frame's transforms. The
    // update runs as an internal call because it raises the will-render event, and an exception
    // from a handler then comes back as a non-null result. Waiting on each canvas at the end lets
    // tests read finished state. A failed assertion here leaves only this helper, not the calling
    // test.
    void Frame()
    {
        UI::PlaceScreenSpaceCanvases();
        UI::PlaceCameraCanvases();
        ASSERT_EQ(nullptr, RunAsInternalCall([] { UI::UpdateCanvases(); }));
        for (UI::Canvas* canvas : UI::GetCanvasManager()->GetCanvases())
            UI::WaitForCanvasGeometry(*canvas);
    }
};

TEST_F(UIScriptingTest, WillRenderCanvasesRunsBeforeTheCanvasUpdateEveryFrame)
{
    GameObject* canvasObject = Node("Canvas", {"RectTransform", "Canvas"});
    g_Canvas = canvasObject->QueryComponent<UI::Canvas>();
    g_Renderer = Node("Element", {"RectTransform", "CanvasRenderer"}, canvasObject)->QueryComponent<UI::CanvasRenderer>();
    Frame();
    // The frame before this has taken up the changes from creating the objects. Starting clean
    // means a dirty state seen by the handler comes from its own colour change.
    ASSERT_FALSE(UI::GetCanvasManager()->IsRendererDirty(g_Canvas, g_Renderer));

    VE::Canvas::add_willRenderCanvases(WillRender());
    Frame();
    Frame();
    // Two frames give two entries, and both are true because the event comes before the update.
    // The check below finds the renderer clean again, so the update that followed took the change
    // in the same frame.
    EXPECT_EQ((std::vector<bool>{true, true}), g_SeenDirty);
    EXPECT_FALSE(UI::GetCanvasManager()->IsRendererDirty(g_Canvas, g_Renderer));

    // One handler added twice runs twice; a removal takes one of them.
    g_SeenDirty.clear();
    VE::Canvas::add_willRenderCanvases(WillRender());
    Frame();
    EXPECT_EQ(2u, g_SeenDirty.size());
    // Each removal passes a fresh delegate equal to the added ones and takes out one entry: two
    // become one, then none, and the field is null again.
    VE::Canvas::remove_willRenderCanvases(WillRender());
    VE::Canvas::remove_willRenderCanvases(WillRender());
    EXPECT_EQ(nullptr, VE::Canvas::willRenderCanvases);
    g_SeenDirty.clear();
    Frame();
    EXPECT_TRUE(g_SeenDirty.empty());
}

TEST_F(UIScriptingTest, CanvasPropertiesReachTheEngineCanvas)
{
    GameObject* root = Node("Root", {"RectTransform", "Canvas"});
    GameObject* nested = Node("Nested", {"RectTransform", "Canvas"}, root);
    VE::Canvas* canvas = Managed<VE::Canvas>(root->QueryComponent<UI::Canvas>());
    VE::Canvas* inner = Managed<VE::Canvas>(nested->QueryComponent<UI::Canvas>());
    // Setters go through an internal call so that a managed exception is returned and fails the
    // assertion; null means that nothing was raised.
    ASSERT_EQ(nullptr, RunAsInternalCall([&] {
        canvas->set_sortingOrder(7);
        canvas->set_scaleFactor(2.0f);
    }));
    EXPECT_EQ(7, root->QueryComponent<UI::Canvas>()->GetSortingOrder());
    EXPECT_FLOAT_EQ(2.0f, canvas->get_scaleFactor());
    // A camera canvas without its camera draws as an overlay.
    root->QueryComponent<UI::Canvas>()->SetRenderMode(1);
    EXPECT_EQ(0, canvas->get_renderMode());
    EXPECT_TRUE(canvas->get_isRootCanvas());
    EXPECT_FALSE(inner->get_isRootCanvas());
    // Comparing pointers works because a native object keeps one wrapper: the root reached from
    // the nested canvas is the same managed object as the one fetched above.
    EXPECT_EQ(canvas, inner->get_rootCanvas());
    EXPECT_NE(nullptr, VE::Canvas::GetDefaultCanvasMaterial());
}

TEST_F(UIScriptingTest, ACanvasGroupAnswersRaycastsAlikeEverywhere)
{
    GameObject* go = Node("Group", {"RectTransform", "CanvasGroup"});
    UI::CanvasGroup* native = go->QueryComponent<UI::CanvasGroup>();
    VE::CanvasGroup* group = Managed<VE::CanvasGroup>(native);
    VE::Camera* camera = Managed<VE::Camera>(MakeObject("Camera", {"Camera"})->QueryComponent<::Camera>());
    for (bool blocks : {true, false})
    {
        native->SetBlocksRaycasts(blocks);
        // The second point lies far off any screen. The answer has to equal the blocks-raycasts
        // flag for both points, with and without a camera, so neither argument may influence it.
        for (VE::Vector2 point : {VE::Vector2{0, 0}, VE::Vector2{-500, 9000}})
        {
            EXPECT_EQ(blocks, group->BlocksRaycastAt(point, nullptr));
            EXPECT_EQ(blocks, group->BlocksRaycastAt(point, camera));
        }
    }
    ASSERT_EQ(nullptr, RunAsInternalCall([&] { group->set_alpha(0.8f); }));
    EXPECT_FLOAT_EQ(0.8f, group->get_alpha());
}

TEST_F(UIScriptingTest, TheMaterialAndTextureShortcutKeepsAtLeastOneMaterial)
{
    UI::CanvasRenderer* native = Node("Element", {"RectTransform", "CanvasRenderer"})->QueryComponent<UI::CanvasRenderer>();
    VE::CanvasRenderer* renderer = Managed<VE::CanvasRenderer>(native);
    ::Material* first = ::Material::CreateMaterial(BuiltinShader("UI/Default"), 0);
    ::Material* second = ::Material::CreateMaterial(BuiltinShader("UI/Default"), 0);
    VE::Material* managedFirst = Managed<VE::Material>(first);
    VE::Material* managedSecond = Managed<VE::Material>(second);
    // The renderer starts without a material slot, so the count of 1 after the next call comes
    // from the shortcut itself.
    ASSERT_EQ(0, native->GetMaterialCount());
    ASSERT_EQ(nullptr, RunAsInternalCall([&] { renderer->SetMaterialAndTexture(managedFirst, nullptr); }));
    EXPECT_EQ(1, native->GetMaterialCount());
    EXPECT_EQ(first->GetInstanceID(), native->GetMaterialID(0));

    // With three slots already present the shortcut must not shrink the list: the count stays 3
    // and only slot 0 takes the second material.
    ASSERT_EQ(nullptr, RunAsInternalCall([&] {
        renderer->set_materialCount(3);
        renderer->SetMaterialAndTexture(managedSecond, nullptr);
    }));
    EXPECT_EQ(3, native->GetMaterialCount());
    EXPECT_EQ(second->GetInstanceID(), native->GetMaterialID(0));
    // The colour always reaches the engine, and reads back.
    renderer->SetColor({0.25f, 0.5f, 0.75f, 1.0f});
    EXPECT_FLOAT_EQ(0.5f, renderer->GetColor().g);
}

TEST_F(UIScriptingTest, VertexStreamsSplitAndJoin)
{
    XentraListRef<VE::UIVertex> quad = List<VE::UIVertex>(4);
    for (int i = 0; i < 4; ++i)
    {
        // Every vertex gets its own values, so a mix-up in order would show: vertex 3 has position
        // (3, 30, 0) and red 180. Fields not set here keep the defaults, which is where the
        // normal's z of -1 checked below comes from.
        VE::UIVertex v = VE::UIVertex::defaultVertex;
        v.position = {static_cast<float>(i), static_cast<float>(i * 10), 0};
        v.color = {static_cast<uint8_t>(i * 60), 0, 0, 255};
        quad.Add(v);
    }
    // Lists whose arrays are longer keep them, with the count of the quad.
    XentraListRef<VE::Vector3> positions = List<VE::Vector3>(10), normals = List<VE::Vector3>(10);
    XentraListRef<VE::Color32> colors = List<VE::Color32>(10);
    XentraListRef<VE::Vector2> uv0 = List<VE::Vector2>(10), uv1 = List<VE::Vector2>(10), uv2 = List<VE::Vector2>(10),
                               uv3 = List<VE::Vector2>(10);
    XentraListRef<VE::Vector4> tangents = List<VE::Vector4>(10);
    XentraListRef<int32_t> indices = List<int32_t>(10);
    // Kept to prove that the split fills the existing array of ten instead of replacing it:
    // afterwards the pointer and the length are unchanged while the count is 4.
    XentraArray* positionItems = positions.Get()->items;
    ASSERT_EQ(nullptr, RunAsInternalCall([&] {
        VE::CanvasRenderer::SplitUIVertexStreams(quad, positions, colors, uv0, uv1, uv2, uv3, normals, tangents, indices);
    }));
    EXPECT_EQ(4, positions.Count());
    EXPECT_EQ(positionItems, positions.Get()->items);
    EXPECT_EQ(10u, positions.Get()->items->GetLength());
    EXPECT_FLOAT_EQ(30.0f, positions.At(3).y);
    EXPECT_EQ(180, colors.At(3).r);
    EXPECT_EQ(4, tangents.Count());
    EXPECT_FLOAT_EQ(-1.0f, normals.At(0).z);
    // A stream is its own triangle list: one index per vertex.
    ASSERT_EQ(4, indices.Count());
    EXPECT_EQ(3, indices.At(3));

    // Back through indices of two triangles: six vertices, one per index.
    indices = List<int32_t>(6);
    for (int32_t i : {0, 1, 2, 2, 3, 0})
        indices.Add(i);
    // Starts with no room at all, so the join has to grow the list to six vertices by itself.
    XentraListRef<VE::UIVertex> joined = List<VE::UIVertex>(0);
    ASSERT_EQ(nullptr, RunAsInternalCall([&] {
        VE::CanvasRenderer::CreateUIVertexStream(joined, positions, colors, uv0, uv1, uv2, uv3, normals, tangents, indices);
    }));
    ASSERT_EQ(6, joined.Count());
    // Vertex 3 of the result follows index 2, whose y is 2 * 10 = 20, and vertex 5 follows index
    // 0, whose x is 0.
    EXPECT_FLOAT_EQ(20.0f, joined.At(3).position.y);
    EXPECT_FLOAT_EQ(0.0f, joined.At(5).position.x);

    // An index outside the streams is refused, the vertices left alone.
    indices.At(2) = 9;
    // The streams count four vertices, so the valid indices are 0 to 3. Index 9 still fits the
    // arrays of ten behind the lists, which shows that the check goes by count and not by array
    // length.
    EXPECT_NE("", Raise([&] {
                      VE::CanvasRenderer::CreateUIVertexStream(joined, positions, colors, uv0, uv1, uv2, uv3, normals, tangents, indices);
                  }).klass);
    EXPECT_EQ(6, joined.Count());
}

TEST_F(UIScriptingTest, ScreenPointsMeetTheRectanglesPlane)
{
    VE::RectTransform* flat = Rect("Flat");
    VE::Vector3 world{};
    VE::Vector2 local{};
    // Without a camera the screen point is used as world x and y, and the ray runs along z until
    // it meets the rectangle's plane, here at z = 0.
    ASSERT_TRUE(VE::RectTransformUtility::ScreenToWorldPointInRectangle(flat, {30, 40}, nullptr, &world));
    EXPECT_FLOAT_EQ(30.0f, world.x);
    EXPECT_FLOAT_EQ(40.0f, world.y);
    EXPECT_FLOAT_EQ(0.0f, world.z);

    // Moved: the local point is relative to the rectangle.
    flat->set_position({10, 5, 3});
    // The rectangle's position is subtracted: 30 - 10 = 20 and 40 - 5 = 35. Its depth of 3 does
    // not show in the flat result.
    ASSERT_TRUE(VE::RectTransformUtility::ScreenToLocalPointInRectangle(flat, {30, 40}, nullptr, &local));
    ExpectVector(local, 20, 35, "local");

    // Turned edge-on to the ray: no point.
    VE::RectTransform* turned = Rect("Turned");
    // A quarter turn about y makes the plane contain the z direction, so a ray along z runs
    // parallel to it and has no single crossing.
    turned->set_eulerAngles({0, 90, 0});
    // Filled with ones so that the zeros expected below prove that a miss writes the output; local
    // still holds (20, 35) from the hit above for the same reason.
    world = {1, 1, 1};
    EXPECT_FALSE(VE::RectTransformUtility::ScreenToWorldPointInRectangle(turned, {30, 40}, nullptr, &world));
    EXPECT_FLOAT_EQ(0.0f, world.x + world.y + world.z);
    EXPECT_FALSE(VE::RectTransformUtility::ScreenToLocalPointInRectangle(turned, {30, 40}, nullptr, &local));
    ExpectVector(local, 0, 0, "local after a miss");

    // Through a camera: the hit projects back onto the screen point.
    GameObject* cameraObject = MakeObject("Camera", {"Camera"});
    // The camera at z = -10 and the plane at z = 5 are 15 units apart, with the plane in front.
    static_cast<Transform*>(cameraObject->QueryTransform())->SetPosition(Vector3f(0, 0, -10));
    VE::Camera* camera = Managed<VE::Camera>(cameraObject->QueryComponent<::Camera>());
    VE::RectTransform* ahead = Rect("Ahead");
    ahead->set_position({0, 0, 5});
    ASSERT_TRUE(VE::RectTransformUtility::ScreenToWorldPointInRectangle(ahead, {24, 8}, camera, &world));
    EXPECT_NEAR(5.0f, world.z, 1e-4);
    // Projecting the hit back checks x and y without working out the camera's view by hand.
    const VE::Vector3 back = camera->WorldToScreenPoint(world);
    EXPECT_NEAR(24.0f, back.x, 1e-3);
    EXPECT_NEAR(8.0f, back.y, 1e-3);
    // Behind the camera the plane is not hit.
    ahead->set_position({0, 0, -20});
    // At z = -20 the plane lies 10 units behind the camera, so the ray would only meet it at a
    // negative distance.
    EXPECT_FALSE(VE::RectTransformUtility::ScreenToWorldPointInRectangle(ahead, {24, 8}, camera, &world));
}

TEST_F(UIScriptingTest, MirroringAndSwappingLayouts)
{
    VE::RectTransform* rect = Rect("Rect");
    // Node takes a native parent, so this goes from the managed wrapper to its native transform
    // and on to the game object.
    GameObject* rectObject = static_cast<Transform*>(static_cast<Object*>(rect->m_NativeObject))->GetGameObjectPtr();
    VE::RectTransform* child = Rect("Child", rectObject);
    // Sets a known layout again before a case, because each mirror or swap changes the rectangle
    // in place. The x and y values differ in every property, so a swap is visible.
    auto place = [](VE::RectTransform* r) {
        r->set_pivot({0.25f, 0.5f});
        r->set_anchoredPosition({10, 5});
        r->set_anchorMin({0, 0});
        r->set_anchorMax({0.5f, 1});
        r->set_sizeDelta({30, 60});
    };
    place(rect);
    place(child);
    // Axis 0 without keeping the positioning, children included. Pivot x becomes 1 - 0.25 = 0.75
    // and position x changes sign. The anchors are mirrored and trade places: the new minimum is 1
    // - 0.5 = 0.5 and the new maximum 1 - 0 = 1. The y values stay.
    VE::RectTransformUtility::MirrorLayoutOnAxis(rect, 0, false, true);
    for (VE::RectTransform* r : {rect, child})
    {
        ExpectVector(r->get_pivot(), 0.75f, 0.5f, "pivot");
        ExpectVector(r->get_anchoredPosition(), -10, 5, "anchoredPosition");
        ExpectVector(r->get_anchorMin(), 0.5f, 0, "anchorMin");
        ExpectVector(r->get_anchorMax(), 1, 1, "anchorMax");
    }

    // Keeping the positioning moves only the pivot (and for a swap the size).
    place(rect);
    // On axis 1 the pivot's y of 0.5 mirrors onto itself, and the kept position leaves y at 5
    // where a full mirror would give -5.
    VE::RectTransformUtility::MirrorLayoutOnAxis(rect, 1, true, false);
    ExpectVector(rect->get_pivot(), 0.25f, 0.5f, "mirrored pivot");
    ExpectVector(rect->get_anchoredPosition(), 10, 5, "kept position");
    // The pivot goes from (0.25, 0.5) to (0.5, 0.25) and the size from (30, 60) to (60, 30), while
    // the anchors stay because the positioning is kept.
    VE::RectTransformUtility::SwapLayoutAxes(rect, true, false);
    ExpectVector(rect->get_pivot(), 0.5f, 0.25f, "swapped pivot");
    ExpectVector(rect->get_sizeDelta(), 60, 30, "swapped size");
    ExpectVector(rect->get_anchorMax(), 0.5f, 1, "kept anchorMax");
    // The same swap without keeping the positioning also exchanges position and anchors: (10, 5)
    // becomes (5, 10) and the maximum anchor (0.5, 1) becomes (1, 0.5).
    VE::RectTransformUtility::SwapLayoutAxes(rect, false, false);
    ExpectVector(rect->get_anchoredPosition(), 5, 10, "swapped position");
    ExpectVector(rect->get_anchorMax(), 1, 0.5f, "swapped anchorMax");

    // A bad axis raises at its first use, in the deepest child, before
    // anything is written.
    place(child);
    // The valid axes are 0 and 1. The child was laid out again just before, so its pivot of (0.25,
    // 0.5) shows that the failed call left it alone.
    EXPECT_NE("", Raise([&] { VE::RectTransformUtility::MirrorLayoutOnAxis(rect, 2, false, true); }).klass);
    ExpectVector(child->get_pivot(), 0.25f, 0.5f, "child unchanged");
    // Null rectangles are ignored.
    VE::RectTransformUtility::MirrorLayoutOnAxis(nullptr, 0, false, true);
    VE::RectTransformUtility::SwapLayoutAxes(nullptr, false, true);
}
} // namespace
