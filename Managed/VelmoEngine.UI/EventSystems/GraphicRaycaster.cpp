#include "Managed/VelmoEngine.UI/EventSystems/GraphicRaycaster.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Managed/VelmoEngine.UI/EventSystems/PhysicsRaycaster.h"
#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine.UI/UI/Core/ReflectionMethodsCache.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/Graphic.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Display.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
// Static storage, which the collector scans.
XentraList* s_SortedGraphics = nullptr;

namespace graphic_raycaster_local
{
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace graphic_raycaster_local

XentraListRef<Graphic*> SortedGraphics()
{
    if (!s_SortedGraphics)
    {
        s_SortedGraphics = xentra_list_new(xentra_list_class_get(XentraClassOf<Graphic>::Get()), 0);
        if (!s_SortedGraphics)
            xentra_raise_out_of_memory();
    }
    return XentraListRef<Graphic*>{s_SortedGraphics};
}

float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A fetch never faults: addresses read here only steer it.
void Fetch(const void* address, uintptr_t offset = 0)
{
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(address) + offset));
}

// Each graphic's test reads the graphic, its renderer and rect (wrappers and
// engine objects), which lie far apart: they are fetched a few graphics
// ahead, each stage reading what an earlier one fetched. The set's own
// count bounds them: a raycast filter's script may shrink it.
void FetchAhead(IndexedSet<XentraObject>* graphics, int32_t i)
{
    const int32_t count = graphics->Count();
    if (i + 8 < count)
        Fetch(graphics->Get(i + 8));
    if (i + 4 < count)
    {
        const Graphic* ahead = static_cast<const Graphic*>(graphics->Get(i + 4));
        Fetch(ahead->m_CanvasRenderer);
        Fetch(ahead->m_RectTransform);
    }
    if (i + 2 < count)
    {
        // The engine objects' first four lines hold what the test reads.
        const Graphic* near = static_cast<const Graphic*>(graphics->Get(i + 2));
        for (const Object* wrapper : {static_cast<const Object*>(near->m_CanvasRenderer), static_cast<const Object*>(near->m_RectTransform)})
            if (wrapper)
                for (uintptr_t line = 0; line < 256; line += 64)
                    Fetch(wrapper->m_NativeObject, line);
    }
}
// The screen boxes of one canvas's graphics, kept between raycasts without a
// camera (the box outside which the rectangle test fails), so that a
// raycast reads one small array instead of every graphic's objects. A box
// is kept as (x min, -x max, y min, -y max): a point (x, -x, y, -y) lies in
// it when each of its values is at least the box's (never for a NaN). They
// hold while the set lists the same graphics in the same order (the copy is
// only compared, never read through) and the engine's count of changes
// that can move a box stands.
struct ScreenBoxes
{
    uint64_t generation = 0;
    std::vector<XentraObject*> graphics;
    std::vector<Vector4> boxes;
};

// By graphic set; a set that is gone leaves an entry that no longer
// matches, and the table starts again when it reaches its bound.
const size_t kMaxBoxSets = 32;
std::unordered_map<const void*, ScreenBoxes>& BoxSets()
{
    static std::unordered_map<const void*, ScreenBoxes> sets;
    return sets;
}

XentraObject** SetItems(IndexedSet<XentraObject>* graphics)
{
    return static_cast<XentraObject**>(graphics->m_List.Get()->items->GetElements());
}

bool SameGraphics(const ScreenBoxes& kept, IndexedSet<XentraObject>* graphics)
{
    const size_t count = static_cast<size_t>(graphics->Count());
    return kept.graphics.size() == count && (count == 0 || std::memcmp(kept.graphics.data(), SetItems(graphics), count * sizeof(XentraObject*)) == 0);
}

