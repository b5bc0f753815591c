#pragma once
// The toy room's register of slimes and their clusters.
//
// A SlimeCluster is a group of slimes that hang together through the toys
// their tentacles hold (or through each other). The manager keeps every
// slime in play and every slime taken out of it, merges clusters when a
// tentacle catches a toy, splits a cluster into its connected parts when a
// hold ends, and picks each frame a cluster's leader (the highest slime of
// kind 1, a later one only when strictly higher and not more than 0.5 to
// the left) and its total mass (every toy counted once, bodies without
// gravity count 0). Its kinds are the prototypes slimes morph into and
// tentacles take their colours from.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

class XentraReflectionType;

namespace VelmoEngine
{
class AnimationCurve;
class Joint2D;
} // namespace VelmoEngine

namespace Game
{
class SlimeMonster;
class Toy;
class VacuumToy;

class SlimeKind : public XentraObject
{
public:
    SlimeMonster* prototype = nullptr;
};

class SlimeCluster : public XentraObject
{
public:
    // The room a list's first add gives it.
    static constexpr int32_t kFirstAddRoom = 4;

    XentraListRef<SlimeMonster*> slimes;
    float totalMass = 0.0f;
    int32_t leaderId = 0;

    void Ctor();
    static SlimeCluster* New();
    // A new cluster whose list has room for that many members, for a
    // rebuild that knows each new cluster's size before it fills it.
    static SlimeCluster* NewWithRoom(int32_t members);
    void Add(SlimeMonster* slime);
    void Remove(SlimeMonster* slime);
    bool Contains(SlimeMonster* slime);
    bool IsAnySlimeHeld();
    bool IsLeaderOrAlone(SlimeMonster* slime);
};

class SlimeManager : public ModularBehaviour
{
public:
    BehaviourModule* roomModule = nullptr;
    VelmoEngine::AnimationCurve* sharedCurveA = nullptr;
    VelmoEngine::AnimationCurve* sharedCurveB = nullptr;
    // The face's impact and suction-expression curves, then the skin's
    // throb (A, B), pop-start and pop curves.
    VelmoEngine::AnimationCurve* impactCurve = nullptr;
    VelmoEngine::AnimationCurve* suctionExpressionCurve = nullptr;
    VelmoEngine::AnimationCurve* throbCurveA = nullptr;
    VelmoEngine::AnimationCurve* throbCurveB = nullptr;
    VelmoEngine::AnimationCurve* popStartCurve = nullptr;
    VelmoEngine::AnimationCurve* popCurve = nullptr;
    VelmoEngine::AnimationCurve* beatCurve = nullptr;
    VelmoEngine::AnimationCurve* holdFrequencyByMass = nullptr;
    float sharedCurveAEnd = 0.0f;
    float sharedCurveBEnd = 0.0f;
    VelmoEngine::LayerMask effectLayers = {0};
    XentraListRef<SlimeCluster*> clusters;
    XentraListRef<SlimeMonster*> activeSlimes;
    XentraListRef<SlimeMonster*> removedSlimes;
    XentraArrayRef<SlimeKind*> kinds;
    VacuumToy* vacuumA = nullptr;
    VacuumToy* vacuumB = nullptr;
    XentraListRef<int32_t> visitedIds;
    float lastActivityTime = 0.0f;
    // The joint of toys whose joint kind names none of the five set-ups.
    XentraReflectionType* plainJointType = nullptr;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;
    void OnUpdateHook() override;

    void AddSlime(SlimeMonster* slime);
    void RemoveSlime(SlimeMonster* slime);
    SlimeCluster* GetOrCreateCluster(SlimeMonster* slime);
    SlimeCluster* MergeClusters(SlimeCluster* a, SlimeCluster* b);
    void RebuildCluster(SlimeCluster* old);
    void Grab(SlimeMonster* slime, Toy* toy, bool animated);
    VelmoEngine::Joint2D* CreateGrabJoint(SlimeMonster* slime, Toy* toy);
    // Every slime in play that is not in the room's creature box goes in.
    void ReturnFreeSlimes();
    // A slime in the box is taken out with its body restored; then it is
    // put at the pose, awake.
    void PlaceSlime(SlimeMonster* slime, VelmoEngine::Vector3 position, VelmoEngine::Quaternion rotation);
    SlimeKind* FindKind(int32_t kindNumber);
    float MorphSlime(SlimeMonster* slime, int32_t kindNumber, float delay);
    bool CanUseSlime(Toy* toy);
    bool WasActiveRecently();
    float GetBeatValue();
    bool IsOnBeat();
    bool IsMusicPlaying();

    void UpdateLeaders();
    void UpdateMasses();

private:
    float CountMass(Toy* toy);
};

// The root's toy room view's slime manager, or null.
SlimeManager* RoomSlimeManager();

void DeclareSlimeManagerClasses(XentraImage* image);
void RegisterSlimeManagerFields();
} // namespace Game
