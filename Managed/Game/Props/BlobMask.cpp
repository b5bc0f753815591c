/*
 * Renders a roster of blobs into a small mask texture through a camera of its own and shows that
 * texture on a display quad. Setup creates the material copies, the camera and the texture;
 * OnBeginHook then binds them to the renderers that BlobRoomParts supplies and measures the quad
 * in its original pose. Each update writes the blobs' positions, squared radii and squash into two
 * parallel lists, uploads them, and shrinks the display quad to the area the mask can cover. That
 * last step works from the same lists and from viewRect, so it depends on the upload step having
 * run first.
 */
#include "Managed/Game/Props/BlobMask.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/DeviceFilters.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Helpers/LevelContent.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Physics2DApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraKeptStrings.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Camera;
using VelmoEngine::Material;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Transform;
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;
using VelmoEngine::Vector4;

// The layer and the shader properties are looked up by these strings, so a change here needs the
// same change in the project's layers or in the shaders.
const char* const BlobMaskRenderer::kMaskLayerName = "Blob Mask";
const char* const BlobMaskRenderer::kCameraName = "Blob Mask Camera";
const char* const BlobMaskRenderer::kBlobCountProperty = "_BlobCount";
const char* const BlobMaskRenderer::kBlobPositionsProperty = "_BlobPositions";
const char* const BlobMaskRenderer::kBlobShapesProperty = "_BlobShapes";
const char* const BlobMaskRenderer::kFocusProperty = "_Focus";
const char* const BlobMaskRenderer::kViewRectProperty = "_ViewRect";
const char* const BlobMaskRenderer::kBlobRangeProperty = "_BlobRange";

namespace
{
namespace blob_mask_local
{
int32_t PropertyId(const char* name) { return VelmoEngine::Shader::PropertyToID(xentra_string_new(name)); }
} // namespace blob_mask_local

// R8 is all a mask needs; then the common colour formats.
constexpr int32_t kFormatR8 = 16;
constexpr int32_t kFormatARGB32 = 0;
constexpr int32_t kFormatRGB565 = 4;

// Later writes go to the copy and leave the assigned source material unchanged. The caller owns
// the copy and has to destroy it.
Material* CopyOf(Material* source)
{
    Material* copy = xentra_new<Material>();
    if (!copy)
        xentra_raise_out_of_memory();
    copy->CtorWithMaterial(Required(source));
    return copy;
}

XentraListRef<BlobCharacter*> RequiredList(XentraListRef<BlobCharacter*> list)
{
    if (!list)
        RaiseNullReference();
    return list;
}

// Accepts null, so teardown also works when Setup never ran and nothing was created.
void DestroyIfAlive(Object* object)
{
    if (Object::op_Implicit(object))
        Object::Destroy(object);
}

// Where the camera's ray through a screen point meets the plane z = 0.
Vector3 OnWorldPlane(Camera* camera, float x, float y)
{
    VelmoEngine::Plane plane{};
    plane.Ctor(Vector3{0.0f, 0.0f, 1.0f}, Vector3{});
    VelmoEngine::Ray ray = camera->ScreenPointToRay(Vector3{x, y, 0.0f});
    float enter = 0.0f;
    // Raycast writes the distance along the ray into enter, and GetPoint turns that distance into
    // the world point.
    plane.Raycast(ray, &enter);
    return ray.GetPoint(enter);
}
} // namespace

// Without a curve there is no offset; otherwise the curve's value at the current time scales
// direction.
Vector3 BlobCorePart::GetAnimatedOffset()
{
    if (!curve)
        return Vector3{};
    return direction * CurveEvaluate(curve, time);
}

void BlobCorePart::Advance(float dt)
{
    time += dt;
    const float end = curve ? CurveGetEndTime(curve) : 0.0f;
    // Wraps instead of restarting at 0, so the overshoot is kept: with an end of 2, a time of 2.2
    // becomes 0.2. Without a curve, or with one that ends at 0, the time simply grows.
    if (end > 0.0f && time >= end)
        time = Mathf::Repeat(time, end);
}

