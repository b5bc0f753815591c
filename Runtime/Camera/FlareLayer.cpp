#include "Runtime/Camera/FlareLayer.h"

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Transform/Transform.h"

TypeRecord FlareLayer::s_TypeRecord;
FlareRaycastFunction FlareManager::s_Raycast3D = nullptr;
FlareRaycastFunction FlareManager::s_Raycast2D = nullptr;

namespace
{
FlareManager* s_Manager = nullptr;

int HookAddFlare()
{
    return GetFlareManager().AddFlare();
}

void HookUpdateFlare(int index, const LightHaloFlareHooks::FlareEntry& source)
{
    FlareManager& manager = GetFlareManager();
    if (index < 0 || index >= manager.GetEntryCount())
        return;
    FlareEntry& entry = manager.GetEntry(index);
    entry.visible = source.visible ? 1 : 0;
    entry.transformID = source.transform ? source.transform->GetInstanceID() : 0;
    entry.flareID = source.flareID;
    entry.directional = source.directional ? 1 : 0;
    entry.brightness = source.brightness;
    entry.fadeSpeed = source.fadeSpeed;
    entry.color = source.color;
    entry.layerBit = static_cast<int32_t>(source.layerMask);
    entry.ignoreLayers = source.kind;
}

void HookHideFlare(int index)
{
    FlareManager& manager = GetFlareManager();
    if (index >= 0 && index < manager.GetEntryCount())
        manager.GetEntry(index).visible = 0;
}

Camera* CameraOf(const FlareLayer& layer)
{
    GameObject* go = layer.GetGameObjectPtr();
    return go ? go->QueryComponent<Camera>() : nullptr;
}
}

void FlareLayer::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<FlareLayer>("FlareLayer", "", 124, 0));
}

void RegisterFlareLayerClass()
{
    FlareLayer::RegisterClass();
    // Lights ask flareExists before they take an entry; flare assets are
    // not loaded yet, so no light asks for one.
    LightHaloFlareHooks hooks = GetLightHaloFlareHooks();
    hooks.addFlare = &HookAddFlare;
    hooks.updateFlare = &HookUpdateFlare;
    hooks.hideFlare = &HookHideFlare;
    SetLightHaloFlareHooks(hooks);
}

void FlareLayer::AddToManager()
{
    if (Camera* camera = CameraOf(*this))
        GetFlareManager().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    if (Camera* camera = CameraOf(*this))
        GetFlareManager().RemoveCamera(*camera);
}

FlareManager& GetFlareManager()
{
    if (s_Manager == nullptr)
        s_Manager = new FlareManager();
    return *s_Manager;
}

void ResetFlareManager()
{
    delete s_Manager;
    s_Manager = nullptr;
}

int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].visible)
            continue;
        m_Entries[i].visible = 1;
        for (auto& camera : m_Cameras)
            camera.second[i] = 0.0f;
        return static_cast<int>(i);
    }
    m_Entries.push_back(FlareEntry());
    for (auto& camera : m_Cameras)
        camera.second.push_back(0.0f);
    return static_cast<int>(m_Entries.size()) - 1;
}

