/*
 * Defines the message identifiers of the animation, particle and physics modules, holds the
 * pointers through which optional modules are reached, and tests boxes for overlap. The
 * identifiers are built during static initialisation; the three trigger messages receive their
 * parameter type later, from BindModuleMessageParameterTypes. The module pointers are plain
 * globals written by the setters without locking. The overlap routine uses neither group.
 */
#include "Runtime/Mono/MessageIdentifiers.h"

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
// MonoBehaviour::GetSupportedMessages sets a bit only for messages that carry both kSendToScripts
// and kTracked: OnTriggerStay can set one, OnTriggerEnter cannot. With kEnabledOnly,
// HandleScriptMessage drops the message while the behaviour is disabled.
enum
{
    kSendToScripts = MessageIdentifier::kSendToScripts,
    kTracked = MessageIdentifier::kTrackedMessage,
    kEnabledOnly = MessageIdentifier::kDontSendToDisabled
};
} // namespace

// The animator's messages.
MessageIdentifier kAnimatorMove("OnAnimatorMove", kSendToScripts | kEnabledOnly | kTracked);
MessageIdentifier kAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", MessageIdentifier::kNoOptions, GetPseudoType(kPseudoTypeRootMotionData));
MessageIdentifier kAnimatorIK("OnAnimatorIK", kSendToScripts | kEnabledOnly | kTracked, GetPseudoType(kPseudoTypeInt));

// The particle and physics messages.
MessageIdentifier kParticleCollisionEvent("OnParticleCollision", kSendToScripts, TypeOf<GameObject>());
MessageIdentifier kParticleTriggerEvent("OnParticleTrigger", kSendToScripts);
MessageIdentifier kParticleSystemStopped("OnParticleSystemStopped", kSendToScripts);
MessageIdentifier kEnterTrigger("OnTriggerEnter", kSendToScripts);
MessageIdentifier kExitTrigger("OnTriggerExit", kSendToScripts);
MessageIdentifier kStayTrigger("OnTriggerStay", kSendToScripts | kTracked);
MessageIdentifier kEnterContact("OnCollisionEnter", kSendToScripts | kTracked, GetPseudoType(kPseudoTypeCollision));
MessageIdentifier kExitContact("OnCollisionExit", kSendToScripts | kTracked, GetPseudoType(kPseudoTypeCollision));
MessageIdentifier kStayContact("OnCollisionStay", kSendToScripts | kTracked, GetPseudoType(kPseudoTypeCollision));
MessageIdentifier kJointBreakEvent("OnJointBreak", kSendToScripts, GetPseudoType(kPseudoTypeFloat));
MessageIdentifier kDidVelocityChange("OnDidVelocityChange", kEnabledOnly | kTracked, GetPseudoType(kPseudoTypeVector3f));

void BindModuleMessageParameterTypes()
{
    // Without a type registry the lookup is skipped and the type stays null. Each call overwrites
    // all three messages, so calling again after the class has registered replaces an earlier
    // null.
    const TypeRecord* collider = GetTypeRegistryPtr() ? FindTypeByName("Collider") : nullptr;
    kEnterTrigger.parameterType = collider;
    kExitTrigger.parameterType = collider;
    kStayTrigger.parameterType = collider;
}

namespace
{
// Static storage makes these null before any initialiser runs, so a getter called early returns
// null. They do not own their modules: a setter overwrites the pointer and deletes nothing.
KinetraAnimation* s_Animation;
IAnimationStateNetworkProvider* s_AnimationStateNetworkProvider;
IAudio* s_Audio;
EnlightenRuntimeManager* s_Enlighten;
IIMGUI* s_IMGUI;
IParticleSystem* s_ParticleSystem;
PhysicsModule* s_Physics;
PhysicsManager2D* s_Physics2D;
PhysXRaycast* s_Raycast;
INetworkTransport* s_NetworkTransport;
} // namespace

KinetraAnimation* GetIAnimation() { return s_Animation; }
void SetIAnimation(KinetraAnimation* animation) { s_Animation = animation; }
IAnimationStateNetworkProvider* GetAnimationStateNetworkProvider() { return s_AnimationStateNetworkProvider; }
void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* provider) { s_AnimationStateNetworkProvider = provider; }
IAudio* GetIAudio() { return s_Audio; }
void SetIAudio(IAudio* audio) { s_Audio = audio; }
EnlightenRuntimeManager* GetIEnlighten() { return s_Enlighten; }
void SetIEnlighten(EnlightenRuntimeManager* enlighten) { s_Enlighten = enlighten; }
IIMGUI* GetIIMGUI() { return s_IMGUI; }
void SetIIMGUI(IIMGUI* imgui) { s_IMGUI = imgui; }
IParticleSystem* GetIParticleSystem() { return s_ParticleSystem; }
// Returns the pointer just stored, not the previous one, as do the physics, 2D physics and raycast
// setters.
IParticleSystem* SetIParticleSystem(IParticleSystem* particleSystem) { return s_ParticleSystem = particleSystem; }
PhysicsModule* GetIPhysics() { return s_Physics; }
PhysicsModule* SetIPhysics(PhysicsModule* physics) { return s_Physics = physics; }
PhysicsManager2D* GetIPhysics2D() { return s_Physics2D; }
PhysicsManager2D* SetIPhysics2D(PhysicsManager2D* physics2D) { return s_Physics2D = physics2D; }
PhysXRaycast* GetIRaycast() { return s_Raycast; }
PhysXRaycast* SetIRaycast(PhysXRaycast* raycast) { return s_Raycast = raycast; }
ITerrainModule* GetTerrainModuleInterface() { return nullptr; }
IClothModule* GetClothModuleInterface() { return nullptr; }
IPauseHook* GetPauseHookInterface() { return nullptr; }
IPresentHook* GetPresentHookInterface() { return nullptr; }
IFrameHook* GetFrameHookInterface() { return nullptr; }
void SetNetworkTransportInterface(INetworkTransport* transport) { s_NetworkTransport = transport; }

bool AnyAABBOverlapsFourAABBs(const FourAABBs& boxes, const AABBItem* items, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const AABBItem& item = items[i];
        for (int box = 0; box < 4; ++box)
        {
            // Boxes are apart as soon as one axis separates them, so the axis loop stops at the
            // first failure. With extents 1 and 2 on an axis, centres 3 apart still pass (3 >= 3),
            // while 3.5 apart fail. A NaN makes the comparison false and counts as no overlap.
            bool overlaps = true;
            for (int axis = 0; axis < 3 && overlaps; ++axis)
                overlaps = item.extent[axis] + boxes.extent[axis][box] >= std::fabs(item.center[axis] - boxes.center[axis][box]);
            if (overlaps)
                return true;
        }
    }
    return false;
}
