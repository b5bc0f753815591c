/*
 * Shows the room's figure and the items that burst in with a camera zoom. ShowcaseFigure plays its
 * clips and on each update copies the animated part poses onto the creatures' anchors, the
 * carousel's parent and the copy, until the animation stops and EndPresentation hands back to the
 * carousel or the hosts. A separate timer morphs the figure from the look recorded in OnBeginHook
 * towards a carousel entry, so OnBeginHook must run before a morph is prepared. Timers hold -1
 * while idle, and setting one to 0 starts it. RoomAnimationEvents passes parameterless or indexed
 * calls on to the figure, the creatures and the sound library.
 */
#include "Managed/Game/ActivityRoom/ShowcaseFigure.h"

#include "Managed/Game/ActivityRoom/ActivityBehaviour.h"
#include "Managed/Game/ActivityRoom/ActivityRoomContent.h"
#include "Managed/Game/ActivityRoom/CreatureTrio.h"
#include "Managed/Game/ActivityRoom/HostCharacter.h"
#include "Managed/Game/ActivityRoom/RoomSounds.h"
#include "Managed/Game/ActivityRoom/ShowController.h"
#include "Managed/Game/ActivityRoom/VariantCarousel.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/DropShadows.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/AnimationModule.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ParticleSystemApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

const char* const PositionFedZoomItem::kPositionProperty = "_ItemPosition";
// Both clips are looked up by name in the figure's Animation, so a rename there has to be matched
// here.
const char* const ShowcaseFigure::kRevealClip = "FigureReveal";
const char* const ShowcaseFigure::kPresentClip = "FigurePresent";
// Written to the copy's material; the figure itself takes the property ids of the carousel entries
// instead.
const char* const ShowcaseFigure::kMorphProperty = "_Morph";

namespace
{
namespace showcase_figure_local
{
float Dt() { return VelmoEngine::Time::get_deltaTime(); }
} // namespace showcase_figure_local

// Turns a missing root or an unset camera into a plain null, so callers can test the pointer
// directly.
VelmoEngine::Camera* GameCamera()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    return root && Object::op_Implicit(root->mainCamera) ? root->mainCamera : nullptr;
}

// Raises rather than returning null, so callers use the result unchecked.
ShowController* RoomShowController()
{
    ShowController* controller = ActivityRoomContentRequire()->showController;
    if (!Object::op_Implicit(controller))
        RaiseNullReference();
    return controller;
}

void SetActive(VelmoEngine::Component* component, bool active) { Required(component)->get_gameObject()->SetActive(active); }

namespace showcase_figure_local
{
XentraString* Name(const char* text) { return xentra_string_new(text); }
} // namespace showcase_figure_local
} // namespace

// ---- ZoomBurstItem -------------------------------------------------------------------------

void ZoomBurstItem::Ctor() { zoomTimer = returnTimer = -1.0f; }

// Looks the components up only while the application is playing. The particles and the renderer
// may sit on a child, but the animation must be on this object. Each of them is optional, and
// later code tests for it before use.
void ZoomBurstItem::OnInitHook()
{
    if (VelmoEngine::Application::get_isPlaying())
    {
        particles = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::ParticleSystem>(static_cast<VelmoEngine::Component*>(this));
        bodyRenderer = VelmoEngine::Generic::GetComponentInChildren<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this));
        bodyMaterial = Object::op_Implicit(bodyRenderer) ? bodyRenderer->get_material() : nullptr;
        animation = VelmoEngine::Generic::GetComponent<VelmoEngine::Animation>(static_cast<VelmoEngine::Component*>(this));
    }
    ModularBehaviour::OnInitHook();
}

// Hides the item once its references are gathered; Play shows it again.
void ZoomBurstItem::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    get_gameObject()->SetActive(false);
}

// The object is activated first, because the particles and the animation belong to an object that
// OnBeginHook or Stop has switched off.
void ZoomBurstItem::Play()
{
    get_gameObject()->SetActive(true);
    if (Object::op_Implicit(particles))
        particles->Play(true);
    if (Object::op_Implicit(animation))
        animation->PlayDefault();
    VelmoEngine::Camera* camera = GameCamera();
    // The view angle at this moment is what the zoom starts from and later returns to, so it has
    // to be read before the update begins to change it.
    baseFov = camera ? camera->get_fieldOfView() : 0.0f;
    // Zero arms OnUpdateHook, while -1 in returnTimer keeps the way back switched off.
    zoomTimer = 0.0f;
    returnTimer = -1.0f;
}

