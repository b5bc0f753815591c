/*
 * Gives native code a set of records, one per engine module, whose fields hold handles to managed
 * classes and methods. Constant tables pair a field's offset with the managed names to look up,
 * and the macro turns a table and an assembly name into a private record pointer, a build, a clear
 * and an accessor. The first accessor call builds the record and puts the build and clear
 * functions on the shared lists, which then run at the runtime's wake-up and teardown. A pointer
 * from an accessor must not be kept across either, because both free the record it points to.
 */
#include "Runtime/Mono/ScriptingClassRegistries.h"

#include <cstddef>

#include "Runtime/Mono/ScriptingClassLookup.h"

// Each registry: its record pointer, a build function that looks every
// entry up, a clear function that frees the record, and the accessor. The
// build publishes the new record in the pointer before its first lookup, so
// that code the lookups reach (a log handler reading the registry) finds the
// record being filled instead of the freed one or none.
#define VELMO_DEFINE_SCRIPTING_REGISTRY(Record, Accessor, assemblyName)                                              \
    namespace                                                                                                        \
    {                                                                                                                \
    void* s_##Record = nullptr;                                                                                      \
    void Build##Record()                                                                                             \
    {                                                                                                                \
        BuildScriptingRegistryRecord(&s_##Record, sizeof(Record), assemblyName, k##Record##Entries,                  \
                                     sizeof(k##Record##Entries) / sizeof(k##Record##Entries[0]));                    \
    }                                                                                                                \
    void Clear##Record() { FreeScriptingRegistryRecord(&s_##Record); }                                               \
    }                                                                                                                \
    Record* Accessor()                                                                                               \
    {                                                                                                                \
        if (s_##Record)                                                                                              \
            return static_cast<Record*>(s_##Record);                                                                 \
        Build##Record();                                                                                             \
        RegisterScriptingClassRegistry(&Build##Record, &Clear##Record);                                              \
        return static_cast<Record*>(s_##Record);                                                                     \
    }

namespace
{
// Each row ties a field of the record to the names that fill it, and rows are looked up from top
// to bottom. A field with no row stays null, since the record starts zeroed. While a miss on
// animationCurve is being logged, the stackTraceUtility fields near the end are still null, so a
// log handler reading them must test them first. The kind has to match the field's type, because
// an offset carries no type and the compiler can't catch a method row aimed at a class field. The
// `1 in ExposedReference`1 is the runtime's way of naming a generic type with one type parameter.
const ScriptingRegistryEntry kCoreModuleScriptingClassesEntries[] = {
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, _androidJNIHelper), "VelmoEngine", "_AndroidJNIHelper", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, androidJNIHelper), "VelmoEngine", "AndroidJNIHelper", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, animationCurve), "VelmoEngine", "AnimationCurve", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, application_CallLogCallback), "VelmoEngine", "Application", "CallLogCallback"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, application_CallLowMemory), "VelmoEngine", "Application", "CallLowMemory"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, application_InvokeOnBeforeRender), "VelmoEngine", "Application", "InvokeOnBeforeRender"},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, assemblyIsEditorAssembly), "VelmoEngine", "AssemblyIsEditorAssembly", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, assetBundleCreateRequest), "VelmoEngine", "AssetBundleCreateRequest", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, assetBundleRequest), "VelmoEngine", "AssetBundleRequest", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, asyncOperation), "VelmoEngine", "AsyncOperation", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, asyncOperation_InvokeCompletionEvent), "VelmoEngine", "AsyncOperation", "InvokeCompletionEvent"},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, atomicSafetyHandle), "VelmoEngine", "AtomicSafetyHandle", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, attributeHelperEngine_CheckIsEditorScript), "VelmoEngine", "AttributeHelperEngine", "CheckIsEditorScript"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, attributeHelperEngine_GetDefaultExecutionOrderFor), "VelmoEngine", "AttributeHelperEngine", "GetDefaultExecutionOrderFor"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, attributeHelperEngine_GetParentTypeDisallowingMultipleInclusion), "VelmoEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, attributeHelperEngine_GetRequiredComponents), "VelmoEngine", "AttributeHelperEngine", "GetRequiredComponents"},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, behaviour), "VelmoEngine", "Behaviour", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, bitStream), "VelmoEngine", "BitStream", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, boneWeight), "VelmoEngine", "BoneWeight", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, bounds), "VelmoEngine", "Bounds", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, boundsInt), "VelmoEngine", "BoundsInt", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, cachedAssetBundle), "VelmoEngine", "CachedAssetBundle", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, cacheIndex), "VelmoEngine", "CacheIndex", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, camera), "VelmoEngine", "Camera", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, camera_FireOnPostRender), "VelmoEngine", "Camera", "FireOnPostRender"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, camera_FireOnPreCull), "VelmoEngine", "Camera", "FireOnPreCull"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, camera_FireOnPreRender), "VelmoEngine", "Camera", "FireOnPreRender"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, classLibraryInitializer_Init), "VelmoEngine", "ClassLibraryInitializer", "Init"},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, allocator), "VelmoEngine.Collections", "Allocator", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, deallocateOnJobCompletionAttribute), "VelmoEngine.Collections", "DeallocateOnJobCompletionAttribute", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, nativeContainerAttribute), "VelmoEngine.Collections", "NativeContainerAttribute", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, nativeContainerIsAtomicWriteOnlyAttribute), "VelmoEngine.Collections", "NativeContainerIsAtomicWriteOnlyAttribute", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, nativeContainerSupportsDeallocateOnJobCompletionAttribute), "VelmoEngine.Collections", "NativeContainerSupportsDeallocateOnJobCompletionAttribute", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, nativeContainerSupportsMinMaxWriteRestrictionAttribute), "VelmoEngine.Collections", "NativeContainerSupportsMinMaxWriteRestrictionAttribute", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, nativeDisableParallelForRestrictionAttribute), "VelmoEngine.Collections", "NativeDisableParallelForRestrictionAttribute", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, nativeFixedLengthAttribute), "VelmoEngine.Collections", "NativeFixedLengthAttribute", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, nativeMatchesParallelForLengthAttribute), "VelmoEngine.Collections", "NativeMatchesParallelForLengthAttribute", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, readOnlyAttribute), "VelmoEngine.Collections", "ReadOnlyAttribute", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, writeOnlyAttribute), "VelmoEngine.Collections", "WriteOnlyAttribute", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, color), "VelmoEngine", "Color", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, color32), "VelmoEngine", "Color32", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, colorGamut), "VelmoEngine", "ColorGamut", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, component), "VelmoEngine", "Component", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, contextMenu), "VelmoEngine", "ContextMenu", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, coroutine), "VelmoEngine", "Coroutine", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, native_CSSNodeMeasureInvoke), "VelmoEngine.CSSLayout", "Native", "CSSNodeMeasureInvoke"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, cullingGroup_SendEvents), "VelmoEngine", "CullingGroup", "SendEvents"},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, customRenderTexture), "VelmoEngine", "CustomRenderTexture", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, customRenderTextureUpdateZone), "VelmoEngine", "CustomRenderTextureUpdateZone", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, defaultExecutionOrder), "VelmoEngine", "DefaultExecutionOrder", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, diagnosticSwitch), "VelmoEngine", "DiagnosticSwitch", nullptr},
    {kRegistryOptionalMethod, offsetof(CoreModuleScriptingClasses, diagnosticSwitch_AppendDiagnosticSwitchToList), "VelmoEngine", "DiagnosticSwitch", "AppendDiagnosticSwitchToList"},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, display), "VelmoEngine", "Display", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, display_FireDisplaysUpdated), "VelmoEngine", "Display", "FireDisplaysUpdated"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, display_RecreateDisplayList), "VelmoEngine", "Display", "RecreateDisplayList"},
    {kRegistryOptionalMethod, offsetof(CoreModuleScriptingClasses, enumInfo_CreateEnumInfoFromNativeEnum), "VelmoEngine", "EnumInfo", "CreateEnumInfoFromNativeEnum"},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, velmoEventBase), "VelmoEngine.Events", "VelmoEventBase", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, cameraPlayable), "VelmoEngine.Experimental.Playables", "CameraPlayable", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, materialEffectPlayable), "VelmoEngine.Experimental.Playables", "MaterialEffectPlayable", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, textureMixerPlayable), "VelmoEngine.Experimental.Playables", "TextureMixerPlayable", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, texturePlayableOutput), "VelmoEngine.Experimental.Playables", "TexturePlayableOutput", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, cameraProperties), "VelmoEngine.Experimental.Rendering", "CameraProperties", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, coreCameraValues), "VelmoEngine.Experimental.Rendering", "CoreCameraValues", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, cullResults), "VelmoEngine.Experimental.Rendering", "CullResults", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, drawShadowsSettings), "VelmoEngine.Experimental.Rendering", "DrawShadowsSettings", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, renderPipelineManager_CleanupRenderPipeline), "VelmoEngine.Experimental.Rendering", "RenderPipelineManager", "CleanupRenderPipeline"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, renderPipelineManager_DoRenderLoop_Internal), "VelmoEngine.Experimental.Rendering", "RenderPipelineManager", "DoRenderLoop_Internal"},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, scriptableCullingParameters), "VelmoEngine.Experimental.Rendering", "ScriptableCullingParameters", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, shadowSplitData), "VelmoEngine.Experimental.Rendering", "ShadowSplitData", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, visibleLight), "VelmoEngine.Experimental.Rendering", "VisibleLight", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, visibleReflectionProbe), "VelmoEngine.Experimental.Rendering", "VisibleReflectionProbe", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, exposedReference), "VelmoEngine", "ExposedReference`1", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, failedToLoadScriptObject), "VelmoEngine", "FailedToLoadScriptObject", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, gradient), "VelmoEngine", "Gradient", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, gradientAlphaKey), "VelmoEngine", "GradientAlphaKey", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, gradientColorKey), "VelmoEngine", "GradientColorKey", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, hash128), "VelmoEngine", "Hash128", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, helpURLAttribute), "VelmoEngine", "HelpURLAttribute", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, hideInInspector), "VelmoEngine", "HideInInspector", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, hostData), "VelmoEngine", "HostData", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, imageEffectAfterScale), "VelmoEngine", "ImageEffectAfterScale", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, imageEffectOpaque), "VelmoEngine", "ImageEffectOpaque", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, imageEffectTransformsToLDR), "VelmoEngine", "ImageEffectTransformsToLDR", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, localNotification), "VelmoEngine.iOS", "LocalNotification", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, onDemandResourcesRequest), "VelmoEngine.iOS", "OnDemandResourcesRequest", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, remoteNotification), "VelmoEngine.iOS", "RemoteNotification", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, iSerializationCallbackReceiver), "VelmoEngine", "ISerializationCallbackReceiver", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, iSerializationCallbackReceiver_OnAfterDeserialize), "VelmoEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, iSerializationCallbackReceiver_OnBeforeSerialize), "VelmoEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize"},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, keyframe), "VelmoEngine", "Keyframe", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, layerMask), "VelmoEngine", "LayerMask", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, lightmapData), "VelmoEngine", "LightmapData", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, lod), "VelmoEngine", "LOD", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, managedStreamHelpers_ManagedStreamLength), "VelmoEngine", "ManagedStreamHelpers", "ManagedStreamLength"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, managedStreamHelpers_ManagedStreamRead), "VelmoEngine", "ManagedStreamHelpers", "ManagedStreamRead"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, managedStreamHelpers_ManagedStreamSeek), "VelmoEngine", "ManagedStreamHelpers", "ManagedStreamSeek"},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, matrix4x4), "VelmoEngine", "Matrix4x4", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, monoBehaviour), "VelmoEngine", "MonoBehaviour", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, playerConnection_ConnectedCallbackInternal), "VelmoEngine.Networking.PlayerConnection", "PlayerConnection", "ConnectedCallbackInternal"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, playerConnection_DisconnectedCallback), "VelmoEngine.Networking.PlayerConnection", "PlayerConnection", "DisconnectedCallback"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, playerConnection_MessageCallbackInternal), "VelmoEngine.Networking.PlayerConnection", "PlayerConnection", "MessageCallbackInternal"},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, networkMessageInfo), "VelmoEngine", "NetworkMessageInfo", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, networkPlayer), "VelmoEngine", "NetworkPlayer", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, networkViewID), "VelmoEngine", "NetworkViewID", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, object), "VelmoEngine", "Object", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, plane), "VelmoEngine", "Plane", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, playable), "VelmoEngine.Playables", "Playable", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, playableAsset), "VelmoEngine.Playables", "PlayableAsset", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, playableAsset_Internal_CreatePlayable), "VelmoEngine.Playables", "PlayableAsset", "Internal_CreatePlayable"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, playableAsset_Internal_GetPlayableAssetDuration), "VelmoEngine.Playables", "PlayableAsset", "Internal_GetPlayableAssetDuration"},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, playableBehaviour), "VelmoEngine.Playables", "PlayableBehaviour", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, playableGraph), "VelmoEngine.Playables", "PlayableGraph", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, playableHandle), "VelmoEngine.Playables", "PlayableHandle", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, playableOutput), "VelmoEngine.Playables", "PlayableOutput", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, playableOutputHandle), "VelmoEngine.Playables", "PlayableOutputHandle", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, scriptPlayableOutput), "VelmoEngine.Playables", "ScriptPlayableOutput", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, preferBinarySerialization), "VelmoEngine", "PreferBinarySerialization", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, proceduralPropertyDescription), "VelmoEngine", "ProceduralPropertyDescription", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, customSampler), "VelmoEngine.Profiling", "CustomSampler", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, profiler), "VelmoEngine.Profiling", "Profiler", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, recorder), "VelmoEngine.Profiling", "Recorder", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, sampler), "VelmoEngine.Profiling", "Sampler", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, propertyName), "VelmoEngine", "PropertyName", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, quaternion), "VelmoEngine", "Quaternion", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, rect), "VelmoEngine", "Rect", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, rectInt), "VelmoEngine", "RectInt", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, rectOffset), "VelmoEngine", "RectOffset", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, rectTransform_SendReapplyDrivenProperties), "VelmoEngine", "RectTransform", "SendReapplyDrivenProperties"},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, commandBuffer), "VelmoEngine.Rendering", "CommandBuffer", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, gpuFence), "VelmoEngine.Rendering", "GPUFence", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, graphicsDeviceType), "VelmoEngine.Rendering", "GraphicsDeviceType", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, reflectionProbeBlendInfo), "VelmoEngine.Rendering", "ReflectionProbeBlendInfo", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, sphericalHarmonicsL2), "VelmoEngine.Rendering", "SphericalHarmonicsL2", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, renderTexture), "VelmoEngine", "RenderTexture", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, resolution), "VelmoEngine", "Resolution", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, resourceRequest), "VelmoEngine", "ResourceRequest", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, rpc), "VelmoEngine", "RPC", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, sceneManager), "VelmoEngine.SceneManagement", "SceneManager", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, sceneManager_Internal_ActiveSceneChanged), "VelmoEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, sceneManager_Internal_SceneLoaded), "VelmoEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, sceneManager_Internal_SceneUnloaded), "VelmoEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded"},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, scriptableObject), "VelmoEngine", "ScriptableObject", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, sendMouseEvents_DoSendMouseEvents), "VelmoEngine", "SendMouseEvents", "DoSendMouseEvents"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, sendMouseEvents_SetMouseMoved), "VelmoEngine", "SendMouseEvents", "SetMouseMoved"},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, formerlySerializedAsAttribute), "VelmoEngine.Serialization", "FormerlySerializedAsAttribute", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, serializeField), "VelmoEngine", "SerializeField", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, serializePrivateVariables), "VelmoEngine", "SerializePrivateVariables", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, setupCoroutine), "VelmoEngine", "SetupCoroutine", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, setupCoroutine_InvokeMember), "VelmoEngine", "SetupCoroutine", "InvokeMember"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, setupCoroutine_InvokeMoveNext), "VelmoEngine", "SetupCoroutine", "InvokeMoveNext"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, stackTraceUtility_ExtractStackTrace), "VelmoEngine", "StackTraceUtility", "ExtractStackTrace"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, stackTraceUtility_PostprocessStacktrace), "VelmoEngine", "StackTraceUtility", "PostprocessStacktrace"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, stackTraceUtility_ExtractStringFromExceptionInternal), "VelmoEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, stackTraceUtility_SetProjectFolder), "VelmoEngine", "StackTraceUtility", "SetProjectFolder"},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, texture), "VelmoEngine", "Texture", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, trackedReference), "VelmoEngine", "TrackedReference", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, spriteAtlasManager_RequestAtlas), "VelmoEngine.U2D", "SpriteAtlasManager", "RequestAtlas"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, unhandledExceptionHandler_RegisterUECatcher), "VelmoEngine", "UnhandledExceptionHandler", "RegisterUECatcher"},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, velmoException), "VelmoEngine", "VelmoException", nullptr},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, velmoSynchronizationContext_ExecuteTasks), "VelmoEngine", "VelmoSynchronizationContext", "ExecuteTasks"},
    {kRegistryRequiredMethod, offsetof(CoreModuleScriptingClasses, velmoSynchronizationContext_InitializeSynchronizationContext), "VelmoEngine", "VelmoSynchronizationContext", "InitializeSynchronizationContext"},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, vector2), "VelmoEngine", "Vector2", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, vector2Int), "VelmoEngine", "Vector2Int", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, vector3), "VelmoEngine", "Vector3", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, vector3Int), "VelmoEngine", "Vector3Int", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, vector4), "VelmoEngine", "Vector4", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, waitForEndOfFrame), "VelmoEngine", "WaitForEndOfFrame", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, waitForFixedUpdate), "VelmoEngine", "WaitForFixedUpdate", nullptr},
    {kRegistryRequiredClass, offsetof(CoreModuleScriptingClasses, waitForSeconds), "VelmoEngine", "WaitForSeconds", nullptr},
    {kRegistryOptionalClass, offsetof(CoreModuleScriptingClasses, yieldInstruction), "VelmoEngine", "YieldInstruction", nullptr},
};
} // namespace
// The macro pastes the record name into k...Entries, so the table must stand above it under
// exactly that name. It is used outside the anonymous namespace so that the accessor gets external
// linkage, while the pointer, build and clear stay private to this file.
// FindCoreModuleScriptingClasses below reads s_CoreModuleScriptingClasses directly, so it has to
// follow this line. Unlike the accessor it never builds: it returns null before the first build
// and after a clear, and a partly filled record while a build is running. Its callers must handle
// both cases.
VELMO_DEFINE_SCRIPTING_REGISTRY(CoreModuleScriptingClasses, GetCoreModuleScriptingClasses, "VelmoEngine.CoreModule.dll")