void BlobCharacter::Ctor()
{
    corePart = xentra_new<BlobCorePart>();
    shape = xentra_new<BlobShape>();
}

void BlobCharacter::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // The animation clock belongs to the character and advances here; the mask renderer only reads
    // the offset that results.
    if (corePart)
        corePart->Advance(VelmoEngine::Time::get_deltaTime());
}

void BlobRoomParts::Ctor()
{
    roster = NewList<BlobCharacter*>();
    focusPrimary = xentra_new<BlobFocus>();
    focusSecondary = xentra_new<BlobFocus>();
}

// Finds the room's parts on the same object as the level content. Null when there is no root or no
// level content: Setup copes with that by using the main camera, while OnBeginHook requires the
// parts.
BlobRoomParts* BlobRoomView()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root || !Object::op_Implicit(root->levelContent))
        return nullptr;
    return VelmoEngine::Generic::GetComponent<BlobRoomParts>(static_cast<VelmoEngine::Component*>(root->levelContent));
}

void BlobMaskRenderer::Ctor()
{
    formatCandidates = NewArray<int32_t>(3);
    // In order of preference, as ChooseTextureFormat takes the first format the device supports.
    formatCandidates.At(0) = kFormatR8;
    formatCandidates.At(1) = kFormatARGB32;
    formatCandidates.At(2) = kFormatRGB565;
}

void BlobMaskRenderer::OnInitHook()
{
    ModularBehaviour::OnInitHook();
    // Outside play mode no copies, camera or texture are made.
    if (VelmoEngine::Application::get_isPlaying())
        Setup();
}

// The aspect is rounded to a whole number of mask heights, at least one. A 1920 x 1080 screen
// (1.78) gets a mask twice as wide as high, a 1080 x 1920 one (0.56) a square. A height of 0
// counts as square too.
int32_t BlobMaskRenderer::MaskWidth(int32_t screenWidth, int32_t screenHeight)
{
    const float aspect = screenHeight != 0 ? static_cast<float>(screenWidth) / static_cast<float>(screenHeight) : 1.0f;
    const int32_t rounded = Mathf::RoundToInt(aspect);
    return (rounded > 1 ? rounded : 1) * kMaskHeight;
}

float BlobMaskRenderer::BaseRadius(int32_t state)
{
    if (state == BlobCharacter::kStateLarge)
        return 1.0f;
    if (state == BlobCharacter::kStateMedium)
        return 0.7f;
    // Every state other than large and medium ends up here.
    return 0.6f;
}

int32_t BlobMaskRenderer::ChooseTextureFormat()
{
    for (uint32_t i = 0; formatCandidates && i < formatCandidates.Length(); ++i)
        if (VelmoEngine::SystemInfo::SupportsRenderTextureFormat(formatCandidates.At(static_cast<int32_t>(i))))
            return formatCandidates.At(static_cast<int32_t>(i));
    // Also the answer when the candidate list is missing or empty.
    return kDefaultFormat;
}

