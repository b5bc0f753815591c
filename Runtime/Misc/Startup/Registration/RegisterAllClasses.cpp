/*
 * Fills the type registry by calling each class's or module's own registration function in a fixed
 * order. General classes come ahead of the groups built on them, and nothing is skipped by
 * condition, so a player without a graphics device still knows the rendering classes.
 */
#include "Runtime/Misc/Startup/Registration/RegisterAllClasses.h"

#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Graphics/Lines/LineRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/UI/UIScriptBindings.h"
#include "Runtime/Transform/Transform.h"

void RegisterAllClasses()
{
    // Object itself is registered with the registry when the runtime starts.
    RegisterPseudoTypes();
    // Game objects and transforms lead the list, ahead of the components that are attached to
    // them.
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    // Comes before the asset classes further down, such as TextAsset, Mesh, Shader and Material.
    NamedObject::RegisterClass();
    // The general manager classes precede the concrete managers, such as TagManager,
    // PlayerSettings and TimeManager.
    RegisterGameManagerClasses();
    TagManager::RegisterClass();
    // Placed ahead of MonoBehaviour and of the camera, light and audio groups.
    Behaviour::RegisterClass();
    DelayedCallManager::RegisterClass();
    PlayerSettings::RegisterClass();
    BuildSettings::RegisterClass();
    InputManager::RegisterClass();
    TimeManager::RegisterClass();
    ResourceManager::RegisterClass();
    PreloadData::RegisterClass();
    RuntimeInitializeOnLoadManager::RegisterClass();
    TextAsset::RegisterClass();
    MonoScript::RegisterClass();
    MonoManager::RegisterClass();
    RegisterMonoBehaviourClass();
    // A call named for a module covers a whole group. A new class of such a module belongs in that
    // module's function, while a class that stands alone gets its own line here.
    RegisterCameraModuleClasses();
    RegisterLightingClasses();
    RegisterLightmapSettingsClasses();
    RegisterTextureClasses();
    Mesh::RegisterClass();
    RegisterMeshRendererClasses();
    // Shader goes ahead of Material and ShaderVariantCollection, which refer to shaders.
    Shader::RegisterClass();
    ScriptMapper::RegisterClass();
    Material::RegisterClass();
    ShaderVariantCollection::RegisterClass();
    RegisterAnimationModuleClasses();
    RegisterSpriteClasses();
    RegisterLineClasses();
    // From here on the list is mostly whole modules; their calls, like the others, return nothing,
    // so no failure is reported to the caller.
    RegisterAudioClasses();
    RegisterPhysicsClasses();
    RegisterPhysics2DClasses();
    RegisterNetworkingClasses();
    TextRendering::RegisterTextRenderingClasses();
    UI::RegisterUIClasses();
    RegisterParticleSystemClasses();
}
