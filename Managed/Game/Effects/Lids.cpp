/*
 * Poses small parts by working each pose out afresh from a captured rest value, so repeated steps
 * do not pile up rounding errors. HingedLid and RotationStack take their rest rotation in
 * OnBeginHook, and StretchLink its height and scale in Awake; these captures must come before the
 * first Step. DoubleLid keeps no state of its own and only passes requests to its two lids.
 * ChildMirror is the exception, changing transforms in place, once.
 */
#include "Managed/Game/Effects/Lids.h"

#include "Managed/Game/Core/RequiredObject.h"

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Quaternion;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// The pose found here counts as closed. Calling this again while the lid stands open would make
// the open pose the new closed one.
void HingedLid::CaptureRest() { restRotation = Required(lid)->get_localRotation(); }

void HingedLid::Step()
{
    const float dt = VelmoEngine::Time::get_deltaTime();
    // Open and Close only set this flag; progress moves here, from wherever it stands, so a lid
    // told to close halfway swings back from that point. With openTime 1.5, a 0.15 s frame moves
    // it by 0.1.
    if (opening)
    {
        if (progress < 1.0f)
        {
            progress += dt / openTime;
            if (progress >= 1.0f)
            {
                progress = 1.0f;
                // Set once the lid is fully open. Neither Close nor the closing branch clears it,
                // so HasOpened means "has been open at some time", not "is open now".
                opened = true;
            }
        }
    }
    else if (progress > 0.0f)
        progress = Mathf::Clamp01(progress - dt / openTime);
    // The curve shapes the swing: a curve value of 0.5 with openAngle 160 gives 80. Closing runs
    // back along the same curve.
    currentAngle = CurveEvaluate(swingCurve, progress) * openAngle;
    // With the rest rotation on the left, hingeAxis is read in the lid's rest frame, not its
    // parent's. This is written on each step, even at rest, so a rotation set on the lid elsewhere
    // does not last.
    Required(lid)->set_localRotation(restRotation * Quaternion::AngleAxis(currentAngle, hingeAxis));
}

void DoubleLid::OpenBoth()
{
    Required(first)->Open();
    Required(second)->Open();
}

void DoubleLid::CloseBoth()
{
    Required(first)->Close();
    Required(second)->Close();
}

// Both are asked because the lids may have different open times, and the slower one decides.
bool DoubleLid::HaveBothOpened() { return Required(first)->HasOpened() && Required(second)->HasOpened(); }

void StretchLink::Awake()
{
    joint = VelmoEngine::Generic::GetComponent<VelmoEngine::Joint>(static_cast<VelmoEngine::Component*>(this));
    // A world height, read once; later movement of heightSource is not followed.
    fixedHeight = Required(heightSource)->get_position().y;
    baseScale = Required(piece)->get_localScale();
}

void StretchLink::Step()
{
    Vector3 p = Transform::Of(this)->get_position();
    // This end follows the object in x and z only, its height staying fixed however the object
    // bobs or swings.
    p.y = fixedHeight;
    VelmoEngine::Rigidbody* body = Required(Required(joint)->get_connectedBody());
    // The connected anchor is given in the connected body's own space, so it is turned into a
    // world point before the two ends are compared.
    const Vector3 c = Transform::Of(body)->TransformPoint(joint->get_connectedAnchor());
    Transform* t = Required(piece);
    t->set_position(Vector3::Lerp(p, c, 0.5f));
    const Vector3 d = c - p;
    // Passing d as the up direction lays the piece's y axis along the link, the axis the length is
    // scaled on below. The forward vector is d turned a quarter about z: for d = (0, -2, 0) it is
    // (2, 0, 0), at right angles to d as long as the link lies in the xy plane.
    t->set_rotation(Quaternion::LookRotation(Quaternion::AngleAxis(90.0f, Vector3{0.0f, 0.0f, 1.0f}) * d, d));
    const float length = Vector3::Magnitude(d);
    // A negative rest length means "not measured yet", so the first step's length becomes the rest
    // length.
    if (restLength < 0.0f)
        restLength = length;
    // Until a rest length above 0 is measured the piece keeps its rest width.
    const float ratio = restLength > 0.0f ? (length - restLength) / (restLength * 0.5f) : 0.0f;
    // With a rest length of 2, a length of 2 gives ratio 0 and width 1.1, 2.5 gives 0.5 and 0.95,
    // and 3 gives 1 and 0.8.
    const float w = Mathf::Lerp(1.1f, 0.8f, ratio);
    // Both widths come from baseScale.x, which keeps the piece evenly thick; a length of 2 gives a
    // y scale of 1.1.
    t->set_localScale(Vector3{baseScale.x * w, length * 0.55f, baseScale.x * w});
}

void RotationStack::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    restRotation = Required(target)->get_localRotation();
}

