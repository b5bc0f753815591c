#pragma once
// The route room's traveller: a path mover that draws its shell, body and
// extra pieces itself, grows in over the first tenth of its path, glows by
// its arrival curve once stopped at the end, fades its route texture out,
// swaps it and fades it back in when the route changes, and carries four
// palette colours that it hands on to the room's emitters. Node sounds come
// from the route room's audio set.

#include <cstdint>

#include "Managed/Game/RouteRoom/PathMover.h"

namespace VelmoEngine
{
class AnimationCurve;
class Material;
class Mesh;
class Renderer;
class Rigidbody;
class Texture;
} // namespace VelmoEngine

namespace Game
{
class CargoKind;
class PaletteColors;
class RoutePalette;
class RouteRecord;
class RouteTable;

class TextureSlot : public XentraObject
{
public:
    VelmoEngine::Texture* texture = nullptr;
    int32_t index = 0;
    int32_t hasTextureId = 0;
    int32_t texturePropertyId = 0;
    int32_t indexPropertyId = 0;

    static const char kHasTextureName[];
    static const char kTextureName[];
    static const char kIndexName[];

    void Ctor();
    void ApplyTo(VelmoEngine::Material* material);
};

class ColorSlot : public XentraObject
{
public:
    int32_t propertyId = 0;
    VelmoEngine::Color color = {};
};

class TravellerSensor : public XentraObject
{
public:
    VelmoEngine::Transform* transform = nullptr;
    float radius = 0.5f;

    void Ctor() { radius = 0.5f; }
};

class TravellerRecord : public XentraObject
{
};

class RouteTraveller : public PathMover
{
public:
    VelmoEngine::Transform* endPoint = nullptr;
    VelmoEngine::Transform* startPoint = nullptr;
    VelmoEngine::Transform* anchor = nullptr;
    VelmoEngine::Renderer* bodyRenderer = nullptr;
    VelmoEngine::Renderer* shellRenderer = nullptr;
    VelmoEngine::Renderer* extraRenderer = nullptr;
    VelmoEngine::Mesh* bodyMesh = nullptr;
    VelmoEngine::Mesh* shellMesh = nullptr;
    VelmoEngine::Rigidbody* body = nullptr;
    RouteTable* routes = nullptr;
    TravellerSensor* sensor = nullptr;
    bool scrollsHeight = false;
    VelmoEngine::AnimationCurve* arrivalCurve = nullptr;
    VelmoEngine::Vector3 baseScale = {};
    int32_t heightId = 0;
    int32_t scrollId = 0;
    int32_t colorId = 0;
    int32_t glowId = 0;
    float arrivalTime = -1.0f;
    int32_t stopFrame = 0;
    float scrollSpeed = 0.0f;
    int32_t textureId = 0;
    int32_t textureBlendId = 0;
    RouteRecord* route = nullptr;
    TextureSlot* targetTexture = nullptr;
    TextureSlot* shownTexture = nullptr;
    float blendCurrent = 0.0f;
    float blendTarget = 0.0f;
    XentraArrayRef<ColorSlot*> colorSlots;
    PaletteColors* palette = nullptr;
    RoutePalette* paletteSource = nullptr;
    float colorMix = 0.0f;
    // Ours: the cargo delivered, by size.
    int32_t deliveries = 0;

    static const char kColorPrefix[];

    void Ctor();
    void OnBeginHook() override;
    void OnDeferredStartHook() override;
    void OnUpdateHook() override;
    void OnNodeReached(RouteNode* node) override;
    void OnNodeLeft(RouteNode* node) override;
    void OnMoved(float moved) override;
    void OnStopped(float moved) override;

    void ResetMotion();
    void StartOnPath(RoutePath* newPath);
    void ChooseRoute(RoutePath* forPath);
    TextureSlot* GetTextureSlot() { return targetTexture; }
    TextureSlot* ChooseRouteAndGetSlot(RoutePath* forPath);
    void NotifyLongRoute();
    void SetStopped(float x);
    bool IsSettled();
    bool IsClose(RouteTraveller* other, float factor);
    bool IsApproaching(RouteTraveller* other);
    VelmoEngine::Vector3 GetAnchorPosition();
    void Push(float x, float y, float z);
    void Spin(float amount);
    void CopyAppearance(RouteTraveller* other);
    // The cargo operation: a delivered toy's kind.
    void ReceiveCargo(CargoKind* kind);
    void Step();
    void RenderSelf();
    void DrawGizmos();
    static void DrawMeshWith(VelmoEngine::Transform* transform, VelmoEngine::Mesh* mesh, VelmoEngine::Material* material, int32_t pass);
    // The list updater's entries take their step (the room's traveller
    // runs it at the end of its own).
    static void UpdateEmitterList();

private:
    void StepTexture(float dt);
    void StepColors(float dt);
};

void RegisterRouteTravellerClasses(XentraImage* image);
} // namespace Game
