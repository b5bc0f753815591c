#pragma once
// What a camera's culling pass is given and what it produces for the render
// loops: the culling planes and layer limits, the visible index lists of the
// renderer lists, and the completion mark without which nothing renders.

#include <cstdint>
#include <memory>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Camera/LODSourceRegistry.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;

enum { kCullingPlaneCapacity = 10, kRendererListCount = 5 };

enum CullRequestFlags : uint32_t
{
    kCullEvenWhenDisabled = 1,
    kCullUseOcclusion = 2,
    kCullLightsAndCasters = 4,
    kCullStereo = 8
};

enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2
};

struct LODParameters
{
    int32_t orthographic = 0;
    Vector3f cameraPosition;
    float fieldOfView = 0;
    float orthographicSize = 0;
    int32_t cameraPixelHeight = 0;
};

struct CullingParameters
{
    LODParameters lodParameters;
    Plane cullingPlanes[kCullingPlaneCapacity];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0;
    uint64_t sceneCullMask = 0;
    float layerFarCullDistances[32] = {};
    int32_t layerCull = kLayerCullNone;
    Matrix4x4f cullingMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
    Vector3f position;
    // This camera's selection per LOD source (owned by the culling results).
    const LODSelectionRecord* lodSelections = nullptr;
    int32_t lodSelectionCount = 0;
};

// The camera's culling parameters: the geometric part and what the render
// loops read of the request.
struct CameraCullingParameters : CullingParameters
{
    bool shadowMaskFlag = false;
    bool cullLightsAndCasters = false;
    bool stereoCulling = false;
    int32_t renderingPath = 1;
    int32_t requestValue = 0;
};

struct CullRequest
{
    class Camera* camera = nullptr;
    int32_t replacementShader = 0;
    int32_t replacementTag = 0;
    uint32_t flags = 0;
};

// One renderer list of a culling pass: the scene arrays its visible item
// indices refer to (0 static scene nodes, 1 dynamic scene nodes, 2 global
// intermediate renderers, 3 the camera's intermediate renderers, 4 unused).
struct RendererCullingList
{
    const AABB* bounds = nullptr;
    const struct RenderSceneNode* nodes = nullptr;
    int32_t count = 0;
};

struct VisibleIndices
{
    dynamic_array<int32_t> indices = dynamic_array<int32_t>(kMemTempAlloc);
    int32_t count = 0;
};

// One culling batch's visible node indices, in ascending order.
struct CullingVisibleSlice
{
    int32_t* indices;
    int32_t count;
};

// Called by every culling batch with its list's node and bounds arrays and
// the nodes it found visible; it may lower the count (the nodes it keeps
// stay in order). Only the kept nodes count as seen.
typedef void (*CullingFilterCallback)(const struct RenderSceneNode* nodes, const AABB* bounds, CullingVisibleSlice& slice,
                                      void* data);

// What a camera hands after culling to the engine callback list of a
// renderer type that has entries: the visible renderers of that type, in
// visible-list order, the camera's culling parameters and its
// world-to-camera matrix. Valid during the call only.
struct VisibleRenderersOfType
{
    int32_t rendererType = 0;
    class BaseRenderer* const* renderers = nullptr;
    int32_t count = 0;
    const CameraCullingParameters* culling = nullptr;
    Matrix4x4f worldToCamera = Matrix4x4f(Matrix4x4f::kIdentity);
    // What screen-size limits and camera-relative stretching read: the
    // projection kind, its vertical focal factor, the view's smaller
    // extent per unit of depth (orthographic: in world units) and the
    // camera's velocity.
    bool orthographic = false;
    float projectionValue = 1.0f;
    float sizeScale = 2.0f;
    Vector3f velocity = Vector3f(0, 0, 0);
};

// The camera's values of a record: projection kind, focal factor, size
// scale and velocity.
void FillVisibleRenderersCameraValues(class Camera& camera, VisibleRenderersOfType& record);

// The engine callback list (argument: a VisibleRenderersOfType) of a
// renderer type; null for a type outside the table.
template<class... Args> class CallbackArrayBase;
CallbackArrayBase<void*>* GetVisibleRenderersCallbacks(int rendererType);

// The lights' part of the results (active and shadowed lights, their jobs).
struct CullingLightOutput;
struct CullingLightOutputDeleter
{
    void operator()(CullingLightOutput* output) const;
};

// What the render lists read of a root sorting group: the renderers in it
// sort by its position and key instead of their own.
struct SortingGroupSortData
{
    Vector3f position;
    uint32_t key;
};
// The sorting groups of the frame, indexed by a renderer's sorting-group
// index; installed by the module that keeps the groups.
typedef void (*SortingGroupSource)(dynamic_array<SortingGroupSortData>& out);
void SetSortingGroupSource(SortingGroupSource source);

struct CullingResults
{
    RendererCullingList rendererLists[kRendererListCount];
    VisibleIndices visible[kRendererListCount];
    CameraCullingParameters parameters;
    LODSelectionRecord lodSourceData[kMaxLODSources];
    int32_t replacementShader = 0;
    int32_t replacementTag = 0;
    dynamic_array<SortingGroupSortData> sortingGroups;
    // Set by the caller before culling; runs on job threads.
    CullingFilterCallback cullingFilter = nullptr;
    void* cullingFilterData = nullptr;
    bool complete = false;
    // The render data: the node queue of this render (owned by the render).
    class RenderNodeQueue* nodeQueue = nullptr;
    std::unique_ptr<CullingLightOutput, CullingLightOutputDeleter> lights;
};

// The six planes of a world-to-clip matrix (left, right, bottom, top, near,
// far), each normalized.
void ExtractProjectionPlanes(const Matrix4x4f& worldToClip, Plane planes[6]);
// The same, with the far plane normalised robustly: a near-zero normal
// neither underflows nor divides by zero.
void ExtractProjectionPlanesRobust(const Matrix4x4f& worldToClip, Plane planes[6]);

// The camera's world clip planes among the device's built-in values, from
// the device's current view and projection (after code that set them
// itself, such as a command buffer; CameraRender.cpp).
void UpdateCameraFrustumPlaneParams();
void UpdateCameraFrustumPlaneParams(GfxDevice& device);

// The layer, scene, removal and LOD test of one scene node.
bool CullingBasicTest(const struct RenderSceneNode& node, const CullingParameters& parameters);

// Writes the camera's geometric culling parameters.
void FillCullingParameters(const class Camera& camera, CullingParameters& parameters);