CoreModuleScriptingClasses* FindCoreModuleScriptingClasses() { return static_cast<CoreModuleScriptingClasses*>(s_CoreModuleScriptingClasses); }

namespace
{
// All three rows are optional, so a miss leaves its field null without a log line, and the reader
// of a field has to test it. The slash in "ParticleSystem/Particle" asks for a nested class:
// ParticleSystem is found in the namespace first, then Particle inside it. If the outer class is
// absent, the nested one is null too. The outer class has no field of its own here, as the walk
// needs none. Writing the nested name with a dot would not start this walk, since only the slash
// separates the parts.
const ScriptingRegistryEntry kParticleSystemModuleScriptingClassesEntries[] = {
    {kRegistryOptionalClass, offsetof(ParticleSystemModuleScriptingClasses, particleCollisionEvent), "VelmoEngine", "ParticleCollisionEvent", nullptr},
    {kRegistryOptionalClass, offsetof(ParticleSystemModuleScriptingClasses, particleSystemParticle), "VelmoEngine", "ParticleSystem/Particle", nullptr},
    {kRegistryOptionalClass, offsetof(ParticleSystemModuleScriptingClasses, particleSystemVertexStream), "VelmoEngine", "ParticleSystemVertexStream", nullptr},
};
} // namespace
// If the build lacks this assembly, the accessor still ends up with a record, only with null in
// its three fields. That matters for cost: the pointer is set, so later calls return at once
// instead of repeating three failed lookups. It also means that a non-null record says nothing
// about whether the module is present; only the fields tell that. The lookups are tried again when
// the registered build function runs at the next wake-up, or on the first accessor call after a
// clear.
VELMO_DEFINE_SCRIPTING_REGISTRY(ParticleSystemModuleScriptingClasses, GetParticleSystemModuleScriptingClasses, "VelmoEngine.ParticleSystemModule.dll")

