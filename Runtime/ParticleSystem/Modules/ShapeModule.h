#pragma once
// Where new particles start and which way they first move: inside or on a
// primitive (sphere, hemisphere, cone, box, circle, edge, torus) or on a
// mesh. The settings and their stored form live here; the emission from
// primitives is in ShapeEmission.cpp.

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class Mesh;
class MeshRenderer;
class ParticleSystem;
class SkinnedMeshRenderer;
struct MeshSharedData;
struct SkinningRecord;

enum ParticleShapeType
{
    kShapeSphere = 0,
    kShapeSphereShell = 1, // older data only
    kShapeHemisphere = 2,
    kShapeHemisphereShell = 3, // older data only
    kShapeCone = 4,
    kShapeBox = 5,
    kShapeMesh = 6,
    kShapeConeShell = 7, // older data only
    kShapeConeVolume = 8,
    kShapeConeVolumeShell = 9, // older data only
    kShapeCircle = 10,
    kShapeCircleEdge = 11, // older data only
    kShapeSingleSidedEdge = 12,
    kShapeMeshRenderer = 13,
    kShapeSkinnedMeshRenderer = 14,
    kShapeBoxShell = 15,
    kShapeBoxEdge = 16,
    kShapeDonut = 17
};

// How a position along the radius or the arc is chosen.
enum ParticleShapeMultiModeValue
{
    kShapeModeRandom = 0,
    kShapeModeLoop = 1,
    kShapeModePingPong = 2,
    kShapeModeBurstSpread = 3
};

enum ParticleMeshPlacement
{
    kPlacementVertex = 0,
    kPlacementEdge = 1,
    kPlacementTriangle = 2
};

// The radius or the arc: its value and how positions along it are chosen.
struct MultiModeParameter
{
    float value;
    int32_t mode;
    float spread;
    MinMaxCurve speed;

    explicit MultiModeParameter(MemLabelId label) : value(0.0f), mode(0), spread(0.0f), speed(label) {}
    void Reset(float v);

    static const char* GetTypeString() { return "MultiModeParameter"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        TransferClamped(transfer, mode, "mode", 0, 3);
        TransferClamped(transfer, spread, "spread", 0.0f, 1.0f);
        transfer.Transfer(speed, "speed");
    }
};

// One triangle or line of the emission mesh's used sub-meshes (a line
// repeats its second index); area is a line's length.
struct MeshPrimitive
{
    float area;
    uint32_t index[3];
    uint32_t subMesh; // ordinal among the used sub-meshes
};

// Where the weighted pick starts its walk: the area before the primitive.
struct AreaBucket
{
    float sum;
    uint32_t primitive;
};

class ShapeModule : public ParticleSystemModule
{
public:
    explicit ShapeModule(MemLabelId label);
    ~ShapeModule() override;
    // Every setting to its default (also the component reset).
    void Reset();
    void CheckConsistency() { ClampMeshMaterialIndex(); }
    // The generator seeded from the seed and the mode positions to 0 (at
    // each play, for the system and its sub-emitters).
    void Reseed(uint32_t seed);
    // After a load while the game object is active: the module leaves the
    // user list of its previous mesh, finds its emission mesh for the owner
    // (so that bounds estimated before the first update know the mesh) and
    // is seeded.
    void Activate(ParticleSystem* owner, uint32_t seed);

    // Per update, main thread: the mesh data of mesh shapes (the emitter's
    // local-to-world matrix).
    void PrepareMeshData(const ParticleSystemUpdateData& data, const Matrix4x4f& emitterMatrix);
    // End of the update: the mesh data and pose held for it let go.
    void FinishUpdate() { ReleaseMesh(); }
    // Before the owner goes: also out of the mesh's user list.
    void ReleaseMeshData();
    // Out of the user list of the emission mesh, if in one: the mesh's
    // messages no longer reach the owner.
    void RemoveMeshUser() { meshUserNode.Unlink(); }
    // The emission mesh's messages (their handlers wait for the update job).
    void OnMeshDeleted() { ForgetMesh(); }
    void OnMeshModified()
    {
        m_RefusedMeshID = 0;
        BuildMeshTables();
    }

    // ---- emission from meshes
    void PrepareMesh(ParticleSystem& system, const Matrix4x4f& worldToEmitter);
    void ReleaseMesh();
    void ResolveMesh(ParticleSystem* owner);
    void BuildMeshTables();
    void ForgetMesh() { emissionMesh = nullptr; }
    void ClampMeshMaterialIndex();
    void UpdateSubMeshColors();

