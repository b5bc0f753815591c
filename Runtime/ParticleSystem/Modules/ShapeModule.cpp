/*
 * Sets defaults for, limits and reseeds the emission shape settings of a particle system, and
 * exposes many of them as properties addressed by index. Settings and runtime state share one
 * object but have separate life cycles: Reset restores the settings, while Reseed restarts the
 * random generator and the radius and arc positions. ApplyClamps forces settings into range in
 * place. The bindings pair a name table with Resolve, which turns the same index into access to
 * the live module, using limits that have to agree with ApplyClamps.
 */
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"

#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"

// Only the base value differs between callers. Spread goes back to 0 and speed to a fixed curve of
// 1, so radius and arc start with the same mode and speed.
void MultiModeParameter::Reset(float v)
{
    value = v;
    mode = kShapeModeRandom;
    spread = 0.0f;
    speed.Reset(kCurveFixedValue, 1.0f);
}

// The mesh cache, area totals and radius and arc positions get their starting values only in this
// list, because Reset leaves them alone. A new runtime field therefore needs an initializer here.
ShapeModule::ShapeModule(MemLabelId label)
    : type(kShapeCone), radius(label), angle(25.0f), length(5.0f), radiusThickness(1.0f), donutRadius(0.2f), boxThickness(0, 0, 0), arc(label),
      m_Position(0, 0, 0), m_Rotation(0, 0, 0), m_Scale(1, 1, 1), placementMode(kPlacementVertex), m_MeshMaterialIndex(0),
      m_MeshNormalOffset(0.0f), m_UseMeshMaterialIndex(false), m_UseMeshColors(true), randomDirectionAmount(0.0f),
      sphericalDirectionAmount(0.0f), randomPositionAmount(0.0f), alignToDirection(false), radiusPosition(0.0f), previousRadiusPosition(0.0f),
      arcPosition(0.0f), previousArcPosition(0.0f), meshBoundsCenter(0, 0, 0), meshBoundsExtent(0, 0, 0), emissionMesh(nullptr),
      cachedUseMeshMaterialIndex(false), cachedMeshMaterialIndex(0), cachedUseMeshColors(false), meshData(nullptr), meshPrimitives(label),
      totalArea(0.0f), cornersPerPrimitive(3), areaBuckets(label), subMeshColors(label), skinningInfo(nullptr)
{
    // Radius and arc received just a memory label above; this call gives them their values of 1
    // and 360 and also sets enabled.
    Reset();
}

ShapeModule::~ShapeModule()
{
    ReleaseMeshData();
}

// Can be called again on a live module: cached mesh data, the random generator and the current
// radius and arc positions survive it. Defaults repeated in the constructor's list should be
// changed in both places.
void ShapeModule::Reset()
{
    enabled = true;
    type = kShapeCone;
    radius.Reset(1.0f);
    angle = 25.0f;
    length = 5.0f;
    radiusThickness = 1.0f;
    donutRadius = 0.2f;
    boxThickness = Vector3f(0, 0, 0);
    arc.Reset(360.0f);
    m_Position = Vector3f(0, 0, 0);
    m_Rotation = Vector3f(0, 0, 0);
    m_Scale = Vector3f(1, 1, 1);
    placementMode = kPlacementVertex;
    m_MeshMaterialIndex = 0;
    m_MeshNormalOffset = 0.0f;
    m_UseMeshMaterialIndex = false;
    m_UseMeshColors = true;
    randomDirectionAmount = sphericalDirectionAmount = randomPositionAmount = 0.0f;
    alignToDirection = false;
}

// Position, rotation and mesh normal offset are left out because they accept any value, negatives
// included; their bindings carry no limits either.
void ShapeModule::ApplyClamps()
{
    type = ClampParticleInt(type, 0, 17);
    // The lower bound of 0.01 keeps the radius above zero, whereas an arc of 0 is allowed.
    radius.value = ClampParticleFloat(radius.value, 0.01f, kParticleUnbounded);
    arc.value = ClampParticleFloat(arc.value, 0.0f, 360.0f);
    // Iterates over pointers so that the clamped mode and spread are written back to the members
    // themselves.
    for (MultiModeParameter* p : {&radius, &arc})
    {
        p->mode = ClampParticleInt(p->mode, 0, 3);
        p->spread = ClampParticleFloat(p->spread, 0.0f, 1.0f);
    }
    angle = ClampParticleFloat(angle, 0.0f, 90.0f);
    length = ClampParticleFloat(length, 0.0f, kParticleUnbounded);
    radiusThickness = ClampParticleFloat(radiusThickness, 0.0f, 1.0f);
    donutRadius = ClampParticleFloat(donutRadius, 0.01f, kParticleUnbounded);
    // Indexing from the address of x relies on x, y and z being three consecutive floats.
    for (int k = 0; k < 3; ++k)
    {
        (&boxThickness.x)[k] = ClampParticleFloat((&boxThickness.x)[k], 0.0f, 1.0f);
        (&m_Scale.x)[k] = ClampParticleFloat((&m_Scale.x)[k], 0.0f, kParticleUnbounded);
    }
    placementMode = ClampParticleInt(placementMode, 0, 2);
    m_MeshMaterialIndex = ClampParticleInt(m_MeshMaterialIndex, 0, 0x7FFFFFFF);
    randomDirectionAmount = ClampParticleFloat(randomDirectionAmount, 0.0f, 1.0f);
    sphericalDirectionAmount = ClampParticleFloat(sphericalDirectionAmount, 0.0f, 1.0f);
    randomPositionAmount = ClampParticleFloat(randomPositionAmount, 0.0f, kParticleUnbounded);
}

