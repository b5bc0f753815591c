/*
 * Positions props against the camera's view and drives a few small display effects. The two camera
 * anchors share one scheme: Capture turns the prop's present position into an offset from a
 * viewport anchor point, and Place adds that offset to wherever the point lies now. StretchBetween
 * likewise records a rest pose at start and re-applies it against the moved reference. The
 * frame-rate code averages several frames into one sample and uploads the whole array to a
 * material. The registration at the end ties these methods to the engine messages that run them.
 */
#include "Managed/Game/ActivityRoom/PlacementHelpers.h"

#include <cmath>
#include <string>

#include "Managed/Game/Core/FieldAttributes.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

// Has to match the array name in the graph's shader, since the upload finds its target by this
// name.
const char* const FrameRateGraph::kSamplesProperty = "_Samples";

// ---- CameraViewportAnchor ----------------------------------------------------

Vector3 CameraViewportAnchor::AnchorPoint(float atDepth)
{
    // Anchors count in halves of the view: anchorX 2 gives viewport x 1.0 and anchorY 1 gives y
    // 0.5, so the pair 2, 1 is the middle of the right edge.
    return Required(viewCamera)->ViewportToWorldPoint(Vector3{anchorX * 0.5f, anchorY * 0.5f, atDepth});
}

void CameraViewportAnchor::OnStart()
{
    // Cleared at start, so the prop is placed once; OnUpdate repeats the placement only when the
    // flag is set again while running in the editor.
    refreshInEditor = false;
    Place();
}

void CameraViewportAnchor::OnUpdate()
{
    if (VelmoEngine::Application::get_isEditor() && refreshInEditor)
        Place();
}

void CameraViewportAnchor::Place()
{
    Transform* own = Transform::Of(this);
    // The prop's own world z doubles as the viewport depth: a prop meant to
    // stay put sits where the two agree.
    const float z = own->get_position().z;
    const Vector3 c = AnchorPoint(z);
    // The anchor point supplies x and y alone; z stays the prop's own, so placing it does not
    // change its depth order.
    Vector3 p{c.x + offsetX, c.y + offsetY, z};
    if (snapToPixels)
    {
        // Rounds the point down to a whole screen pixel and converts it back. s.z goes through
        // unchanged so that the point returns at the same distance from the camera.
        const Vector3 s = viewCamera->WorldToScreenPoint(p);
        p = viewCamera->ScreenToWorldPoint(Vector3{std::floor(s.x), std::floor(s.y), s.z});
    }
    own->set_position(p);
}

void CameraViewportAnchor::Capture()
{
    const Vector3 own = Transform::Of(this)->get_position();
    const Vector3 c = AnchorPoint(0.0f);
    // A prop at x 3 with its anchor point at x 5 stores offsetX -2, which Place later adds to the
    // new anchor point.
    offsetX = own.x - c.x;
    offsetY = own.y - c.y;
}

// ---- CameraDepthAnchor -------------------------------------------------------

Vector3 CameraDepthAnchor::ViewportPoint(float x, float y, float atDepth)
{
    return Required(viewCamera)->ViewportToWorldPoint(Vector3{x, y, atDepth});
}

void CameraDepthAnchor::OnStart()
{
    // A camera set on the component wins over the main one. This must come before Place, which
    // needs a camera; Capture has no such fallback and relies on viewCamera being set.
    if (!Object::op_Implicit(viewCamera))
        viewCamera = VelmoEngine::Camera::get_main();
    Place();
}

void CameraDepthAnchor::Place()
{
    Transform* own = Transform::Of(this);
    // Uses the depth stored by Capture rather than one worked out from the present z, so the
    // offsets apply at the depth they were measured at.
    const Vector3 c = ViewportPoint(anchorX * 0.5f, anchorY * 0.5f, depth);
    own->set_position(Vector3{c.x + offsetX, c.y + offsetY, own->get_position().z});
}

void CameraDepthAnchor::Capture()
{
    const Vector3 own = Transform::Of(this)->get_position();
    // Distance along world z from camera to prop, plus the bias: camera at -10, prop at 2 and bias
    // 0.5 give 12.5. It has to be set before the anchor point is taken, because the offsets below
    // depend on it.
    depth = depthBias + (own.z - Transform::Of(Required(viewCamera))->get_position().z);
    const Vector3 c = ViewportPoint(anchorX * 0.5f, anchorY * 0.5f, depth);
    offsetX = own.x - c.x;
    offsetY = own.y - c.y;
}