// The boxes of the set's graphics, brought up to date, or null when the
// engine cannot tell when they change or they changed while being taken (a
// fold of pending moves can reach scripts).
const ScreenBoxes* CurrentBoxes(IndexedSet<XentraObject>* graphics)
{
    const uint64_t generation = RectTransformUtility::ScreenBoundsGeneration();
    if (generation == 0)
        return nullptr;
    std::unordered_map<const void*, ScreenBoxes>& sets = BoxSets();
    if (sets.size() >= kMaxBoxSets && sets.find(graphics) == sets.end())
        sets.clear();
    ScreenBoxes& kept = sets[graphics];
    if (kept.generation == generation && SameGraphics(kept, graphics))
        return &kept;
    const int32_t version = graphics->m_List.Get()->version;
    const int32_t count = graphics->Count();
    kept.generation = 0;
    kept.graphics.assign(SetItems(graphics), SetItems(graphics) + count);
    kept.boxes.resize(static_cast<size_t>(count));
    // Read from the set: the copy is not seen by the collector.
    for (int32_t i = 0; i < count && i < graphics->Count(); ++i)
    {
        const Vector4 box = RectTransformUtility::ScreenPointTestBounds(static_cast<Graphic*>(graphics->Get(i))->get_rectTransform());
        kept.boxes[static_cast<size_t>(i)] = Vector4{box.x, -box.y, box.z, -box.w};
    }
    if (RectTransformUtility::ScreenBoundsGeneration() != generation || graphics->m_List.Get()->version != version || !SameGraphics(kept, graphics))
        return nullptr;
    kept.generation = generation;
    return &kept;
}

// Whether the kept boxes still hold after a graphic's tests, which can run
// scripts (a raycast target getter, a raycast filter).
bool StillCurrent(const ScreenBoxes& kept, IndexedSet<XentraObject>* graphics, int32_t version)
{
    return graphics->m_List.Get()->version == version && static_cast<size_t>(graphics->Count()) == kept.graphics.size() &&
           RectTransformUtility::ScreenBoundsGeneration() == kept.generation;
}

// The first index from `from` on whose box holds the point, or `count`:
// the four comparisons of a box as one vector comparison.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
int32_t NextInBox(const ScreenBoxes& kept, int32_t from, int32_t count, Vector2 p)
{
    static_assert(sizeof(Vector4) == sizeof(Float4), "a box is four floats");
    const Vector4* boxes = kept.boxes.data();
    const Float4 point = {p.x, -p.x, p.y, -p.y};
    for (int32_t i = from; i < count; ++i)
    {
        Float4 box;
        std::memcpy(&box, &boxes[i], sizeof box);
        // Each lane all ones where it holds: both halves together all ones.
        const Int4 in = point >= box;
        uint64_t halves[2];
        std::memcpy(halves, &in, sizeof halves);
        if ((halves[0] & halves[1]) == ~uint64_t(0))
            return i;
    }
    return count;
}
} // namespace

void GraphicRaycaster::Ctor()
{
    XentraList* results = xentra_list_new(xentra_list_class_get(XentraClassOf<Graphic>::Get()), 0);
    if (!results)
        xentra_raise_out_of_memory();
    m_RaycastResults = XentraListRef<Graphic*>{results};
}

Canvas* GraphicRaycaster::get_canvas()
{
    if (graphic_raycaster_local::Alive(m_Canvas))
        return m_Canvas;
    m_Canvas = Generic::GetComponent<Canvas>(static_cast<Component*>(this));
    return m_Canvas;
}

// On an object without a canvas these raise a null reference, as a script's
// use of a missing canvas does.
Camera* GraphicRaycaster::get_eventCamera()
{
    Canvas* c = Events::NotNull(get_canvas());
    if (c->get_renderMode() == 0 || (c->get_renderMode() == 1 && !graphic_raycaster_local::Alive(c->get_worldCamera())))
        return nullptr;
    return graphic_raycaster_local::Alive(c->get_worldCamera()) ? c->get_worldCamera() : Camera::get_main();
}