namespace
{
// Nine of the eleven rows are required, so a lookup against an absent physics assembly logs nine
// misses; only contactPoint and raycastHit stay silent. The two Physics methods are found by name
// alone, with any parameter count. If the managed class has several overloads of Raycast, the
// field gets whichever the runtime lists first, so adding or reordering overloads on the managed
// side can change what native code calls. Physics itself has no field, because a method row finds
// its class by itself and doesn't rely on an earlier class row.
const ScriptingRegistryEntry kPhysicsModuleScriptingClassesEntries[] = {
    {kRegistryRequiredClass, offsetof(PhysicsModuleScriptingClasses, boxCollider), "VelmoEngine", "BoxCollider", nullptr},
    {kRegistryRequiredClass, offsetof(PhysicsModuleScriptingClasses, capsuleCollider), "VelmoEngine", "CapsuleCollider", nullptr},
    {kRegistryRequiredClass, offsetof(PhysicsModuleScriptingClasses, collider), "VelmoEngine", "Collider", nullptr},
    {kRegistryRequiredClass, offsetof(PhysicsModuleScriptingClasses, collision), "VelmoEngine", "Collision", nullptr},
    {kRegistryOptionalClass, offsetof(PhysicsModuleScriptingClasses, contactPoint), "VelmoEngine", "ContactPoint", nullptr},
    {kRegistryRequiredClass, offsetof(PhysicsModuleScriptingClasses, controllerColliderHit), "VelmoEngine", "ControllerColliderHit", nullptr},
    {kRegistryRequiredClass, offsetof(PhysicsModuleScriptingClasses, meshCollider), "VelmoEngine", "MeshCollider", nullptr},
    {kRegistryRequiredMethod, offsetof(PhysicsModuleScriptingClasses, physics_Raycast), "VelmoEngine", "Physics", "Raycast"},
    {kRegistryRequiredMethod, offsetof(PhysicsModuleScriptingClasses, physics_RaycastAll), "VelmoEngine", "Physics", "RaycastAll"},
    {kRegistryOptionalClass, offsetof(PhysicsModuleScriptingClasses, raycastHit), "VelmoEngine", "RaycastHit", nullptr},
    {kRegistryRequiredClass, offsetof(PhysicsModuleScriptingClasses, sphereCollider), "VelmoEngine", "SphereCollider", nullptr},
};
} // namespace
// Nothing is looked up until some code calls this accessor, so a program that never asks for
// physics classes logs no misses for them, even if the assembly is absent. After the first call
// the build function stays on the rebuild list, and a required class that is missing is then
// reported again at every wake-up. Calling the accessor at start-up just to warm it therefore has
// a price in builds without the module: it brings in the nine required misses, which would
// otherwise not appear.
VELMO_DEFINE_SCRIPTING_REGISTRY(PhysicsModuleScriptingClasses, GetPhysicsModuleScriptingClasses, "VelmoEngine.PhysicsModule.dll")