void BlobMaskRenderer::Setup()
{
    // The copies come first, because the uploads, keywords and view rectangle below are written to
    // them.
    blobMaterial = CopyOf(blobMaterialSource);
    displayMaterial = CopyOf(displayMaterialSource);
    countId = blob_mask_local::PropertyId(kBlobCountProperty);
    positionsId = blob_mask_local::PropertyId(kBlobPositionsProperty);
    shapesId = blob_mask_local::PropertyId(kBlobShapesProperty);
    focusId = blob_mask_local::PropertyId(kFocusProperty);
    blobPositions = NewList<Vector4>(kMaxBlobs);
    blobShapes = NewList<Vector4>(kMaxBlobs);
    // Both arrays are uploaded once at their full size, filled with zeros, before the roster is
    // known. OnBeginHook replaces the lists with ones of the roster's length.
    for (int32_t i = 0; i < kMaxBlobs; ++i)
    {
        ListAdd(blobPositions, Vector4{});
        ListAdd(blobShapes, Vector4{});
    }
    blobMaterial->SetVectorArrayID(positionsId, blobPositions);
    blobMaterial->SetVectorArrayID(shapesId, blobShapes);
    maskLayer = VelmoEngine::LayerMask::NameToLayer(xentra_string_new(kMaskLayerName));
    // Not fatal: the value is masked to five bits wherever it is used, which turns -1 into 31.
    if (maskLayer < 0)
        VelmoEngine::Debug::LogError(xentra_string_new("BlobMaskRenderer: the layer \"Blob Mask\" is missing; the mask draws in layer 31"));

    BlobRoomParts* parts = BlobRoomView();
    // The room's own camera is preferred; the engine's main camera stands in when the parts or
    // their camera are missing.
    Camera* mainCamera = parts && Object::op_Implicit(parts->mainCamera) ? parts->mainCamera : Camera::get_main();
    // Needs maskLayer, which was looked up above, for the culling mask.
    MakeMaskCamera(Required(mainCamera));

    const int32_t width = MaskWidth(VelmoEngine::Screen::get_width(), VelmoEngine::Screen::get_height());
    maskTexture = xentra_new<VelmoEngine::RenderTexture>();
    if (!maskTexture)
        xentra_raise_out_of_memory();
    maskTexture->CtorFull(width, kMaskHeight, 0, ChooseTextureFormat(), 0);
    // Has to come before SetViewRectangle: with the texture as its target, the camera's pixel size
    // is that of the mask and not of the screen.
    maskCamera->set_targetTexture(maskTexture);
    displayMaterial->set_mainTexture(maskTexture);
    ApplyKeywords();
    SetViewRectangle();
    VelmoEngine::Debug::Log(xentra_string_new(("BlobMaskRenderer: mask " + std::to_string(width) + " x " + std::to_string(kMaskHeight)).c_str()));
}

void BlobMaskRenderer::MakeMaskCamera(Camera* mainCamera)
{
    VelmoEngine::GameObject* cameraObject = xentra_new<VelmoEngine::GameObject>();
    if (!cameraObject)
        xentra_raise_out_of_memory();
    cameraObject->CtorWithName(xentra_string_new(kCameraName));
    // False keeps the local pose, so the camera starts out aligned with this object.
    Transform::Of(static_cast<VelmoEngine::Component*>(cameraObject->get_transform()))->SetParent(Transform::Of(this), false);
    maskCamera = VelmoEngine::Generic::AddComponent<Camera>(cameraObject);
    // Overwrites the new camera's settings with those of the main one, so the culling mask and the
    // field of view have to be set after it.
    maskCamera->CopyFrom(mainCamera);
    // The runtime's shift takes the count's low five bits: a missing layer
    // (-1) culls to layer 31.
    maskCamera->set_cullingMask(static_cast<int32_t>(1u << (static_cast<uint32_t>(maskLayer) & 31u)));
    // Two degrees wider than the main camera, 62 for 60, so the mask reaches a little past the
    // edges of the view.
    maskCamera->set_fieldOfView(maskCamera->get_fieldOfView() + 2.0f);
}

void BlobMaskRenderer::ApplyKeywords()
{
    // At most one entry is chosen. The loop disables the keywords of the others, and an answer of
    // -1 disables them all.
    const int32_t chosen = ChosenKeyword();
    for (uint32_t i = 0; tierKeywords && i < tierKeywords.Length(); ++i)
    {
        TierKeyword* entry = Required(tierKeywords.At(static_cast<int32_t>(i)));
        if (static_cast<int32_t>(i) == chosen)
            displayMaterial->EnableKeyword(entry->keyword);
        else
            displayMaterial->DisableKeyword(entry->keyword);
    }
}

// Returns the first entry whose filter reports the current device as excluded, so the order of
// tierKeywords decides between several matches. An empty or missing list gives -1.
int32_t BlobMaskRenderer::ChosenKeyword()
{
    for (uint32_t i = 0; tierKeywords && i < tierKeywords.Length(); ++i)
    {
        TierKeyword* entry = Required(tierKeywords.At(static_cast<int32_t>(i)));
        // A managed call on the set: only a missing one raises.
        if (!entry->filter)
            RaiseNullReference();
        if (entry->filter->ExcludesCurrentDevice())
            return static_cast<int32_t>(i);
    }
    return -1;
}