int32_t GraphicRaycaster::get_sortOrderPriority()
{
    Canvas* c = Events::NotNull(get_canvas());
    return c->get_renderMode() == 0 ? c->get_sortingOrder() : INT32_MIN;
}

int32_t GraphicRaycaster::get_renderOrderPriority()
{
    Canvas* c = Events::NotNull(get_canvas());
    return c->get_renderMode() == 0 ? c->get_rootCanvas()->get_renderOrder() : INT32_MIN;
}

// The distance of the first physics hit in front of the canvas, from the
// physics queries that are there; a missing query blocks nothing.
float GraphicRaycaster::BlockingHitDistance(Camera* camera, const Ray& ray, float hitDistance)
{
    const float distanceToClipPlane = graphic_raycaster_local::Alive(camera) ? EventSystems::ClipDistanceAlong(camera, ray) : 100.0f;
    ReflectionMethodsCache* cache = ReflectionMethodsCache::get_instance();
    const int32_t blocking = static_cast<int32_t>(m_BlockingObjects);
    if ((blocking & static_cast<int32_t>(BlockingObjects::ThreeD)) && cache->raycastSingle3D && cache->raycastAll3D)
    {
        XentraArrayRef<RaycastHit> hits{cache->raycastAll3D->Invoke(ray, distanceToClipPlane, m_BlockingMask.m_Mask)};
        if (hits.Length() > 0)
            hitDistance = hits.Data()[0].m_Distance;
    }
    if ((blocking & static_cast<int32_t>(BlockingObjects::TwoD)) && cache->raycastSingle2D && cache->rayIntersectionAll2D)
    {
        XentraArrayRef<RaycastHit2D> hits{cache->rayIntersectionAll2D->Invoke(ray, distanceToClipPlane, m_BlockingMask.m_Mask)};
        if (hits.Length() > 0)
            hitDistance = hits.Data()[0].m_Distance;
    }
    return hitDistance;
}