// Hands the item's last tint to the shared item fader, which fades it out over one second after
// the item itself is gone. The visibility test and the colour read therefore come before the
// object is deactivated.
void ZoomBurstItem::Stop()
{
    if (Object::op_Implicit(colourRenderer) && colourRenderer->get_gameObject()->get_activeInHierarchy())
    {
        auto* block = xentra_new<VelmoEngine::MaterialPropertyBlock>();
        block->Ctor();
        // The tint is read from the renderer's property block, not from its material, so it is the
        // per-renderer value that the fade starts from.
        colourRenderer->GetPropertyBlock(block);
        const Color c = block->GetColor(showcase_figure_local::Name(kShowTintProperty));
        Required(RoomShowController()->itemFader)->Set(c, Color{c.r, c.g, c.b, 0.0f}, 1.0f);
    }
    if (Object::op_Implicit(particles))
        particles->StopWith(true);
    zoomTimer = returnTimer = -1.0f;
    get_gameObject()->SetActive(false);
}

// Zooms the game camera in over half a second and, once returnTimer runs, back out over another
// half. The timers advance even when there is no camera to move.
void ZoomBurstItem::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    if (zoomTimer < 0.0f)
        return;
    zoomTimer += showcase_figure_local::Dt();
    if (returnTimer >= 0.0f)
        returnTimer += showcase_figure_local::Dt();
    VelmoEngine::Camera* camera = GameCamera();
    if (!Object::op_Implicit(zoomCamera) || !camera)
        return;
    // The two blends are chained: the first goes from the base to the zoom camera's angle, the
    // second from that result back to the base. With a base of 60, a zoom of 40 and zoomTimer at
    // 0.25, the first gives 50; a returnTimer of 0.25 then gives 55. An idle returnTimer of -1
    // makes the factor -2, so this counts on Lerp clamping its factor to 0..1.
    const float in = Mathf::Lerp(baseFov, zoomCamera->get_fieldOfView(), 2.0f * zoomTimer);
    camera->set_fieldOfView(Mathf::Lerp(in, baseFov, 2.0f * returnTimer));
}

void PositionFedZoomItem::OnInitHook()
{
    ZoomBurstItem::OnInitHook();
    positionPropertyId = VelmoEngine::Shader::PropertyToID(showcase_figure_local::Name(kPositionProperty));
}

// The position is fed even while no zoom runs, as the base method's early return ends only the
// base's own work.
void PositionFedZoomItem::OnUpdateHook()
{
    ZoomBurstItem::OnUpdateHook();
    UpdatePosition();
}

void PositionFedZoomItem::UpdatePosition()
{
    if (!Object::op_Implicit(bodyMaterial))
        return;
    // World position, so the shader value follows movement of the parents too.
    bodyMaterial->SetVectorID(positionPropertyId, VelmoEngine::Vector4::op_ImplicitFromVector3(Transform::Of(this)->get_position()));
}

// ---- ShowcaseFigure ------------------------------------------------------------------------

void ShowcaseFigure::Ctor()
{
    glowFadeDuration = 10.0f;
    morphTimer = -1.0f;
}

VelmoEngine::Material* ShowcaseFigure::FigureMaterial() { return Required(figureRenderer)->get_material(); }