// Current and previous positions are zeroed together, so neither pair holds a leftover distance
// from before the reseed.
void ShapeModule::Reseed(uint32_t seed)
{
    shapeRandom.Seed(seed);
    radiusPosition = previousRadiusPosition = arcPosition = previousArcPosition = 0.0f;
}


// ---- property bindings

const ParticlePropertyName ShapeModulePropertyBindings::kNames[32] = {
    {"ShapeModule.enabled", true},
    {"ShapeModule.radius.value", false},
    {"ShapeModule.radius.spread", false},
    {"ShapeModule.radius.speed.scalar", false},
    {"ShapeModule.radius.speed.minScalar", false},
    {"ShapeModule.radiusThickness", false},
    {"ShapeModule.angle", false},
    {"ShapeModule.length", false},
    {"ShapeModule.boxThickness.x", false},
    {"ShapeModule.boxThickness.y", false},
    {"ShapeModule.boxThickness.z", false},
    {"ShapeModule.arc.value", false},
    {"ShapeModule.arc.spread", false},
    {"ShapeModule.arc.speed.scalar", false},
    {"ShapeModule.arc.speed.minScalar", false},
    {"ShapeModule.m_MeshMaterialIndex", false},
    {"ShapeModule.m_MeshNormalOffset", false},
    {"ShapeModule.alignToDirection", true},
    {"ShapeModule.randomDirectionAmount", false},
    {"ShapeModule.sphericalDirectionAmount", false},
    {"ShapeModule.randomPositionAmount", false},
    {"ShapeModule.m_UseMeshMaterialIndex", true},
    {"ShapeModule.m_UseMeshColors", true},
    {"ShapeModule.m_Position.x", false},
    {"ShapeModule.m_Position.y", false},
    {"ShapeModule.m_Position.z", false},
    {"ShapeModule.m_Rotation.x", false},
    {"ShapeModule.m_Rotation.y", false},
    {"ShapeModule.m_Rotation.z", false},
    {"ShapeModule.m_Scale.x", false},
    {"ShapeModule.m_Scale.y", false},
    {"ShapeModule.m_Scale.z", false},
};

// The index is the row in kNames, so inserting or reordering a name means renumbering the ranges
// and cases here. The flag in a row is true exactly for the entries resolved as Bool: 0, 17, 21
// and 22.
ParticleProperty ShapeModulePropertyBindings::Resolve(ParticleSystem& system, int index)
{
    ShapeModule& m = system.GetModules().shape;
    // The limits below repeat those in ApplyClamps; change both together, or a bound property and
    // a clamped setting will disagree.
    const float inf = kParticleUnbounded;
    // Subtracting the first index of the group gives the component: index 9 becomes 1, which is
    // boxThickness.y. The whole vector is passed along with the component number.
    if (index >= 8 && index <= 10)
        return ParticleProperty::Component(&m.boxThickness.x, 3, index - 8, 0.0f, 1.0f);
    // Position and rotation are bound as separate floats without limits, so index 24 refers
    // directly to m_Position.y.
    if (index >= 23 && index <= 25)
        return ParticleProperty::Float((&m.m_Position.x)[index - 23]);
    if (index >= 26 && index <= 28)
        return ParticleProperty::Float((&m.m_Rotation.x)[index - 26]);
    if (index >= 29 && index <= 31)
        return ParticleProperty::Component(&m.m_Scale.x, 3, index - 29, 0.0f, inf);
    switch (index)
    {
    case 0: return ParticleProperty::Bool(m.enabled);
    case 1: return ParticleProperty::Float(m.radius.value, 0.01f, inf);
    case 2: return ParticleProperty::Float(m.radius.spread, 0.0f, 1.0f);
    case 3: return ParticleProperty::Scalar(m.radius.speed);
    case 4: return ParticleProperty::MinScalar(m.radius.speed);
    case 5: return ParticleProperty::Float(m.radiusThickness, 0.0f, 1.0f);
    case 6: return ParticleProperty::Float(m.angle, 0.0f, 90.0f);
    case 7: return ParticleProperty::Float(m.length, 0.0f, inf);
    case 11: return ParticleProperty::Float(m.arc.value, 0.0f, 360.0f);
    case 12: return ParticleProperty::Float(m.arc.spread, 0.0f, 1.0f);
    case 13: return ParticleProperty::Scalar(m.arc.speed);
    case 14: return ParticleProperty::MinScalar(m.arc.speed);
    // 2147483520 is the largest float below 2^31. The integer maximum used in ApplyClamps would
    // round up to 2^31 as a float and no longer fit in an int.
    case 15: return ParticleProperty::Int(m.m_MeshMaterialIndex, 0.0f, 2147483520.0f);
    case 16: return ParticleProperty::Float(m.m_MeshNormalOffset);
    case 17: return ParticleProperty::Bool(m.alignToDirection);
    case 18: return ParticleProperty::Float(m.randomDirectionAmount, 0.0f, 1.0f);
    case 19: return ParticleProperty::Float(m.sphericalDirectionAmount, 0.0f, 1.0f);
    case 20: return ParticleProperty::Float(m.randomPositionAmount, 0.0f, inf);
    case 21: return ParticleProperty::Bool(m.m_UseMeshMaterialIndex);
    case 22: return ParticleProperty::Bool(m.m_UseMeshColors);
    // Any index outside 0 to 31, negative ones included, ends up here and yields an empty
    // property.
    default: return ParticleProperty::None();
    }
}