void GraphicRaycaster::Raycast(EventSystems::PointerEventData* eventData, XentraListRef<EventSystems::RaycastResult> resultAppendList)
{
    Canvas* c = get_canvas();
    if (!graphic_raycaster_local::Alive(c))
        return;
    IndexedSet<XentraObject>* canvasGraphics = GraphicRegistry::GetGraphicsForCanvas(c);
    if (canvasGraphics == nullptr || canvasGraphics->Count() == 0)
        return;
    Camera* currentEventCamera = get_eventCamera();
    const int32_t displayIndex =
        c->get_renderMode() == 0 || !graphic_raycaster_local::Alive(currentEventCamera) ? c->get_targetDisplay() : currentEventCamera->get_targetDisplay();
    const Vector3 pointer{eventData->position.x, eventData->position.y, 0};
    Vector3 eventPosition = Display::RelativeMouseAt(pointer);
    if (Vector3::op_Inequality(eventPosition, Vector3{0, 0, 0}))
    {
        if (static_cast<int32_t>(eventPosition.z) != displayIndex)
            return;
    }
    else
        eventPosition = pointer;

    Vector2 pos;
    if (!graphic_raycaster_local::Alive(currentEventCamera))
    {
        float w = static_cast<float>(Screen::get_width());
        float h = static_cast<float>(Screen::get_height());
        XentraArrayRef<Display*> displays = Display::displays;
        if (displayIndex > 0 && displays && displayIndex < static_cast<int32_t>(displays.Length()))
        {
            w = static_cast<float>(displays.At(displayIndex)->get_systemWidth());
            h = static_cast<float>(displays.At(displayIndex)->get_systemHeight());
        }
        pos = Vector2{eventPosition.x / w, eventPosition.y / h};
    }
    else
    {
        const Vector3 viewport = currentEventCamera->ScreenToViewportPoint(eventPosition);
        pos = Vector2{viewport.x, viewport.y};
    }
    if (pos.x < 0 || pos.x > 1 || pos.y < 0 || pos.y > 1)
        return;

    float hitDistance = FLT_MAX;
    Ray ray{};
    if (graphic_raycaster_local::Alive(currentEventCamera))
        ray = currentEventCamera->ScreenPointToRay(eventPosition);
    if (c->get_renderMode() != 0 && m_BlockingObjects != BlockingObjects::None)
        hitDistance = BlockingHitDistance(currentEventCamera, ray, hitDistance);

    ListClearReferences(m_RaycastResults.Get());
    RaycastGraphics(c, currentEventCamera, Vector2{eventPosition.x, eventPosition.y}, canvasGraphics, m_RaycastResults);
    for (int32_t index = 0; index < m_RaycastResults.Count(); ++index)
    {
        Graphic* graphic = m_RaycastResults.At(index);
        GameObject* go = graphic->get_gameObject();
        Transform* t = static_cast<Transform*>(go->get_transform());
        bool appendGraphic = true;
        if (m_IgnoreReversedGraphics)
        {
            const Vector3 dir = t->get_rotation() * Vector3::forwardVector;
            const Vector3 cameraForward = graphic_raycaster_local::Alive(currentEventCamera)
                                              ? static_cast<Transform*>(currentEventCamera->get_transform())->get_rotation() * Vector3::forwardVector
                                              : Vector3::forwardVector;
            appendGraphic = Dot(cameraForward, dir) > 0;
        }
        if (!appendGraphic)
            continue;
        float distance = 0;
        if (graphic_raycaster_local::Alive(currentEventCamera) && c->get_renderMode() != 0)
        {
            const Vector3 forward = t->get_forward();
            const float denominator = Dot(forward, ray.m_Direction);
            // Edge-on to the ray: no intersection (0/0 would give a NaN
            // that passes both tests below and sorts first).
            if (denominator == 0)
                continue;
            const Vector3 cameraPosition = static_cast<Transform*>(currentEventCamera->get_transform())->get_position();
            const Vector3 position = t->get_position();
            distance = Dot(forward, Vector3{position.x - cameraPosition.x, position.y - cameraPosition.y, position.z - cameraPosition.z}) /
                       denominator;
            if (!(distance >= 0))
                continue;
        }
        if (distance >= hitDistance)
            continue;
        EventSystems::RaycastResult castResult{};
        castResult.m_GameObject = go;
        castResult.module = this;
        castResult.distance = distance;
        castResult.screenPosition = Vector2{eventPosition.x, eventPosition.y};
        castResult.index = static_cast<float>(resultAppendList.Count());
        castResult.depth = graphic->get_depth();
        castResult.sortingLayer = c->get_sortingLayerID();
        castResult.sortingOrder = c->get_sortingOrder();
        if (!resultAppendList.Add(castResult))
            xentra_raise_out_of_memory();
    }
}

void GraphicRaycaster::RaycastGraphics(Canvas*, Camera* eventCamera, Vector2 pointerPosition, IndexedSet<XentraObject>* foundGraphics,
                                       XentraListRef<Graphic*> results)
{
    XentraListRef<Graphic*> sorted = SortedGraphics();
    // The list is shared by every raycaster: a script's failure in a
    // graphic's tests must not leave its hits to the next raycast.
    struct EmptiedOnExit
    {
        XentraList* list;
        ~EmptiedOnExit() { ListClearReferences(list); }
    } emptied{sorted.Get()};
    const int32_t totalCount = foundGraphics->Count();
    // Without a camera the rectangle test's box comes first: a graphic
    // whose box misses the pointer fails that test, and the ones before it
    // only read state. The graphics the box admits take every test.
    const ScreenBoxes* boxes = graphic_raycaster_local::Alive(eventCamera) ? nullptr : CurrentBoxes(foundGraphics);
    if (boxes && boxes->boxes.size() != static_cast<size_t>(totalCount))
        boxes = nullptr;
    const int32_t version = foundGraphics->m_List.Get()->version;
    // A graphic's tests can reach scripts that switch graphics of the
    // canvas off: the walk ends where the set now ends.
    for (int32_t i = 0; i < totalCount && i < foundGraphics->Count(); ++i)
    {
        if (boxes)
        {
            i = NextInBox(*boxes, i, totalCount, pointerPosition);
            if (i == totalCount)
                break;
        }
        else
            FetchAhead(foundGraphics, i);
        Graphic* graphic = static_cast<Graphic*>(foundGraphics->Get(i));
        const bool hit = TestGraphic(graphic, eventCamera, pointerPosition);
        if (boxes && !StillCurrent(*boxes, foundGraphics, version))
            boxes = nullptr;
        if (hit && !sorted.Add(graphic))
            xentra_raise_out_of_memory();
    }
    Graphic** items = static_cast<Graphic**>(sorted.Get()->items->GetElements());
    std::sort(items, items + sorted.Count(), [](Graphic* a, Graphic* b) { return b->get_depth() < a->get_depth(); });
    for (int32_t i = 0; i < sorted.Count(); ++i)
        if (!results.Add(sorted.At(i)))
            xentra_raise_out_of_memory();
}

