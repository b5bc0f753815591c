/*
 * Runs the registration function of each engine module in one fixed sequence, without conditions
 * or return values. The fourteen modules of the table come first and the four services after them.
 * There is no guard against a second call, which would run every registration again.
 */
#include "Runtime/Mono/Registration/ModuleRegistration.h"

#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/GameCenter/GameCenterModule.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/CloudServices/CrashReportIdentity.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Graphics/Sprites/SpriteMask.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/Terrain/TreeWindManager.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Transport/TransportManager.h"
#include "Runtime/UI/UIScriptBindings.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/WebRequest/VelmoWebRequestManager.h"

void RegisterAllModules()
{
    // The sequence is behaviour, not style: moving a line moves that module's initialise and
    // clean-up callbacks relative to the others. A new module needs its place chosen with that in
    // mind.
    RegisterAnimationModule();
    RegisterAudioModule();
    RegisterParticleSystemModule();
    RegisterPhysicsModule();
    RegisterPhysics2DModule();
    RegisterSpriteMaskModule();
    TextRendering::RegisterTextRenderingModule();
    UI::RegisterUIModule();
    RegisterIMGUIModule();
    RegisterWebRequestModule();
    RegisterGameCenterModule();
    RegisterCoreModule();
    RegisterWindModule();
    RegisterTerrainModule();
    // Services that start through the runtime's initialise and clean-up
    // steps or the engine's callback lists rather than a module of the table.
    RegisterCloudServicesModule();
    RegisterTransportModule();
    RegisterVRModule();
    RegisterProceduralMaterialModule();
}
