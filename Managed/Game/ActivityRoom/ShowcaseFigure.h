#pragma once
// The show's figure, its zoom items and the room's animation events.
//
// ZoomBurstItem: played, it appears, plays its particles and animation and
// zooms the game camera toward its reference camera's field of view (half a
// second in, half a second back once its return starts); stopped, it hands
// its colour to the show's item fader to fade out and disappears.
// PositionFedZoomItem also gives its body material its world position
// ("_ItemPosition", w = 0) every frame.
//
// ShowcaseFigure takes on the look of the carousel's current variant: it
// morphs its blend shapes, colour, scale and the variant's material value,
// plays its presentation ("FigurePresent") at the room's start and its
// reveal ("FigureReveal", then the presentation) at the show's end, keeps
// the machine's mount and the creatures' figure anchors on its posed parts,
// shows a copy posed for the delivered activity, and stands on a drop
// shadow while presenting. When the presentation ends the machine takes
// the stage.
//
// RoomAnimationEvents: the methods the room's clips call by name.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Animation;
class AnimationCurve;
class Camera;
class Material;
class ParticleSystem;
class Renderer;
class SkinnedMeshRenderer;
class Transform;
} // namespace VelmoEngine

namespace Game
{
class DropShadow;
class VariantCarousel;

class ZoomBurstItem : public ModularBehaviour
{
public:
    VelmoEngine::Renderer* colourRenderer = nullptr;
    VelmoEngine::Camera* zoomCamera = nullptr;
    VelmoEngine::ParticleSystem* particles = nullptr;
    VelmoEngine::Renderer* bodyRenderer = nullptr;
    VelmoEngine::Material* bodyMaterial = nullptr;
    VelmoEngine::Animation* animation = nullptr;
    float zoomTimer = -1.0f;
    float returnTimer = -1.0f;
    float baseFov = 0.0f;

    void Ctor();
    void OnInitHook() override;
    void OnBeginHook() override;
    void OnUpdateHook() override;

    void Play();
    void StartReturn() { returnTimer = 0.0f; }
    void Stop();
};

class PositionFedZoomItem : public ZoomBurstItem
{
public:
    int32_t positionPropertyId = 0;

    static const char* const kPositionProperty;

    void OnInitHook() override;
    void OnUpdateHook() override;
    void UpdatePosition();
};

class FigurePart : public XentraObject
{
public:
    VelmoEngine::Component* partObject = nullptr;
    VelmoEngine::Transform* target = nullptr;
    int32_t activityId = 0;
    int32_t creatureId = 0;
};

class CopyPose : public XentraObject
{
public:
    VelmoEngine::Transform* pose = nullptr;
    int32_t activityId = 0;
};

class ShowcaseFigure : public ModularBehaviour
{
public:
    VelmoEngine::Transform* copyRoot = nullptr;
    VelmoEngine::SkinnedMeshRenderer* figureRenderer = nullptr;
    VelmoEngine::SkinnedMeshRenderer* copyRenderer = nullptr;
    VariantCarousel* carousel = nullptr;
    VelmoEngine::Transform* carouselParent = nullptr;
    VelmoEngine::Component* presentAnchor = nullptr;
    float introLength = 0.0f;
    VelmoEngine::Color glowColour = {};
    float glowFadeDuration = 10.0f;
    XentraListRef<FigurePart*> parts;
    VelmoEngine::Animation* animation = nullptr;
    XentraListRef<CopyPose*> copyPoses;
    VelmoEngine::AnimationCurve* propertyCurve = nullptr;
    int32_t presentState = 0;
    int32_t copyPartIndex = 0;
    DropShadow* dropShadow = nullptr;
    float morphTimer = -1.0f;
    int32_t morphPropertyId = 0;
    VelmoEngine::Vector3 baseScale = {};
    VelmoEngine::Vector3 targetScale = {};
    XentraArrayRef<float> baseWeights;
    XentraArrayRef<float> targetWeights;
    VelmoEngine::Color baseColour = {};
    VelmoEngine::Color targetColour = {};
    bool currentCompleted = false;

    static const char* const kRevealClip;
    static const char* const kPresentClip;
    static const char* const kMorphProperty;

    void Ctor();
    void OnBeginHook() override;
    void OnUpdateHook() override;

    void StartPresentation();
    void SnapToEnd();
    void StartReveal();
    void ShowCopy();
    void HideCopy();
    bool IsPresenting() { return presentState != 0; }
    void EndPresentation(bool flag);
    void PrepareMorph(int32_t activityId);
    void PrepareMorphForCurrent();
    void ClearVariantValues();

private:
    void RestoreLook();
    void SyncCopy();
    void UpdateMorph();
    void SetVariantValues(float fraction, int32_t onlyIndex);
    VelmoEngine::Material* FigureMaterial();
};

class RoomAnimationEvents : public VelmoEngine::MonoBehaviour
{
public:
    void MorphFigure();
    void PlayEventSound();
    void ReleaseCreature(int32_t index);
    void HighlightAll();
    void HighlightCreature(int32_t index);
};

void RegisterShowcaseFigureClasses(XentraImage* image);
} // namespace Game
