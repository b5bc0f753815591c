#pragma once
// Messages of the animation, particle and physics modules that script
// methods of the same name receive, the interface pointers through which
// optional modules are reached, and one box-overlap routine of the physics
// queries.
//
// Every interface pointer is null until its module's initialise callback
// sets it and null again after the module's cleanup. Callers test for null
// before each use: null means the module is absent or not initialised.
// Getters and setters are plain loads and stores; worker threads rely on the
// pointers being set before they start and cleared after they stop.

#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class MessageIdentifier;

// The data of "OnAnimatorMoveBuiltin": the root's motion of one animator
// update; the receiver that applies it sets handled.
struct BuiltinRootMotionData
{
    Vector3f deltaPosition;
    Quaternionf rotation;
    float gravityWeight;
    bool handled;
};

// Animator messages (declared first).
extern MessageIdentifier kAnimatorMove;
extern MessageIdentifier kAnimatorMoveBuiltin;
extern MessageIdentifier kAnimatorIK;
// Particle and physics messages.
extern MessageIdentifier kParticleCollisionEvent;
extern MessageIdentifier kParticleTriggerEvent;
extern MessageIdentifier kParticleSystemStopped;
extern MessageIdentifier kEnterTrigger;
extern MessageIdentifier kExitTrigger;
extern MessageIdentifier kStayTrigger;
extern MessageIdentifier kEnterContact;
extern MessageIdentifier kExitContact;
extern MessageIdentifier kStayContact;
extern MessageIdentifier kJointBreakEvent;
extern MessageIdentifier kDidVelocityChange;

// The trigger messages carry a `Collider`, a class of the physics module that
// registers after static initialisation: binds their parameter type to the
// registered "Collider" class (left null while the class is not registered).
void BindModuleMessageParameterTypes();

class KinetraAnimation;
class IAnimationStateNetworkProvider;
class IAudio;
class EnlightenRuntimeManager;
class IIMGUI;
class IParticleSystem;
class PhysicsModule;
class PhysicsManager2D;
class PhysXRaycast;
class ITerrainModule;
class IClothModule;
class IPauseHook;
class IPresentHook;
class IFrameHook;
class INetworkTransport;

KinetraAnimation* GetIAnimation();
void SetIAnimation(KinetraAnimation* animation);
IAnimationStateNetworkProvider* GetAnimationStateNetworkProvider();
void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* provider);
IAudio* GetIAudio();
void SetIAudio(IAudio* audio);
EnlightenRuntimeManager* GetIEnlighten();
void SetIEnlighten(EnlightenRuntimeManager* enlighten);
IIMGUI* GetIIMGUI();
void SetIIMGUI(IIMGUI* imgui);
IParticleSystem* GetIParticleSystem();
IParticleSystem* SetIParticleSystem(IParticleSystem* particleSystem);
PhysicsModule* GetIPhysics();
PhysicsModule* SetIPhysics(PhysicsModule* physics);
PhysicsManager2D* GetIPhysics2D();
PhysicsManager2D* SetIPhysics2D(PhysicsManager2D* physics2D);
PhysXRaycast* GetIRaycast();
PhysXRaycast* SetIRaycast(PhysXRaycast* raycast);
// Hooks that no module of this build sets: always null.
ITerrainModule* GetTerrainModuleInterface();
IClothModule* GetClothModuleInterface();
IPauseHook* GetPauseHookInterface();
IPresentHook* GetPresentHookInterface();
IFrameHook* GetFrameHookInterface();
// Written with null by the network transport's clean-up; nothing reads it.
void SetNetworkTransportInterface(INetworkTransport* transport);

// Four boxes in structure-of-arrays form: centre[axis][box], extent[axis][box].
struct FourAABBs
{
    float center[3][4];
    float extent[3][4];
};

// One queried box: centre x, y, z then extent x, y, z (24 bytes).
struct AABBItem
{
    float center[3];
    float extent[3];
};

// True at the first item that overlaps at least one of the four boxes:
// on every axis the sum of the extents is at least the distance of the
// centres (touching boxes overlap). False when none does or count is 0.
bool AnyAABBOverlapsFourAABBs(const FourAABBs& boxes, const AABBItem* items, int count);