// The graphic test, cheapest first.
bool GraphicRaycaster::TestGraphic(Graphic* graphic, Camera* eventCamera, Vector2 pointerPosition)
{
    if (graphic->get_depth() == -1 || !graphic->get_raycastTarget() || graphic->CanvasRendererOrRaise()->get_cull())
        return false;
    if (!RectTransformUtility::RectangleContainsScreenPoint(graphic->get_rectTransform(), pointerPosition, eventCamera))
        return false;
    if (graphic_raycaster_local::Alive(eventCamera) &&
        eventCamera->WorldToScreenPoint(graphic->get_rectTransform()->get_position()).z > eventCamera->get_farClipPlane())
        return false;
    return graphic->Raycast(pointerPosition, eventCamera);
}

void RegisterGraphicRaycasterClass(XentraImage* image)
{
    using R = GraphicRaycaster;
    XentraClassBuilder<R, EventSystems::BaseRaycaster> b(image, "VelmoEngine.UI", "GraphicRaycaster");
    ComponentMenu(b, "Event/Graphic Raycaster", 0);
    XentraClassBuilder<R::BlockingObjects>(image, "VelmoEngine.UI", "BlockingObjects")
        .NestedIn(b)
        .Value("None", R::BlockingObjects::None)
        .Value("TwoD", R::BlockingObjects::TwoD)
        .Value("ThreeD", R::BlockingObjects::ThreeD)
        .Value("All", R::BlockingObjects::All);
    b.Field("m_IgnoreReversedGraphics", &R::m_IgnoreReversedGraphics, kXentraFieldPrivate);
    Stored(b, {"ignoreReversedGraphics"});
    b.Field("m_BlockingObjects", &R::m_BlockingObjects, kXentraFieldPrivate);
    Stored(b, {"blockingObjects"});
    b.Field("m_BlockingMask", &R::m_BlockingMask, kXentraFieldFamily);
    Stored(b);
    b.Field("m_Canvas", &R::m_Canvas, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("m_RaycastResults", &R::m_RaycastResults, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Constructor(&R::Ctor)
        .Method("get_ignoreReversedGraphics", &R::get_ignoreReversedGraphics)
        .Method("set_ignoreReversedGraphics", &R::set_ignoreReversedGraphics)
        .Method("get_blockingObjects", &R::get_blockingObjects)
        .Method("set_blockingObjects", &R::set_blockingObjects)
        .Method("get_canvas", &R::get_canvas)
        .VirtualMethod("get_eventCamera", &R::get_eventCamera)
        .VirtualMethod("get_sortOrderPriority", &R::get_sortOrderPriority)
        .VirtualMethod("get_renderOrderPriority", &R::get_renderOrderPriority)
        .VirtualMethod("Raycast", &R::Raycast);
}
} // namespace UI
} // namespace VelmoEngine