// Records the untouched look (blend weights, scale, tint) that RestoreLook returns to and morphs
// start from, and wires the parts to the carousel and the creatures. It must run before anything
// changes the figure.
void ShowcaseFigure::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    ActivityRoomContent* content = ActivityRoomContentRequire();
    carousel = Required(content->carousel);
    // SyncCopy moves this parent rather than the body, which leaves the body's own local placement
    // alone.
    carouselParent = Required(carousel->body)->get_parent();
    baseWeights = NewArray<float>(2);
    targetWeights = NewArray<float>(2);
    for (int32_t i = 0; i < 2; ++i)
        baseWeights.Data()[i] = Required(figureRenderer)->GetBlendShapeWeight(i);
    for (int32_t i = 0; parts && i < parts.Count(); ++i)
    {
        FigurePart* part = parts.At(i);
        if (!part || !Object::op_Implicit(part->partObject))
            continue;
        // A part serves either an activity or a creature; if both ids are set, the activity wins.
        if (part->activityId != 0)
        {
            Transform* own = Transform::Of(part->partObject);
            VariantCarouselEntry* entry = carousel->FindEntry(part->activityId);
            VelmoEngine::Renderer* renderer =
                own->get_childCount() > 0 ? VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(own->GetChild(0)) : nullptr;
            // The tint goes to the first child of the part, so a part without children keeps its
            // look.
            if (entry && Object::op_Implicit(renderer))
                renderer->get_material()->SetColor(showcase_figure_local::Name(kShowTintProperty), entry->colorA);
            // Activity 2's part is where the carousel is placed and the shadow is attached.
            // PrepareMorph also takes the entry of activity 2 as its reference for scale.
            if (part->activityId == 2)
                presentAnchor = part->partObject;
        }
        else if (part->creatureId != 0 && Object::op_Implicit(content->creatureTrio))
        {
            TrioCreature* creature = content->creatureTrio->FindMember(part->creatureId);
            if (!creature)
                continue;
            // The part is hidden and lends only its animated pose; SyncCopy carries that pose to
            // the creature's anchor.
            part->target = creature->figureAnchor;
            SetActive(part->partObject, false);
            // The copy follows the part of creature 1.
            if (part->creatureId == 1)
                copyPartIndex = i;
        }
    }
    VelmoEngine::AnimationState* reveal = Required(animation)->get_Item(showcase_figure_local::Name(kRevealClip));
    // Stays 0 when the figure has no reveal clip.
    introLength = reveal ? reveal->get_length() : 0.0f;
    Transform* figure = Transform::Of(figureRenderer);
    baseScale = figure->get_localScale();
    baseColour = FigureMaterial()->GetColor(showcase_figure_local::Name(kShowTintProperty));
    morphPropertyId = VelmoEngine::Shader::PropertyToID(showcase_figure_local::Name(kMorphProperty));
}

// State 1 is the full presentation, which ends by showing the carousel. The clip starts here, and
// OnUpdateHook notices when it has finished.
void ShowcaseFigure::StartPresentation()
{
    presentState = 1;
    Required(RoomShowController()->itemFader)->Set(glowColour, Color{glowColour.r, glowColour.g, glowColour.b, 0.0f}, glowFadeDuration);
    Required(animation)->PlayName(showcase_figure_local::Name(kPresentClip));
    ActivityRoomContent* content = ActivityRoomContentRequire();
    Required(content->hostPair)->PlayReactionTrigger();
    Required(content->creatureTrio)->HighlightAll(true);
    // Remembered now because UpdateMorph reads it on later frames, after the carousel may have
    // moved on.
    currentCompleted = Required(carousel)->IsCurrentCompleted();
}

// Reaches the end of the presentation within one call. Sample applies the clip's last pose at
// once, SyncCopy must then read that pose before the clips stop, and EndPresentation tells the
// carousel with false that the end was not reached by playing.
void ShowcaseFigure::SnapToEnd()
{
    VelmoEngine::Animation* clips = Required(animation);
    clips->PlayName(showcase_figure_local::Name(kPresentClip));
    if (VelmoEngine::AnimationState* present = clips->get_Item(showcase_figure_local::Name(kPresentClip)))
        present->set_normalizedTime(1.0f);
    clips->Sample();
    SyncCopy();
    clips->Stop();
    EndPresentation(false);
}

// State 2 is the reveal, which ends by resetting the hosts instead of showing the carousel. The
// old look is restored first, so a figure morphed earlier starts from its base again.
void ShowcaseFigure::StartReveal()
{
    presentState = 2;
    RestoreLook();
    // The parent is shrunk, not the figure, because RestoreLook and UpdateMorph write the figure's
    // own scale.
    Transform::Of(figureRenderer)->get_parent()->set_localScale(Vector3{0.0f, 0.0f, 0.0f});
    SetActive(animation, true);
    animation->PlayName(showcase_figure_local::Name(kRevealClip));
    // Queued to follow the reveal clip, so the presentation lasts for both clips.
    animation->PlayQueuedName(showcase_figure_local::Name(kPresentClip));
    currentCompleted = Required(carousel)->IsCurrentCompleted();
}

