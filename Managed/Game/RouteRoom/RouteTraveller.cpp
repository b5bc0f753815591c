/*
 * Moves, colours and draws a traveller along a route path, on top of the movement that PathMover
 * supplies. OnBeginHook gathers meshes and creates the texture and colour slots,
 * OnDeferredStartHook fetches the room's tables and shader property ids, and StartOnPath or a node
 * event calls ChooseRoute to pick the next texture and palette. Step then runs after each base
 * update and eases the material towards those targets. RenderSelf draws the meshes directly,
 * because the renderers are switched off in play. A null targetTexture means that play has not
 * begun, and both Step and RenderSelf return early on it.
 */
#include "Managed/Game/RouteRoom/RouteTraveller.h"

#include <cmath>
#include <cstdio>

#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/GameSoundManager.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"
#include "Managed/Game/RouteRoom/CargoToy.h"
#include "Managed/Game/RouteRoom/ListUpdater.h"
#include "Managed/Game/RouteRoom/RouteEmitters.h"
#include "Managed/Game/RouteRoom/RouteRoomContent.h"
#include "Managed/Game/RouteRoom/RouteTables.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Graphics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/PhysicsApi.h"
#include "Managed/VelmoEngine/Renderer.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Color;
using VelmoEngine::Material;
using VelmoEngine::Mathf;
using VelmoEngine::Object;
using VelmoEngine::Time;
using VelmoEngine::Transform;
using VelmoEngine::Vector3;

namespace
{
// The traveller's shader properties (game/shaders/RouteTraveller*.json).
const char kHeightName[] = "_Height";
const char kScrollName[] = "_Scroll";
const char kColorName[] = "_Color";
const char kGlowName[] = "_Glow";
const char kScrollSpeedName[] = "_ScrollSpeed";
const char kRouteTextureName[] = "_RouteTex";
const char kTextureBlendName[] = "_RouteBlend";
const char kHeightOnName[] = "_HeightOn";

namespace route_traveller_local
{
// Each call creates a managed string, so it is used in constructors and start hooks, while the
// per-frame code works with stored ids.
int32_t PropertyId(const char* name)
{
    return VelmoEngine::Shader::PropertyToID(xentra_string_new(name));
}
} // namespace route_traveller_local

// Both the renderer and its material have to be present. Code that sets properties for this
// traveller goes through here, whereas CopyAppearance works on the shared materials.
Material* MaterialOf(VelmoEngine::Renderer* renderer)
{
    return Required(Required(renderer)->get_material());
}

VelmoEngine::Mesh* SharedMeshOf(VelmoEngine::Renderer* renderer)
{
    return Required(VelmoEngine::Generic::GetComponent<VelmoEngine::MeshFilter>(Required(renderer)))->get_sharedMesh();
}

Vector3 SensorPosition(RouteTraveller* traveller)
{
    return Required(Required(Required(traveller)->sensor)->transform)->get_position();
}
} // namespace

const char TextureSlot::kHasTextureName[] = "_HasSlotTex";
const char TextureSlot::kTextureName[] = "_SlotTex";
const char TextureSlot::kIndexName[] = "_SlotIndex";
// OnBeginHook appends the numbers 1 to 4 to this prefix to form the names of the four colour
// properties.
const char RouteTraveller::kColorPrefix[] = "_Palette";

// ---- TextureSlot ----------------------------------------------------------------

void TextureSlot::Ctor()
{
    hasTextureId = route_traveller_local::PropertyId(kHasTextureName);
    texturePropertyId = route_traveller_local::PropertyId(kTextureName);
    indexPropertyId = route_traveller_local::PropertyId(kIndexName);
}

// Ctor must have run first, as it looks up the three ids used here. The texture is written even
// when it is null, and the 1 or 0 beside it tells the shader whether there is one.
void TextureSlot::ApplyTo(Material* material)
{
    Required(material)->SetIntID(indexPropertyId, index);
    material->SetFloatID(hasTextureId, Object::op_Implicit(texture) ? 1.0f : 0.0f);
    material->SetTextureID(texturePropertyId, texture);
}

// ---- RouteTraveller -------------------------------------------------------------

void RouteTraveller::Ctor()
{
    // A negative time means not arrived. Step relies on this to note the moment of arrival once.
    arrivalTime = -1.0f;
    PathMover::Ctor();
}

