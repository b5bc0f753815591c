/*
 * Passes drawing calls to the engine and runs the scriptable render pipeline. The mesh overloads
 * funnel into one argument record, while the GL and Gizmos members forward their arguments
 * directly. RenderPipelineManager keeps the current asset and the pipeline made from it in static
 * fields, and each render loop brings these up to date before rendering. Pipelines are recognised
 * through managed interface classes, so registration has to come before the first render loop.
 */
#include "Managed/VelmoEngine/Graphics.h"

#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
// Stays 0 until registration reads the limit from the engine, and keeps 0 if that internal call
// cannot be found.
int32_t Graphics::maxDrawMeshInstanceCount = 0;
// Compared by identity with the asset of each render loop; a different object means that the
// pipeline has to be rebuilt.
XentraObject* RenderPipelineManager::currentPipelineAsset = nullptr;
// Held as a plain object and converted with AsRenderPipeline at each use, which gives null for an
// object that is not a pipeline.
XentraObject* RenderPipelineManager::s_CurrentPipeline = nullptr;

namespace
{
// Stand-ins for the managed interface classes.
class RenderPipelineInterfaceStandIn : public XentraObject
{
};
class RenderPipelineAssetInterfaceStandIn : public XentraObject
{
};

// Passes two tests before giving an interface pointer: the managed class must implement the
// interface, and the C++ object must derive from I. Failing either gives null, never an exception,
// so callers can use the result directly as a condition.
template<class I, class StandIn>
I* AsInterface(XentraObject* object)
{
    XentraClass* managed = XentraClassBinding<StandIn>::klass;
    if (object == nullptr || managed == nullptr || !object->GetClass()->IsSubclassOf(managed))
        return nullptr;
    return dynamic_cast<I*>(object);
}
} // namespace

XentraClass* RenderPipelineInterfaceClass()
{
    return XentraClassBinding<RenderPipelineInterfaceStandIn>::klass;
}

XentraClass* RenderPipelineAssetInterfaceClass()
{
    return XentraClassBinding<RenderPipelineAssetInterfaceStandIn>::klass;
}

RenderPipelineInterface* AsRenderPipeline(XentraObject* object)
{
    return AsInterface<RenderPipelineInterface, RenderPipelineInterfaceStandIn>(object);
}

RenderPipelineAssetInterface* AsRenderPipelineAsset(XentraObject* object)
{
    return AsInterface<RenderPipelineAssetInterface, RenderPipelineAssetInterfaceStandIn>(object);
}

int32_t Graphics::Internal_GetMaxDrawMeshInstanceCount()
{
    static InternalCall<int32_t (*)()> s_Call("VelmoEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount()");
    return s_Call();
}

// The arguments go by address, matching the & in the signature, and the object references follow
// in the signature's order.
void Graphics::Internal_DrawMeshMatrix(Internal_DrawMeshMatrixArguments* arguments, MaterialPropertyBlock* properties, Material* material,
                                       Mesh* mesh, Camera* camera)
{
    static InternalCall<void (*)(Internal_DrawMeshMatrixArguments*, XentraObject*, XentraObject*, XentraObject*, XentraObject*)> s_Call(
        "VelmoEngine.Graphics::Internal_DrawMeshMatrix(VelmoEngine.Internal_DrawMeshMatrixArguments&,VelmoEngine.MaterialPropertyBlock,"
        "VelmoEngine.Material,VelmoEngine.Mesh,VelmoEngine.Camera)");
    s_Call(arguments, properties, material, mesh, camera);
}

void Graphics::INTERNAL_CALL_Internal_DrawMeshNow2(Mesh* mesh, int32_t materialIndex, Matrix4x4* matrix)
{
    static InternalCall<void (*)(XentraObject*, int32_t, Matrix4x4*)> s_Call(
        "VelmoEngine.Graphics::INTERNAL_CALL_Internal_DrawMeshNow2(VelmoEngine.Mesh,System.Int32,VelmoEngine.Matrix4x4&)");
    s_Call(mesh, materialIndex, matrix);
}