    // Moves particles [first, first + count) (first a multiple of 4) onto
    // the shape and gives them their start directions; E carries shape
    // space into the simulation space. The k-th new particle was born at
    // the fraction birthStep (birthOffset + k) of the step before its end.
    void Emit(const ParticleRuntimeState& state, ParticleArrays& ps, float birthStep, float birthOffset, const Matrix3x3f& E, size_t first,
              size_t count, bool computeRotationAxis);
    // Advances the loop and ping-pong positions by one regular step.
    void AdvancePositions(const ParticleSystemSettings& settings, const ParticleRuntimeState& state, float dt);
    // The box new particles can reach (shape extents grown by the travel
    // range [dmin, dmax]); legacy kinds keep the incoming box.
    void CalculateProceduralBounds(Vector3f& boxMin, Vector3f& boxMax, const Vector3f& shapeScale, float& dmin, float& dmax) const;
    // Shape-space positions and directions of four particles.
    struct Group
    {
        simd::float4 p[3];
        simd::float4 d[3];
    };

    static const char* GetTypeString() { return "ShapeModule"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // Every field back within its range.
    void ApplyClamps();

    int32_t type;
    MultiModeParameter radius;
    float angle;
    float length;
    float radiusThickness;
    float donutRadius;
    Vector3f boxThickness;
    MultiModeParameter arc;
    Vector3f m_Position;
    Vector3f m_Rotation;
    Vector3f m_Scale;
    int32_t placementMode;
    int32_t m_MeshMaterialIndex;
    float m_MeshNormalOffset;
    bool m_UseMeshMaterialIndex;
    bool m_UseMeshColors;
    PPtr<Mesh> m_Mesh;
    PPtr<MeshRenderer> m_MeshRenderer;
    PPtr<SkinnedMeshRenderer> m_SkinnedMeshRenderer;
    float randomDirectionAmount;
    float sphericalDirectionAmount;
    float randomPositionAmount;
    bool alignToDirection;

    // Runtime state, never stored.
    ModuleRandom4 shapeRandom;
    float radiusPosition;
    float previousRadiusPosition;
    float arcPosition;
    float previousArcPosition;
    // The local bounds of the emission mesh (centre and extent).
    Vector3f meshBoundsCenter;
    Vector3f meshBoundsExtent;
    // The emission mesh and its tables (rebuilt when the mesh or the
    // settings they depend on change), the data and pose held during an
    // update.
    Mesh* emissionMesh;
    bool cachedUseMeshMaterialIndex;
    int32_t cachedMeshMaterialIndex;
    bool cachedUseMeshColors;
    MeshSharedData* meshData;
    dynamic_array<MeshPrimitive> meshPrimitives;
    float totalArea;
    int32_t cornersPerPrimitive;
    dynamic_array<AreaBucket> areaBuckets;
    dynamic_array<uint32_t> subMeshColors;
    MeshUserLink meshUserNode;
    SkinningRecord* skinningInfo;

private:
    // The mesh last refused for its data, reported once: the updates that
    // resolve it again find it refused again.
    int32_t m_RefusedMeshID = 0;
    void ReportRefusedMesh(const Mesh& mesh, const char* message);
    template<class TransferFunction> void TransferOlderForms(TransferFunction& transfer);
    void EmitPrimitive(const ParticleRuntimeState& state, ParticleArrays& ps, float birthStep, float birthOffset, const Matrix3x3f& E,
                       size_t first, size_t count, bool computeRotationAxis);
    void FinishGroup(Group& g, ParticleArrays& ps, const Matrix4x4f& shape, const Matrix3x3f& E, size_t i, float c, bool computeRotationAxis);
    Matrix4x4f ShapeMatrix(const ParticleRuntimeState& state) const;
    void EmitMesh(const ParticleRuntimeState& state, ParticleArrays& ps, const Matrix3x3f& E, size_t first, size_t count, bool computeRotationAxis);
    template<bool kFloatColors>
    void EmitFromMesh(ParticleArrays& ps, const Matrix4x4f& shape, const Matrix3x3f& E, size_t first, size_t count, bool computeRotationAxis);
    struct MeshCorners;
    // Where four particles land on the mesh: the corners fetched, their
    // weights, the primitives picked.
    struct MeshPlacement;
    template<bool kFloatColors>
    void FetchCorners(MeshCorners& out, const uint32_t vertices[4]) const;
    uint32_t PickPrimitive(float u) const;
    template<bool kFloatColors> void PlaceOnVertex(MeshPlacement& out);
    template<bool kFloatColors> void PlaceOnEdge(MeshPlacement& out);
    template<bool kFloatColors> void PlaceOnTriangle(MeshPlacement& out);
    template<bool kFloatColors> void FetchPickedPrimitives(MeshPlacement& out);
};

// The handlers of the emission mesh's messages on the particle system class.
void RegisterShapeMeshMessages();

// Orders a primitive table largest area first: an unstable introsort whose
// three-way partition gathers equal areas, insertion sort for ranges of at
// most 31 records, median-of-three pivots (a ninther above 64 records) and
// heap sort once the depth budget runs out. The budget starts at the record
// count and shrinks to three quarters at each level; depthBudget < 0 takes
// that start.
void SortMeshPrimitives(MeshPrimitive* records, size_t count, int64_t depthBudget = -1);

inline bool IsBoxShape(int type) { return type == kShapeBox || type == kShapeBoxShell || type == kShapeBoxEdge; }
inline bool IsMeshShape(int type) { return type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer; }
inline bool IsArcShape(int type) { return type == kShapeCone || type == kShapeConeVolume || type == kShapeCircle || type == kShapeDonut; }
inline bool IsLegacyShape(int type) { return type == 1 || type == 3 || type == 7 || type == 9 || type == 11; }

template<class TransferFunction>
void ShapeModule::TransferOlderForms(TransferFunction& transfer)
{
    if (transfer.IsVersionSmallerOrEqual(4))
    {
        // The box and mesh kinds kept their own scales.
        if (IsBoxShape(type))
        {
            float box[3] = {1.0f, 1.0f, 1.0f};
            transfer.Transfer(box[0], "boxX");
            transfer.Transfer(box[1], "boxY");
            transfer.Transfer(box[2], "boxZ");
            m_Scale = Vector3f(box[0], box[1], box[2]);
        }
        else if (IsMeshShape(type))
        {
            float s = 1.0f;
            transfer.Transfer(s, "m_MeshScale");
            m_Scale = Vector3f(s, s, s);
        }
        for (int k = 0; k < 3; ++k)
            (&m_Scale.x)[k] = ClampParticleFloat((&m_Scale.x)[k], 0.0f, kParticleUnbounded);
        // The shell kinds became a thickness of 0.
        if (IsLegacyShape(type))
        {
            type = type == kShapeConeShell ? kShapeCone : type - 1;
            radiusThickness = 0.0f;
        }
    }
    if (transfer.IsVersionSmallerOrEqual(3))
    {
        float r = 1.0f, a = 360.0f;
        transfer.Transfer(r, "radius");
        transfer.Transfer(a, "arc");
        radius.Reset(ClampParticleFloat(r, 0.01f, kParticleUnbounded));
        arc.Reset(ClampParticleFloat(a, 0.0f, 360.0f));
    }
    if (transfer.IsVersionSmallerOrEqual(2))
    {
        bool randomDirection = false;
        transfer.Transfer(randomDirection, "randomDirection");
        randomDirectionAmount = randomDirection ? 1.0f : 0.0f;
    }
}

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(5);
    ParticleSystemModule::Transfer(transfer);
    TransferClamped(transfer, type, "type", 0, 17);
    TransferClamped(transfer, angle, "angle", 0.0f, 90.0f);
    TransferClamped(transfer, length, "length", 0.0f, kParticleUnbounded);
    transfer.Transfer(boxThickness, "boxThickness");
    for (int k = 0; k < 3; ++k)
        (&boxThickness.x)[k] = ClampParticleFloat((&boxThickness.x)[k], 0.0f, 1.0f);
    TransferClamped(transfer, radiusThickness, "radiusThickness", 0.0f, 1.0f);
    TransferClamped(transfer, donutRadius, "donutRadius", 0.01f, kParticleUnbounded);
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Rotation, "m_Rotation");
    transfer.Transfer(m_Scale, "m_Scale");
    for (int k = 0; k < 3; ++k)
        (&m_Scale.x)[k] = ClampParticleFloat((&m_Scale.x)[k], 0.0f, kParticleUnbounded);
    TransferClamped(transfer, placementMode, "placementMode", 0, 2);
    TransferClamped(transfer, m_MeshMaterialIndex, "m_MeshMaterialIndex", 0, 0x7FFFFFFF);
    transfer.Transfer(m_MeshNormalOffset, "m_MeshNormalOffset");
    transfer.TransferWithTypeString(m_Mesh, "m_Mesh", "PPtr<Mesh>");
    transfer.TransferWithTypeString(m_MeshRenderer, "m_MeshRenderer", "PPtr<MeshRenderer>");
    transfer.TransferWithTypeString(m_SkinnedMeshRenderer, "m_SkinnedMeshRenderer", "PPtr<SkinnedMeshRenderer>");
    transfer.Transfer(m_UseMeshMaterialIndex, "m_UseMeshMaterialIndex");
    transfer.Transfer(m_UseMeshColors, "m_UseMeshColors");
    transfer.Transfer(alignToDirection, "alignToDirection");
    transfer.Align();
    TransferClamped(transfer, randomDirectionAmount, "randomDirectionAmount", 0.0f, 1.0f);
    TransferClamped(transfer, sphericalDirectionAmount, "sphericalDirectionAmount", 0.0f, 1.0f);
    TransferClamped(transfer, randomPositionAmount, "randomPositionAmount", 0.0f, kParticleUnbounded);
    const bool plainFloats = transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3);
    if (!plainFloats)
    {
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
        radius.value = ClampParticleFloat(radius.value, 0.01f, kParticleUnbounded);
        arc.value = ClampParticleFloat(arc.value, 0.0f, 360.0f);
    }
    if (transfer.IsReading())
        TransferOlderForms(transfer);
}

// The 32 animatable properties.
class ShapeModulePropertyBindings : public ParticleModuleBindings<ShapeModulePropertyBindings>
{
public:
    static const ParticlePropertyName kNames[32];
    static ParticleProperty Resolve(ParticleSystem& system, int index);
};
