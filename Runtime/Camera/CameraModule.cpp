/*
 * Connects cameras to the scripting layer and keeps the global list of all cameras.
 * RegisterCameraModuleClasses registers the classes and installs function pointers, through which
 * scripts enter themselves as render-object behaviours or image filters and are later called back.
 * The camera list lives in a registered global array whose storage is created at runtime
 * initialisation, or by the first camera added, and freed at cleanup. FireCameraScriptCallback
 * goes the other way and invokes the static script callbacks with the camera's managed wrapper.
 */
#include "Runtime/Camera/CameraModule.h"

#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LightHalos.h"
#include "Runtime/Camera/FlareLayer.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/GUITexture.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/CameraTargets.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/SkyboxDrawing.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"

namespace
{
typedef dynamic_array<void*> PointerArray;

MessageIdentifier s_PreCull("OnPreCull", 5);
MessageIdentifier s_PostRender("OnPostRender", 5);
MessageIdentifier s_PreRender("OnPreRender", 5);
MessageIdentifier s_WillRenderObject("OnWillRenderObject", 13);

ScriptingMethodPtr CameraScriptMethod(const CoreModuleScriptingClasses& core, CameraScriptCallback callback)
{
    switch (callback)
    {
        case kCameraScriptPreCull: return core.camera_FireOnPreCull;
        case kCameraScriptPreRender: return core.camera_FireOnPreRender;
        case kCameraScriptPostRender: return core.camera_FireOnPostRender;
    }
    return nullptr;
}

void CallScriptRenderObject(Behaviour& behaviour)
{
    if (MonoBehaviour* script = dynamic_pptr_cast<MonoBehaviour>(&behaviour))
        script->CallOnRenderObject();
}

// The unchecked cast relies on AddScriptImageFilter, which pairs this function with a
// MonoBehaviour. Registering it for another kind of object would break the cast.
void CallScriptRenderImage(Object* behaviour, RenderTexture* source, RenderTexture* destination)
{
    static_cast<MonoBehaviour*>(behaviour)->CallOnRenderImage(source, destination);
}

void AddScriptRenderObject(BehaviourListNode& node)
{
    GetCameraRegistry().AddRenderObjectBehaviour(node);
}

Camera* CameraOf(MonoBehaviour& behaviour)
{
    GameObject* go = behaviour.GetGameObjectPtr();
    return go ? go->QueryComponent<Camera>() : nullptr;
}

void AddScriptImageFilter(MonoBehaviour& behaviour, bool transformsToLDR, int kind)
{
    // A script on an object without a camera is ignored. The behaviour and the callback together
    // identify the entry, so RemoveScriptImageFilter must pass the same pair.
    if (Camera* camera = CameraOf(behaviour))
        camera->GetRenderLoopHolder().imageFilters.AddImageFilter(
            ImageFilter{&behaviour, &CallScriptRenderImage, transformsToLDR, kind});
}

void RemoveScriptImageFilter(MonoBehaviour& behaviour)
{
    if (Camera* camera = CameraOf(behaviour))
        camera->GetRenderLoopHolder().imageFilters.RemoveImageFilter(&behaviour, &CallScriptRenderImage);
}

void CopyName(char (&out)[32], const char* in)
{
    // Copies at most 31 characters and terminates by hand, since strncpy adds no terminator when
    // the source fills the space: a 40-character name keeps its first 31. Null becomes an empty
    // name.
    strncpy(out, in ? in : "", sizeof(out) - 1);
    out[sizeof(out) - 1] = '\0';
}

void AllocateHeader(RegisteredGlobalArray& record)
{
    if (record.array == nullptr)
        record.array = VELMO_NEW(PointerArray, record.label, kMemDynamicArray);
}

void InitializeRecord(void* userData)
{
    AllocateHeader(*static_cast<RegisteredGlobalArray*>(userData));
}

void CleanupRecord(void* userData)
{
    RegisteredGlobalArray& record = *static_cast<RegisteredGlobalArray*>(userData);
    // Frees the array but not the objects its pointers refer to. The null left behind lets a later
    // initialisation allocate again.
    if (record.array)
        VELMO_DELETE(record.array, record.label);
    record.array = nullptr;
}

RegisteredGlobalArray& AllCamerasRecord()
{
    // The registration keeps the record's address: it must be the static.
    static RegisteredGlobalArray record;
    static const bool registered = [] {
        // The label is set first because every allocation and release of the array uses it. The
        // static initialiser runs this once, however often the record is asked for.
        record.label = kMemPermanent;
        RegisterGlobalArray(record, "Camera", "AllCameras", 1, 0);
        return true;
    }();
    (void)registered;
    return record;
}

// Registered before main so that the array exists from runtime
// initialisation on, as the cameras expect.
struct AllCamerasRegistration
{
    AllCamerasRegistration() { AllCamerasRecord(); }
} s_AllCamerasRegistration;
}