// The short form: any camera setting is left null, submesh 0 is drawn, no property block is used,
// and shadows and light probes are all on.
void Graphics::DrawMesh(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t layer)
{
    DrawMeshFlags(mesh, matrix, material, layer, nullptr, 0, nullptr, true, true, true);
}

void Graphics::DrawMeshFlags(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t layer, Camera* camera, int32_t submeshIndex,
                             MaterialPropertyBlock* properties, bool castShadows, bool receiveShadows, bool useLightProbes)
{
    // Translates the shadow flag into the enum and supplies a null probe anchor, the one argument
    // this overload does not offer.
    DrawMeshFull(mesh, matrix, material, layer, camera, submeshIndex, properties, castShadows ? ShadowCastingMode::On : ShadowCastingMode::Off,
                 receiveShadows, nullptr, useLightProbes);
}

void Graphics::DrawMeshFull(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t layer, Camera* camera, int32_t submeshIndex,
                            MaterialPropertyBlock* properties, ShadowCastingMode castShadows, bool receiveShadows, Transform* probeAnchor,
                            bool useLightProbes)
{
    // Lives on the stack for the duration of the call. The flags are stored as integers 1 or 0,
    // since the record holds no booleans.
    Internal_DrawMeshMatrixArguments arguments = {};
    arguments.layer = layer;
    arguments.submeshIndex = submeshIndex;
    arguments.matrix = matrix;
    arguments.castShadows = static_cast<int32_t>(castShadows);
    arguments.receiveShadows = receiveShadows ? 1 : 0;
    // The anchor is compared through Object's own operator instead of by pointer. One that equals
    // null sends 0, and GetInstanceID is not called on it.
    arguments.reflectionProbeAnchorInstanceId = Object::op_Inequality(probeAnchor, nullptr) ? probeAnchor->GetInstanceID() : 0;
    arguments.useLightProbes = useLightProbes ? 1 : 0;
    Internal_DrawMeshMatrix(&arguments, properties, material, mesh, camera);
}

void Graphics::DrawMeshNowIndex(Mesh* mesh, Matrix4x4 matrix, int32_t materialIndex)
{
    // Raised here, before the engine is reached, so the caller sees an argument exception naming
    // the parameter.
    if (Object::op_Equality(mesh, nullptr))
        xentra_raise_exception(xentra_get_exception_argument_null("mesh"));
    // The matrix was taken by value, so the engine receives the address of this call's own copy.
    INTERNAL_CALL_Internal_DrawMeshNow2(mesh, materialIndex, &matrix);
}

void GL::Vertex3(float x, float y, float z)
{
    static InternalCall<void (*)(float, float, float)> s_Call("VelmoEngine.GL::Vertex3(System.Single,System.Single,System.Single)");
    s_Call(x, y, z);
}

// Nothing here tracks the depth: matching each push with a PopMatrix, and each Begin with an End,
// is up to the caller.
void GL::PushMatrix()
{
    static InternalCall<void (*)()> s_Call("VelmoEngine.GL::PushMatrix()");
    s_Call();
}

void GL::PopMatrix()
{
    static InternalCall<void (*)()> s_Call("VelmoEngine.GL::PopMatrix()");
    s_Call();
}

void GL::LoadPixelMatrix()
{
    static InternalCall<void (*)()> s_Call("VelmoEngine.GL::LoadPixelMatrix()");
    s_Call();
}

void GL::Begin(int32_t mode)
{
    static InternalCall<void (*)(int32_t)> s_Call("VelmoEngine.GL::Begin(System.Int32)");
    s_Call(mode);
}

void GL::End()
{
    static InternalCall<void (*)()> s_Call("VelmoEngine.GL::End()");
    s_Call();
}