// ---- StretchBetween ----------------------------------------------------------

void StretchBetween::Capture()
{
    const Vector3 end = Required(endPoint)->get_position();
    // The end is stored in two spaces: in the reference's, to find where it should go later, and
    // in the stretch part's, to find where the part's tip ends up once scaled.
    endInReference = Required(reference)->InverseTransformPoint(end);
    endInStretchPart = Required(stretchPart)->InverseTransformPoint(end);
    baseScale = stretchPart->get_localScale();
    startDistance = Vector3::Distance(Transform::Of(this)->get_position(), end);
    // A distance cannot be negative, so this catches the end lying exactly on the base, where
    // Apply would have no length to divide by.
    if (startDistance <= 0.0f)
        VelmoEngine::Debug::LogError(
            (std::string("StretchBetween: ") + NameOf(this) + "'s end starts on its base; the part keeps its scale").c_str(), this);
}

void StretchBetween::Apply()
{
    Transform* own = Transform::Of(this);
    const Vector3 target = Required(reference)->TransformPoint(endInReference);
    const Vector3 base = own->get_position();
    // Turn first, scale second, move the end last: the final TransformPoint reads the part's
    // rotation and scale, so an earlier call would put the end where the tip was a frame ago.
    own->set_up(target - base);
    const float d = Vector3::Distance(base, target);
    // Without a rest length there is nothing to stretch by.
    const float stretch = startDistance > 0.0f ? d / startDistance : 1.0f;
    // Stretches along the part's own y only. With a rest distance of 2 and a present one of 3 the
    // factor is 1.5, applied to the captured scale and not to the current one, so it does not
    // compound from frame to frame.
    Required(stretchPart)->set_localScale(Vector3{baseScale.x, baseScale.y * stretch, baseScale.z});
    Required(endPoint)->set_position(stretchPart->TransformPoint(endInStretchPart));
}

// ---- SineBob -----------------------------------------------------------------

void SineBob::OnStart() { startLocalPosition = Transform::Of(this)->get_localPosition(); }

void SineBob::OnUpdate()
{
    // Frequency is in radians per second: 2 gives one full bob in about 3.14 seconds.
    const float y = std::sin(VelmoEngine::Time::get_time() * frequency) * amplitude;
    // Added to the position captured at start, so the bob cannot drift, but local movement made by
    // other code is overwritten.
    Transform::Of(this)->set_localPosition(startLocalPosition + Vector3{0.0f, y, 0.0f});
}

// ---- FrameRateGraph ----------------------------------------------------------

void FrameRateGraph::Begin()
{
    VelmoEngine::Renderer* renderer = VelmoEngine::Generic::GetComponent<VelmoEngine::Renderer>(static_cast<VelmoEngine::Component*>(this));
    material = Required(renderer)->get_material();
    // The length is fixed here while Sample wraps by the sampleCount field, so that field must
    // keep its value after start.
    samples = NewArray<float>(sampleCount);
    samplesPropertyId = VelmoEngine::Shader::PropertyToID(xentra_string_new(kSamplesProperty));
    Required(material)->SetFloatArrayID(samplesPropertyId, samples);
}

void FrameRateGraph::Sample()
{
    // Wraps before writing: with 99 samples the index reaches 99 after the last slot and returns
    // to 0, overwriting the oldest value.
    if (writeIndex >= sampleCount)
        writeIndex = 0;
    accumulatedTime += VelmoEngine::Time::get_deltaTime();
    // The first test also keeps the remainder from dividing by zero; an interval of 0 or less
    // simply takes no samples.
    if (frameInterval <= 0 || VelmoEngine::Time::get_frameCount() % frameInterval != 0)
        return;
    // The inverse of the mean frame time: 0.1 seconds gathered over 5 frames is 0.02 per frame,
    // stored as 50.
    samples.At(writeIndex) = 1.0f / (accumulatedTime / static_cast<float>(frameInterval));
    Required(material)->SetFloatArrayID(samplesPropertyId, samples);
    writeIndex += 1;
    accumulatedTime = 0.0f;
}

// ---- registration ------------------------------------------------------------

