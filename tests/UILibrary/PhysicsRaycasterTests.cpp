// Raycasters over physics: the reflection methods cache finds each query by
// its exact parameters, the 3D and 2D raycasters report what the queries
// return, and physics hits in front of a camera canvas block its graphics.
// The queries are the tests' own static methods, which return scripted hits.

#include <cmath>
#include <string>
#include <vector>

#include "Managed/VelmoEngine.UI/EventSystems/GraphicRaycaster.h"
#include "Managed/VelmoEngine.UI/EventSystems/PhysicsRaycaster.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine.UI/UI/Core/ReflectionMethodsCache.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Graphic.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasDrawing.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/CanvasUpdate.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/GfxDevice/TestGfxDevice.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace physics_raycaster_tests
{

namespace
{
namespace VE = VelmoEngine;
namespace ES = VelmoEngine::EventSystems;
using VE::UI::ReflectionMethodsCache;

// What the scripted queries return: (hit object, distance) in query order.
struct ScriptedHit
{
    // Component of the object to be hit. Its native object is what the made-up collider wraps, so
    // the reported game object is this component's.
    VE::Component* on;
    float distance;
};
// Kept at namespace scope because the queries are static methods with no instance to hold a
// script. SetUp clears both this and the log, and a test fills it before it raycasts.
std::vector<ScriptedHit> s_Hits;
// What the queries were asked, in order.
std::vector<std::string> s_Asked;

// The implicit bool conversion is tested first, so get_name is called just for an object that
// converts to true.
std::string NameOf(VE::Object* o) { return VE::Object::op_Implicit(o) ? VE::UI::Utf8(o->get_name()) : std::string("<none>"); }

// Colliders of the scripted physics: wrappers over another component of the
// hit object (the raycasters read only a collider's game object).
class ScriptedCollider : public VE::Collider
{
};
class ScriptedCollider2D : public VE::Collider2D
{
};

// Makes a second managed wrapper over the native object that the component already has. No native
// collider is created. C must be registered with the runtime, as RegisterScriptedPhysics does for
// both collider classes.
template<class C>
C* AsCollider(VE::Component* on)
{
    C* collider = xentra_new<C>();
    collider->m_NativeObject = on->m_NativeObject;
    return collider;
}

// Puts the hit on the +z axis, straight ahead of the fixture's camera at the origin, with a normal
// that faces back to it. Distance and point agree: a distance of 4 gives the point (0, 0, 4).
VE::RaycastHit Hit3D(const ScriptedHit& h)
{
    VE::RaycastHit hit{};
    hit.m_Distance = h.distance;
    hit.m_Point = VE::Vector3{0, 0, h.distance};
    hit.m_Normal = VE::Vector3{0, 0, -1};
    hit.m_Collider = AsCollider<ScriptedCollider>(h.on);
    return hit;
}

// The point lies on the x axis so that its distance from the camera at the origin equals the
// scripted one: 4 gives (4, 0).
VE::RaycastHit2D Hit2D(const ScriptedHit& h)
{
    VE::RaycastHit2D hit{};
    hit.m_Distance = h.distance;
    hit.m_Point = VE::Vector2{h.distance, 0};
    hit.m_Normal = VE::Vector2{0, 1};
    hit.m_Collider = AsCollider<ScriptedCollider2D>(h.on);
    return hit;
}

// Returns an array of exactly as many elements as there are scripted hits. With none scripted it
// is an empty array, not null.
template<class H>
XentraArray* AllHits(H (*make)(const ScriptedHit&))
{
    XentraArrayRef<H> array{xentra_array_new(XentraClassOf<H>::Get(), static_cast<intptr_t>(s_Hits.size()))};
    for (size_t i = 0; i < s_Hits.size(); ++i)
        array.Data()[i] = make(s_Hits[i]);
    return array.Get();
}

// Writes the smaller of the buffer's length and the number of scripted hits, and returns that
// count. Elements past it keep their old content, so a caller may read just the first n. The
// length is logged so that a test can see which buffer size the raycaster passed.
template<class H>
int32_t FillHits(XentraArrayRef<H> buffer, H (*make)(const ScriptedHit&))
{
    s_Asked.push_back("buffer of " + std::to_string(buffer.Length()));
    int32_t n = 0;
    for (; n < static_cast<int32_t>(buffer.Length()) && n < static_cast<int32_t>(s_Hits.size()); ++n)
        buffer.Data()[n] = make(s_Hits[static_cast<size_t>(n)]);
    return n;
}

// Builds the log line, for example "all 3D 7 mask 3". The distance loses its fraction.
// BlockingTest compares the first six characters, so a query name must stay distinct within them.
std::string Asked(const char* query, float distance, int32_t mask)
{
    return std::string(query) + " " + std::to_string(static_cast<int>(distance)) + " mask " + std::to_string(mask);
}

class ScriptedPhysics : public XentraObject
{
public:
    // Same name and count as the all-hits query, other parameter classes.
    static XentraArray* RaycastAllByFloats(VE::Ray, float, float)
    {
        // Leaves a trace in the log, so a cache that bound this overload fails the comparison of
        // s_Asked.
        s_Asked.push_back("wrong overload");
        return nullptr;
    }
    // Needed for the cache to find a single-hit query. It reports no hit and logs nothing.
    static bool Raycast(VE::Ray, VE::RaycastHit*, float, int32_t) { return false; }
    static XentraArray* RaycastAll(VE::Ray, float distance, int32_t mask)
    {
        s_Asked.push_back(Asked("all 3D", distance, mask));
        return AllHits(&Hit3D);
    }
    // Ignores ray, distance and mask: the scripted hits come back whatever was asked.
    static int32_t RaycastNonAlloc(VE::Ray, XentraArrayRef<VE::RaycastHit> buffer, float, int32_t) { return FillHits(buffer, &Hit3D); }
};

class ScriptedPhysics2D : public XentraObject
{
public:
    // The 2D single query takes an origin and a direction as two vectors where the 3D one takes a
    // ray, so the cache needs a different parameter list to find it.
    static VE::RaycastHit2D Raycast(VE::Vector2, VE::Vector2, float, int32_t) { return VE::RaycastHit2D{}; }
    static XentraArray* GetRayIntersectionAll(VE::Ray, float distance, int32_t mask)
    {
        s_Asked.push_back(Asked("all 2D", distance, mask));
        return AllHits(&Hit2D);
    }
    static int32_t GetRayIntersectionNonAlloc(VE::Ray, XentraArrayRef<VE::RaycastHit2D> buffer, float, int32_t)
    {
        return FillHits(buffer, &Hit2D);
    }
};

// Physics without the 2D ray-intersection query.
class ScriptedPhysics2DWithoutIntersections : public XentraObject
{
public:
    // The one query the cache can find here. The two intersection queries must then stay null
    // without disturbing this one.
    static VE::RaycastHit2D Raycast(VE::Vector2, VE::Vector2, float, int32_t) { return VE::RaycastHit2D{}; }
};

class Panel : public VE::UI::Graphic
{
};

// Registers the scripted classes under the names that TestClass looks up. The C++ names need not
// match: Panel is known as "BlockedPanel".
void RegisterScriptedPhysics(XentraImage* image)
{
    // RaycastAllByFloats is registered as "RaycastAll" ahead of the real one. A lookup by name and
    // parameter count alone would stop at it, which is what the cache test is there to catch.
    XentraClassBuilder<ScriptedPhysics, XentraObject>(image, "UITests", "ScriptedPhysics")
        .Method("RaycastAll", &ScriptedPhysics::RaycastAllByFloats)
        .Method("Raycast", &ScriptedPhysics::Raycast)
        .Method("RaycastAll", &ScriptedPhysics::RaycastAll)
        .Method("RaycastNonAlloc", &ScriptedPhysics::RaycastNonAlloc);
    XentraClassBuilder<ScriptedPhysics2D, XentraObject>(image, "UITests", "ScriptedPhysics2D")
        .Method("Raycast", &ScriptedPhysics2D::Raycast)
        .Method("GetRayIntersectionAll", &ScriptedPhysics2D::GetRayIntersectionAll)
        .Method("GetRayIntersectionNonAlloc", &ScriptedPhysics2D::GetRayIntersectionNonAlloc);
    XentraClassBuilder<ScriptedPhysics2DWithoutIntersections, XentraObject>(image, "UITests", "ScriptedPhysics2DWithoutIntersections")
        .Method("Raycast", &ScriptedPhysics2DWithoutIntersections::Raycast);
    XentraClassBuilder<Panel, VE::UI::Graphic>(image, "UITests", "BlockedPanel");
    XentraClassBuilder<ScriptedCollider, VE::Collider>(image, "UITests", "ScriptedCollider");
    XentraClassBuilder<ScriptedCollider2D, VE::Collider2D>(image, "UITests", "ScriptedCollider2D");
}

// The comma expression hands the registration function to the fixture during static
// initialization, before a test runs. The bool exists just to give that call a place.
const bool s_Registered = (UILibraryTest::AddTestClasses(&RegisterScriptedPhysics), true);

// Sets up a test graphics device, a 320 x 240 screen, a camera and a methods cache bound to the
// scripted queries. A test scripts s_Hits, raycasts through Results and then compares the results
// and s_Asked.
class PhysicsRaycasterTest : public UILibraryTest
{
protected:
    // The device is installed before the base SetUp and the pass context is created after it.
    // TearDown undoes these in the reverse order, so a step added here needs its counterpart at
    // the matching place there.
    void SetUp() override
    {
        m_Device = new TestGfxDevice();
        SetGfxDevice(m_Device);
        SetRealGfxDevice(m_Device);
        UILibraryTest::SetUp();
        CreateGlobalPassContext();
        GetScreenManager().SetScreenSize(320, 240);
        s_Hits.clear();
        s_Asked.clear();
        // The cache is a process-wide static. It is saved here and put back in TearDown so that
        // later tests do not query the scripted physics.
        m_SavedCache = ReflectionMethodsCache::s_Instance;
        Managed([&] {
            ReflectionMethodsCache* cache = xentra_new<ReflectionMethodsCache>();
            cache->Bind(TestClass("ScriptedPhysics"), TestClass("ScriptedPhysics2D"));
            ReflectionMethodsCache::s_Instance = cache;
        });
        // A camera at the origin looking along +z over the whole screen.
        m_CameraObject = NewUIObject("camera");
        m_Camera = static_cast<::Camera*>(AddComponents(*Native(m_CameraObject), TypeOf<::Camera>(), nullptr));
    }
    void TearDown() override
    {
        ReflectionMethodsCache::s_Instance = m_SavedCache;
        UILibraryTest::TearDown();
        DestroyGlobalPassContext();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        // Deleted last, once neither global device pointer refers to it.
        delete m_Device;
    }
    static ::GameObject* Native(VE::GameObject* go) { return static_cast<::GameObject*>(go->m_NativeObject); }
    // A new object's rect transform serves as the hit component. The name given here is the one
    // that Results prints.
    VE::Component* Collider(const char* name) { return static_cast<VE::Component*>(RectOf(NewUIObject(name))); }
    // The raycaster's results as "name@index d=distance", after one result
    // already in the list when asked.
    std::vector<std::string> Results(ES::BaseRaycaster* raycaster, float x, float y, bool oneBefore = false)
    {
        std::vector<std::string> seen;
        Managed([&] {
            ES::PointerEventData* data = ES::PointerEventData::New(nullptr);
            data->position = VE::Vector2{x, y};
            // An empty managed list of the exact element type, made through the runtime because
            // the raycaster takes a managed list.
            XentraListRef<ES::RaycastResult> hits{xentra_list_new(xentra_list_class_get(XentraClassOf<ES::RaycastResult>::Get()), 0)};
            if (oneBefore)
                hits.Add(ES::RaycastResult{});
            raycaster->Raycast(data, hits);
            // Starts past the placeholder, so the strings cover just what this raycast added.
            for (int32_t i = oneBefore ? 1 : 0; i < hits.Count(); ++i)
            {
                const ES::RaycastResult& r = hits.At(i);
                // Adding 0.5 before the cast rounds to the nearest whole number, so a distance of
                // 4.9999 prints as 5 and not 4.
                seen.push_back(NameOf(r.m_GameObject) + "@" + std::to_string(static_cast<int>(r.index)) + " d=" +
                               std::to_string(static_cast<int>(r.distance + 0.5f)) + " order=" + std::to_string(r.sortingOrder));
            }
        });
        return seen;
    }
    ES::PhysicsRaycaster* AddRaycaster(const char* className)
    {
        // The cast to PhysicsRaycaster also serves "Physics2DRaycaster", which the tests use
        // through the same type.
        return static_cast<ES::PhysicsRaycaster*>(AddScript(m_CameraObject, UIClass("VelmoEngine.EventSystems", className)));
    }

    TestGfxDevice* m_Device = nullptr;
    ReflectionMethodsCache* m_SavedCache = nullptr;
    VE::GameObject* m_CameraObject = nullptr;
    ::Camera* m_Camera = nullptr;
};

TEST_F(PhysicsRaycasterTest, TheCacheFindsEachQueryByItsExactParametersAndMissingOnesStayNull)
{
    Managed([&] {
        ReflectionMethodsCache* scripted = ReflectionMethodsCache::s_Instance;
        EXPECT_TRUE(scripted->raycastSingle3D && scripted->raycastAll3D && scripted->raycastNonAlloc3D);
        EXPECT_TRUE(scripted->raycastSingle2D && scripted->rayIntersectionAll2D && scripted->rayIntersectionNonAlloc2D);
        // Finding a method is not proof of the right one, so the query is invoked and its log line
        // read.
        scripted->raycastAll3D->Invoke(VE::Ray{}, 7, 3);
        EXPECT_EQ(s_Asked, (std::vector<std::string>{"all 3D 7 mask 3"})) << "the overload of (ray, float, int), not the first of the name";

        ReflectionMethodsCache* partial = xentra_new<ReflectionMethodsCache>();
        // A null class leaves its three queries null, and the 2D class is still searched.
        partial->Bind(nullptr, TestClass("ScriptedPhysics2DWithoutIntersections"));
        EXPECT_FALSE(partial->raycastSingle3D || partial->raycastAll3D || partial->raycastNonAlloc3D);
        EXPECT_TRUE(partial->raycastSingle2D);
        EXPECT_FALSE(partial->rayIntersectionAll2D || partial->rayIntersectionNonAlloc2D);

        // The engine's own physics classes carry all six.
        ReflectionMethodsCache* engine = xentra_new<ReflectionMethodsCache>();
        // Unlike Bind with test classes, the constructor looks the engine's classes up by itself.
        engine->Ctor();
        EXPECT_TRUE(engine->raycastSingle3D && engine->raycastAll3D && engine->raycastNonAlloc3D);
        EXPECT_TRUE(engine->raycastSingle2D && engine->rayIntersectionAll2D && engine->rayIntersectionNonAlloc2D);
    });
}

TEST_F(PhysicsRaycasterTest, The3DRaycasterReportsNearerHitsFirstAndReadsOnlyTheFilledPartOfItsBuffer)
{
    ES::PhysicsRaycaster* raycaster = AddRaycaster("PhysicsRaycaster");
    // Scripted with the farther hit first, so the expected order can come just from the
    // raycaster's sorting.
    s_Hits = {{Collider("far"), 4}, {Collider("near"), 2}};
    // An index is the list's length at the time of adding. With one result already there, the
    // first hit gets 1 and the second 2.
    EXPECT_EQ(Results(raycaster, 160, 120, true), (std::vector<std::string>{"near@1 d=2 order=0", "far@2 d=4 order=0"}));
    // The event mask is at its default here, so the camera's culling mask passes through
    // unchanged.
    Managed([&] { EXPECT_EQ(raycaster->get_finalEventMask(), static_cast<int32_t>(m_Camera->GetCullingMask())); });
    // The screen is 320 pixels wide, so x = 321 lies just outside it.
    EXPECT_TRUE(Results(raycaster, 321, 120).empty()) << "outside the camera's pixels";
    EXPECT_TRUE(Results(raycaster, 160, -1).empty());

    s_Hits = {{Collider("only"), 3}};
    s_Asked.clear();
    // A nonzero maximum switches from the all-hits query to the one that fills a buffer of that
    // length. With 3 slots and one hit, two slots stay unfilled and must not be reported.
    Managed([&] { raycaster->set_maxRayIntersections(3); });
    EXPECT_EQ(Results(raycaster, 160, 120), (std::vector<std::string>{"only@0 d=3 order=0"}));
    EXPECT_EQ(Results(raycaster, 160, 120).size(), 1u);
    EXPECT_EQ(s_Asked, (std::vector<std::string>{"buffer of 3", "buffer of 3"})) << "one buffer, made once";
}

TEST_F(PhysicsRaycasterTest, The2DRaycasterKeepsTheQueryOrderAndSortsObjectsWithoutARendererAtZero)
{
    ES::PhysicsRaycaster* raycaster = AddRaycaster("Physics2DRaycaster");
    s_Hits = {{Collider("far"), 4}, {Collider("near"), 2}};
    // The hit point lies on the x axis at the scripted distance, the camera at the origin.
    EXPECT_EQ(Results(raycaster, 160, 120), (std::vector<std::string>{"far@0 d=4 order=0", "near@1 d=2 order=0"}));
    EXPECT_EQ(Results(raycaster, 400, 120).size(), 2u) << "the 2D raycaster makes no pixel test";
    // A buffer of one holds just the first scripted hit. That is the farther one, since nothing
    // sorts by distance before the cut.
    Managed([&] { raycaster->set_maxRayIntersections(1); });
    EXPECT_EQ(Results(raycaster, 160, 120), (std::vector<std::string>{"far@0 d=4 order=0"}));
}

TEST_F(PhysicsRaycasterTest, WithoutACameraOrAQueryNothingIsReported)
{
    ES::PhysicsRaycaster* raycaster = nullptr;
    // An object without a camera component, so the raycaster has no event camera and its
    // properties return their fallbacks.
    VE::GameObject* bare = NewUIObject("bare");
    raycaster = static_cast<ES::PhysicsRaycaster*>(AddScript(bare, UIClass("VelmoEngine.EventSystems", "PhysicsRaycaster")));
    s_Hits = {{Collider("hit"), 1}};
    Managed([&] {
        EXPECT_EQ(raycaster->get_depth(), 16777215);
        EXPECT_EQ(raycaster->get_finalEventMask(), -1);
        EXPECT_EQ(raycaster->get_sortOrderPriority(), INT32_MIN);
        EXPECT_EQ(raycaster->get_renderOrderPriority(), INT32_MIN);
        EXPECT_EQ(raycaster->get_priority(), 0);
    });
    EXPECT_TRUE(Results(raycaster, 160, 120).empty());
    ES::PhysicsRaycaster* withCamera = AddRaycaster("PhysicsRaycaster");
    Managed([&] {
        ReflectionMethodsCache* none = xentra_new<ReflectionMethodsCache>();
        // Now the camera is there but each query is null, the other way to have nothing to ask.
        none->Bind(nullptr, nullptr);
        ReflectionMethodsCache::s_Instance = none;
    });
    EXPECT_TRUE(Results(withCamera, 160, 120).empty());
    // Covers both raycasts above: neither reached a scripted query, although a hit was ready for
    // it.
    EXPECT_TRUE(s_Asked.empty());
}

TEST_F(PhysicsRaycasterTest, ASideways3DRayQueriesToInfinity)
{
    Managed([&] {
        VE::Camera* camera = static_cast<VE::Camera*>(GetOrCreateManagedWrapper(m_Camera));
        // The direction has no z component, so the ray never reaches the far plane and the
        // division by z has to be avoided.
        EXPECT_TRUE(std::isinf(ES::ClipDistanceAlong(camera, VE::Ray{{0, 0, 0}, {1, 0, 0}})));
        // The clip range is divided by the size of the direction's z: with -0.5 the ray needs
        // twice the range, so a range of 100 would give 200. The sign must not make the distance
        // negative.
        EXPECT_FLOAT_EQ(ES::ClipDistanceAlong(camera, VE::Ray{{0, 0, 0}, {0, 0, -0.5f}}),
                        2 * (m_Camera->GetFarClipPlane() - m_Camera->GetNearClipPlane()));
    });
}

// A screen-space camera canvas 5 in front of the camera, one panel over it.
class BlockingTest : public PhysicsRaycasterTest
{
protected:
    // The order matters: canvas and camera first, then the panel with its renderer and graphic,
    // then the canvas update that produces the geometry. A raycast before these last steps would
    // find no placed panel.
    void SetUp() override
    {
        PhysicsRaycasterTest::SetUp();
        m_CanvasObject = NewUIObject("canvas");
        m_Canvas = static_cast<UI::Canvas*>(AddComponents(*Native(m_CanvasObject), TypeOf<UI::Canvas>(), nullptr));
        m_Canvas->SetRenderMode(UI::kRenderModeScreenSpaceCamera);
        m_Canvas->SetCamera(m_Camera);
        m_Canvas->SetPlaneDistance(5);
        VE::GameObject* panel = NewUIObject("panel", m_CanvasObject);
        AddComponents(*Native(panel), TypeOf<UI::CanvasRenderer>(), nullptr);
        Managed([&] {
            VE::RectTransform* rect = RectOf(panel);
            // Anchors at opposite corners with no size delta stretch the panel over the whole
            // canvas, so the screen's centre at (160, 120) falls on it.
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({1, 1});
            rect->set_sizeDelta({0, 0});
        });
        AddScript(panel, TestClass("BlockedPanel"));
        m_Raycaster = static_cast<VE::UI::GraphicRaycaster*>(AddScript(m_CanvasObject, UIClass("VelmoEngine.UI", "GraphicRaycaster")));
        Managed([] { VE::Canvas::SendWillRenderCanvases(); });
        // Placed in front of its camera, as the camera's render does.
        m_Canvas->UpdateCanvasRectTransform(true);
        UI::UpdateCanvases();
        // Geometry may still be in progress after the update, so each canvas is waited for before
        // a test goes on.
        for (UI::Canvas* canvas : UI::GetCanvasManager()->GetCanvases())
            UI::WaitForCanvasGeometry(*canvas);
    }
    VE::GameObject* m_CanvasObject = nullptr;
    UI::Canvas* m_Canvas = nullptr;
    VE::UI::GraphicRaycaster* m_Raycaster = nullptr;
};

TEST_F(BlockingTest, APhysicsHitNearerThanTheCanvasHidesItsGraphicsOnlyWhenBlockingAsksForIt)
{
    using B = VE::UI::GraphicRaycaster::BlockingObjects;
    // Baseline without blocking: the panel is reported at the canvas's plane distance of 5. The
    // cases below put a wall just before and just behind that.
    ASSERT_EQ(Results(m_Raycaster, 160, 120), (std::vector<std::string>{"panel@0 d=5 order=0"}));
    struct Case
    {
        B blocking;
        float hitDistance;
        size_t results;
        const char* asked; // the first query asked, "" for none
    };
    // 4.9 is nearer than the canvas at 5 and removes the panel, while 5.1 lies behind it and
    // leaves it. Blocking by the other dimension is covered by the 2D query's name in the log.
    const Case cases[] = {
        {B::None, 4.9f, 1, ""},
        {B::ThreeD, 4.9f, 0, "all 3D"},
        {B::ThreeD, 5.1f, 1, "all 3D"},
        {B::TwoD, 4.9f, 0, "all 2D"},
        {B::All, 4.9f, 0, "all 3D"},
    };
    for (const Case& c : cases)
    {
        // Both the 3D and the 2D query read this list, so the blocking mode alone decides which of
        // them sees the wall.
        s_Hits = {{Collider("wall"), c.hitDistance}};
        s_Asked.clear();
        Managed([&] { m_Raycaster->set_blockingObjects(c.blocking); });
        EXPECT_EQ(Results(m_Raycaster, 160, 120).size(), c.results) << static_cast<int>(c.blocking) << " at " << c.hitDistance;
        // Only the first query is compared: under All the 3D one is asked first. With None the log
        // must be empty, which gives the empty string.
        EXPECT_EQ(s_Asked.empty() ? std::string() : s_Asked[0].substr(0, 6), c.asked);
    }
    // The blocking mask reaches the query.
    s_Asked.clear();
    Managed([&] {
        // 6 is binary 110, layers 1 and 2. A value unlike the default shows that the raycaster's
        // own mask is what gets passed.
        m_Raycaster->m_BlockingMask.m_Mask = 6;
        m_Raycaster->set_blockingObjects(B::ThreeD);
    });
    Results(m_Raycaster, 160, 120);
    // Blocking by 3D alone asks one query per raycast, so the mask is read from the right entry.
    ASSERT_EQ(s_Asked.size(), 1u);
    EXPECT_NE(s_Asked[0].find("mask 6"), std::string::npos) << s_Asked[0];
    // An overlay canvas is never blocked.
    m_Canvas->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
    // The changed render mode needs the canvas placed again before its panel can be hit at screen
    // positions.
    UI::PlaceScreenSpaceCanvases();
    s_Asked.clear();
    // The wall at 4.9 is still scripted and 3D blocking still on, so the panel is reported because
    // of the overlay mode alone.
    EXPECT_EQ(Results(m_Raycaster, 160, 120).size(), 1u);
    EXPECT_TRUE(s_Asked.empty());
}
} // namespace

}  // namespace physics_raycaster_tests