// The engine's start of the traveller: meshes, scale and body, renderers
// handed over to the traveller's own drawing.
void RouteTraveller::OnBeginHook()
{
    PathMover::OnBeginHook();
    bodyMesh = SharedMeshOf(bodyRenderer);
    shellMesh = SharedMeshOf(shellRenderer);
    // Taken before Step starts to scale the body. Step and ResetMotion both compute from this
    // value, so the full size is not lost while the body is shown thin.
    baseScale = Transform::Of(bodyRenderer)->get_localScale();
    body = VelmoEngine::Generic::GetComponent<VelmoEngine::Rigidbody>(static_cast<VelmoEngine::Component*>(this));
    // Outside play the renderers stay enabled and no slots are made, which leaves targetTexture
    // null.
    if (!VelmoEngine::Application::get_isPlaying())
        return;
    // RenderSelf draws these meshes itself in play, so leaving the renderers on would draw them
    // twice.
    bodyRenderer->set_enabled(false);
    Required(shellRenderer)->set_enabled(false);
    if (Object::op_Implicit(extraRenderer))
        extraRenderer->set_enabled(false);
    if (scrollsHeight)
        MaterialOf(bodyRenderer)->SetFloatID(route_traveller_local::PropertyId(kHeightOnName), 1.0f);
    MaterialOf(bodyRenderer)->SetColorID(route_traveller_local::PropertyId(kColorName), Required(appearance)->color);
    // NewRecord leaves the fields at their defaults. Ctor is called separately to look up the
    // property ids.
    targetTexture = NewRecord<TextureSlot>();
    targetTexture->Ctor();
    shownTexture = NewRecord<TextureSlot>();
    shownTexture->Ctor();
    colorSlots = XentraArrayRef<ColorSlot*>{xentra_array_new(XentraClassBinding<ColorSlot>::klass, 4)};
    for (int32_t i = 0; i < 4; ++i)
    {
        ColorSlot* slot = NewRecord<ColorSlot>();
        char name[32];
        // Gives _Palette1 to _Palette4; the property numbers start at 1 while the array starts at
        // 0.
        std::snprintf(name, sizeof name, "%s%d", kColorPrefix, i + 1);
        slot->propertyId = route_traveller_local::PropertyId(name);
        colorSlots.At(i) = slot;
    }
}

// The room's start: route table, palette and property ids, then the reset.
void RouteTraveller::OnDeferredStartHook()
{
    PathMover::OnDeferredStartHook();
    RouteRoomContent* content = Required(RouteRoomView());
    routes = content->routeTable;
    paletteSource = content->palette;
    heightId = route_traveller_local::PropertyId(kHeightName);
    colorId = route_traveller_local::PropertyId(kColorName);
    glowId = route_traveller_local::PropertyId(kGlowName);
    scrollId = route_traveller_local::PropertyId(kScrollName);
    textureId = route_traveller_local::PropertyId(kRouteTextureName);
    textureBlendId = route_traveller_local::PropertyId(kTextureBlendName);
    Material* material = MaterialOf(bodyRenderer);
    material->SetFloatID(glowId, 0.0f);
    const int32_t speedId = route_traveller_local::PropertyId(kScrollSpeedName);
    // A material without this property leaves scrollSpeed at the value it already had.
    if (material->HasPropertyID(speedId))
        scrollSpeed = material->GetFloatID(speedId);
    // Needs the body and baseScale that OnBeginHook stored, so that hook must have run before this
    // one.
    ResetMotion();
}

void RouteTraveller::OnUpdateHook()
{
    // The base update goes first, so Step sees position and state as PathMover left them for this
    // frame.
    PathMover::OnUpdateHook();
    Step();
}

void RouteTraveller::ResetMotion()
{
    VelmoEngine::Rigidbody* rigid = Required(body);
    rigid->set_velocity(Vector3::zeroVector);
    rigid->set_angularVelocity(Vector3::zeroVector);
    // The start position is a fraction of the length, capped at the path's end: with length 10, a
    // fraction of 0.3 gives 3 and a fraction of 1.5 gives 10.
    position = Mathf::Min(startFraction * length, length);
    Transform::Of(Required(bodyRenderer))->set_localScale(baseScale);
}