void RegisterPlacementHelperClasses(XentraImage* image)
{
    // For values rebuilt at start, which should be neither saved with the prop nor shown as
    // settings.
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // FieldAttribute follows the field it labels, so the two calls must stay together when fields
    // are moved.
    XentraClassBuilder<CameraViewportAnchor, VelmoEngine::MonoBehaviour>(image, "", "CameraViewportAnchor")
        .Field("offsetX", &CameraViewportAnchor::offsetX)
        .Field("offsetY", &CameraViewportAnchor::offsetY)
        .Field("viewCamera", &CameraViewportAnchor::viewCamera)
        .Field("snapToPixels", &CameraViewportAnchor::snapToPixels)
        .Field("anchorX", &CameraViewportAnchor::anchorX)
        .FieldAttribute(XentraClassOf<OptionLabelsAttribute>::Get(), NewHorizontalAnchorLabels())
        .Field("anchorY", &CameraViewportAnchor::anchorY)
        .FieldAttribute(XentraClassOf<OptionLabelsAttribute>::Get(), NewVerticalAnchorLabels())
        .Field("refreshInEditor", &CameraViewportAnchor::refreshInEditor)
        .Method("Start", &CameraViewportAnchor::OnStart, kXentraMethodPrivate)
        .Method("Update", &CameraViewportAnchor::OnUpdate, kXentraMethodPrivate)
        .Method("Place", &CameraViewportAnchor::Place)
        .Method("Capture", &CameraViewportAnchor::Capture);
    XentraClassBuilder<CameraDepthAnchor, VelmoEngine::MonoBehaviour>(image, "", "CameraDepthAnchor")
        .Field("offsetX", &CameraDepthAnchor::offsetX)
        .Field("offsetY", &CameraDepthAnchor::offsetY)
        .Field("depthBias", &CameraDepthAnchor::depthBias)
        .Field("viewCamera", &CameraDepthAnchor::viewCamera)
        .Field("anchorX", &CameraDepthAnchor::anchorX)
        .FieldAttribute(XentraClassOf<OptionLabelsAttribute>::Get(), NewHorizontalAnchorLabels())
        .Field("anchorY", &CameraDepthAnchor::anchorY)
        .FieldAttribute(XentraClassOf<OptionLabelsAttribute>::Get(), NewVerticalAnchorLabels())
        .Field("depth", &CameraDepthAnchor::depth)
        .Method("Start", &CameraDepthAnchor::OnStart, kXentraMethodPrivate)
        .Method("Place", &CameraDepthAnchor::Place)
        .Method("Capture", &CameraDepthAnchor::Capture)
        .Method("ViewportPoint", &CameraDepthAnchor::ViewportPoint);
    // Capture answers Start and Apply answers LateUpdate, so movement the reference made during
    // Update is already in place when the part is stretched.
    XentraClassBuilder<StretchBetween, VelmoEngine::MonoBehaviour>(image, "", "StretchBetween")
        .Field("endPoint", &StretchBetween::endPoint)
        .Field("reference", &StretchBetween::reference)
        .Field("stretchPart", &StretchBetween::stretchPart)
        .Field("endInReference", &StretchBetween::endInReference, runtime)
        .Field("baseScale", &StretchBetween::baseScale, runtime)
        .Field("startDistance", &StretchBetween::startDistance, runtime)
        .Field("endInStretchPart", &StretchBetween::endInStretchPart, runtime)
        .Method("Start", &StretchBetween::Capture, kXentraMethodPrivate)
        .Method("LateUpdate", &StretchBetween::Apply, kXentraMethodPrivate);
    XentraClassBuilder<SineBob, VelmoEngine::MonoBehaviour>(image, "", "SineBob")
        .Field("amplitude", &SineBob::amplitude)
        .Field("frequency", &SineBob::frequency)
        .Field("startLocalPosition", &SineBob::startLocalPosition, runtime)
        .Method("Start", &SineBob::OnStart, kXentraMethodPrivate)
        .Method("Update", &SineBob::OnUpdate, kXentraMethodPrivate);
    XentraClassBuilder<FrameRateGraph, VelmoEngine::MonoBehaviour>(image, "", "FrameRateGraph")
        .Field("sampleCount", &FrameRateGraph::sampleCount)
        .Field("frameInterval", &FrameRateGraph::frameInterval)
        .Field("samples", &FrameRateGraph::samples, runtime)
        .Field("material", &FrameRateGraph::material, runtime)
        .Field("writeIndex", &FrameRateGraph::writeIndex, runtime)
        .Field("accumulatedTime", &FrameRateGraph::accumulatedTime, runtime)
        .Field("samplesPropertyId", &FrameRateGraph::samplesPropertyId, runtime)
        .Method("Start", &FrameRateGraph::Begin, kXentraMethodPrivate)
        .Method("Update", &FrameRateGraph::Sample, kXentraMethodPrivate);
}
} // namespace Game
