/*
 * Keeps the registered canvases in a list and, per canvas, a set of renderers with pending
 * changes, and drives the UI work of a frame from the player loop. The slot functions call hooks
 * in the callback table, which place canvases, run the script callback, update the canvases and
 * then emit them to cameras. Overlay canvases take another route, the display hook. The frame
 * functions are free functions that reach the manager through one pointer and do nothing while it
 * is null, so creation sets that pointer before the hooks go in and destruction takes the hooks
 * out first.
 */
#include "Runtime/UI/CanvasManager.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/ModuleInterfaces.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasDrawing.h"
#include "Runtime/UI/CanvasUpdate.h"

namespace UI
{
namespace
{
// Set by CreateCanvasManager and cleared by DestroyCanvasManager, which own the object.
CanvasManager* s_Manager = nullptr;
// A material made once and kept with its instance id: the id tells whether
// the object is still alive without reading a destroyed one.
struct CachedMaterial
{
    Material* material = nullptr;
    int32_t id = 0;
};
CachedMaterial s_DefaultMaterial;
CachedMaterial s_ETC1Material;

// Looks in three places in turn: the engine's built-in material of this kind, the cached one if it
// still lives, and last a new material from the named shader. A built-in material is returned
// without being cached, so it is asked for again on the next call.
Material* MakeDefaultMaterial(int kind, const char* shaderName, const char* materialName, CachedMaterial& cache)
{
    if (Material* provided = GetBuiltinDefaultMaterial(kind))
        return provided;
    // The registry check runs on the id and the bare pointer, before anything reads through the
    // pointer.
    if (cache.material && cache.id != 0 && IsStillRegistered(cache.id, cache.material))
        return cache.material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper ? mapper->FindShader(core::string(shaderName)) : nullptr;
    // An unknown shader name, or no script mapper yet, falls back to the default shader instead of
    // failing.
    if (shader == nullptr)
        shader = Shader::GetDefault();
    cache.material = Material::CreateMaterial(shader, 61);
    cache.material->SetName(materialName);
    cache.id = cache.material->GetInstanceID();
    return cache.material;
}

void SetManagerGUIZTestMode(float value)
{
    if (ShaderPassContext* context = GetGlobalPassContextPtr())
    {
        context->properties.SetFloat(FastPropertyName("velmo_GUIZTestMode").index, 0, value);
    }
}

// Goes through the callback table rather than calling the functions directly, so a hook that was
// cleared or replaced is respected. Placement runs before the update, so the update works with
// camera canvases already in position.
void CanvasUpdateSlot()
{
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    if (callbacks.cameraRenderBegin)
        callbacks.cameraRenderBegin(nullptr);
    if (callbacks.cameraRenderEnd)
        callbacks.cameraRenderEnd();
}

// Emits for the offscreen cameras first and the onscreen cameras second, again through the table.
void CanvasEmitSlot()
{
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    if (callbacks.canvasBeforeEndOfUpdate)
        callbacks.canvasBeforeEndOfUpdate();
    if (callbacks.canvasEndOfUpdate)
        callbacks.canvasEndOfUpdate();
}

void PlacementHook(void*)
{
    PlaceCameraCanvases();
}

void EmitForExplicitCamera(Camera& camera)
{
    EmitCanvasesForCamera(camera);
}

// "SendWillRenderCanvases" of the managed Canvas, when the UI module's
// assembly is loaded; skipped until then.
void SendWillRenderCanvases()
{
    if (GetMonoManager() == nullptr || FindScriptingAssemblyImage("VelmoEngine.UIModule.dll") == nullptr)
        return;
    UIModuleScriptingClasses* classes = GetUIModuleScriptingClasses();
    if (classes == nullptr || classes->canvas_SendWillRenderCanvases == nullptr)
        return;
    ScriptingInvocation invocation(classes->canvas_SendWillRenderCanvases);
    invocation.Invoke();
}

// Ids that no longer lead to a live camera drop out here, so the emission receives valid pointers
// only.
void EmitForList(const CameraRegistry::IdList& ids)
{
    std::vector<Camera*> cameras;
    for (int32_t id : ids)
        if (Camera* camera = dynamic_pptr_cast<Camera>(FindLiveObject(id)))
            cameras.push_back(camera);
    EmitCanvasesForCameras(cameras);
}
} // namespace

CanvasManager* GetCanvasManager()
{
    return s_Manager;
}

CanvasManager::~CanvasManager() = default;

// Sorts by render mode, then by a key that depends on the mode. Camera canvases go from far to
// near: plane distance 100 comes before 10. Overlay canvases go from low to high: order 0 comes
// before 5. The instance id settles ties, so the result does not depend on the order of
// registration.
bool CanvasOrderLess(const Canvas* a, const Canvas* b)
{
    const int ma = a->GetRenderMode(), mb = b->GetRenderMode();
    if (ma != mb)
        return ma < mb;
    if (ma == kRenderModeScreenSpaceCamera && a->GetPlaneDistance() != b->GetPlaneDistance())
        return a->GetPlaneDistance() > b->GetPlaneDistance();
    if (ma == kRenderModeScreenSpaceOverlay && a->GetSortingOrder() != b->GetSortingOrder())
        return a->GetSortingOrder() < b->GetSortingOrder();
    return a->GetInstanceID() < b->GetInstanceID();
}

void CanvasManager::AddCanvas(Canvas* canvas)
{
    // A canvas may be added again while it is listed; the second call changes nothing.
    if (std::find(m_Canvases.begin(), m_Canvases.end(), canvas) != m_Canvases.end())
        return;
    if (canvas->GetRenderMode() == kRenderModeScreenSpaceOverlay)
    {
        const int16_t order = canvas->GetSortingOrder();
        // Only sorting orders are compared here, not render modes. With orders 0, 2 and 5 listed,
        // a new overlay of order 2 goes in before the 5 and so after the existing 2. The full
        // order of CanvasOrderLess holds only after SortCanvases.
        auto at = std::find_if(m_Canvases.begin(), m_Canvases.end(), [order](const Canvas* c) { return c->GetSortingOrder() > order; });
        m_Canvases.insert(at, canvas);
        return;
    }
    m_Canvases.push_back(canvas);
}

void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    auto it = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    if (it == m_Canvases.end())
        return;
    m_Canvases.erase(it);
    // The pending set goes with the canvas, so the map keeps no renderers under a canvas that has
    // left the list.
    m_DirtyRenderers.erase(canvas);
}

