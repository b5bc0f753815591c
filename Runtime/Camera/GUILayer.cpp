/*
 * Keeps one process-wide set of element ids, draws the elements a mask admits in rising local z,
 * and picks the highest one under a point. Additions and removals wait in a queue that only
 * RenderGUIElements empties into the set. HitTest reads the set as the last render left it, so an
 * element queued since then can't be hit yet.
 */
#include "Runtime/Camera/GUILayer.h"

#include <algorithm>
#include <set>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

TypeRecord GUIElement::s_TypeRecord;
TypeRecord GUILayer::s_TypeRecord;

void GUIElement::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<GUIElement>("GUIElement", "", 133, kTypeIsAbstract));
}

void GUILayer::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<GUILayer>("GUILayer", "", 92, 0));
}

namespace
{
struct PendingChange
{
    bool add;
    int32_t instanceID;
};

struct GUIElementRegistry
{
    std::set<int32_t> elements;
    dynamic_array<PendingChange> pending{kMemRenderer};

    void ApplyPending()
    {
        // Replayed in call order, so the last request for an id wins: add then remove leaves it
        // out, remove then add leaves it in. A repeated add or an unknown removal changes nothing.
        for (const PendingChange& change : pending)
        {
            if (change.add)
                elements.insert(change.instanceID);
            else
                elements.erase(change.instanceID);
        }
        pending.clear();
    }
};

GUIElementRegistry& Registry()
{
    static GUIElementRegistry s_Registry;
    return s_Registry;
}

// An element without a game object or transform sorts as if at z 0.
float LocalZ(GUIElement& element)
{
    GameObject* go = element.GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    return transform ? transform->GetLocalPosition().z : 0.0f;
}

bool LayerVisible(GUIElement& element, uint32_t mask)
{
    GameObject* go = element.GetGameObjectPtr();
    // The & 31 keeps the shift within the mask's 32 bits; layer 5 tests bit 0x20.
    return go && (mask & (1u << (go->GetLayer() & 31))) != 0;
}
}

void AddGUIElementToRegistry(int32_t instanceID)
{
    Registry().pending.push_back(PendingChange{true, instanceID});
}

void RemoveGUIElementFromRegistry(int32_t instanceID)
{
    Registry().pending.push_back(PendingChange{false, instanceID});
}

void GUILayer::RenderGUIElements(uint32_t cullingMask, int32_t passState, float x, float y, float width, float height)
{
    GUIElementRegistry& registry = Registry();
    registry.ApplyPending();
    if (registry.elements.empty())
        return;
    dynamic_array<GUIElement*> elements(kMemTempAlloc);
    // Ids are resolved afresh on each render; one that gives no object is skipped but stays in the
    // set.
    for (int32_t id : registry.elements)
        if (GUIElement* element = PPtr<GUIElement>(id).Dereference())
            elements.push_back(element);
    // Lowest z is drawn first, so higher elements land on top. The sort isn't stable: elements of
    // equal z have no fixed order.
    std::sort(elements.begin(), elements.end(), [](GUIElement* a, GUIElement* b) { return LocalZ(*a) < LocalZ(*b); });
    GfxDevice* device = HasGfxDevice() ? &GetGfxDevice() : nullptr;
    const bool srgb = device ? device->GetSRGBWrite() : false;
    if (device)
        device->SetSRGBWrite(false);
    const Rectf screen(x, y, width, height);
    for (GUIElement* element : elements)
        if (LayerVisible(*element, cullingMask))
            element->RenderGUIElement(screen, passState);
    if (device)
        device->SetSRGBWrite(srgb);
}

GUIElement* GUILayer::HitTest(float x, float y)
{
    GameObject* go = GetGameObjectPtr();
    Camera* camera = go ? go->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(x, y, camera->GetNearClipPlane()));
    if (viewport.x < 0.0f || viewport.x >= 1.0f || viewport.y < 0.0f || viewport.y >= 1.0f)
        return nullptr;
    const ScreenManager& screen = GetScreenManager();
    const float px = viewport.x * static_cast<float>(screen.GetWidth());
    const float py = viewport.y * static_cast<float>(screen.GetHeight());
    const Rectf cameraRect = camera->GetScreenViewportRect(true);
    // Clears bit 2, so elements on layer 2 are never hit, though they are still drawn if the mask
    // has them.
    const uint32_t mask = camera->GetCullingMask() & ~(1u << 2);
    GUIElement* best = nullptr;
    float bestZ = 0.0f;
    for (int32_t id : Registry().elements)
    {
        GUIElement* element = PPtr<GUIElement>(id).Dereference();
        if (element == nullptr || !LayerVisible(*element, mask))
            continue;
        const Rectf r = element->GetScreenRect(cameraRect);
        // Half-open on both axes: x 10 with width 20 takes 10 up to but not including 30, so two
        // rectangles sharing an edge never both claim it.
        if (!(r.x <= px && px < r.x + r.width && r.y <= py && py < r.y + r.height))
            continue;
        const float z = LocalZ(*element);
        // Strictly greater, so on equal z the smaller id, met first in the ordered set, is kept.
        if (best == nullptr || z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}

void RegisterGUILayerClasses()
{
    GUIElement::RegisterClass();
    GUILayer::RegisterClass();
}