// Can only follow OnDeferredStartHook, which sets the routes and paletteSource that this method
// and ChooseRoute require. The path is stored first because ChooseRoute(nullptr) falls back on it.
void RouteTraveller::StartOnPath(RoutePath* newPath)
{
    path = Required(newPath);
    Required(appearance)->color = Required(paletteSource)->color;
    // The node count over 5 in whole steps: a path of fewer than five nodes
    // starts where it is, a longer one that many path lengths on (clamped).
    SetPathAndAdvance(newPath, newPath->ComputeLength() * static_cast<float>(newPath->NodeCount() / 5));
    Required(Required(RouteRoomView())->pathRegistry)->Register(newPath);
    ChooseRoute(nullptr);
    // Puts the blend at the end opposite its target, so a fade runs in either case. A new texture
    // starts at 1 and fades out; an unchanged one starts at 0 and fades in.
    blendCurrent = 1.0f - blendTarget;
}

// Picks the route record, palette index, texture and palette for forPath, or for the current path
// when it is null. It only sets targets; StepTexture and StepColors bring them to the screen over
// the next frames. The path must have a record in the route table.
void RouteTraveller::ChooseRoute(RoutePath* forPath)
{
    RoutePath* chosen = forPath ? forPath : path;
    route = Required(routes)->RecordFor(chosen);
    RouteRandom* random = Required(Required(RouteRoomView())->routeRandom);
    // Seeding again on each call makes the choice a function of the path alone, so repeated calls
    // for one path give the same index and texture.
    random->Seed(Required(chosen)->seed);
    TextureSlot* target = Required(targetTexture);
    RouteRecord* record = Required(route);
    // The curve's value is rounded to the nearest whole number, and halves go to the even one in
    // the default rounding mode, so 2.5 becomes 2. A record with a curve uses the first draw here,
    // which leaves the second for the texture below.
    target->index = record->indexCurve ? static_cast<int32_t>(std::nearbyint(random->CurveValue(record->indexCurve))) : -1;
    if (Object::op_Implicit(record->texture))
    {
        XentraArrayRef<VelmoEngine::Texture*> textures = routes->textures;
        target->texture = record->texture;
        // Entry 1 of the texture list acts as a marker: a record that names it gets a random entry
        // from index 2 upward. Any other texture is used as it is.
        if (textures.Length() > 1 && record->texture == textures.At(1))
        {
            const int32_t count = static_cast<int32_t>(textures.Length());
            // With five textures there are three to choose from. A draw of 0.5 gives 0.5 * 3 =
            // 1.5, cut to 1, so entry 3 is taken.
            target->texture = textures.At(2 + static_cast<int32_t>(random->NextValue() * static_cast<float>(count - 2)));
        }
    }
    else
    {
        target->texture = nullptr;
    }
    // A target of 0 asks StepTexture to fade out and swap. If the wanted texture is already
    // showing, the target is 1 and no swap is needed.
    blendTarget = target->texture == Required(shownTexture)->texture ? 1.0f : 0.0f;
    palette = Required(paletteSource)->ListAt(target->index);
}

// Returns the traveller's own slot, not a copy, so the next ChooseRoute changes what the caller
// holds. The call leaves path alone but does replace the route, the blend target and the palette.
TextureSlot* RouteTraveller::ChooseRouteAndGetSlot(RoutePath* forPath)
{
    ChooseRoute(forPath);
    return targetTexture;
}

void RouteTraveller::OnNodeReached(RouteNode* node)
{
    RoomAudioSet1* set = Required(SoundBankCache::roomSet1());
    // Kinds other than 8, 16 and 32 keep this sound.
    OneShotSoundAsset* kindSound = set->nodeKindSoundOther;
    switch (Required(node)->kind)
    {
    case 16: kindSound = set->nodeKindSound16; break;
    case 8: kindSound = set->nodeKindSound8; break;
    case 32: kindSound = set->nodeKindSound32; break;
    default: break;
    }
    SoundPlay(kindSound, 0.0f, -1.0f, -1.0f);
    SoundPlay(set->nodeSound, 0.0f, -1.0f, -1.0f);
    PathMover::OnNodeReached(node);
    NotifyLongRoute();
    // Comes after the base handler so that the choice uses the path as that handler left it.
    ChooseRoute(nullptr);
}

void RouteTraveller::OnNodeLeft(RouteNode* node)
{
    RoomAudioSet1* set = Required(SoundBankCache::roomSet1());
    SoundPlay(set->leaveSound, 0.0f, -1.0f, -1.0f);
    SoundPlay(set->nodeSound, 0.0f, -1.0f, -1.0f);
    PathMover::OnNodeLeft(node);
    NotifyLongRoute();
    ChooseRoute(nullptr);
}