void GL::Viewport(Rect pixelRect)
{
    // The engine function carries a different name from the managed method, and takes the
    // rectangle by address instead of by value.
    static InternalCall<void (*)(Rect*)> s_Call("VelmoEngine.GL::Viewport_Injected(VelmoEngine.Rect&)");
    s_Call(&pixelRect);
}

// As in the other Gizmos members, structures go to the engine by address; scalars such as a radius
// and references such as an icon name go as they are.
void Gizmos::DrawLine(Vector3 from, Vector3 to)
{
    static InternalCall<void (*)(Vector3*, Vector3*)> s_Call("VelmoEngine.Gizmos::INTERNAL_CALL_DrawLine(VelmoEngine.Vector3&,VelmoEngine.Vector3&)");
    s_Call(&from, &to);
}

void Gizmos::DrawWireSphere(Vector3 center, float radius)
{
    static InternalCall<void (*)(Vector3*, float)> s_Call("VelmoEngine.Gizmos::INTERNAL_CALL_DrawWireSphere(VelmoEngine.Vector3&,System.Single)");
    s_Call(&center, radius);
}

void Gizmos::DrawWireCube(Vector3 center, Vector3 size)
{
    static InternalCall<void (*)(Vector3*, Vector3*)> s_Call("VelmoEngine.Gizmos::INTERNAL_CALL_DrawWireCube(VelmoEngine.Vector3&,VelmoEngine.Vector3&)");
    s_Call(&center, &size);
}

void Gizmos::DrawIcon(Vector3 center, XentraString* name, bool allowScaling)
{
    static InternalCall<void (*)(Vector3*, XentraString*, bool)> s_Call(
        "VelmoEngine.Gizmos::INTERNAL_CALL_DrawIcon(VelmoEngine.Vector3&,System.String,System.Boolean)");
    s_Call(&center, name, allowScaling);
}

// Registered as set_color, although the internal call has an INTERNAL_ prefix; the two names are
// not interchangeable.
void Gizmos::set_color(Color value)
{
    static InternalCall<void (*)(Color*)> s_Call("VelmoEngine.Gizmos::INTERNAL_set_color(VelmoEngine.Color&)");
    s_Call(&value);
}

void RenderPipelineManager::CleanupRenderPipeline()
{
    // The asset must release its pipelines before the fields are cleared, because it is reached
    // through currentPipelineAsset.
    if (RenderPipelineAssetInterface* asset = AsRenderPipelineAsset(currentPipelineAsset))
        asset->ReleaseCreatedPipelines();
    currentPipelineAsset = nullptr;
    s_CurrentPipeline = nullptr;
}

// Makes the static fields fit the given asset. The first call with asset A creates a pipeline, and
// further calls with A keep it. A call with B releases what A created and creates anew, and a null
// asset releases and leaves both fields null.
void RenderPipelineManager::PrepareRenderPipeline(XentraObject* asset)
{
    // An object that is not a pipeline asset is treated like null, so it also ends the use of the
    // previous asset.
    if (AsRenderPipelineAsset(asset) == nullptr)
        asset = nullptr;
    if (asset != currentPipelineAsset)
    {
        // Clears s_CurrentPipeline as well; otherwise the check further down could keep a live
        // pipeline that belongs to the previous asset.
        if (currentPipelineAsset)
            CleanupRenderPipeline();
        currentPipelineAsset = asset;
    }
    RenderPipelineAssetInterface* current = AsRenderPipelineAsset(currentPipelineAsset);
    if (!current)
        return;
    // An existing pipeline is kept unless it has been disposed, in which case the same asset is
    // asked for another.
    if (RenderPipelineInterface* pipeline = AsRenderPipeline(s_CurrentPipeline))
        if (!pipeline->get_isDisposed())
            return;
    s_CurrentPipeline = current->CreatePipeline();
}