// Places the copy in the pose listed for the delivered activity. The first list entry serves as
// fallback when nothing was delivered or no id matches, and the first match wins among duplicates.
// Without a usable pose the copy is still shown, where it last was.
void ShowcaseFigure::ShowCopy()
{
    ActivityBehaviour* delivered = Required(carousel)->GetDeliveredActivity();
    const int32_t id = delivered ? delivered->activityId : 0;
    CopyPose* chosen = copyPoses && copyPoses.Count() > 0 ? copyPoses.At(0) : nullptr;
    for (int32_t i = 0; copyPoses && i < copyPoses.Count(); ++i)
        if (copyPoses.At(i) && copyPoses.At(i)->activityId == id)
        {
            chosen = copyPoses.At(i);
            break;
        }
    Transform* root = Required(copyRoot);
    if (chosen && Object::op_Implicit(chosen->pose) && root->get_childCount() > 0)
    {
        Transform* first = root->GetChild(0);
        first->set_localScale(chosen->pose->get_localScale());
        first->set_localRotation(chosen->pose->get_localRotation());
        first->set_localPosition(chosen->pose->get_localPosition());
    }
    root->get_gameObject()->SetActive(true);
}

void ShowcaseFigure::HideCopy() { Required(copyRoot)->get_gameObject()->SetActive(false); }

// Called when the animation runs out (true) or from SnapToEnd (false); the flag reaches the
// carousel only outside a reveal. After a reveal the copy is left as it is, whereas the other
// branch hides it.
void ShowcaseFigure::EndPresentation(bool flag)
{
    if (presentState == 2)
    {
        SetActive(animation, false);
        Required(ActivityRoomContentRequire()->hostPair)->ResetAnimators();
    }
    else
    {
        Required(carousel)->Show(flag);
        SetActive(animation, false);
        Required(copyRoot)->get_gameObject()->SetActive(false);
    }
    // Reset after the branch above has read it; from here on OnUpdateHook no longer syncs poses or
    // spawns a shadow.
    presentState = 0;
    DropShadow::LetGo(dropShadow, true);
}

// Sets the goal of the morph and starts it. An activityId of 0 means the delivered activity, which
// must then exist. Entries must exist for both the chosen activity and activity 2, otherwise this
// raises before any target is changed.
void ShowcaseFigure::PrepareMorph(int32_t activityId)
{
    if (activityId == 0)
    {
        ActivityBehaviour* delivered = Required(carousel)->GetDeliveredActivity();
        activityId = Required(delivered)->activityId;
    }
    VariantCarouselEntry* e = Required(carousel)->FindEntry(activityId);
    VariantCarouselEntry* r = carousel->FindEntry(2);
    if (!e || !r)
        RaiseNullReference();
    // One blend shape goes to full weight and the other to none: a blendShapeIndex of 1 gives
    // weights 0 and 100. An index outside 0 and 1 gives 0 for both.
    for (int32_t i = 0; i < 2; ++i)
        targetWeights.Data()[i] = i == e->blendShapeIndex ? 100.0f : 0.0f;
    targetColour = e->colorA;
    // Entry scales count relative to activity 2, for which the figure keeps its base scale. An
    // entry scale of 1.5 against a reference of 1.2 makes the figure 1.25 times its base size; a
    // reference of 0 would divide by zero, so the factor is then 1.
    targetScale = baseScale * (r->scale != 0.0f ? e->scale / r->scale : 1.0f);
    morphTimer = 0.0f;
}

// An entry whose activity id is 0 falls through to the delivered activity in PrepareMorph.
void ShowcaseFigure::PrepareMorphForCurrent()
{
    VariantCarousel* machine = Required(carousel);
    PrepareMorph(machine->Entry(machine->GetCurrentIndex())->ActivityId());
}

// Fraction 0 sets each entry's property to 0, and the index -1 selects all entries.
void ShowcaseFigure::ClearVariantValues() { SetVariantValues(0.0f, -1); }

// The carousel entries' material values on the figure: every entry at the
// fraction, or only the one at onlyIndex.
void ShowcaseFigure::SetVariantValues(float fraction, int32_t onlyIndex)
{
    VelmoEngine::Material* material = FigureMaterial();
    for (int32_t i = 0; i < Required(carousel)->Count(); ++i)
    {
        // Skipped entries keep the value they had, so a switch of variant needs ClearVariantValues
        // to remove the old one.
        if (onlyIndex >= 0 && i != onlyIndex)
            continue;
        VariantCarouselEntry* entry = carousel->Entry(i);
        material->SetFloatID(entry->propertyId, Mathf::Lerp(0.0f, entry->propertyValue, fraction));
    }
}