// A move is a stop request of that frame: the traveller settles three
// frames after it last moved.
void RouteTraveller::OnMoved(float moved)
{
    PathMover::OnMoved(moved);
    // Any negative value makes SetStopped record the current frame, which restarts the wait that
    // IsSettled measures.
    SetStopped(-1.0f);
}

void RouteTraveller::OnStopped(float moved)
{
    PathMover::OnStopped(moved);
    SetStopped(moved);
}

void RouteTraveller::NotifyLongRoute()
{
    // Five nodes is also the count from which StartOnPath begins to advance a path.
    if (path && path->NodeCount() >= 5)
        Required(Required(RouteRoomView())->emitterGroup)->PlayFirstPreset();
}

// A negative x stamps the current frame as the last movement; zero or more leaves the stamp alone.
// The colour is sent again in both cases.
void RouteTraveller::SetStopped(float x)
{
    if (x < 0.0f)
        stopFrame = Time::get_frameCount();
    Material* material = MaterialOf(bodyRenderer);
    // Back at the very start of the path the traveller returns to state 0 and its glow goes out,
    // which also ends the arrival branch in Step.
    if (position == 0.0f)
    {
        state = 0;
        material->SetFloatID(glowId, 0.0f);
    }
    material->SetColorID(colorId, Required(appearance)->color);
}

bool RouteTraveller::IsSettled()
{
    // The comparison is strict: after a move in frame 100 this is false up to frame 103 and true
    // from 104.
    return Time::get_frameCount() - stopFrame > 3;
}

// True when the other sensor is higher than this one and lies within radius * factor of it,
// measured on the ground plane only. With radius 0.5 and factor 1, an offset of (0.3, 2, 0.3)
// counts as close, since its flat distance is about 0.42.
bool RouteTraveller::IsClose(RouteTraveller* other, float factor)
{
    Vector3 d = SensorPosition(other) - SensorPosition(this);
    if (!(d.y > 0.0f))
        return false;
    // Height has done its work in the test above. Left in, it would make a sensor far overhead
    // fail the distance test.
    d.y = 0.0f;
    return d.get_magnitude() < sensor->radius * factor;
}

bool RouteTraveller::IsApproaching(RouteTraveller* other)
{
    // IsClose goes first because it checks both sensors and their transforms, which the dot
    // product then uses unchecked. A negative product means that the two up axes point more
    // against each other than along.
    return IsClose(other, 1.0f) && Vector3::Dot(other->sensor->transform->get_up(), sensor->transform->get_up()) < 0.0f;
}

Vector3 RouteTraveller::GetAnchorPosition()
{
    return Required(anchor)->get_position();
}

void RouteTraveller::Push(float x, float y, float z)
{
    // An impulse takes effect at once and is divided by the body's mass, so a heavier traveller
    // gains less speed from the same values.
    Required(body)->AddForce(Vector3{x, y, z}, VelmoEngine::ForceMode::Impulse);
}

void RouteTraveller::Spin(float amount)
{
    VelmoEngine::Rigidbody* rigid = Required(body);
    // Adds to the present spin around the traveller's own forward axis. A negative amount turns it
    // the other way, and the body's mass plays no part.
    rigid->set_angularVelocity(rigid->get_angularVelocity() + Transform::Of(this)->get_forward() * amount);
}

void RouteTraveller::CopyAppearance(RouteTraveller* other)
{
    PathAppearance* mine = Required(appearance);
    PathAppearance* theirs = Required(Required(other)->appearance);
    // The values are copied one by one, so the two travellers keep separate appearance objects and
    // a later change to one does not reach the other.
    mine->color = theirs->color;
    mine->valueA = theirs->valueA;
    mine->valueB = theirs->valueB;
    Required(bodyRenderer)->set_sharedMaterial(Required(other->bodyRenderer)->get_sharedMaterial());
    Required(shellRenderer)->set_sharedMaterial(Required(other->shellRenderer)->get_sharedMaterial());
}

void RouteTraveller::ReceiveCargo(CargoKind* kind)
{
    ++deliveries;
    Required(RouteRoomView())->OnCargoDelivered(kind);
}