void BlobMaskRenderer::SetViewRectangle()
{
    // The mask camera's two opposite corners, projected onto the world plane z = 0. Both depend on
    // the camera's pose and pixel size at the time of the call.
    const Vector3 p0 = OnWorldPlane(maskCamera, 0.0f, 0.0f);
    const Vector3 p1 = OnWorldPlane(maskCamera, static_cast<float>(maskCamera->get_pixelWidth()), static_cast<float>(maskCamera->get_pixelHeight()));
    // Holds a corner and a size, with x starting from p1, the right edge of the image; BlobReach
    // relies on that when it maps u = 1 back to viewRect.x. Corners p0 = (4, -3) and p1 = (-4, 3)
    // give (-4.01, -3.05, 8, 6.06), the small terms being margins.
    viewRect = Vector4{p1.x - 0.01f, p0.y - 0.05f, Mathf::Abs(p1.x - p0.x), Mathf::Abs(p1.y - p0.y) * 1.01f};
    displayMaterial->SetVector(xentra_string_intern(kViewRectProperty), viewRect);
    // The horizontal range for the blob shader, both ends moved by 0.2: 3.8 and -4.2 for the same
    // corners.
    blobMaterial->SetVector(xentra_string_intern(kBlobRangeProperty), Vector4{p0.x - 0.2f, p1.x - 0.2f, 0.0f, 0.0f});
}

void BlobMaskRenderer::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // Unlike Setup, this cannot go on without the room's parts: the roster, both focus records and
    // the two renderers come from them.
    BlobRoomParts* parts = Required(BlobRoomView());
    blobRoster = parts->roster;
    focusPrimary = parts->focusPrimary;
    focusSecondary = parts->focusSecondary;
    displayRenderer = Required(parts->displayRenderer);
    displayRenderer->set_material(displayMaterial);
    displayRenderer->set_enabled(true);
    VelmoEngine::Renderer* blobRenderer = Required(parts->blobRenderer);
    blobRenderer->set_material(blobMaterial);
    // The same five-bit mask as in the camera's culling mask. The two must agree, or the mask
    // camera would not see the blob quad.
    VelmoEngine::Generic::GameObjectOf(blobRenderer)->set_layer(maskLayer & 31);
    blobRenderer->set_enabled(true);
    Transform* blobQuad = Transform::Of(blobRenderer);
    Vector3 scale = blobQuad->get_localScale();
    // Flattens the quad, so that it lies in a single plane at its own z.
    scale.z = 0.0f;
    blobQuad->set_localScale(scale);
    // BlobReach projects the blobs' bounds at this depth.
    maskPlaneZ = blobQuad->get_position().z;
    // Must run before the first FitDisplayToBlobs, which moves and scales this quad.
    MeasureDisplayQuad(Transform::Of(displayRenderer));

    XentraListRef<BlobCharacter*> roster = RequiredList(blobRoster);
    Required(blobMaterial)->SetIntID(countId, roster.Count());
    // From here on the lists have the roster's length, with one slot for each character in roster
    // order.
    blobPositions = NewList<Vector4>(roster.Count());
    blobShapes = NewList<Vector4>(roster.Count());
    for (int32_t i = 0; i < roster.Count(); ++i)
    {
        const Vector3 p = Transform::Of(Required(roster.At(i)))->get_position();
        // The last component is the squared radius. At 0 the blob doesn't count in BlobReach until
        // UpdateBlobs has written a real one.
        ListAdd(blobPositions, Vector4{p.x, p.y, p.z, 0.0f});
        ListAdd(blobShapes, Vector4{1.0f, 1.0f, 1.0f, 1.0f});
    }
}

void BlobMaskRenderer::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // Null until Setup or OnBeginHook has made the lists. The fit comes second because it reads
    // what UpdateBlobs has just written.
    if (blobPositions)
    {
        UpdateBlobs();
        FitDisplayToBlobs();
    }
}