// Undoes what a morph wrote to the figure and to its copy, using the values recorded in
// OnBeginHook.
void ShowcaseFigure::RestoreLook()
{
    for (int32_t i = 0; i < 2; ++i)
    {
        Required(figureRenderer)->SetBlendShapeWeight(i, baseWeights.Data()[i]);
        Required(copyRenderer)->SetBlendShapeWeight(i, baseWeights.Data()[i]);
    }
    Transform::Of(figureRenderer)->set_localScale(baseScale);
    FigureMaterial()->SetColor(showcase_figure_local::Name(kShowTintProperty), baseColour);
    copyRenderer->get_material()->SetFloatID(morphPropertyId, 0.0f);
    ClearVariantValues();
}

// Carries the poses of the animated parts to the objects that stand in the room. Position and
// rotation are copied in world space because the two sides have different parents; scale is copied
// locally.
void ShowcaseFigure::SyncCopy()
{
    if (Object::op_Implicit(carouselParent) && Object::op_Implicit(presentAnchor))
        carouselParent->set_position(Transform::Of(presentAnchor)->get_position());
    for (int32_t i = 0; parts && i < parts.Count(); ++i)
    {
        FigurePart* part = parts.At(i);
        // Activity parts never get a target in OnBeginHook and drop out here, as do creature parts
        // whose creature was not found.
        if (!part || !Object::op_Implicit(part->target) || !Object::op_Implicit(part->partObject))
            continue;
        Transform* from = Transform::Of(part->partObject);
        part->target->set_position(from->get_position());
        part->target->set_rotation(from->get_rotation());
        part->target->set_localScale(from->get_localScale());
        // The copy takes position and rotation but not scale, since ShowCopy sets the scale on its
        // first child.
        if (i == copyPartIndex && Object::op_Implicit(copyRoot))
        {
            copyRoot->set_position(from->get_position());
            copyRoot->set_rotation(from->get_rotation());
        }
    }
}

void ShowcaseFigure::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    if (presentState != 0)
    {
        // Spawned on the first update of a presentation and then kept until EndPresentation lets
        // it go.
        if (!dropShadow && Object::op_Implicit(presentAnchor))
            dropShadow = Required(carousel)->SpawnShadow(presentAnchor->get_gameObject());
        // Synced before the end is tested, so the targets also receive the pose of the last frame.
        SyncCopy();
        if (!Required(animation)->get_isPlaying())
            EndPresentation(true);
    }
    // Runs outside the presentation test, so a morph can finish after the presentation has ended.
    if (morphTimer >= 0.0f)
        UpdateMorph();
}

// Blends weights, scale, tint and variant value over half a second. Weights and scale always start
// from the base look, not from the look shown before.
void ShowcaseFigure::UpdateMorph()
{
    morphTimer += showcase_figure_local::Dt();
    // Not clamped: a timer of 0.26 gives 0.52, and the last frame passes 1. The blends count on
    // Lerp clamping to land exactly on their targets, while the curve, or the property without
    // one, receives the raw value.
    const float a = 2.0f * morphTimer;
    for (int32_t i = 0; i < 2; ++i)
    {
        const float w = Mathf::Lerp(baseWeights.Data()[i], targetWeights.Data()[i], a);
        Required(figureRenderer)->SetBlendShapeWeight(i, w);
        Required(copyRenderer)->SetBlendShapeWeight(i, w);
    }
    // The carousel's loop and the copy's morph property run only for an activity that was already
    // completed when the presentation or reveal began.
    if (currentCompleted)
    {
        Required(carousel)->PlayVariantLoop(morphTimer);
        copyRenderer->get_material()->SetFloatID(morphPropertyId, propertyCurve ? VelmoEngine::CurveMembers::Evaluate(propertyCurve, a) : a);
    }
    VelmoEngine::Material* material = FigureMaterial();
    // Blends from the colour the material has now, not from baseColour, so the tint closes in
    // faster than the rest. With a at 0.25, 0.5 and 0.75 on three frames, the share left to go is
    // 0.75, then 0.375, then about 0.09.
    material->SetColor(showcase_figure_local::Name(kShowTintProperty), Color::Lerp(material->GetColor(showcase_figure_local::Name(kShowTintProperty)), targetColour, a));
    Transform::Of(figureRenderer)->set_localScale(Vector3::Lerp(baseScale, targetScale, a));
    SetVariantValues(a, Required(carousel)->GetCurrentIndex());
    // Tested after the writes above, so the frame that passes 1 still applies the final look
    // before the timer goes idle.
    if (a > 1.0f)
        morphTimer = -1.0f;
}

