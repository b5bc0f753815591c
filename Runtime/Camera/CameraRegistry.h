#pragma once
// The enabled cameras in two lists ordered by depth (those drawing to the
// screen and those drawing into a render texture), the current camera, and
// the two per-frame walks that cull and render them. Lists hold instance
// ids; ids that no longer resolve are passed over. Changes that arrive
// while a walk runs wait in pending lists until it ends.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameCode/Behaviour.h"

class Camera;

class CameraRegistry
{
public:
    typedef dynamic_array<int32_t> IdList;

    CameraRegistry();
    ~CameraRegistry();

    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);
    void SetCurrentCamera(Camera* camera, void* stackState = nullptr);
    int32_t GetCurrentCameraID() const { return m_CurrentCamera; }
    void* GetCurrentStackState() const { return m_CurrentStackState; }

    void RenderOffscreenCameras();
    // The on-screen walk for a display (-1: every display).
    void RenderCameras(int displayIndex);

    void StorePreviousViewProjection();
    bool AnyCameraWantsMotionVectors() const;
    void ResetAspectOfAutomaticCameras();

    const IdList& GetOnscreenCameras() const { return m_Onscreen; }
    const IdList& GetOffscreenCameras() const { return m_Offscreen; }
    bool IsRendering() const { return m_Rendering; }
    // All cameras for scripts: on-screen, then off-screen.
    int GetAllCamerasCount() const { return static_cast<int>(m_Onscreen.size() + m_Offscreen.size()); }
    // Fills out with the resolving cameras of both lists; their count.
    int GetAllCameras(dynamic_array<Camera*>& out) const;

    // Script behaviours with an "OnRenderObject" method, in link order; the
    // newest at the front.
    void AddRenderObjectBehaviour(BehaviourListNode& node);
    void CallOnRenderObject();
    // Called for each linked behaviour (the scripting layer installs it).
    typedef void (*RenderObjectCall)(Behaviour& behaviour);
    static void SetRenderObjectCall(RenderObjectCall call);

private:
    void AddNow(Camera* camera, int32_t id);
    void RemoveNow(int32_t id);
    void ApplyPendingChanges();
    void RenderCameraList(const IdList& ids, int displayIndex, bool offscreen);
    // Hands the cameras of the display to the script render pipeline.
    void RenderCamerasThroughPipeline(int displayIndex);

    int32_t m_CurrentCamera;
    void* m_CurrentStackState;
    IdList m_Onscreen;
    IdList m_Offscreen;
    IdList m_PendingAdditions;
    IdList m_PendingRemovals;
    bool m_Rendering;
    BehaviourListNode m_RenderObjects;
};

// Made by the graphics settings class's start hook and destroyed by its
// shutdown hook; the accessor makes one when asked before that.
CameraRegistry& GetCameraRegistry();
CameraRegistry* GetCameraRegistryPtr();
void CreateCameraRegistry();
void DestroyCameraRegistry();
// The current camera, null for none.
Camera* GetCurrentCamera();