namespace
{
// Two namespaces are mixed here. The playable types and AnimationPlayableOutput are in
// VelmoEngine.Animations, the other types in VelmoEngine, and a right class name under the wrong
// namespace counts as a miss. A failed first playable row, for example, logs "Unable to find type
// [VelmoEngine.AnimationModule.dll]VelmoEngine.Animations.AnimationClipPlayable". Fourteen of the
// eighteen rows are required. The optional four, from animationState to
// animatorControllerParameter, fail without a log line, so code using those fields can't count on
// an earlier message to explain a null.
const ScriptingRegistryEntry kAnimationModuleScriptingClassesEntries[] = {
    {kRegistryRequiredClass, offsetof(AnimationModuleScriptingClasses, animationEvent), "VelmoEngine", "AnimationEvent", nullptr},
    {kRegistryRequiredClass, offsetof(AnimationModuleScriptingClasses, animationClipPlayable), "VelmoEngine.Animations", "AnimationClipPlayable", nullptr},
    {kRegistryRequiredClass, offsetof(AnimationModuleScriptingClasses, animationLayerMixerPlayable), "VelmoEngine.Animations", "AnimationLayerMixerPlayable", nullptr},
    {kRegistryRequiredClass, offsetof(AnimationModuleScriptingClasses, animationMixerPlayable), "VelmoEngine.Animations", "AnimationMixerPlayable", nullptr},
    {kRegistryRequiredClass, offsetof(AnimationModuleScriptingClasses, animationMotionXToDeltaPlayable), "VelmoEngine.Animations", "AnimationMotionXToDeltaPlayable", nullptr},
    {kRegistryRequiredClass, offsetof(AnimationModuleScriptingClasses, animationOffsetPlayable), "VelmoEngine.Animations", "AnimationOffsetPlayable", nullptr},
    {kRegistryRequiredClass, offsetof(AnimationModuleScriptingClasses, animationPlayableOutput), "VelmoEngine.Animations", "AnimationPlayableOutput", nullptr},
    {kRegistryRequiredClass, offsetof(AnimationModuleScriptingClasses, animatorControllerPlayable), "VelmoEngine.Animations", "AnimatorControllerPlayable", nullptr},
    {kRegistryOptionalClass, offsetof(AnimationModuleScriptingClasses, animationState), "VelmoEngine", "AnimationState", nullptr},
    {kRegistryOptionalClass, offsetof(AnimationModuleScriptingClasses, animator), "VelmoEngine", "Animator", nullptr},
    {kRegistryOptionalClass, offsetof(AnimationModuleScriptingClasses, animatorClipInfo), "VelmoEngine", "AnimatorClipInfo", nullptr},
    {kRegistryOptionalClass, offsetof(AnimationModuleScriptingClasses, animatorControllerParameter), "VelmoEngine", "AnimatorControllerParameter", nullptr},
    {kRegistryRequiredClass, offsetof(AnimationModuleScriptingClasses, animatorStateInfo), "VelmoEngine", "AnimatorStateInfo", nullptr},
    {kRegistryRequiredClass, offsetof(AnimationModuleScriptingClasses, animatorTransitionInfo), "VelmoEngine", "AnimatorTransitionInfo", nullptr},
    {kRegistryRequiredClass, offsetof(AnimationModuleScriptingClasses, humanBone), "VelmoEngine", "HumanBone", nullptr},
    {kRegistryRequiredClass, offsetof(AnimationModuleScriptingClasses, sharedBetweenAnimatorsAttribute), "VelmoEngine", "SharedBetweenAnimatorsAttribute", nullptr},
    {kRegistryRequiredClass, offsetof(AnimationModuleScriptingClasses, skeletonBone), "VelmoEngine", "SkeletonBone", nullptr},
    {kRegistryRequiredClass, offsetof(AnimationModuleScriptingClasses, stateMachineBehaviour), "VelmoEngine", "StateMachineBehaviour", nullptr},
};
} // namespace
// To add a handle, add a field to the record's struct and a row to its table; nothing on this line
// changes. The allocation uses sizeof of the record, and the row count is the table's size divided
// by the size of one row, which gives 18 for the table above. Rows need not follow the order of
// the fields, because each one carries its own offset. Removing a row but keeping its field
// compiles without complaint and leaves the field null in every build of the record.
VELMO_DEFINE_SCRIPTING_REGISTRY(AnimationModuleScriptingClasses, GetAnimationModuleScriptingClasses, "VelmoEngine.AnimationModule.dll")