void CanvasManager::SortCanvases()
{
    std::sort(m_Canvases.begin(), m_Canvases.end(), &CanvasOrderLess);
}

int CanvasManager::GetCanvasIndex(const Canvas* canvas) const
{
    auto it = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    return static_cast<int>(it - m_Canvases.begin());
}

void CanvasManager::MarkRendererDirty(Canvas* canvas, CanvasRenderer* renderer)
{
    // A canvas that is null or inactive queues nothing. The renderer's own dirty bits are set
    // before this call and stay set, so the change itself is not forgotten.
    if (canvas == nullptr || canvas->GetGameObjectPtr() == nullptr || !canvas->GetGameObject().IsActive())
        return;
    m_DirtyRenderers[canvas].insert(renderer);
}

void CanvasManager::UnmarkRendererDirty(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas != nullptr)
        m_DirtyRenderers[canvas].erase(renderer);
}

void CanvasManager::TakeDirtyRenderers(Canvas* canvas, std::vector<CanvasRenderer*>& out)
{
    // A canvas without a set leaves the output as it was, so callers should pass an empty vector.
    auto it = m_DirtyRenderers.find(canvas);
    if (it == m_DirtyRenderers.end())
        return;
    out.assign(it->second.begin(), it->second.end());
    // The set is emptied, not removed, so changes marked from now on wait for the next take.
    it->second.clear();
}

bool CanvasManager::IsRendererDirty(Canvas* canvas, CanvasRenderer* renderer) const
{
    auto it = m_DirtyRenderers.find(canvas);
    return it != m_DirtyRenderers.end() && it->second.count(renderer) != 0;
}

// ---------------------------------------------------------------- frame
void PlaceScreenSpaceCanvases()
{
    if (s_Manager == nullptr)
        return;
    // Loops over a copy, because placing a canvas could change the manager's list and invalidate
    // the iterators.
    const std::vector<Canvas*> canvases = s_Manager->GetCanvases();
    for (Canvas* canvas : canvases)
        canvas->UpdateCanvasRectTransform(false);
}

void PlaceCameraCanvases()
{
    if (s_Manager == nullptr)
        return;
    const std::vector<Canvas*> canvases = s_Manager->GetCanvases();
    for (Canvas* canvas : canvases)
        if (canvas->GetRenderMode() == kRenderModeScreenSpaceCamera)
            canvas->PlaceInFrontOfCamera();
}

void UpdateCanvases()
{
    if (s_Manager == nullptr)
        return;
    SendWillRenderCanvases();
    // The callback runs managed code, which may have ended the UI module, so the pointer is tested
    // again.
    if (s_Manager == nullptr)
        return;
    // Copied after the callback, so canvases that scripts enabled in it are updated in this same
    // pass.
    const std::vector<Canvas*> canvases = s_Manager->GetCanvases();
    for (Canvas* canvas : canvases)
        UpdateCanvas(*canvas, false);
}

void EmitCanvasesForCameras(const std::vector<Camera*>& cameras)
{
    if (s_Manager == nullptr)
        return;
    SetManagerGUIZTestMode(4.0f);
    // One counter spans all the canvases and cameras of this call.
    uint16_t counter = 0;
    for (Canvas* canvas : s_Manager->GetCanvases())
    {
        const int mode = canvas->GetRenderMode();
        // Overlay canvases belong to no camera; RenderOverlayCanvases draws them.
        if (mode == kRenderModeScreenSpaceOverlay)
            continue;
        // A world canvas goes to each camera in the list, a camera canvas only to its own. With
        // cameras A and B, a world canvas is emitted twice and a canvas of B once.
        for (Camera* camera : cameras)
            if (mode == kRenderModeWorldSpace || canvas->GetWorldCamera() == camera)
                EmitCanvasForCamera(*canvas, *camera, counter, true);
    }
}