void RotationStack::Step()
{
    if (!sources)
        RaiseNullReference();
    // Starting from identity, an empty source list leaves the target in its rest pose.
    Quaternion q = Quaternion::get_identity();
    // Rotations do not commute: each source turns within the frame left by those before it, so
    // reordering the array can change the pose.
    for (uint32_t i = 0; i < sources.Length(); ++i)
        q = q * Required(sources.At(static_cast<int32_t>(i)))->GetOffsetRotation();
    Required(target)->set_localRotation(restRotation * q);
}

// Must run once only, as a second run would undo both the turn and the flip.
void ChildMirror::Start()
{
    // The engine's children query starts at the root's own object. Each
    // renderer is turned in world space, so one under another turned
    // renderer turns with it too.
    XentraArrayRef<VelmoEngine::Renderer*> turned = VelmoEngine::Generic::GetComponentsInChildren<VelmoEngine::Renderer>(
        static_cast<VelmoEngine::Component*>(Required(root)));
    for (uint32_t i = 0; i < turned.Length(); ++i)
        Transform::Of(turned.At(static_cast<int32_t>(i)))->Rotate(Vector3{0.0f, 180.0f, 0.0f}, VelmoEngine::Space::World);
    // Keeps the setting in step with the turned renderers: (1, 0) becomes (-1, 0).
    root->direction = root->direction * -1.0f;
}

void RegisterLidEffectClasses(XentraImage* image)
{
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<HingedLid, ModularBehaviour>(image, "", "HingedLid")
        .Field("lid", &HingedLid::lid)
        .Field("openTime", &HingedLid::openTime)
        .Field("openAngle", &HingedLid::openAngle)
        .Field("swingCurve", &HingedLid::swingCurve)
        .Field("hingeAxis", &HingedLid::hingeAxis)
        .Field("currentAngle", &HingedLid::currentAngle, state)
        .Field("restRotation", &HingedLid::restRotation, state)
        .Field("progress", &HingedLid::progress, state)
        .Field("opening", &HingedLid::opening, state)
        .Field("opened", &HingedLid::opened, state)
        .Method("OnBeginHook", &HingedLid::OnBeginHook, slot)
        .Method("OnUpdateHook", &HingedLid::OnUpdateHook, slot)
        .Method("Open", &HingedLid::Open)
        .Method("Close", &HingedLid::Close)
        .Method("HasOpened", &HingedLid::HasOpened)
        .Method("CaptureRest", &HingedLid::CaptureRest)
        .Method("Step", &HingedLid::Step);
    XentraClassBuilder<DoubleLid, ModularBehaviour>(image, "", "DoubleLid")
        .Field("first", &DoubleLid::first)
        .Field("second", &DoubleLid::second)
        .Method("OpenBoth", &DoubleLid::OpenBoth)
        .Method("CloseBoth", &DoubleLid::CloseBoth)
        .Method("HaveBothOpened", &DoubleLid::HaveBothOpened);
    // Step is published as "Update", which is how the engine drives it every frame; this class has
    // no modular hooks.
    XentraClassBuilder<StretchLink, VelmoEngine::MonoBehaviour>(image, "", "StretchLink")
        .Field("piece", &StretchLink::piece)
        .Field("heightSource", &StretchLink::heightSource)
        .Field("joint", &StretchLink::joint, state)
        .Field("fixedHeight", &StretchLink::fixedHeight, state)
        .Field("baseScale", &StretchLink::baseScale, state)
        .Field("restLength", &StretchLink::restLength, state)
        .Method("Awake", &StretchLink::Awake, kXentraMethodPrivate)
        .Method("Update", &StretchLink::Step, kXentraMethodPrivate);
    // GetOffsetRotation goes in as a virtual method, so a derived source can supply a computed
    // rotation to RotationStack.
    XentraClassBuilder<RotationOffsetSource, VelmoEngine::MonoBehaviour>(image, "", "RotationOffsetSource")
        .Field("offset", &RotationOffsetSource::offset)
        .Method("GetOffsetRotation", &RotationOffsetSource::GetOffsetRotation, slot);
    XentraClassBuilder<DirectionSetting, VelmoEngine::MonoBehaviour>(image, "", "DirectionSetting")
        .Field("direction", &DirectionSetting::direction);
    XentraClassBuilder<ChildMirror, VelmoEngine::MonoBehaviour>(image, "", "ChildMirror")
        .Field("root", &ChildMirror::root)
        .Method("Start", &ChildMirror::Start, kXentraMethodPrivate);
    XentraClassBuilder<RotationStack, ModularBehaviour>(image, "", "RotationStack")
        .Field("target", &RotationStack::target)
        .Field("sources", &RotationStack::sources)
        .Field("restRotation", &RotationStack::restRotation, state)
        .Method("OnBeginHook", &RotationStack::OnBeginHook, slot)
        .Method("OnUpdateHook", &RotationStack::OnUpdateHook, slot);
}
} // namespace Game