// ---- RoomAnimationEvents -------------------------------------------------------------------

void RoomAnimationEvents::MorphFigure() { Required(ActivityRoomContentRequire()->showcaseFigure)->PrepareMorphForCurrent(); }

// Silent when there is no library or no sound is set in it.
void RoomAnimationEvents::PlayEventSound()
{
    LevelSoundLibrary* library = LevelSoundLibraryGet();
    if (library && Object::op_Implicit(library->eventSound))
        SoundPlay(library->eventSound, 0.0f, -1.0f, -1.0f);
}

// Event indices run from 0 to 2 and member ids from 3 down to 1: index 0 releases member 3, index
// 2 member 1. Other indices are ignored.
void RoomAnimationEvents::ReleaseCreature(int32_t index)
{
    if (index < 0 || index > 2)
        return;
    Required(ActivityRoomContentRequire()->creatureTrio)->ReleaseMember(3 - index);
}

// Passes false, where StartPresentation highlights the same creatures with true.
void RoomAnimationEvents::HighlightAll() { Required(ActivityRoomContentRequire()->creatureTrio)->HighlightAll(false); }

// Uses the same reversed numbering as ReleaseCreature, so one index means the same creature in
// both events.
void RoomAnimationEvents::HighlightCreature(int32_t index)
{
    if (index < 0 || index > 2)
        return;
    Required(ActivityRoomContentRequire()->creatureTrio)->HighlightMember(3 - index, false);
}

void RegisterShowcaseFigureClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    // Marks fields that are filled in at run time and must not be stored with the scene. The
    // fields without it are the ones set up as data.
    const uint16_t hidden = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<ZoomBurstItem, ModularBehaviour>(image, "", "ZoomBurstItem")
        .Field("colourRenderer", &ZoomBurstItem::colourRenderer)
        .Field("zoomCamera", &ZoomBurstItem::zoomCamera)
        .Field("particles", &ZoomBurstItem::particles, hidden)
        .Field("bodyRenderer", &ZoomBurstItem::bodyRenderer, hidden)
        .Field("bodyMaterial", &ZoomBurstItem::bodyMaterial, hidden)
        .Field("animation", &ZoomBurstItem::animation, hidden)
        .Field("zoomTimer", &ZoomBurstItem::zoomTimer, hidden)
        .Field("returnTimer", &ZoomBurstItem::returnTimer, hidden)
        .Field("baseFov", &ZoomBurstItem::baseFov, hidden)
        .Constructor(&ZoomBurstItem::Ctor)
        .Method("OnInitHook", &ZoomBurstItem::OnInitHook, slot)
        .Method("OnBeginHook", &ZoomBurstItem::OnBeginHook, slot)
        .Method("OnUpdateHook", &ZoomBurstItem::OnUpdateHook, slot)
        .Method("Play", &ZoomBurstItem::Play)
        .Method("StartReturn", &ZoomBurstItem::StartReturn)
        .Method("Stop", &ZoomBurstItem::Stop);
    XentraClassBuilder<PositionFedZoomItem, ZoomBurstItem>(image, "", "PositionFedZoomItem")
        .Field("positionPropertyId", &PositionFedZoomItem::positionPropertyId, hidden)
        .Method("OnInitHook", &PositionFedZoomItem::OnInitHook, slot)
        .Method("OnUpdateHook", &PositionFedZoomItem::OnUpdateHook, slot)
        .Method("UpdatePosition", &PositionFedZoomItem::UpdatePosition);
    // A serializable record, so a list of parts can be stored inside the figure. Its target stays
    // hidden because OnBeginHook fills it.
    XentraClassBuilder<FigurePart, XentraObject>(image, "", "FigurePart", record)
        .Field("partObject", &FigurePart::partObject)
        .Field("target", &FigurePart::target, hidden)
        .Field("activityId", &FigurePart::activityId)
        .Field("creatureId", &FigurePart::creatureId);
    XentraClassBuilder<CopyPose, XentraObject>(image, "", "CopyPose", record)
        .Field("pose", &CopyPose::pose)
        .Field("activityId", &CopyPose::activityId);
    XentraClassBuilder<ShowcaseFigure, ModularBehaviour>(image, "", "ShowcaseFigure")
        .Field("copyRoot", &ShowcaseFigure::copyRoot)
        .Field("figureRenderer", &ShowcaseFigure::figureRenderer)
        .Field("copyRenderer", &ShowcaseFigure::copyRenderer)
        .Field("carousel", &ShowcaseFigure::carousel, hidden)
        .Field("carouselParent", &ShowcaseFigure::carouselParent, hidden)
        .Field("presentAnchor", &ShowcaseFigure::presentAnchor, hidden)
        .Field("introLength", &ShowcaseFigure::introLength, hidden)
        .Field("glowColour", &ShowcaseFigure::glowColour)
        .Field("glowFadeDuration", &ShowcaseFigure::glowFadeDuration)
        .Field("parts", &ShowcaseFigure::parts)
        .Field("animation", &ShowcaseFigure::animation)
        .Field("copyPoses", &ShowcaseFigure::copyPoses)
        .Field("propertyCurve", &ShowcaseFigure::propertyCurve)
        .Field("presentState", &ShowcaseFigure::presentState, hidden)
        .Field("copyPartIndex", &ShowcaseFigure::copyPartIndex, hidden)
        .Field("dropShadow", &ShowcaseFigure::dropShadow, hidden)
        .Field("morphTimer", &ShowcaseFigure::morphTimer, hidden)
        .Field("morphPropertyId", &ShowcaseFigure::morphPropertyId, hidden)
        .Field("baseScale", &ShowcaseFigure::baseScale, hidden)
        .Field("targetScale", &ShowcaseFigure::targetScale, hidden)
        .Field("baseWeights", &ShowcaseFigure::baseWeights, hidden)
        .Field("targetWeights", &ShowcaseFigure::targetWeights, hidden)
        .Field("baseColour", &ShowcaseFigure::baseColour, hidden)
        .Field("targetColour", &ShowcaseFigure::targetColour, hidden)
        .Field("currentCompleted", &ShowcaseFigure::currentCompleted, hidden)
        .Constructor(&ShowcaseFigure::Ctor)
        .Method("OnBeginHook", &ShowcaseFigure::OnBeginHook, slot)
        .Method("OnUpdateHook", &ShowcaseFigure::OnUpdateHook, slot)
        .Method("StartPresentation", &ShowcaseFigure::StartPresentation)
        .Method("SnapToEnd", &ShowcaseFigure::SnapToEnd)
        .Method("StartReveal", &ShowcaseFigure::StartReveal)
        .Method("ShowCopy", &ShowcaseFigure::ShowCopy)
        .Method("HideCopy", &ShowcaseFigure::HideCopy)
        .Method("IsPresenting", &ShowcaseFigure::IsPresenting)
        .Method("EndPresentation", &ShowcaseFigure::EndPresentation)
        .Method("PrepareMorph", &ShowcaseFigure::PrepareMorph)
        .Method("PrepareMorphForCurrent", &ShowcaseFigure::PrepareMorphForCurrent)
        .Method("ClearVariantValues", &ShowcaseFigure::ClearVariantValues);
    // Derives from MonoBehaviour directly, as it has no state and needs none of the modular hooks.
    // The clips' events find these methods by name, so the strings must match them.
    XentraClassBuilder<RoomAnimationEvents, VelmoEngine::MonoBehaviour>(image, "", "RoomAnimationEvents")
        .Method("MorphFigure", &RoomAnimationEvents::MorphFigure)
        .Method("PlayEventSound", &RoomAnimationEvents::PlayEventSound)
        .Method("ReleaseCreature", &RoomAnimationEvents::ReleaseCreature)
        .Method("HighlightAll", &RoomAnimationEvents::HighlightAll)
        .Method("HighlightCreature", &RoomAnimationEvents::HighlightCreature);
}
} // namespace Game