void RegisterGlobalArray(RegisteredGlobalArray& record, const char* category, const char* name, int allocateAtInitialization,
                         int order)
{
    CopyName(record.category, category);
    CopyName(record.name, name);
    // 0 allocates at once, 1 leaves it to the initialise callback, and any other value does
    // neither, so the array stays null until something else creates it. Cleanup is registered in
    // each case and receives the record's address, so the record must outlive the registration.
    if (allocateAtInitialization == 0)
        AllocateHeader(record);
    RegisterRuntimeInitializeAndCleanup::Register(allocateAtInitialization == 1 ? &InitializeRecord : nullptr, &CleanupRecord,
                                                  order, &record);
}

RegisteredGlobalArray& GetAllCamerasRecord()
{
    return AllCamerasRecord();
}

int GetAllCamerasCount()
{
    PointerArray* array = AllCamerasRecord().array;
    return array ? static_cast<int>(array->size()) : 0;
}

Camera* GetAllCamerasAt(int index)
{
    PointerArray* array = AllCamerasRecord().array;
    // The negative test comes before the cast, which would turn -1 into a huge index. A missing
    // array gives null, matching the count of 0.
    if (array == nullptr || index < 0 || static_cast<size_t>(index) >= array->size())
        return nullptr;
    return static_cast<Camera*>((*array)[static_cast<size_t>(index)]);
}

void AddToAllCameras(Camera* camera)
{
    RegisteredGlobalArray& record = AllCamerasRecord();
    // Lets a camera be added before runtime initialisation; the initialise callback then finds the
    // array and keeps it. Duplicates are not checked.
    AllocateHeader(record);
    record.array->push_back(camera);
}

void RemoveFromAllCameras(Camera* camera)
{
    PointerArray* array = AllCamerasRecord().array;
    if (array == nullptr)
        return;
    for (size_t i = 0; i < array->size(); ++i)
    {
        // Fills the gap with the last entry instead of shifting the rest: removing B from A, B, C,
        // D leaves A, D, C. Indices are therefore not stable across a removal. One matching entry
        // goes per call, and an unknown camera changes nothing.
        if ((*array)[i] != camera)
            continue;
        (*array)[i] = array->back();
        array->pop_back();
        return;
    }
}

const MessageIdentifier& GetPreCullMessage() { return s_PreCull; }
const MessageIdentifier& GetPostRenderMessage() { return s_PostRender; }
const MessageIdentifier& GetPreRenderMessage() { return s_PreRender; }
const MessageIdentifier& GetWillRenderObjectMessage() { return s_WillRenderObject; }

void RegisterCameraModuleClasses()
{
    RegisterCameraClass();
    Renderer::RegisterClass();
    GraphicsSettings::RegisterClass();
    QualitySettings::RegisterClass();
    InstallCameraRenderTextureHooks();
    InstallGrabPassCameraQuery();
    RegisterIntermediateRendererNodeExtractor();
    InstallLightHaloHooks();
    RegisterFlareLayerClass();
    RegisterGUIVertexFormat();
    RegisterSkyboxVertexFormat();
    RegisterGUILayerClasses();
    // Render-object calls cross in both directions: scripts join the registry through
    // addRenderObject below, and the registry reaches them again through this function.
    CameraRegistry::SetRenderObjectCall(&CallScriptRenderObject);
    MonoBehaviourCameraHooks hooks;
    hooks.addRenderObject = &AddScriptRenderObject;
    hooks.addImageFilter = &AddScriptImageFilter;
    hooks.removeImageFilter = &RemoveScriptImageFilter;
    SetMonoBehaviourCameraHooks(hooks);
}

void AddScriptImageFiltersToCamera(Camera& camera)
{
    GameObject* go = camera.GetGameObjectPtr();
    if (go == nullptr)
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        MonoBehaviour* script = dynamic_pptr_cast<MonoBehaviour>(go->GetComponentPtrAtIndex(i));
        // Disabled scripts and those not yet added to their manager are passed over. The others
        // are visited in component order.
        if (script != nullptr && script->GetEnabled() && script->IsAddedToManager())
            script->AddImageFilterToCamera();
    }
}

void FireCameraScriptCallback(CameraScriptCallback callback, Camera& camera)
{
    // Nothing to run before the scripting layer has looked up its classes.
    const CoreModuleScriptingClasses* core = FindCoreModuleScriptingClasses();
    ScriptingMethodPtr method = core ? CameraScriptMethod(*core, callback) : nullptr;
    if (method == nullptr)
        return;
    // The script method takes the managed camera object as its argument, so without a wrapper the
    // callback is dropped.
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(&camera);
    if (wrapper == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddObject(wrapper);
    invocation.logContext = camera.GetInstanceID();
    // Receives an exception thrown by the script. It is not passed on, so the caller continues as
    // after a normal return.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}