void EmitCanvasesForOffscreenCameras()
{
    if (CameraRegistry* registry = GetCameraRegistryPtr())
        EmitForList(registry->GetOffscreenCameras());
}

void EmitCanvasesForOnscreenCameras()
{
    if (CameraRegistry* registry = GetCameraRegistryPtr())
        EmitForList(registry->GetOnscreenCameras());
}

// The single-camera counterpart of EmitCanvasesForCameras: the same choice of canvases, but the
// counter starts over for each requested render and the last emission argument is false.
void EmitCanvasesForCamera(Camera& camera)
{
    if (s_Manager == nullptr)
        return;
    SetManagerGUIZTestMode(4.0f);
    uint16_t counter = 0;
    for (Canvas* canvas : s_Manager->GetCanvases())
    {
        const int mode = canvas->GetRenderMode();
        if (mode == kRenderModeWorldSpace || (mode == kRenderModeScreenSpaceCamera && canvas->GetWorldCamera() == &camera))
            EmitCanvasForCamera(*canvas, camera, counter, false);
    }
}

void InstallCanvasFrameHooks()
{
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    callbacks.slots[24] = &PlaceScreenSpaceCanvases;
    callbacks.slots[76] = &PlaceScreenSpaceCanvases;
    callbacks.slots[77] = &CanvasUpdateSlot;
    callbacks.slots[93] = &CanvasEmitSlot;
    // CanvasUpdateSlot calls the first two of these entries and CanvasEmitSlot the next two, so
    // slots 77 and 93 must be installed with them.
    callbacks.cameraRenderBegin = &PlacementHook;
    callbacks.cameraRenderEnd = &UpdateCanvases;
    callbacks.canvasBeforeEndOfUpdate = &EmitCanvasesForOffscreenCameras;
    callbacks.canvasEndOfUpdate = &EmitCanvasesForOnscreenCameras;
    callbacks.renderDisplay = &RenderOverlayCanvases;
    GetEngineCallbacks().beforeCameraCulling.Register(&EmitForExplicitCamera);
}

// Clears an entry only while it still holds the function installed here, so a hook that other code
// has put in its place survives.
void RemoveCanvasFrameHooks()
{
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    if (callbacks.slots[24] == &PlaceScreenSpaceCanvases)
        callbacks.slots[24] = nullptr;
    if (callbacks.slots[76] == &PlaceScreenSpaceCanvases)
        callbacks.slots[76] = nullptr;
    if (callbacks.slots[77] == &CanvasUpdateSlot)
        callbacks.slots[77] = nullptr;
    if (callbacks.slots[93] == &CanvasEmitSlot)
        callbacks.slots[93] = nullptr;
    if (callbacks.cameraRenderBegin == &PlacementHook)
        callbacks.cameraRenderBegin = nullptr;
    if (callbacks.cameraRenderEnd == &UpdateCanvases)
        callbacks.cameraRenderEnd = nullptr;
    if (callbacks.canvasBeforeEndOfUpdate == &EmitCanvasesForOffscreenCameras)
        callbacks.canvasBeforeEndOfUpdate = nullptr;
    if (callbacks.canvasEndOfUpdate == &EmitCanvasesForOnscreenCameras)
        callbacks.canvasEndOfUpdate = nullptr;
    if (callbacks.renderDisplay == &RenderOverlayCanvases)
        callbacks.renderDisplay = nullptr;
    GetEngineCallbacks().beforeCameraCulling.Unregister(&EmitForExplicitCamera);
}

Material* GetDefaultCanvasMaterial()
{
    return MakeDefaultMaterial(4, "UI/Default", "Default UI Material", s_DefaultMaterial);
}

Material* GetETC1SupportedCanvasMaterial()
{
    return MakeDefaultMaterial(6, "UI/DefaultETC1", "ETC1 Supported UI Material", s_ETC1Material);
}

void CreateCanvasManager()
{
    if (s_Manager)
        return;
    s_Manager = VELMO_NEW(CanvasManager, kMemRenderer);
    SetCanvasManagerInterface(s_Manager);
    // Hooks go in last, when the manager they use already exists.
    InstallCanvasFrameHooks();
}

void DestroyCanvasManager()
{
    if (s_Manager == nullptr)
        return;
    // The reverse of creation: with the hooks gone first, the player loop cannot enter the frame
    // functions while the manager is being deleted.
    RemoveCanvasFrameHooks();
    SetCanvasManagerInterface(nullptr);
    VELMO_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
    // Resets the cache records only. The materials are not destroyed here, and the next request
    // finds or makes one anew.
    s_DefaultMaterial = s_ETC1Material = CachedMaterial();
}
} // namespace UI