// Does the visual work of one frame. State 2 is the arrival, where only the glow changes; in other
// states the body's size and place follow the position along the path. Texture and colour fades go
// on in both.
void RouteTraveller::Step()
{
    if (!targetTexture)
        return; // not started in play
    const float dt = Time::get_deltaTime();
    Material* material = MaterialOf(bodyRenderer);
    if (state == 2)
    {
        if (arrivalTime < 0.0f)
        {
            // Stored on the first frame in state 2 only, so the arrival curve starts at time 0 and
            // the message is logged once per arrival.
            arrivalTime = Time::get_time();
            VelmoEngine::Debug::Log("RouteTraveller: arrived at the route's end", this);
        }
        // The curve is scaled by 4 without clamping: a value of 0.5 gives a glow of 2, and 1.5
        // gives 6.
        material->SetFloatID(glowId, Mathf::LerpUnclamped(0.0f, 4.0f, CurveEvaluate(arrivalCurve, Time::get_time() - arrivalTime)));
    }
    else
    {
        // Clears the mark on each frame outside state 2, so that a later arrival is timed afresh.
        arrivalTime = -1.0f;
        // The body reaches full width over the first tenth of the path. With length 10, position
        // 0.5 gives s = 0.5 and any position from 1 on gives 1. Height is not scaled.
        const float s = Mathf::Clamp01(position / (length * 0.1f));
        Transform* bodyTransform = Transform::Of(bodyRenderer);
        bodyTransform->set_localScale(Vector3{s * baseScale.x, baseScale.y, s * baseScale.z});
        bodyTransform->set_position(Vector3::Lerp(Required(startPoint)->get_position(), Required(endPoint)->get_position(), position / length));
    }
    StepTexture(dt);
    StepColors(dt);
    // Only the traveller that the room names updates the shared list, so additional travellers do
    // not update it again in the same frame.
    if (RouteRoomView() && RouteRoomView()->routeTraveller == this)
        UpdateEmitterList();
}

void RouteTraveller::UpdateEmitterList()
{
    ListUpdater::GetInstance()->UpdateAll();
}

// Fade out, swap the texture at 0, fade back in.
void RouteTraveller::StepTexture(float dt)
{
    if (blendCurrent == blendTarget)
        return;
    Material* material = MaterialOf(bodyRenderer);
    // A full fade takes 1 / 20 s, about three frames at 60 frames per second, and a texture change
    // takes one fade out and one back in.
    blendCurrent = Mathf::MoveTowards(blendCurrent, blendTarget, dt * 20.0f);
    material->SetFloatID(textureBlendId, blendCurrent);
    // The swap waits until the blend has reached 0, where the old texture no longer shows.
    // Recording it in shownTexture is what lets ChooseRoute see later that the same texture needs
    // no swap.
    if (Mathf::Approximately(blendCurrent, blendTarget) && blendTarget == 0.0f)
    {
        material->SetTextureID(textureId, targetTexture->texture);
        shownTexture->texture = targetTexture->texture;
        blendTarget = 1.0f;
    }
}

void RouteTraveller::StepColors(float dt)
{
    // There is no palette until ChooseRoute has run. After that it must hold at least four
    // colours, one for each slot.
    if (!palette)
        return;
    Material* material = MaterialOf(bodyRenderer);
    RouteEmitterGroup* group = Required(Required(RouteRoomView())->emitterGroup);
    const float progress = GetNormalizedPosition();
    for (int32_t i = 0; i < 4; ++i)
    {
        ColorSlot* slot = colorSlots.At(i);
        // Covers a share of the remaining distance each frame, a third of it at 60 frames per
        // second, so the colour moves fast at first and then settles.
        slot->color = Color::Lerp(slot->color, palette->colors.At(i), dt * 20.0f);
        material->SetColorID(slot->propertyId, slot->color);
        colorMix = Mathf::MoveTowards(colorMix, progress, dt * (progress < 0.1f ? 0.1f : 2.0f));
        // The emitters get a colour between the palette's base colour and the slot's own: halfway
        // at a colorMix of 0.05, and the full slot colour at 0.1. The body's material above gets
        // the slot colour unmixed.
        const Color sent = Color::Lerp(paletteSource->baseColor, slot->color, colorMix / 0.1f);
        group->SetSlotColor(slot->propertyId, 1, sent);
    }
}