void BlobMaskRenderer::UpdateBlobs()
{
    XentraListRef<BlobCharacter*> roster = RequiredList(blobRoster);
    // Runs over the slots made in OnBeginHook and not over the roster: if the roster has become
    // shorter, the slots left over are zeroed, and a zero radius keeps them out of BlobReach.
    for (int32_t i = 0; i < blobPositions.Count(); ++i)
    {
        if (i >= roster.Count())
        {
            blobPositions.At(i) = Vector4{};
            continue;
        }
        BlobCharacter* c = Required(roster.At(i));
        BlobCorePart* core = Required(c->corePart);
        BlobShape* shape = Required(c->shape);
        const float speed2 = Required(c->body)->get_velocity().get_sqrMagnitude();
        // The weight of the core's position against the character's own. At rest it is 1 and the
        // blob sits on its core; at speed 10 it is 0.875, and from speed 20 on it stays at 0.5,
        // halfway between the two.
        const float w = Mathf::Lerp(1.0f, 0.5f, speed2 / 400.0f);
        const Vector3 p = Vector3::Lerp(Transform::Of(c)->get_position(), Required(core->transform)->get_position(), w) + core->GetAnimatedOffset();
        // A medium blob with a growth of 0.5 and a size of 1 gets 0.7 * 1.1 = 0.77. The unclamped
        // interpolation lets growth go past 1: a growth of 2 gives a factor of 1.4.
        const float r = BaseRadius(c->state) * Mathf::LerpUnclamped(1.0f, 1.2f, shape->growth.x) * shape->size;
        // The radius is stored squared. BlobReach takes it back as r^2, so the two must change
        // together.
        blobPositions.At(i) = Vector4{p.x, p.y, p.z, r * r};
        blobShapes.At(i) = Vector4{shape->squash.x, shape->squash.y, 1.0f, 1.0f};
    }
    // With an empty roster nothing is uploaded and the material keeps the arrays it had.
    if (blobPositions.Count() > 0)
    {
        blobMaterial->SetVectorArrayID(positionsId, blobPositions);
        blobMaterial->SetVectorArrayID(shapesId, blobShapes);
    }
    const bool primary = Required(focusPrimary)->flag;
    // The secondary record is required only when the primary flag is off; the chosen record must
    // have a focus transform.
    Transform* focus = Required(primary ? focusPrimary->focus : Required(focusSecondary)->focus);
    const Vector3 f = focus->get_position();
    // The third component swings between 1 and 1.1 and back in 0.02 seconds; the fourth tells the
    // shader which focus is in use, 3 for the primary and 0 for the secondary.
    displayMaterial->SetVectorID(focusId, Vector4{f.x, f.y, 1.0f + Mathf::PingPong(VelmoEngine::Time::get_time() * 10.0f, 0.1f), primary ? 3.0f : 0.0f});
}