void FlareManager::AddCamera(Camera& camera)
{
    dynamic_array<float>& brightness = m_Cameras[&camera];
    brightness.clear();
    brightness.resize_initialized(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_Cameras.erase(&camera);
}

float FlareManager::GetCameraBrightness(const Camera& camera, int index) const
{
    auto found = m_Cameras.find(&camera);
    if (found == m_Cameras.end() || index < 0 || static_cast<size_t>(index) >= found->second.size())
        return 0.0f;
    return found->second[static_cast<size_t>(index)];
}

float FadeFlareBrightness(float b, float target, float step)
{
    if (target > b)
        return b + step < 1.0f ? b + step : 1.0f;
    if (target < b)
        return b - step * 0.5f > 0.0f ? b - step * 0.5f : 0.0f;
    return b;
}

void FlareManager::UpdateVisibility(float deltaTime)
{
    Camera* camera = GetCurrentCamera();
    if (camera == nullptr)
        return;
    auto found = m_Cameras.find(camera);
    if (found == m_Cameras.end())
        return;
    dynamic_array<float>& brightness = found->second;
    const float far = camera->GetFarClipPlane();
    const Vector3f eye = camera->GetPosition();
    for (size_t i = 0; i < m_Entries.size() && i < brightness.size(); ++i)
    {
        FlareEntry& entry = m_Entries[i];
        if (!entry.visible)
            continue;
        if (Transform* transform = entry.transformID ? PPtr<Transform>(entry.transformID).Dereference() : nullptr)
            entry.position = entry.directional ? transform->TransformDirection(Vector3f(0, 0, 1)) : transform->GetPosition();
        const Vector3f point = entry.directional ? eye + entry.position : entry.position;
        const Vector3f viewport = camera->WorldToViewportPoint(point);
        const bool inView = (entry.directional || viewport.z < far) && viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f &&
                            viewport.y < 1.0f;
        float target = 0.0f;
        if (inView)
        {
            target = 1.0f;
            Vector3f direction;
            float length;
            if (entry.directional)
            {
                direction = -entry.position;
                length = 10000.0f;
            }
            else
            {
                direction = entry.position - eye;
                length = Magnitude(direction);
            }
            const float norm = Magnitude(direction);
            if (norm > 0.0f)
                direction /= norm;
            const int32_t mask = ~entry.ignoreLayers;
            if (s_Raycast3D && s_Raycast3D(eye, direction, length, mask))
                target = 0.0f;
            if (target == 1.0f && s_Raycast2D && s_Raycast2D(eye, direction, length, mask))
                target = 0.0f;
        }
        brightness[i] = FadeFlareBrightness(brightness[i], target, entry.fadeSpeed * deltaTime);
    }
}

void GetFlareImageRect(int layout, int m, float hx, float hy, float& u0, float& v0, float& u1, float& v1)
{
    if (layout == 0)
    {
        if (m == 0)
        {
            u0 = hx, v0 = hy, u1 = 1.0f - hx, v1 = 0.5f - hy;
            return;
        }
        const int column = (m - 1) % 2, row = (m - 1) / 2;
        u0 = 0.5f * column + hx, v0 = 0.5f + 0.25f * row + hy;
        u1 = 0.5f * (column + 1) - hx, v1 = 0.5f + 0.25f * (row + 1) - hy;
        return;
    }
    if (layout == 1)
    {
        if (m <= 2)
        {
            const float top[3] = {0.0f, 0.5f, 0.75f};
            const float bottom[3] = {0.5f, 0.75f, 1.0f};
            u0 = 0.0f, v0 = top[m < 0 ? 0 : m];
            u1 = (m <= 0 ? 1.0f : 0.5f) - hx, v1 = bottom[m < 0 ? 0 : m] - hy;
            return;
        }
        const int column = (m - 3) % 2, row = (m - 3) / 2;
        u0 = 0.5f + 0.25f * column + hx, v0 = 0.5f + 0.125f * row + hy;
        u1 = 0.5f + 0.25f * (column + 1) - hx, v1 = 0.5f + 0.125f * (row + 1) - hy;
        return;
    }
    const int k = layout - 1;
    const int column = m % k, row = m / k;
    u0 = static_cast<float>(column) / k + hx, v0 = static_cast<float>(row) / k + hy;
    u1 = static_cast<float>(column + 1) / k - hx, v1 = static_cast<float>(row + 1) / k - hy;
}

float FlareGammaBrightness(float b)
{
    if (b <= 0.0f)
        return 0.0f;
    if (b <= 0.0031308f)
        return 12.92f * b;
    if (b < 1.0f)
        return 1.055f * std::pow(b, 1.0f / 2.4f) - 0.055f;
    if (b == 1.0f)
        return 1.0f;
    return std::pow(b, 1.0f / 2.2f);
}