// Registered under the name OnRenderObject, by which the engine calls it. All material properties
// are set before the first draw, since each draw happens immediately with the values of that
// moment.
void RouteTraveller::RenderSelf()
{
    if (!VelmoEngine::Application::get_isPlaying() || !targetTexture)
        return;
    VelmoEngine::Camera* camera = VelmoEngine::Camera::get_current();
    // The meshes are drawn by hand, so the camera's layer filter has to be applied here. An object
    // on layer 3 is drawn only if bit 3, value 8, is set in the culling mask.
    if (!Object::op_Implicit(camera) || (camera->get_cullingMask() & (1 << get_gameObject()->get_layer())) == 0)
        return;
    Material* bodyMaterial = MaterialOf(bodyRenderer);
    Material* shellMaterial = MaterialOf(shellRenderer);
    if (scrollsHeight)
    {
        // The sensor's height is wanted in the body's local space, so it is worked out anew for
        // each draw as the body moves and changes size.
        const Vector3 local = Transform::Of(bodyRenderer)->InverseTransformPoint(SensorPosition(this));
        bodyMaterial->SetFloatID(heightId, local.y);
        const float scroll = Time::get_time() / -20.0f * scrollSpeed;
        // Keeps only the fraction, so the value stays between 0 and 1 however long the game runs.
        // At time 30 and speed 1, scroll is -1.5, its floor is -2 and the shader gets 0.5.
        bodyMaterial->SetFloatID(scrollId, scroll - Mathf::Floor(scroll));
    }
    // The shell is drawn in two passes with the body between them, so the order of these three
    // calls is part of the look.
    DrawMeshWith(Transform::Of(shellRenderer), shellMesh, shellMaterial, 0);
    DrawMeshWith(Transform::Of(bodyRenderer), bodyMesh, bodyMaterial, 0);
    DrawMeshWith(Transform::Of(shellRenderer), shellMesh, shellMaterial, 1);
    if (Object::op_Implicit(extraRenderer))
        DrawMeshWith(Transform::Of(extraRenderer), SharedMeshOf(extraRenderer), extraRenderer->get_sharedMaterial(), 0);
}

void RouteTraveller::DrawGizmos()
{
    // Uses plain tests in place of Required, so a traveller whose sensor is not set up yet simply
    // draws no sphere.
    if (sensor && Object::op_Implicit(sensor->transform))
        VelmoEngine::Gizmos::DrawWireSphere(sensor->transform->get_position(), sensor->radius);
}

void RouteTraveller::DrawMeshWith(Transform* transform, VelmoEngine::Mesh* mesh, Material* material, int32_t pass)
{
    // DrawMeshNow uses whichever pass was set last, so SetPass has to come directly before it.
    Required(material)->SetPass(pass);
    VelmoEngine::Graphics::DrawMeshNow(mesh, Required(transform)->get_localToWorldMatrix());
}