// Returns whether a pipeline took over the rendering; false means that Render was not called.
bool RenderPipelineManager::DoRenderLoop_Internal(XentraObject* asset, XentraArray* cameras, void* loopPtr)
{
    PrepareRenderPipeline(asset);
    // Read after the preparation, which may have replaced or cleared the pipeline. A created
    // object that is not a pipeline also ends here as null.
    RenderPipelineInterface* pipeline = AsRenderPipeline(s_CurrentPipeline);
    if (!pipeline)
        return false;
    RenderContextHandle context = {loopPtr};
    pipeline->Render(context, cameras);
    return true;
}

namespace
{
// Works for a T that has an m_Handle field and a GetHandle method. The returned class lets a
// caller add more members, and may be null.
template<class T>
XentraClass* RegisterHandleValue(XentraImage* image, const char* nameSpace, const char* name)
{
    XentraClassBuilder<T> builder(image, nameSpace, name);
    builder.Field("m_Handle", &T::m_Handle, kXentraFieldPrivate).Method("GetHandle", &T::GetHandle);
    return builder.Get();
}

// A playable that compares with another of its kind.
template<class T>
void RegisterComparablePlayable(XentraImage* image, const char* nameSpace, const char* name)
{
    // Equals is added to the class just made, and skipped when it could not be made.
    if (XentraClass* klass = RegisterHandleValue<T>(image, nameSpace, name))
        XentraClassBuilder<T>(klass).Method("Equals", &T::Equals);
}
} // namespace