namespace
{
// The quoted strings decide what is looked up, and the field names have no influence on it:
// uiCharInfo is filled from "UICharInfo". Renaming a managed class therefore means changing the
// string, while renaming a field means changing only the offsetof. The single required row logs
// the same message whether Font itself is missing or only its method, since the method lookup
// gives null in either case. When "Unable to find method InvokeTextureRebuilt_Internal in
// [VelmoEngine.TextRenderingModule.dll]VelmoEngine.Font" appears, check the class as well as the
// method.
const ScriptingRegistryEntry kTextRenderingModuleScriptingClassesEntries[] = {
    {kRegistryOptionalClass, offsetof(TextRenderingModuleScriptingClasses, characterInfo), "VelmoEngine", "CharacterInfo", nullptr},
    {kRegistryRequiredMethod, offsetof(TextRenderingModuleScriptingClasses, font_InvokeTextureRebuilt_Internal), "VelmoEngine", "Font", "InvokeTextureRebuilt_Internal"},
    {kRegistryOptionalClass, offsetof(TextRenderingModuleScriptingClasses, textGenerator), "VelmoEngine", "TextGenerator", nullptr},
    {kRegistryOptionalClass, offsetof(TextRenderingModuleScriptingClasses, uiCharInfo), "VelmoEngine", "UICharInfo", nullptr},
    {kRegistryOptionalClass, offsetof(TextRenderingModuleScriptingClasses, uiLineInfo), "VelmoEngine", "UILineInfo", nullptr},
    {kRegistryOptionalClass, offsetof(TextRenderingModuleScriptingClasses, uiVertex), "VelmoEngine", "UIVertex", nullptr},
};
} // namespace
// Each use of the macro creates its own pointer and its own pair of functions, so building or
// clearing this record leaves the other modules' records alone. The pointer is a void* because the
// shared build and free helpers take a void** and know nothing of the record types; the accessor
// casts it back. That cast is right only because the same record name gives the size, the table
// and the result type. Using the macro twice with one record name in this file would define the
// same names twice and not compile.
VELMO_DEFINE_SCRIPTING_REGISTRY(TextRenderingModuleScriptingClasses, GetTextRenderingModuleScriptingClasses, "VelmoEngine.TextRenderingModule.dll")

