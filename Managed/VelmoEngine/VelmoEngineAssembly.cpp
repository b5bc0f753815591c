/*
 * Tells the runtime which scripting assemblies exist and fills the core one with classes.
 * DeclareVelmoEngineAssembly hands RegisterVelmoEngine to the runtime as the function that
 * registers the core module's classes into an image, then lets each other module declare itself.
 * The exported name table lists the assemblies for code that has to open them by file name.
 */
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"

#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/CoreApiClasses.h"
#include "Managed/VelmoEngine/GameCenterModule.h"
#include "Managed/VelmoEngine/IMGUIModule.h"
#include "Managed/VelmoEngine/KeyCode.h"
#include "Managed/VelmoEngine/NetworkingTypes.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/TextRenderingModule.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Managed/VelmoEngine/WebRequestApi.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace
{
void RegisterVelmoEngine(XentraImage* image)
{
    // The calls run in dependency order, so a new group belongs after the groups whose classes it
    // uses.
    RegisterManagedDiagnosticsClasses(image);
    RegisterManagedBindingSupportClasses(image);
    RegisterManagedAttributeClasses(image);
    RegisterManagedValueTypeClasses(image);
    RegisterManagedObjectClasses(image);
    RegisterManagedCoroutineClasses(image);
    RegisterManagedApplicationClasses(image);
    RegisterManagedCoreApiClasses(image);
    VelmoEngine::RegisterManagedNetworkingClasses(image);
    VelmoEngine::RegisterKeyCodeClass(image);
}
} // namespace

// Nothing checks this table against the declarations below, so a module added to one has to be
// added to the other.
const char* const kVelmoEngineAssemblyNames[] = {
    "VelmoEngine.dll",
    "VelmoEngine.CoreModule.dll",
    "VelmoEngine.AnimationModule.dll",
    "VelmoEngine.AudioModule.dll",
    "VelmoEngine.PhysicsModule.dll",
    "VelmoEngine.Physics2DModule.dll",
    "VelmoEngine.GameCenterModule.dll",
    "VelmoEngine.TextRenderingModule.dll",
    "VelmoEngine.UIModule.dll",
    "VelmoEngine.IMGUIModule.dll",
    "VelmoEngine.ParticleSystemModule.dll",
    "VelmoEngine.VelmoWebRequestModule.dll",
};
// The header declares the array without a size, so other files cannot apply sizeof to it and need
// this count.
const int kVelmoEngineAssemblyCount = int(sizeof(kVelmoEngineAssemblyNames) / sizeof(kVelmoEngineAssemblyNames[0]));

void DeclareVelmoEngineAssembly()
{
    xentra_declare_assembly("VelmoEngine.CoreModule.dll", RegisterVelmoEngine);
    // The forwarder has no registration function of its own: the classes are registered once, in
    // the core module.
    xentra_declare_assembly_forwarder("VelmoEngine.dll", "VelmoEngine.CoreModule.dll");
    VelmoEngine::DeclareAnimationModuleAssembly();
    VelmoEngine::DeclareAudioModuleAssembly();
    VelmoEngine::DeclarePhysicsModuleAssembly();
    VelmoEngine::DeclarePhysics2DModuleAssembly();
    VelmoEngine::DeclareGameCenterModuleAssembly();
    VelmoEngine::DeclareTextRenderingModuleAssembly();
    VelmoEngine::DeclareUIModuleAssembly();
    VelmoEngine::DeclareIMGUIModuleAssembly();
    VelmoEngine::DeclareParticleSystemModuleAssembly();
    VelmoEngine::DeclareVelmoWebRequestModuleAssembly();
}
