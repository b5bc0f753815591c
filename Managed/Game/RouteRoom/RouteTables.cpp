/*
 * Implements the lookup tables, the random source and the pulse effects of the route room. A
 * traveller looks up the record of its path, seeds RouteRandom from that path, draws a palette
 * index through the record's curve and passes it to RoutePalette for the colours.
 * RoutePathRegistry notes which paths have been started. Separately, PulseChain spreads one pulse
 * over several PulseTargets, and each of those lets its level fall back to zero over its own
 * updates.
 */
#include "Managed/Game/RouteRoom/RouteTables.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/RouteRoom/PathMover.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"

namespace Game
{
using VelmoEngine::Mathf;

// A linear search in which null entries are skipped and the first match wins, so a second record
// for the same path is never reached.
RouteRecord* RouteTable::RecordFor(RoutePath* path)
{
    for (int32_t i = 0; i < static_cast<int32_t>(records.Length()); ++i)
        if (records.At(i) && records.At(i)->path == path)
            return records.At(i);
    return nullptr;
}

// The multiplication and addition are unsigned and wrap modulo 2^32, so any seed is accepted,
// negative ones too. Seed 0 gives the state 0x9e3779b9.
void RouteRandom::Seed(int32_t seed)
{
    // xorshift has no zero state.
    stateValue = static_cast<uint32_t>(seed) * 2654435761u + 0x9e3779b9u;
    // From a zero state each shift and xor gives zero again, and NextValue would return 0 for
    // good.
    if (stateValue == 0)
        stateValue = 1;
}

// Advances the state by one xorshift step and returns its upper bits. From state 1 the three lines
// give 8193, 8193 and 270369; shifted right by 8 that is 1056, and the result is about 0.000063.
float RouteRandom::NextValue()
{
    stateValue ^= stateValue << 13;
    stateValue ^= stateValue >> 17;
    stateValue ^= stateValue << 5;
    // Dropping 8 bits leaves 24, which a float holds exactly. The largest result is 16777215 /
    // 16777216, so rounding cannot bring it up to 1.
    return static_cast<float>(stateValue >> 8) / 16777216.0f;
}

// Uses up one draw, so the order of CurveValue and NextValue calls after a Seed decides which
// value each one gets.
float RouteRandom::CurveValue(VelmoEngine::AnimationCurve* curve)
{
    return CurveEvaluate(curve, NextValue());
}

// RouteTraveller::ChooseRoute passes -1 when a path's record has no index curve, and that is how
// such a path gets the default list.
PaletteColors* RoutePalette::ListAt(int32_t index)
{
    return index < 0 ? defaultList : lists.At(index);
}

void RoutePathRegistry::Register(RoutePath* path)
{
    // The list is made on the first registration, so until then started is null and not an empty
    // list.
    if (!started.Get())
        started = NewList<RoutePath*>();
    if (!ListContains(started, path))
        ListAdd(started, path);
    // Counts starts, not paths: registering the same path twice leaves one list entry and a count
    // of 2.
    ++startCount;
}

void PulseTarget::OnBeginHook()
{
    ModularBehaviour::OnBeginHook();
    // The resting scale is taken before an update can swell the transform. OnUpdateHook works from
    // this value each time, so the scaling does not build up from frame to frame.
    baseScale = VelmoEngine::Transform::Of(this)->get_localScale();
}

void PulseTarget::OnUpdateHook()
{
    ModularBehaviour::OnUpdateHook();
    // The level falls in a straight line by decay per second. At the default decay of 2, a level
    // of 1 is gone after half a second.
    level = Mathf::MoveTowards(level, 0.0f, VelmoEngine::Time::get_deltaTime() * decay);
    // With the default swell of 0.3, level 1 shows the object at 1.3 times its resting scale and
    // level 0 at exactly that scale.
    VelmoEngine::Transform::Of(this)->set_localScale(baseScale * (1.0f + level * swell));
}

void PulseTarget::Pulse(float strength)
{
    // Pulses do not add up. A weaker one arriving during a stronger one changes nothing, and a
    // stronger one lifts the level to its own strength.
    level = Mathf::Max(level, strength);
}

// Down the chain the pulse fades from full strength to a fifth. A chain of
// one gets the full strength (its i / (count - 1) would be 0 / 0).
void PulseChain::Pulse(float strength)
{
    const int32_t count = static_cast<int32_t>(targets.Length());
    for (int32_t i = 0; i < count; ++i)
    {
        // With three targets t is 0, 0.5 and 1, so they receive 1, 0.6 and 0.2 of the strength.
        const float t = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
        Required(targets.At(i))->Pulse(strength * Mathf::Lerp(1.0f, 0.2f, t));
    }
    // The final target may be left unset, unlike the entries of the chain, and it gets the
    // strength without any fading.
    if (finalTarget)
        finalTarget->Pulse(strength);
}

void RegisterRouteTableClasses(XentraImage* image)
{
    // Fields with these flags are run-time values that Seed, Register and the pulse hooks write,
    // so they are kept out of the serialized data.
    const uint16_t state = kXentraFieldPrivate | kXentraFieldNotSerialized;
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    const uint32_t record = kXentraTypeAttrPublic | kXentraTypeAttrSerializable;
    XentraClassBuilder<RouteRecord, XentraObject>(image, "", "RouteRecord", record)
        .Field("path", &RouteRecord::path)
        .Field("indexCurve", &RouteRecord::indexCurve)
        .Field("texture", &RouteRecord::texture);
    XentraClassBuilder<RouteTable, XentraObject>(image, "", "RouteTable", record)
        .Field("records", &RouteTable::records)
        .Field("textures", &RouteTable::textures)
        .Method("RecordFor", &RouteTable::RecordFor);
    XentraClassBuilder<RouteRandom, XentraObject>(image, "", "RouteRandom", record)
        .Field("stateValue", &RouteRandom::stateValue, state)
        .Method("Seed", &RouteRandom::Seed)
        .Method("NextValue", &RouteRandom::NextValue)
        .Method("CurveValue", &RouteRandom::CurveValue);
    XentraClassBuilder<PaletteColors, XentraObject>(image, "", "PaletteColors", record)
        .Field("colors", &PaletteColors::colors);
    XentraClassBuilder<RoutePalette, XentraObject>(image, "", "RoutePalette", record)
        .Field("lists", &RoutePalette::lists)
        .Field("defaultList", &RoutePalette::defaultList)
        .Field("baseColor", &RoutePalette::baseColor)
        .Field("color", &RoutePalette::color)
        .Method("ListAt", &RoutePalette::ListAt);
    XentraClassBuilder<RoutePathRegistry, XentraObject>(image, "", "RoutePathRegistry", record)
        .Field("started", &RoutePathRegistry::started, state)
        .Field("startCount", &RoutePathRegistry::startCount, state)
        .Method("Register", &RoutePathRegistry::Register);
    XentraClassBuilder<TravellerSlot, XentraObject>(image, "", "TravellerSlot", record)
        .Field("mover", &TravellerSlot::mover);
    XentraClassBuilder<PulseTarget, ModularBehaviour>(image, "", "PulseTarget")
        .Field("swell", &PulseTarget::swell)
        .Field("decay", &PulseTarget::decay)
        .Field("level", &PulseTarget::level, state)
        .Field("baseScale", &PulseTarget::baseScale, state)
        .Constructor(&PulseTarget::Ctor)
        .Method("OnBeginHook", &PulseTarget::OnBeginHook, slot)
        .Method("OnUpdateHook", &PulseTarget::OnUpdateHook, slot)
        .Method("Pulse", &PulseTarget::Pulse);
    XentraClassBuilder<PulseChain, XentraObject>(image, "", "PulseChain", record)
        .Field("targets", &PulseChain::targets)
        .Field("finalTarget", &PulseChain::finalTarget)
        .Method("Pulse", &PulseChain::Pulse);
}
} // namespace Game
