/*
 * Runs the registration function of each scripting API area on one image, in a fixed sequence. It
 * keeps no state and returns no status, so a registration that stops early, as the camera one does
 * when its class cannot be created, does not stop the ones after it.
 */
#include "Managed/VelmoEngine/CoreApiClasses.h"

#include "Managed/VelmoEngine/ApiAttributes.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/CullingGroup.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/DeviceAndLayout.h"
#include "Managed/VelmoEngine/Display.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/Graphics.h"
#include "Managed/VelmoEngine/Input.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/PlayableAsset.h"
#include "Managed/VelmoEngine/PlayerConnection.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Resources.h"
#include "Managed/VelmoEngine/SceneManagement.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/SendMouseEvents.h"
#include "Managed/VelmoEngine/Sprite.h"
#include "Managed/VelmoEngine/StreamHelpers.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

// The same image pointer goes to every call untested, so the caller must supply a valid one. A new
// area needs both its header above and a call here; including the header alone registers nothing.
void RegisterManagedCoreApiClasses(XentraImage* image)
{
    VelmoEngine::RegisterScriptableObjectClasses(image);
    VelmoEngine::Playables::RegisterPlayableAssetClasses(image);
    VelmoEngine::RegisterDebugClasses(image);
    VelmoEngine::RegisterTimeAndScreenClasses(image);
    VelmoEngine::RegisterTransformClasses(image);
    VelmoEngine::RegisterRectTransformClasses(image);
    VelmoEngine::SceneManagement::RegisterSceneManagementClasses(image);
    VelmoEngine::RegisterInputClasses(image);
    VelmoEngine::RegisterPlayerPrefsClasses(image);
    VelmoEngine::Events::RegisterEventClasses(image);
    VelmoEngine::Networking::PlayerConnection::RegisterPlayerConnectionClasses(image);
    VelmoEngine::RegisterResourceClasses(image);
    VelmoEngine::RegisterStreamHelperClasses(image);
    VelmoEngine::RegisterDisplayClasses(image);
    VelmoEngine::RegisterDeviceAndLayoutClasses(image);
    VelmoEngine::RegisterTextureClasses(image);
    VelmoEngine::RegisterMaterialClasses(image);
    VelmoEngine::RegisterMeshClasses(image);
    VelmoEngine::RegisterSpriteClasses(image);
    VelmoEngine::RegisterRendererClasses(image);
    // Adds the Camera class together with its nested callback delegate, so the delegate needs no
    // entry of its own.
    VelmoEngine::RegisterCameraClasses(image);
    VelmoEngine::RegisterSendMouseEventsClasses(image);
    // Covers the event struct, the group, its delegate and the target class for native handlers.
    VelmoEngine::RegisterCullingGroupClasses(image);
    VelmoEngine::RegisterGraphicsClasses(image);
    VelmoEngine::RegisterApiAttributeClasses(image);
}
