#pragma once
// Immediate drawing from scripts: VelmoEngine.Graphics (queue a mesh for
// this frame or draw it at once), VelmoEngine.GL (the device's immediate
// mode, matrices and viewport), VelmoEngine.Gizmos (nothing in the player)
// and the hook through which the engine hands camera rendering to a
// script-defined render pipeline.

#include <cstdint>

#include "Managed/VelmoEngine/PlayableAnimationStructs.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
class Camera;
class Material;
class MaterialPropertyBlock;
class Mesh;
class Transform;

// Whether a drawn mesh casts shadows; the engine reads it as an int32.
enum class ShadowCastingMode : int32_t
{
    Off = 0,
    On = 1
};

// Passed by address to the engine; the layout is binding (88 bytes).
struct Internal_DrawMeshMatrixArguments
{
    int32_t layer;
    int32_t submeshIndex;
    Matrix4x4 matrix;
    int32_t castShadows;
    int32_t receiveShadows;
    int32_t reflectionProbeAnchorInstanceId;
    uint8_t useLightProbes;
    uint8_t padding[3];
};
static_assert(sizeof(Internal_DrawMeshMatrixArguments) == 88, "the engine reads 88 bytes");

class Graphics : public XentraObject
{
public:
    static int32_t maxDrawMeshInstanceCount;

    static void DrawMesh(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t layer);
    static void DrawMeshFlags(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t layer, Camera* camera, int32_t submeshIndex,
                              MaterialPropertyBlock* properties, bool castShadows, bool receiveShadows, bool useLightProbes);
    static void DrawMeshFull(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t layer, Camera* camera, int32_t submeshIndex,
                             MaterialPropertyBlock* properties, ShadowCastingMode castShadows, bool receiveShadows, Transform* probeAnchor,
                             bool useLightProbes);
    static void DrawMeshNow(Mesh* mesh, Matrix4x4 matrix) { DrawMeshNowIndex(mesh, matrix, -1); }
    static void DrawMeshNowIndex(Mesh* mesh, Matrix4x4 matrix, int32_t materialIndex);

    static int32_t Internal_GetMaxDrawMeshInstanceCount();
    static void Internal_DrawMeshMatrix(Internal_DrawMeshMatrixArguments* arguments, MaterialPropertyBlock* properties, Material* material,
                                        Mesh* mesh, Camera* camera);
    static void INTERNAL_CALL_Internal_DrawMeshNow2(Mesh* mesh, int32_t materialIndex, Matrix4x4* matrix);
};

class GL : public XentraObject
{
public:
    static void Vertex3(float x, float y, float z);
    static void PushMatrix();
    static void PopMatrix();
    static void LoadPixelMatrix();
    static void Begin(int32_t mode);
    static void End();
    static void Viewport(Rect pixelRect);
};

class Gizmos : public XentraObject
{
public:
    static void DrawLine(Vector3 from, Vector3 to);
    static void DrawWireSphere(Vector3 center, float radius);
    static void DrawWireCube(Vector3 center, Vector3 size);
    static void DrawIcon(Vector3 center, XentraString* name, bool allowScaling);
    static void set_color(Color value);
};

// A native render context.
struct RenderContextHandle
{
    void* m_Ptr;
    void Ctor(void* ptr) { m_Ptr = ptr; }
};

// The graphics side's playables and outputs: value types each holding its
// node's handle, told apart by their kind.
template<class Handle, int Kind>
struct GraphicsHandleValue
{
    Handle m_Handle;
    Handle GetHandle() { return m_Handle; }
    // The same node at the same version.
    bool Equals(GraphicsHandleValue other) { return m_Handle.Equals(other.m_Handle); }
};
using CameraPlayable = GraphicsHandleValue<PlayableHandle, 0>;
using MaterialEffectPlayable = GraphicsHandleValue<PlayableHandle, 1>;
using TextureMixerPlayable = GraphicsHandleValue<PlayableHandle, 2>;
using TexturePlayableOutput = GraphicsHandleValue<PlayableOutputHandle, 3>;
using ScriptPlayableOutput = GraphicsHandleValue<PlayableOutputHandle, 4>;

// The interfaces a script-defined pipeline implements: C++ interfaces that
// the implementing class derives from beside its managed base (a pipeline
// asset is a ScriptableObject), and managed interface classes that it names
// with XentraClassBuilder::Implements. Both must hold for an object to
// count as implementing one.
class RenderPipelineInterface
{
public:
    virtual bool get_isDisposed() = 0;
    virtual void Render(RenderContextHandle context, XentraArray* cameras) = 0;

protected:
    ~RenderPipelineInterface() = default;
};

class RenderPipelineAssetInterface
{
public:
    virtual void ReleaseCreatedPipelines() = 0;
    // An object implementing RenderPipelineInterface, or null.
    virtual XentraObject* CreatePipeline() = 0;

protected:
    ~RenderPipelineAssetInterface() = default;
};

// The managed interface classes "RenderPipelineInterface" and "RenderPipelineAssetInterface".
XentraClass* RenderPipelineInterfaceClass();
XentraClass* RenderPipelineAssetInterfaceClass();
// The object as the interface, or null when its class does not implement it.
RenderPipelineInterface* AsRenderPipeline(XentraObject* object);
RenderPipelineAssetInterface* AsRenderPipelineAsset(XentraObject* object);

class RenderPipelineManager : public XentraObject
{
public:
    static XentraObject* currentPipelineAsset;
    static XentraObject* s_CurrentPipeline;

    static XentraObject* get_currentPipeline() { return s_CurrentPipeline; }
    static void set_currentPipeline(XentraObject* value) { s_CurrentPipeline = value; }
    // Called by the engine by name; an asset that implements no pipeline
    // asset interface counts as none.
    static void CleanupRenderPipeline();
    static bool DoRenderLoop_Internal(XentraObject* asset, XentraArray* cameras, void* loopPtr);
    static void PrepareRenderPipeline(XentraObject* asset);
};

void RegisterGraphicsClasses(XentraImage* image);
} // namespace VelmoEngine