void RegisterGraphicsClasses(XentraImage* image)
{
    const char ns[] = "VelmoEngine";
    const uint16_t priv = kXentraMethodPrivate;
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint32_t sealed = kXentraTypeAttrPublic | kXentraTypeAttrSealed;
    // Comes before Graphics, whose longest DrawMesh overload takes this enum.
    XentraClassBuilder<ShadowCastingMode>(image, "VelmoEngine.Rendering", "ShadowCastingMode")
        .Value("Off", ShadowCastingMode::Off)
        .Value("On", ShadowCastingMode::On);
    XentraClassBuilder<Internal_DrawMeshMatrixArguments>(image, ns, "Internal_DrawMeshMatrixArguments", 0)
        .Field("layer", &Internal_DrawMeshMatrixArguments::layer)
        .Field("submeshIndex", &Internal_DrawMeshMatrixArguments::submeshIndex)
        .Field("matrix", &Internal_DrawMeshMatrixArguments::matrix)
        .Field("castShadows", &Internal_DrawMeshMatrixArguments::castShadows)
        .Field("receiveShadows", &Internal_DrawMeshMatrixArguments::receiveShadows)
        .Field("reflectionProbeAnchorInstanceId", &Internal_DrawMeshMatrixArguments::reflectionProbeAnchorInstanceId)
        .Field("useLightProbes", &Internal_DrawMeshMatrixArguments::useLightProbes);
    // Differently named C++ functions become overloads of DrawMesh and DrawMeshNow. The two long
    // DrawMesh forms differ in castShadows, a boolean in one and an enum in the other, and in the
    // probe anchor.
    XentraClassBuilder<Graphics, XentraObject>(image, ns, "Graphics", sealed)
        .StaticField("maxDrawMeshInstanceCount", &Graphics::maxDrawMeshInstanceCount, kXentraFieldPrivate)
        .Method("DrawMesh", &Graphics::DrawMesh)
        .Method("DrawMesh", &Graphics::DrawMeshFlags)
        .Method("DrawMesh", &Graphics::DrawMeshFull)
        .Method("DrawMeshNow", &Graphics::DrawMeshNow)
        .Method("DrawMeshNow", &Graphics::DrawMeshNowIndex)
        .Method("Internal_GetMaxDrawMeshInstanceCount", &Graphics::Internal_GetMaxDrawMeshInstanceCount, priv)
        .Method("Internal_DrawMeshMatrix", &Graphics::Internal_DrawMeshMatrix, priv)
        .Method("INTERNAL_CALL_Internal_DrawMeshNow2", &Graphics::INTERNAL_CALL_Internal_DrawMeshNow2, priv);
    XentraClassBuilder<GL, XentraObject>(image, ns, "GL", sealed)
        .Method("Vertex3", &GL::Vertex3)
        .Method("PushMatrix", &GL::PushMatrix)
        .Method("PopMatrix", &GL::PopMatrix)
        .Method("LoadPixelMatrix", &GL::LoadPixelMatrix)
        .Method("Begin", &GL::Begin)
        .Method("End", &GL::End)
        .Method("Viewport", &GL::Viewport);
    XentraClassBuilder<Gizmos, XentraObject>(image, ns, "Gizmos", sealed)
        .Method("DrawLine", &Gizmos::DrawLine)
        .Method("DrawWireSphere", &Gizmos::DrawWireSphere)
        .Method("DrawWireCube", &Gizmos::DrawWireCube)
        .Method("DrawIcon", &Gizmos::DrawIcon)
        .Method("set_color", &Gizmos::set_color);
    const char rendering[] = "VelmoEngine.Experimental.Rendering";
    XentraClassBuilder<RenderContextHandle>(image, rendering, "RenderContextHandle")
        .Field("m_Ptr", &RenderContextHandle::m_Ptr, kXentraFieldPrivate)
        .Method(".ctor", &RenderContextHandle::Ctor, ctor);
    const uint32_t interface = kXentraTypeAttrPublic | kXentraTypeAttrInterface | kXentraTypeAttrAbstract;
    XentraClassBuilder<RenderPipelineInterfaceStandIn, XentraObject>(image, rendering, "RenderPipelineInterface", interface);
    XentraClassBuilder<RenderPipelineAssetInterfaceStandIn, XentraObject>(image, rendering, "RenderPipelineAssetInterface", interface);
    XentraClassBuilder<RenderPipelineManager, XentraObject>(image, rendering, "RenderPipelineManager", sealed)
        .StaticField("currentPipelineAsset", &RenderPipelineManager::currentPipelineAsset, kXentraFieldPrivate)
        .StaticField("s_CurrentPipeline", &RenderPipelineManager::s_CurrentPipeline, kXentraFieldPrivate)
        .Method("get_currentPipeline", &RenderPipelineManager::get_currentPipeline)
        .Method("set_currentPipeline", &RenderPipelineManager::set_currentPipeline)
        .Method("CleanupRenderPipeline", &RenderPipelineManager::CleanupRenderPipeline, priv)
        .Method("PrepareRenderPipeline", &RenderPipelineManager::PrepareRenderPipeline, priv)
        .Method("DoRenderLoop_Internal", &RenderPipelineManager::DoRenderLoop_Internal, priv);
    const char experimentalPlayables[] = "VelmoEngine.Experimental.Playables";
    // The three playables get Equals along with their handle; the two outputs below get the handle
    // members alone.
    RegisterComparablePlayable<CameraPlayable>(image, experimentalPlayables, "CameraPlayable");
    RegisterComparablePlayable<MaterialEffectPlayable>(image, experimentalPlayables, "MaterialEffectPlayable");
    RegisterComparablePlayable<TextureMixerPlayable>(image, experimentalPlayables, "TextureMixerPlayable");
    RegisterHandleValue<TexturePlayableOutput>(image, experimentalPlayables, "TexturePlayableOutput");
    RegisterHandleValue<ScriptPlayableOutput>(image, "VelmoEngine.Playables", "ScriptPlayableOutput");
    // Class initialisation reads the engine's instancing limit once.
    if (xentra_codegen_lookup_internal_call("VelmoEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount()"))
        Graphics::maxDrawMeshInstanceCount = Graphics::Internal_GetMaxDrawMeshInstanceCount();
}
} // namespace VelmoEngine