void RegisterRouteTravellerClasses(XentraImage* image)
{
    // Fields with these flags are found or computed again by the constructors, hooks and
    // ChooseRoute, so they are not serialized. The ones registered without them, such as the
    // renderers and the sensor, are set up from outside.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<TextureSlot, XentraObject>(image, "", "TextureSlot", record)
        .Field("texture", &TextureSlot::texture)
        .Field("index", &TextureSlot::index)
        .Field("hasTextureId", &TextureSlot::hasTextureId, state)
        .Field("texturePropertyId", &TextureSlot::texturePropertyId, state)
        .Field("indexPropertyId", &TextureSlot::indexPropertyId, state)
        .Constructor(&TextureSlot::Ctor)
        .Method("ApplyTo", &TextureSlot::ApplyTo);
    XentraClassBuilder<ColorSlot, XentraObject>(image, "", "ColorSlot", record)
        .Field("propertyId", &ColorSlot::propertyId)
        .Field("color", &ColorSlot::color);
    XentraClassBuilder<TravellerSensor, XentraObject>(image, "", "TravellerSensor", record)
        .Field("transform", &TravellerSensor::transform)
        .Field("radius", &TravellerSensor::radius)
        .Constructor(&TravellerSensor::Ctor);
    XentraClassBuilder<TravellerRecord, XentraObject>(image, "", "TravellerRecord", record);
    XentraClassBuilder<RouteTraveller, PathMover>(image, "", "RouteTraveller")
        .Field("endPoint", &RouteTraveller::endPoint)
        .Field("startPoint", &RouteTraveller::startPoint)
        .Field("anchor", &RouteTraveller::anchor)
        .Field("bodyRenderer", &RouteTraveller::bodyRenderer)
        .Field("shellRenderer", &RouteTraveller::shellRenderer)
        .Field("extraRenderer", &RouteTraveller::extraRenderer)
        .Field("bodyMesh", &RouteTraveller::bodyMesh, state)
        .Field("shellMesh", &RouteTraveller::shellMesh, state)
        .Field("body", &RouteTraveller::body, state)
        .Field("routes", &RouteTraveller::routes, state)
        .Field("sensor", &RouteTraveller::sensor)
        .Field("scrollsHeight", &RouteTraveller::scrollsHeight)
        .Field("arrivalCurve", &RouteTraveller::arrivalCurve)
        .Field("baseScale", &RouteTraveller::baseScale, state)
        .Field("heightId", &RouteTraveller::heightId, state)
        .Field("scrollId", &RouteTraveller::scrollId, state)
        .Field("colorId", &RouteTraveller::colorId, state)
        .Field("glowId", &RouteTraveller::glowId, state)
        .Field("arrivalTime", &RouteTraveller::arrivalTime, state)
        .Field("stopFrame", &RouteTraveller::stopFrame, state)
        .Field("scrollSpeed", &RouteTraveller::scrollSpeed, state)
        .Field("textureId", &RouteTraveller::textureId, state)
        .Field("textureBlendId", &RouteTraveller::textureBlendId, state)
        .Field("route", &RouteTraveller::route, state)
        .Field("targetTexture", &RouteTraveller::targetTexture, state)
        .Field("shownTexture", &RouteTraveller::shownTexture, state)
        .Field("blendCurrent", &RouteTraveller::blendCurrent, state)
        .Field("blendTarget", &RouteTraveller::blendTarget, state)
        .Field("colorSlots", &RouteTraveller::colorSlots, state)
        .Field("palette", &RouteTraveller::palette, state)
        .Field("paletteSource", &RouteTraveller::paletteSource, state)
        .Field("colorMix", &RouteTraveller::colorMix, state)
        .Field("deliveries", &RouteTraveller::deliveries, state)
        .Constructor(&RouteTraveller::Ctor)
        .Method("OnBeginHook", &RouteTraveller::OnBeginHook, slot)
        .Method("OnDeferredStartHook", &RouteTraveller::OnDeferredStartHook, slot)
        .Method("OnUpdateHook", &RouteTraveller::OnUpdateHook, slot)
        .Method("OnNodeReached", &RouteTraveller::OnNodeReached, slot)
        .Method("OnNodeLeft", &RouteTraveller::OnNodeLeft, slot)
        .Method("OnMoved", &RouteTraveller::OnMoved, slot)
        .Method("OnStopped", &RouteTraveller::OnStopped, slot)
        .Method("ResetMotion", &RouteTraveller::ResetMotion)
        .Method("StartOnPath", &RouteTraveller::StartOnPath)
        .Method("ChooseRoute", &RouteTraveller::ChooseRoute)
        .Method("GetTextureSlot", &RouteTraveller::GetTextureSlot)
        .Method("ChooseRouteAndGetSlot", &RouteTraveller::ChooseRouteAndGetSlot)
        .Method("NotifyLongRoute", &RouteTraveller::NotifyLongRoute)
        .Method("SetStopped", &RouteTraveller::SetStopped)
        .Method("IsSettled", &RouteTraveller::IsSettled)
        .Method("IsClose", &RouteTraveller::IsClose)
        .Method("IsApproaching", &RouteTraveller::IsApproaching)
        .Method("GetAnchorPosition", &RouteTraveller::GetAnchorPosition)
        .Method("Push", &RouteTraveller::Push)
        .Method("Spin", &RouteTraveller::Spin)
        .Method("CopyAppearance", &RouteTraveller::CopyAppearance)
        .Method("ReceiveCargo", &RouteTraveller::ReceiveCargo)
        .Method("OnRenderObject", &RouteTraveller::RenderSelf, kXentraMethodPrivate)
        .Method("OnDrawGizmos", &RouteTraveller::DrawGizmos, kXentraMethodPrivate)
        .Method("DrawMeshWith", &RouteTraveller::DrawMeshWith)
        .Method("UpdateEmitterList", &RouteTraveller::UpdateEmitterList);
}
} // namespace Game