namespace
{
// A table with one row still has to be an array, because the macro takes the row count from the
// array's size, here one row divided by one row, giving 1. Canvas gets no field, as only its
// method is wanted. The row is required, but that changes only the logging: after a miss the build
// goes on and the accessor still returns the record. Code that invokes
// canvas_SendWillRenderCanvases must therefore test the field for null and can't take the returned
// record as proof that the method was found.
const ScriptingRegistryEntry kUIModuleScriptingClassesEntries[] = {
    {kRegistryRequiredMethod, offsetof(UIModuleScriptingClasses, canvas_SendWillRenderCanvases), "VelmoEngine", "Canvas", "SendWillRenderCanvases"},
};
} // namespace
// One record's life runs like this. The first accessor call finds the pointer null, builds the
// record with its one lookup and registers the two functions. A second call returns the stored
// pointer after a single test. Teardown frees the record and nulls the pointer, so a call after
// that builds once more. It also registers again, which does no harm because a function already on
// its list is not added twice. Without that rule, each teardown followed by such a call would make
// the lists longer.
VELMO_DEFINE_SCRIPTING_REGISTRY(UIModuleScriptingClasses, GetUIModuleScriptingClasses, "VelmoEngine.UIModule.dll")

namespace
{
// Twelve of the thirteen rows are required; only stylePainter may be missing without a message.
// The seven GUIUtility rows don't share a class lookup: each names the class again and stands
// alone. If GUIUtility can't be found, the log therefore shows seven lines, one for each method
// name, all with the same cause. If only one method was renamed on the managed side, just its own
// line appears and the other six fields are filled as usual, so the number of lines helps to tell
// the two cases apart.
const ScriptingRegistryEntry kIMGUIModuleScriptingClassesEntries[] = {
    {kRegistryRequiredMethod, offsetof(IMGUIModuleScriptingClasses, event_Internal_MakeMasterEventCurrent), "VelmoEngine", "Event", "Internal_MakeMasterEventCurrent"},
    {kRegistryRequiredMethod, offsetof(IMGUIModuleScriptingClasses, gui_CallWindowDelegate), "VelmoEngine", "GUI", "CallWindowDelegate"},
    {kRegistryRequiredClass, offsetof(IMGUIModuleScriptingClasses, guiSkin), "VelmoEngine", "GUISkin", nullptr},
    {kRegistryRequiredClass, offsetof(IMGUIModuleScriptingClasses, guiStyle), "VelmoEngine", "GUIStyle", nullptr},
    {kRegistryRequiredMethod, offsetof(IMGUIModuleScriptingClasses, guiTargetAttribute_GetGUITargetAttrValue), "VelmoEngine", "GUITargetAttribute", "GetGUITargetAttrValue"},
    {kRegistryRequiredMethod, offsetof(IMGUIModuleScriptingClasses, guiUtility_EndContainerGUIFromException), "VelmoEngine", "GUIUtility", "EndContainerGUIFromException"},
    {kRegistryRequiredMethod, offsetof(IMGUIModuleScriptingClasses, guiUtility_EndGUIFromException), "VelmoEngine", "GUIUtility", "EndGUIFromException"},
    {kRegistryRequiredMethod, offsetof(IMGUIModuleScriptingClasses, guiUtility_ProcessEvent), "VelmoEngine", "GUIUtility", "ProcessEvent"},
    {kRegistryRequiredMethod, offsetof(IMGUIModuleScriptingClasses, guiUtility_BeginGUI), "VelmoEngine", "GUIUtility", "BeginGUI"},
    {kRegistryRequiredMethod, offsetof(IMGUIModuleScriptingClasses, guiUtility_EndGUI), "VelmoEngine", "GUIUtility", "EndGUI"},
    {kRegistryRequiredMethod, offsetof(IMGUIModuleScriptingClasses, guiUtility_RemoveCapture), "VelmoEngine", "GUIUtility", "RemoveCapture"},
    {kRegistryRequiredMethod, offsetof(IMGUIModuleScriptingClasses, guiUtility_TakeCapture), "VelmoEngine", "GUIUtility", "TakeCapture"},
    {kRegistryOptionalClass, offsetof(IMGUIModuleScriptingClasses, stylePainter), "VelmoEngine", "StylePainter", nullptr},
};
} // namespace
// The assembly is given once for the whole registry, so a row can't ask for a class in another
// assembly. If a managed class moves to a different module, its row and field belong in that
// module's table and record, and the native code reading it has to switch to the other accessor.
// The name includes the ".dll" ending, as the names in the other registries do. A typing error in
// it is not caught when compiling; it shows up at run time as a miss on each of the twelve
// required rows.
VELMO_DEFINE_SCRIPTING_REGISTRY(IMGUIModuleScriptingClasses, GetIMGUIModuleScriptingClasses, "VelmoEngine.IMGUIModule.dll")

