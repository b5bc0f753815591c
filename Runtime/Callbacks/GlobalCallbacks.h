#pragma once
// The engine-wide record of callback lists: one list per engine event, so
// that subsystems hook start-up stages, scene changes, device events and the
// log without knowing each other. The subsystem that invokes a list defines
// its event; lists with arguments are invoked by their owner's own code.

#include "Runtime/Callbacks/CallbackArray.h"
#include "Runtime/Logging/LogAssert.h"

class GameObject;
class Camera;

struct GlobalCallbacks
{
    GlobalCallbacks();

    CallbackArray levelLoaded;                               // 0
    CallbackArray postLevelLoad;                             // 1
    CallbackArray1<int> sceneUnloaded;                       // 2  scene handle
    CallbackArray afterLevelUnload;                          // 3  after a scene has been unloaded
    CallbackArray globalManagersLoaded;                      // 4
    CallbackArray1<bool> playerPauseChanged;                 // 5  true when paused
    CallbackArray lowMemory;                                 // 6
    CallbackArray3<int, void*, int> beforeSceneAwake;        // 7  scene handle, object groups, load mode
    CallbackArray3<int, void*, int> afterSceneAwake;         // 8  scene handle, object groups, load mode
    CallbackArray1<GameObject&> rootAddedToScene;            // 9
    CallbackArray cleanupAllObjectsBegin;                    // 10 before graphics state is reset in the object clean-up
    CallbackArray cleanupAllObjectsMiddle;                   // 11
    CallbackArray initializedEngineNoGraphics;               // 12 engine start without graphics
    CallbackArray graphicsDeviceCreated;                     // 13
    CallbackArray initializedEngineGraphics;                 // 14 during the graphics start
    CallbackArray finishedEngineGraphics;                    // 15 end of the graphics start
    CallbackArray graphicsCapsReady;                         // 16 graphics capabilities are final
    CallbackArray1<int> graphicsDeviceEvent;                 // 17 0 initialise, 1 shut down
    CallbackArray cleanupAllObjectsEnd;                      // 18
    CallbackArray beforePlayerCleanup;                       // 19
    CallbackArray beforeFirstSceneLoad;                      // 20
    CallbackArray suspendGUI;                                // 21
    CallbackArray preloadThreadTick;                         // 22
    CallbackArray exitPlayMode;                              // 23
    CallbackArray playerGraphicsReady;                       // 24
    CallbackArray beforeGraphicsDeviceCreated;               // 25
    CallbackArray resumeGUI;                                 // 26
    CallbackArray audioConfigurationChanged;                 // 27
    CallbackArray1<const char*> crashReportIdentifiers;      // 28 identifier text for crash information
    CallbackArray1<void*> gcMarkRoots;                       // 29 the collector
    CallbackArray1<bool> afterLoadingStep;                   // 30 still loading
    CallbackArray lightProbesChanged;                        // 31
    CallbackArray realtimeGIProbeDataChanged;                // 32
    CallbackArray2<int, int> activeSceneChanged;             // 33 previous scene, new scene
    CallbackArray beforeSceneObjectsCleanup;                 // 34
    CallbackArray2<int, int> scenesMerged;                   // 35 source scene, destination scene
    CallbackArray enterPlayMode;                             // 36
    CallbackArray directorSampleTime;                        // 37
    CallbackArray directorUpdateAnimationEnd;                // 38
    CallbackArray1<Camera&> beforeCameraCulling;             // 39
    CallbackArray1<Camera&> beforeCameraRender;              // 40
    CallbackArray1<Camera&> afterCameraRender;               // 41
    CallbackArray1<void*> scriptClassCacheBuilt;             // 42 the new script class cache
    CallbackArray1<int> graphicsDeviceEventListener;         // 43 device events for listeners
    CallbackArray1<void*> extraLightsForCulling;             // 44 culling job data
    CallbackArray1<void*> cameraGeometryHook;                // 45 per-camera extra geometry
    CallbackArray1<void*> cameraLightsHook;                  // 46 per-camera extra lights
    CallbackArray1<void*> visibleMeshRenderers;              // 47 culling results per renderer type
    CallbackArray1<void*> visibleSkinnedMeshRenderers;       // 48
    CallbackArray1<void*> visibleSpriteRenderers;            // 49
    CallbackArray1<void*> visibleParticleRenderers;          // 50
    CallbackArray1<void*> visibleLineRenderers;              // 51
    CallbackArray1<void*> visibleTrailRenderers;             // 52
    CallbackArray1<void*> visibleOtherRenderers;             // 53
    CallbackArray3<const LogEntry&, LogType, bool> logMessage; // 54 entry, type, on the main thread
    CallbackArray1<bool> applicationFocusChanged;            // 55
    CallbackArray1<int> qualitySettingsChanged;              // 56 new quality level
    CallbackArray requestAllLightsUpdate;                    // 57
    CallbackArray giUpdate;                                  // 58 lighting (GI) updates
    CallbackArray1<int> sceneEvent;                          // 59 scene handle
    CallbackArray1<int> beforeSceneUnload;                   // 60 scene handle
    CallbackArray rebindAllAnimators;                        // 61 every animator binds again
};

GlobalCallbacks& GetEngineCallbacks();