// Bounds the part of the display the mask can cover. On success rect holds two world corners, low
// x and y then high x and y, and not a corner with a size as viewRect does. False means no usable
// bound, and the caller then shows the whole quad.
bool BlobMaskRenderer::BlobReach(Vector4& rect)
{
    if (!Object::op_Implicit(maskCamera) || viewRect.z <= 0.0f || viewRect.w <= 0.0f)
        return false;
    // The mask is set where the blobs' field passes 0.8 (the mask shader's
    // lower edge). The field is a sum of one term a blob, so there one term
    // passes 0.8 / n: within sqrt(r^2 n / 0.8) of its blob, in its squashed
    // units (the shader's floor of 0.05 on the squash included).
    int32_t n = 0;
    for (int32_t i = 0; i < blobPositions.Count(); ++i)
        n += blobPositions.At(i).w > 0.0f ? 1 : 0;
    if (n == 0)
        return false;
    float world[2][2] = {{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
    for (int32_t i = 0; i < blobPositions.Count(); ++i)
    {
        const Vector4 b = blobPositions.At(i);
        if (b.w <= 0.0f)
            continue;
        const Vector4 shape = blobShapes.At(i);
        // The reach grows with the number of blobs, since their terms add up. With r^2 = 1, one
        // blob reaches 1.05 * sqrt(1 / 0.8) = 1.17 and two reach 1.66 each; the factor 1.05 is a
        // margin.
        const float reach = 1.05f * std::sqrt(b.w * static_cast<float>(n) / 0.8f);
        const float rx = std::max(std::fabs(shape.x), 0.05f) * reach, ry = std::max(std::fabs(shape.y), 0.05f) * reach;
        world[0][0] = std::min(world[0][0], b.x - rx);
        world[0][1] = std::min(world[0][1], b.y - ry);
        world[1][0] = std::max(world[1][0], b.x + rx);
        world[1][1] = std::max(world[1][1], b.y + ry);
    }
    // The mask's texels whose centres see that rectangle (the mask camera
    // looks at the blob quad's plane), widened by the bilinear footprint and
    // a texel more, as the display's texture coordinates.
    const float width = static_cast<float>(maskCamera->get_pixelWidth()), height = static_cast<float>(maskCamera->get_pixelHeight());
    float texel[2][2] = {{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
    // Bit 0 of corner picks the low or high x and bit 1 the low or high y. All four are projected
    // and sorted by min and max, because the image can run against the world's axes.
    for (int corner = 0; corner < 4; ++corner)
    {
        const Vector3 s = maskCamera->WorldToScreenPoint(Vector3{world[corner & 1][0], world[corner >> 1][1], maskPlaneZ});
        // A corner that isn't in front of the camera has no usable screen position. Written as a
        // negation, the test also rejects a NaN.
        if (!(s.z > 0.0f))
            return false;
        texel[0][0] = std::min(texel[0][0], s.x);
        texel[0][1] = std::min(texel[0][1], s.y);
        texel[1][0] = std::max(texel[1][0], s.x);
        texel[1][1] = std::max(texel[1][1], s.y);
    }
    // Low and high edges of 100.2 and 200.4 become 97.5 and 202.5 before the division by the
    // width. Texel centres lie at half numbers, hence the 0.5 taken off before rounding.
    const float u0 = (std::floor(texel[0][0] - 0.5f) - 1.5f) / width, u1 = (std::ceil(texel[1][0] - 0.5f) + 2.5f) / width;
    const float v0 = (std::floor(texel[0][1] - 0.5f) - 1.5f) / height, v1 = (std::ceil(texel[1][1] - 0.5f) + 2.5f) / height;
    // Near an edge the sampler's wrapping decides what shows: the whole quad.
    if (!(u0 > 0.0f && v0 > 0.0f && u1 < 1.0f && v1 < 1.0f))
        return false;
    // The display's mapping (x runs from the rectangle's right edge), back
    // to world points.
    rect = Vector4{viewRect.x + (1.0f - u1) * viewRect.z, viewRect.y + v0 * viewRect.w, viewRect.x + (1.0f - u0) * viewRect.z,
                   viewRect.y + v1 * viewRect.w};
    return true;
}

// Records the original pose together with two linear maps: centre and axes lead from mesh to
// world, origin and per-unit steps from world to mesh. FitDisplayToBlobs works from these and not
// from the live transform, which it changes itself, so the fits don't build on one another.
void BlobMaskRenderer::MeasureDisplayQuad(Transform* quad)
{
    displayFitted = false;
    displayBasePosition = quad->get_position();
    displayBaseScale = quad->get_localScale();
    displayWorldCentre = quad->TransformPoint(Vector3{});
    displayWorldAxisX = quad->TransformPoint(Vector3{1.0f, 0.0f, 0.0f}) - displayWorldCentre;
    displayWorldAxisY = quad->TransformPoint(Vector3{0.0f, 1.0f, 0.0f}) - displayWorldCentre;
    // The inverse map is taken at the depth of the quad's centre, so it holds for world points on
    // that plane.
    const float z = displayWorldCentre.z;
    displayMeshOrigin = quad->InverseTransformPoint(Vector3{0.0f, 0.0f, z});
    // The difference of two mapped points drops the translation and leaves the change in mesh
    // units for one world unit of x.
    displayMeshPerX = quad->InverseTransformPoint(Vector3{1.0f, 0.0f, z}) - displayMeshOrigin;
    displayMeshPerY = quad->InverseTransformPoint(Vector3{0.0f, 1.0f, z}) - displayMeshOrigin;
}

void BlobMaskRenderer::FitDisplayToBlobs()
{
    if (!Object::op_Implicit(displayRenderer))
        return;
    Transform* quad = Transform::Of(displayRenderer);
    Vector4 rect{};
    // Starts as an inverted, empty range. If BlobReach fails it stays inverted through the
    // clamping below, and the quad gets its original pose back.
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    if (BlobReach(rect))
        for (int corner = 0; corner < 4; ++corner)
        {
            // All four corners are mapped, since a turned or mirrored quad can swap which of them
            // is lowest in mesh units.
            const Vector3 m = displayMeshOrigin + displayMeshPerX * ((corner & 1) ? rect.z : rect.x) + displayMeshPerY * ((corner >> 1) ? rect.w : rect.y);
            lo[0] = std::min(lo[0], m.x);
            lo[1] = std::min(lo[1], m.y);
            hi[0] = std::max(hi[0], m.x);
            hi[1] = std::max(hi[1], m.y);
        }
    // The quad's mesh spans -0.5 to 0.5.
    for (int k = 0; k < 2; ++k)
    {
        lo[k] = std::max(lo[k], -0.5f);
        hi[k] = std::min(hi[k], 0.5f);
    }
    // Also true when the blobs lie wholly beside the quad: a range of 0.6 to 0.9 is clamped to 0.6
    // and 0.5, which is empty.
    if (!(lo[0] < hi[0] && lo[1] < hi[1]))
    {
        // The transform is written only if an earlier fit had changed it.
        if (displayFitted)
        {
            quad->set_position(displayBasePosition);
            quad->set_localScale(displayBaseScale);
            displayFitted = false;
        }
        return;
    }
    // A range of 0 to 0.5 in x has its centre at 0.25 and a width of 0.5, so the quad moves a
    // quarter of its width along its x axis and gets half its base scale.
    const float cx = 0.5f * (lo[0] + hi[0]), cy = 0.5f * (lo[1] + hi[1]);
    quad->set_position(displayWorldCentre + displayWorldAxisX * cx + displayWorldAxisY * cy);
    quad->set_localScale(Vector3{displayBaseScale.x * (hi[0] - lo[0]), displayBaseScale.y * (hi[1] - lo[1]), displayBaseScale.z});
    displayFitted = true;
}

// The copies and the mask are this behaviour's own: left behind, every
// visit would leave two materials and a render texture.
void BlobMaskRenderer::OnTeardownHook()
{
    ModularBehaviour::OnTeardownHook();
    // The camera lets go of the texture before the texture is destroyed.
    if (Object::op_Implicit(maskCamera))
        maskCamera->set_targetTexture(nullptr);
    DestroyIfAlive(maskTexture);
    DestroyIfAlive(blobMaterial);
    DestroyIfAlive(displayMaterial);
    // Cleared so that no destroyed object stays referenced and a second teardown finds nothing to
    // do.
    maskTexture = nullptr;
    blobMaterial = displayMaterial = nullptr;
}

void RegisterBlobMaskClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t runtime = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // For the plain data classes, which are marked serializable so that they can be stored inside
    // the behaviours holding them.
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<BlobCorePart, XentraObject>(image, "", "BlobCorePart", record)
        .Field("transform", &BlobCorePart::transform)
        .Field("direction", &BlobCorePart::direction)
        .Field("curve", &BlobCorePart::curve)
        .Field("time", &BlobCorePart::time)
        .Method("GetAnimatedOffset", &BlobCorePart::GetAnimatedOffset);
    XentraClassBuilder<BlobShape, XentraObject>(image, "", "BlobShape", record)
        .Field("growth", &BlobShape::growth)
        .Field("size", &BlobShape::size)
        .Field("squash", &BlobShape::squash);
    XentraClassBuilder<BlobCharacter, ModularBehaviour>(image, "", "BlobCharacter")
        .Constructor(&BlobCharacter::Ctor)
        .Field("body", &BlobCharacter::body)
        .Field("state", &BlobCharacter::state)
        .Field("corePart", &BlobCharacter::corePart)
        .Field("shape", &BlobCharacter::shape)
        .Method("OnUpdateHook", &BlobCharacter::OnUpdateHook, slot);
    XentraClassBuilder<BlobFocus, XentraObject>(image, "", "BlobFocus", record)
        .Field("flag", &BlobFocus::flag)
        .Field("focus", &BlobFocus::focus);
    XentraClassBuilder<BlobRoomParts, VelmoEngine::MonoBehaviour>(image, "", "BlobRoomParts")
        .Constructor(&BlobRoomParts::Ctor)
        .Field("roster", &BlobRoomParts::roster)
        .Field("focusPrimary", &BlobRoomParts::focusPrimary)
        .Field("focusSecondary", &BlobRoomParts::focusSecondary)
        .Field("displayRenderer", &BlobRoomParts::displayRenderer)
        .Field("blobRenderer", &BlobRoomParts::blobRenderer)
        .Field("mainCamera", &BlobRoomParts::mainCamera);
    XentraClassBuilder<TierKeyword, XentraObject>(image, "", "TierKeyword", record)
        .Field("keyword", &TierKeyword::keyword)
        .Field("filter", &TierKeyword::filter);
    using R = BlobMaskRenderer;
    // Only the two source materials and the tier keywords are registered as serialized fields; the
    // rest is runtime state that Ctor, Setup, OnBeginHook and the updates fill again.
    XentraClassBuilder<R, ModularBehaviour>(image, "", "BlobMaskRenderer")
        .Constructor(&R::Ctor)
        .Field("blobMaterialSource", &R::blobMaterialSource)
        .Field("displayMaterialSource", &R::displayMaterialSource)
        .Field("tierKeywords", &R::tierKeywords)
        .Field("blobMaterial", &R::blobMaterial, runtime)
        .Field("displayMaterial", &R::displayMaterial, runtime)
        .Field("countId", &R::countId, runtime)
        .Field("positionsId", &R::positionsId, runtime)
        .Field("shapesId", &R::shapesId, runtime)
        .Field("focusId", &R::focusId, runtime)
        .Field("blobPositions", &R::blobPositions, runtime)
        .Field("blobShapes", &R::blobShapes, runtime)
        .Field("maskLayer", &R::maskLayer, runtime)
        .Field("maskCamera", &R::maskCamera, runtime)
        .Field("maskTexture", &R::maskTexture, runtime)
        .Field("displayRenderer", &R::displayRenderer, runtime)
        .Field("blobRoster", &R::blobRoster, runtime)
        .Field("focusPrimary", &R::focusPrimary, runtime)
        .Field("focusSecondary", &R::focusSecondary, runtime)
        .Field("formatCandidates", &R::formatCandidates, runtime)
        .Field("viewRect", &R::viewRect, runtime)
        .Field("maskPlaneZ", &R::maskPlaneZ, runtime)
        .Field("displayBasePosition", &R::displayBasePosition, runtime)
        .Field("displayBaseScale", &R::displayBaseScale, runtime)
        .Field("displayWorldCentre", &R::displayWorldCentre, runtime)
        .Field("displayWorldAxisX", &R::displayWorldAxisX, runtime)
        .Field("displayWorldAxisY", &R::displayWorldAxisY, runtime)
        .Field("displayMeshOrigin", &R::displayMeshOrigin, runtime)
        .Field("displayMeshPerX", &R::displayMeshPerX, runtime)
        .Field("displayMeshPerY", &R::displayMeshPerY, runtime)
        .Field("displayFitted", &R::displayFitted, runtime)
        .Method("OnInitHook", &R::OnInitHook, slot)
        .Method("OnBeginHook", &R::OnBeginHook, slot)
        .Method("OnUpdateHook", &R::OnUpdateHook, slot)
        .Method("OnTeardownHook", &R::OnTeardownHook, slot);
}
} // namespace Game