namespace
{
// The playable types are in VelmoEngine.Audio, while AudioClip, AudioSettings and WebCamDevice are
// directly in VelmoEngine. WebCamDevice is listed here because a table serves one assembly and
// this row is to be looked up in the audio module's. It is the only optional row, so without the
// module the other eight are logged: three missing types and five missing methods. AudioClip and
// AudioSettings have no class fields of their own, so native code that needs the classes and not
// just these methods needs new rows for them.
const ScriptingRegistryEntry kAudioModuleScriptingClassesEntries[] = {
    {kRegistryRequiredClass, offsetof(AudioModuleScriptingClasses, audioClipPlayable), "VelmoEngine.Audio", "AudioClipPlayable", nullptr},
    {kRegistryRequiredClass, offsetof(AudioModuleScriptingClasses, audioMixerPlayable), "VelmoEngine.Audio", "AudioMixerPlayable", nullptr},
    {kRegistryRequiredClass, offsetof(AudioModuleScriptingClasses, audioPlayableOutput), "VelmoEngine.Audio", "AudioPlayableOutput", nullptr},
    {kRegistryRequiredMethod, offsetof(AudioModuleScriptingClasses, audioClip_InvokePCMReaderCallback_Internal), "VelmoEngine", "AudioClip", "InvokePCMReaderCallback_Internal"},
    {kRegistryRequiredMethod, offsetof(AudioModuleScriptingClasses, audioClip_InvokePCMSetPositionCallback_Internal), "VelmoEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal"},
    {kRegistryRequiredMethod, offsetof(AudioModuleScriptingClasses, audioSettings_InvokeOnAudioConfigurationChanged), "VelmoEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged"},
    {kRegistryRequiredMethod, offsetof(AudioModuleScriptingClasses, audioSettings_InvokeOnAudioManagerUpdate), "VelmoEngine", "AudioSettings", "InvokeOnAudioManagerUpdate"},
    {kRegistryRequiredMethod, offsetof(AudioModuleScriptingClasses, audioSettings_InvokeOnAudioSourcePlay), "VelmoEngine", "AudioSettings", "InvokeOnAudioSourcePlay"},
    {kRegistryOptionalClass, offsetof(AudioModuleScriptingClasses, webCamDevice), "VelmoEngine", "WebCamDevice", nullptr},
};
} // namespace
// The stored handles belong to the runtime that was running when they were looked up, so they are
// of no use after its teardown. The registered clear function is what keeps them from being used
// again: it nulls the pointer, and without that the accessor's first test would succeed and hand
// out the old handles. This is why the accessor registers the clear function together with the
// build function. A record built without registering would outlive the runtime, and no wake-up
// would refresh it.
VELMO_DEFINE_SCRIPTING_REGISTRY(AudioModuleScriptingClasses, GetAudioModuleScriptingClasses, "VelmoEngine.AudioModule.dll")

namespace
{
// All 26 rows are required and share one namespace: the platform class, 21 of its methods and four
// data classes. With no optional row, calling this accessor in a build without the module logs 26
// misses, the first and the last four about types and the rest about methods. Callers should
// therefore reach it only where Game Center support is expected. The method rows are matched by
// name alone, so a changed parameter list on the managed side still counts as found, and native
// code passing the old arguments gets no warning from this table.
const ScriptingRegistryEntry kGameCenterModuleScriptingClassesEntries[] = {
    {kRegistryRequiredClass, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", nullptr},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_AchievementCallbackWrapper), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AchievementCallbackWrapper"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_AuthenticateCallbackWrapper), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AuthenticateCallbackWrapper"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_ClearAchievementDescriptions), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearAchievementDescriptions"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_ClearFriends), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearFriends"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_ClearUsers), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearUsers"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_LeaderboardCallbackWrapper), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "LeaderboardCallbackWrapper"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_PopulateLocalUser), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "PopulateLocalUser"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_ProgressCallbackWrapper), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ProgressCallbackWrapper"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_SafeSetUserImage), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SafeSetUserImage"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_ScoreCallbackWrapper), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreCallbackWrapper"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_ScoreLoaderCallbackWrapper), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreLoaderCallbackWrapper"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_SetAchievementDescription), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescription"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_SetAchievementDescriptionImage), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescriptionImage"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_SetFriendImage), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetFriendImage"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_SetFriends), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetFriends"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_SetUser), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetUser"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_SetUserImage), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetUserImage"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_TriggerAchievementDescriptionCallback), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerAchievementDescriptionCallback"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_TriggerFriendsCallbackWrapper), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerFriendsCallbackWrapper"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_TriggerResetAchievementCallback), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerResetAchievementCallback"},
    {kRegistryRequiredMethod, offsetof(GameCenterModuleScriptingClasses, gameCenterPlatform_TriggerUsersCallbackWrapper), "VelmoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerUsersCallbackWrapper"},
    {kRegistryRequiredClass, offsetof(GameCenterModuleScriptingClasses, gcAchievementData), "VelmoEngine.SocialPlatforms.GameCenter", "GcAchievementData", nullptr},
    {kRegistryRequiredClass, offsetof(GameCenterModuleScriptingClasses, gcAchievementDescriptionData), "VelmoEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", nullptr},
    {kRegistryRequiredClass, offsetof(GameCenterModuleScriptingClasses, gcScoreData), "VelmoEngine.SocialPlatforms.GameCenter", "GcScoreData", nullptr},
    {kRegistryRequiredClass, offsetof(GameCenterModuleScriptingClasses, gcUserProfileData), "VelmoEngine.SocialPlatforms.GameCenter", "GcUserProfileData", nullptr},
};
} // namespace
// Builds can nest. A miss here is logged, and if the log handler asks for the core module's record
// before that exists, the core build runs inside this one. This works because each registry has
// its own pointer and finishes its own rows. A call back into this same accessor from within the
// build finds the pointer already set, so it returns the partly filled record and starts no second
// build. If the pointer were set only after the last row, such a call would start the build again
// for each logged miss.
VELMO_DEFINE_SCRIPTING_REGISTRY(GameCenterModuleScriptingClasses, GetGameCenterModuleScriptingClasses, "VelmoEngine.GameCenterModule.dll")

