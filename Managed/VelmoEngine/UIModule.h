#pragma once
// The managed UI module ("VelmoEngine.UIModule.dll"): Canvas with the
// per-frame will-render event, CanvasGroup, CanvasRenderer with its
// vertex-stream helpers, the profiler markers of the UI system, and
// RectTransformUtility's conversions between screen points and rect
// transforms. Members forward to the UI module's internal calls.

#include <cstdint>

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/TextRenderingModule.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class Camera;
class Material;
class Mesh;
class RectTransform;
class Texture;
class Transform;

class Canvas : public Behaviour
{
public:
    class WillRenderCanvases : public XentraMulticastDelegate
    {
    public:
        void Invoke();
    };

    static WillRenderCanvases* willRenderCanvases;

    // 0 screen-space overlay, 1 screen-space camera, 2 world space.
    int32_t get_renderMode();
    bool get_isRootCanvas();
    Camera* get_worldCamera();
    float get_scaleFactor();
    void set_scaleFactor(float value);
    float get_referencePixelsPerUnit();
    void set_referencePixelsPerUnit(float value);
    bool get_pixelPerfect();
    int32_t get_renderOrder();
    bool get_overrideSorting();
    void set_overrideSorting(bool value);
    int32_t get_sortingOrder();
    void set_sortingOrder(int32_t value);
    int32_t get_targetDisplay();
    int32_t get_sortingLayerID();
    void set_sortingLayerID(int32_t value);
    Canvas* get_rootCanvas();
    static Material* GetDefaultCanvasMaterial();
    static Material* GetETC1SupportedCanvasMaterial();
    static void add_willRenderCanvases(WillRenderCanvases* handler);
    static void remove_willRenderCanvases(WillRenderCanvases* handler);
    // Called by name from the canvas manager once a frame, before the
    // canvases update.
    static void SendWillRenderCanvases();
    static void RaiseWillRenderCanvases() { SendWillRenderCanvases(); }
};

class CanvasGroup : public Behaviour
{
public:
    float get_alpha();
    void set_alpha(float value);
    bool get_interactable();
    bool get_blocksRaycasts();
    bool get_ignoreParentGroups();
    // The same answer for every point and camera.
    bool BlocksRaycastAt(Vector2 screenPoint, Camera* eventCamera) { return get_blocksRaycasts(); }
};

class CanvasRenderer : public Component
{
public:
    void SetColor(Color color);
    Color GetColor();
    void EnableRectClipping(Rect rect);
    void DisableRectClipping();
    void set_hasPopInstruction(bool value);
    int32_t get_materialCount();
    void set_materialCount(int32_t value);
    void SetMaterial(Material* material, int32_t index);
    // Material 0 and the texture: the count grows to 1 when it is 0.
    void SetMaterialAndTexture(Material* material, Texture* texture);
    void set_popMaterialCount(int32_t value);
    void SetPopMaterial(Material* material, int32_t index);
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    void SetMesh(Mesh* mesh);
    void Clear();
    bool get_cull();
    void set_cull(bool value);
    int32_t get_absoluteDepth();
    bool get_hasMoved();

    static void SplitUIVertexStreams(XentraListRef<UIVertex> verts, XentraListRef<Vector3> positions, XentraListRef<Color32> colors,
                                     XentraListRef<Vector2> uv0S, XentraListRef<Vector2> uv1S, XentraListRef<Vector2> uv2S,
                                     XentraListRef<Vector2> uv3S, XentraListRef<Vector3> normals, XentraListRef<Vector4> tangents,
                                     XentraListRef<int32_t> indices);
    static void SplitUIVertexStreamsWithoutIndices(XentraListRef<UIVertex> verts, XentraListRef<Vector3> positions,
                                                   XentraListRef<Color32> colors, XentraListRef<Vector2> uv0S, XentraListRef<Vector2> uv1S,
                                                   XentraListRef<Vector2> uv2S, XentraListRef<Vector2> uv3S, XentraListRef<Vector3> normals,
                                                   XentraListRef<Vector4> tangents);
    static void CreateUIVertexStream(XentraListRef<UIVertex> verts, XentraListRef<Vector3> positions, XentraListRef<Color32> colors,
                                     XentraListRef<Vector2> uv0S, XentraListRef<Vector2> uv1S, XentraListRef<Vector2> uv2S,
                                     XentraListRef<Vector2> uv3S, XentraListRef<Vector3> normals, XentraListRef<Vector4> tangents,
                                     XentraListRef<int32_t> indices);
    static void SplitUIVertexStreamsInternal(XentraObject* verts, XentraObject* positions, XentraObject* colors, XentraObject* uv0S,
                                             XentraObject* uv1S, XentraObject* uv2S, XentraObject* uv3S, XentraObject* normals,
                                             XentraObject* tangents);
    static void SplitIndicesStreamsInternal(XentraObject* verts, XentraObject* indices);
    static void CreateUIVertexStreamInternal(XentraObject* verts, XentraObject* positions, XentraObject* colors, XentraObject* uv0S,
                                             XentraObject* uv1S, XentraObject* uv2S, XentraObject* uv3S, XentraObject* normals,
                                             XentraObject* tangents, XentraObject* indices);
};

class UISystemProfilerApi : public XentraObject
{
public:
    // The calls ignore the kind.
    enum class SampleType : int32_t
    {
        Layout = 0,
        Render = 1
    };

    static void BeginSample(SampleType type);
    static void EndSample(SampleType type);
    static void AddMarker(XentraString* name, Object* obj);
};

class RectTransformUtility : public XentraObject
{
public:
    static bool RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam);
    // The engine's box (x min, x max, y min, y max) outside which
    // RectangleContainsScreenPoint without a camera is false, and the count
    // that moves on whenever such a box may have changed (0: not tracked).
    static Vector4 ScreenPointTestBounds(RectTransform* rect);
    static uint64_t ScreenBoundsGeneration();
    static Vector2 PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas);
    static Rect PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
    // Without a camera, the ray from z = -100 straight into the screen.
    static Ray ScreenPointToRay(Camera* cam, Vector2 screenPos);
    static bool ScreenToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector3* worldPoint);
    static bool ScreenToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2* localPoint);
    // Children first; axis 0 is x, 1 is y.
    static void MirrorLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive);
    static void SwapLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);
    static Vector2 SwapXY(Vector2 v) { return {v.y, v.x}; }
};

void RegisterUIModuleClasses(XentraImage* image);
void DeclareUIModuleAssembly();
} // namespace VelmoEngine