namespace
{
// Collision2D and the two Physics2D methods are required; contactPoint2D and raycastHit2D are
// optional and may be null without a message. The Raycast here has nothing to do with the one in
// the physics table: class, assembly and record all differ, so either may be found while the other
// is missing. As in that table, the first method of the name is taken, whatever its parameters. Of
// the five rows, three are logged when the assembly is absent: one as a missing type and two as
// missing methods.
const ScriptingRegistryEntry kPhysics2DModuleScriptingClassesEntries[] = {
    {kRegistryRequiredClass, offsetof(Physics2DModuleScriptingClasses, collision2D), "VelmoEngine", "Collision2D", nullptr},
    {kRegistryOptionalClass, offsetof(Physics2DModuleScriptingClasses, contactPoint2D), "VelmoEngine", "ContactPoint2D", nullptr},
    {kRegistryRequiredMethod, offsetof(Physics2DModuleScriptingClasses, physics2D_Raycast), "VelmoEngine", "Physics2D", "Raycast"},
    {kRegistryRequiredMethod, offsetof(Physics2DModuleScriptingClasses, physics2D_GetRayIntersectionAll), "VelmoEngine", "Physics2D", "GetRayIntersectionAll"},
    {kRegistryOptionalClass, offsetof(Physics2DModuleScriptingClasses, raycastHit2D), "VelmoEngine", "RaycastHit2D", nullptr},
};
} // namespace
// Whether this registry takes part in a rebuild depends on its accessor having been called, not on
// its place in the file, so no registry may count on another having been rebuilt first. Code that
// needs a second record during a rebuild should get it through the accessor, which builds it on
// demand if it was cleared. When that registry's own turn then comes, its build function runs
// again, frees the record just made and replaces it. A pointer fetched during the rebuild must
// therefore not be stored.
VELMO_DEFINE_SCRIPTING_REGISTRY(Physics2DModuleScriptingClasses, GetPhysics2DModuleScriptingClasses, "VelmoEngine.Physics2DModule.dll")

namespace
{
const ScriptingRegistryEntry kWebRequestModuleScriptingClassesEntries[] = {
    {kRegistryOptionalMethod, offsetof(WebRequestModuleScriptingClasses, downloadHandler_ReceiveData), "VelmoEngine.Networking", "DownloadHandler", "ReceiveData"},
    {kRegistryOptionalMethod, offsetof(WebRequestModuleScriptingClasses, downloadHandler_GetProgress), "VelmoEngine.Networking", "DownloadHandler", "GetProgress"},
    {kRegistryOptionalMethod, offsetof(WebRequestModuleScriptingClasses, downloadHandler_CompleteContent), "VelmoEngine.Networking", "DownloadHandler", "CompleteContent"},
    {kRegistryOptionalMethod, offsetof(WebRequestModuleScriptingClasses, downloadHandler_ReceiveContentLength), "VelmoEngine.Networking", "DownloadHandler", "ReceiveContentLength"},
    {kRegistryOptionalClass, offsetof(WebRequestModuleScriptingClasses, velmoWebRequestAsyncOperation), "VelmoEngine.Networking", "VelmoWebRequestAsyncOperation", nullptr},
    {kRegistryRequiredMethod, offsetof(WebRequestModuleScriptingClasses, webRequestUtils_RedirectTo), "VelmoEngineInternal", "WebRequestUtils", "RedirectTo"},
};
} // namespace
// The assembly name is not derived from the record's name: the record is
// WebRequestModuleScriptingClasses, but the assembly is "VelmoEngine.VelmoWebRequestModule.dll",
// with Velmo in front of WebRequest. Changing the string to match the record would make every
// lookup of the table fail. The same care is needed with FindEngineClass, which puts its module
// argument into "VelmoEngine.<module>Module.dll": to reach this assembly the argument has to be
// "VelmoWebRequest", as "WebRequest" would give "VelmoEngine.WebRequestModule.dll", a different
// name.
VELMO_DEFINE_SCRIPTING_REGISTRY(WebRequestModuleScriptingClasses, GetWebRequestModuleScriptingClasses, "VelmoEngine.VelmoWebRequestModule.dll")
