// Emission from meshes: the emission mesh of the mesh, mesh renderer and
// skinned mesh renderer kinds, its area tables, the data and pose held for
// one update, and the placement of new particles on vertices, edges and
// triangles with their normals and colours.

#include <algorithm>
#include <utility>
#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/Skinning.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/ParticleArrays.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

using simd::float4;

namespace
{
const char* kZeroAreaWarning = "Particle System is trying to spawn on a mesh with zero surface area";
// Upper limit for the table of starting points used by PickPrimitive; a mesh with fewer primitives
// gets one entry for each.
const size_t kMaxAreaBuckets = 50;

// a × b / 255 rounded exactly.
inline uint32_t MultiplyByte(uint32_t a, uint32_t b)
{
    // For 255 and 255: t = 65153, t >> 8 = 254, and the sum 65407 >> 8 gives 255, so white leaves
    // a colour unchanged.
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

uint32_t MultiplyColors(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8)
        out |= MultiplyByte((a >> s) & 0xFF, (b >> s) & 0xFF) << s;
    return out;
}

// Each channel is limited on its own, because a sum such as 200 + 100 would otherwise carry into
// the next channel.
uint32_t AddColorsSaturated(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8)
        out |= std::min<uint32_t>(255, ((a >> s) & 0xFF) + ((b >> s) & 0xFF)) << s;
    return out;
}

uint32_t ScaleColor(uint32_t c, float weight)
{
    // The weight is truncated to a byte, so two halves give 127 each and add up to 254, not 255.
    const uint32_t w = uint32_t(std::max(0.0f, std::min(weight, 1.0f)) * 255.0f);
    return MultiplyColors(c, w | (w << 8) | (w << 16) | (w << 24));
}

// The indices of one sub-mesh as 32-bit values.
struct SubMeshIndices
{
    // Not owned; it must outlive the struct. Reads are copies by memcpy, so the data need not be
    // aligned, and k is not checked against count.
    const uint8_t* data;
    uint32_t count;
    bool wide;
    uint32_t operator[](uint32_t k) const
    {
        if (wide)
        {
            uint32_t v;
            std::memcpy(&v, data + size_t(k) * 4, 4);
            return v;
        }
        uint16_t v;
        std::memcpy(&v, data + size_t(k) * 2, 2);
        return v;
    }
};

bool Distinct3(uint32_t a, uint32_t b, uint32_t c) { return a != b && b != c && a != c; }

// Must count exactly what the filling loops of BuildMeshTables store, since the table is sized
// from this number and written without a check. Leftover indices are ignored: 7 indices make 2
// triangles.
uint32_t CountPrimitives(const SubMesh& sub, const SubMeshIndices& idx)
{
    uint32_t n = 0;
    switch (sub.topology)
    {
    case kMeshTopologyTriangles: return idx.count / 3;
    case kMeshTopologyTriangleStrip:
        // Adding to j instead of subtracting from count matters: count - 2 would wrap around for a
        // strip of fewer than two indices.
        for (uint32_t j = 0; j + 2 < idx.count; ++j)
            n += Distinct3(idx[j], idx[j + 1], idx[j + 2]) ? 1 : 0;
        return n;
    case kMeshTopologyLines: return idx.count / 2;
    case kMeshTopologyLineStrip:
        for (uint32_t j = 0; j + 1 < idx.count; ++j)
            n += idx[j] != idx[j + 1] ? 1 : 0;
        return n;
    default: return 0;
    }
}

// A skinned mesh's influences are read per sampled vertex: every vertex
// needs one, naming bones within the bind poses.
bool SkinFitsVertices(const Mesh& mesh)
{
    const dynamic_array<BoneWeights4>& skin = mesh.GetSkin();
    const size_t bones = mesh.GetBindPose().size();
    if (skin.empty() || bones == 0)
        return true; // not skinned: sampled as it is
    // Extra influences are accepted; only a shortage leaves some vertex without one.
    if (skin.size() < mesh.GetVertexCount())
        return false;
    // All four slots are checked, including those whose weight is 0.
    for (const BoneWeights4& w : skin)
        for (int32_t b : w.boneIndex)
            if (b < 0 || size_t(b) >= bones)
                return false;
    return true;
}

bool SupportedTopology(int topology)
{
    return topology == kMeshTopologyTriangles || topology == kMeshTopologyTriangleStrip || topology == kMeshTopologyLines ||
           topology == kMeshTopologyLineStrip;
}

// The stride is in bytes. v is not checked, so the indices have to be validated before they are
// used here.
struct PositionReader
{
    const uint8_t* base;
    uint32_t stride;
    Vector3f operator[](uint32_t v) const
    {
        Vector3f p;
        std::memcpy(&p, base + size_t(v) * stride, sizeof(p));
        return p;
    }
};

// The sub-meshes the tables use: all, or the one of the material index.
template<class F>
void ForEachUsedSubMesh(const Mesh& mesh, bool useIndex, int index, F&& f)
{
    int ordinal = 0;
    for (int j = 0; j < mesh.GetSubMeshCount(); ++j)
        if (!useIndex || j == index)
            f(j, ordinal++);
}

// The mesh's messages reach the shape module of the system in its user
// list once its update job is done.
void OnShapeMeshModified(void* receiver, int, MessageData&)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(receiver);
    system.SyncJobs(true);
    system.GetModules().shape.OnMeshModified();
}

void OnShapeMeshDeleted(void* receiver, int, MessageData&)
{
    ParticleSystem& system = *static_cast<ParticleSystem*>(receiver);
    system.SyncJobs(true);
    system.GetModules().shape.OnMeshDeleted();
}
} // namespace

// ---- the order of the primitive table

namespace
{
const ptrdiff_t kInsertionSortLimit = 31;
const ptrdiff_t kNintherLimit = 64;

// Larger areas first. A not-a-number area compares equal to every other,
// so it lands in the equal run of whichever pivot it meets.
inline bool LargerArea(const MeshPrimitive& a, const MeshPrimitive& b) { return a.area > b.area; }

// Shifts only past strictly smaller areas, so equal ones keep their order within this step. An
// empty range or a single record is left alone.
void InsertionSortPrimitives(MeshPrimitive* first, MeshPrimitive* last)
{
    for (MeshPrimitive* i = first + 1; i < last; ++i)
    {
        const MeshPrimitive value = *i;
        MeshPrimitive* j = i;
        for (; j > first && LargerArea(value, *(j - 1)); --j)
            *j = *(j - 1);
        *j = value;
    }
}

// The median by area of three records.
const MeshPrimitive& MedianOfThree(const MeshPrimitive& a, const MeshPrimitive& b, const MeshPrimitive& c)
{
    if (LargerArea(b, a))
        return LargerArea(c, b) ? b : (LargerArea(c, a) ? c : a);
    return LargerArea(c, a) ? a : (LargerArea(c, b) ? c : b);
}

// Above the limit it takes the median of three medians, from nine records spread over the range:
// for n = 80 they are 0, 10, 20, then 30, 40, 50, then 59, 69, 79. The area is returned by value,
// so later swaps cannot change it.
float PivotArea(const MeshPrimitive* first, ptrdiff_t n)
{
    const MeshPrimitive* mid = first + n / 2;
    const MeshPrimitive* last = first + n - 1;
    if (n <= kNintherLimit)
        return MedianOfThree(*first, *mid, *last).area;
    const ptrdiff_t s = n / 8;
    const MeshPrimitive& a = MedianOfThree(first[0], first[s], first[2 * s]);
    const MeshPrimitive& b = MedianOfThree(mid[-s], mid[0], mid[s]);
    const MeshPrimitive& c = MedianOfThree(last[-2 * s], last[-s], last[0]);
    return MedianOfThree(a, b, c).area;
}

void IntroSortPrimitives(MeshPrimitive* first, MeshPrimitive* last, int64_t budget)
{
    while (last - first > kInsertionSortLimit)
    {
        // A run of poor pivots uses the budget up, and the heap sort then bounds the work. It uses
        // the same comparison, so the order is still largest first.
        if (budget <= 0)
        {
            std::make_heap(first, last, LargerArea);
            std::sort_heap(first, last, LargerArea);
            return;
        }
        // About three quarters remain after each partition: 100, 75, 55 and so on down to 0.
        budget = budget / 2 + budget / 4;
        // Three runs: larger than the pivot, equal to it, smaller.
        MeshPrimitive pivot;
        // Only the area is set, because LargerArea reads nothing else.
        pivot.area = PivotArea(first, last - first);
        MeshPrimitive* larger = first;
        MeshPrimitive* i = first;
        MeshPrimitive* smaller = last;
        // Throughout the loop, larger records lie before larger, equal ones from there to i,
        // unseen ones from i to smaller, and smaller ones after that. A record swapped in from the
        // end is unseen, so i stays put in that case.
        while (i < smaller)
        {
            if (LargerArea(*i, pivot))
                std::swap(*larger++, *i++);
            else if (LargerArea(pivot, *i))
                std::swap(*i, *--smaller);
            else
                ++i;
        }
        // The shorter side recursively, the longer one in this loop.
        if (larger - first < last - smaller)
        {
            // The recursive side is at most half the range, which limits the nesting to about log2
            // of the count. The equal run is in its final place and belongs to neither side.
            IntroSortPrimitives(first, larger, budget);
            first = smaller;
        }
        else
        {
            IntroSortPrimitives(smaller, last, budget);
            last = larger;
        }
    }
    InsertionSortPrimitives(first, last);
}
} // namespace

// A negative budget stands for the record count. A budget of 0 goes straight to the heap sort for
// more than 31 records. Null or fewer than two records return at once.
void SortMeshPrimitives(MeshPrimitive* records, size_t count, int64_t depthBudget)
{
    if (records == nullptr || count < 2)
        return;
    IntroSortPrimitives(records, records + count, depthBudget < 0 ? int64_t(count) : depthBudget);
}

// Connects the two mesh messages to the handlers above. ResolveMesh only names the receiver, so
// both parts are needed for a mesh change to arrive.
void RegisterShapeMeshMessages()
{
    GetMessageHandler().SetMessageCallback(TypeOf<ParticleSystem>(), kDidModifyMesh, &OnShapeMeshModified, nullptr);
    GetMessageHandler().SetMessageCallback(TypeOf<ParticleSystem>(), kDidModifyMeshDelete, &OnShapeMeshDeleted,
                                           TypeOf<Mesh>());
}

// ---- the emission mesh and its tables

void ShapeModule::Activate(ParticleSystem* owner, uint32_t seed)
{
    // The node is taken off the old mesh before ResolveMesh can attach it to a new one.
    RemoveMeshUser();
    emissionMesh = nullptr;
    meshBoundsCenter = meshBoundsExtent = Vector3f(0, 0, 0);
    if (IsMeshShape(type))
    {
        // Records the settings the tables are built with; PrepareMesh compares against them to
        // decide on a rebuild.
        cachedUseMeshMaterialIndex = m_UseMeshMaterialIndex;
        cachedMeshMaterialIndex = m_MeshMaterialIndex;
        cachedUseMeshColors = m_UseMeshColors;
        ResolveMesh(owner);
    }
    Reseed(seed);
}

// Finds the mesh for the current type, takes its bounds, registers the system as a user and
// rebuilds the tables. After it, emissionMesh is null if there is no mesh or BuildMeshTables
// refused it.
void ShapeModule::ResolveMesh(ParticleSystem* owner)
{
    emissionMesh = nullptr;
    meshBoundsCenter = meshBoundsExtent = Vector3f(0, 0, 0);
    if (type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer)
    {
        Renderer* renderer = nullptr;
        if (type == kShapeMeshRenderer)
        {
            MeshRenderer* r = m_MeshRenderer.Dereference();
            emissionMesh = r != nullptr ? r->GetCachedMesh() : nullptr;
            renderer = r;
        }
        else
        {
            SkinnedMeshRenderer* r = m_SkinnedMeshRenderer.Dereference();
            emissionMesh = r != nullptr ? r->GetMesh() : nullptr;
            renderer = r;
        }
        if (renderer != nullptr)
        {
            // The renderer's bounds are taken even when it has no mesh.
            const AABB bounds = renderer->GetLocalAABB();
            meshBoundsCenter = bounds.GetCenter();
            meshBoundsExtent = bounds.GetExtent();
        }
    }
    else
    {
        emissionMesh = m_Mesh.Dereference();
        if (emissionMesh != nullptr && emissionMesh->GetSubMeshCount() > 0)
        {
            meshBoundsCenter = emissionMesh->GetSubMesh(0).localAABB.GetCenter();
            meshBoundsExtent = emissionMesh->GetSubMesh(0).localAABB.GetExtent();
        }
    }
    if (emissionMesh != nullptr)
    {
        // Set before the node is attached, since this is the receiver the message handlers get.
        meshUserNode.owner = owner;
        emissionMesh->AddObjectUser(meshUserNode);
        // Has to come before the tables are built: ForEachUsedSubMesh matches the index exactly,
        // and one beyond the end would select nothing.
        ClampMeshMaterialIndex();
    }
    // Also runs without a mesh, which empties the old tables.
    BuildMeshTables();
}

// A refused mesh leaves emissionMesh null, so every PrepareMesh resolves and refuses it again.
// Remembering its ID keeps the message from repeating each time; BuildMeshTables resets the ID
// once a mesh is accepted.
void ShapeModule::ReportRefusedMesh(const Mesh& mesh, const char* message)
{
    if (mesh.GetInstanceID() == m_RefusedMeshID)
        return;
    m_RefusedMeshID = mesh.GetInstanceID();
    ErrorStringWithInstanceID(message, mesh.GetInstanceID());
}

void ShapeModule::ClampMeshMaterialIndex()
{
    // Index 5 in a mesh of 3 becomes 2. A mesh without sub-meshes gives 0, because the lower limit
    // is applied last.
    if (emissionMesh != nullptr)
        m_MeshMaterialIndex = std::max(0, std::min(m_MeshMaterialIndex, emissionMesh->GetSubMeshCount() - 1));
}

// Works in two passes. The first validates every used sub-mesh and counts its primitives, the
// second fills the table without further checks. Then the records are sorted and the starting
// points for the area-weighted pick are laid out.
void ShapeModule::BuildMeshTables()
{
    auto empty = [this] {
        // Dropping the mesh as well makes EmitMesh return early.
        emissionMesh = nullptr;
        meshPrimitives.resize_uninitialized(0);
        areaBuckets.resize_uninitialized(0);
        subMeshColors.resize_uninitialized(0);
        totalArea = 0.0f;
    };
    if (emissionMesh == nullptr)
        return empty();
    const Mesh& mesh = *emissionMesh;
    const bool wide = mesh.GetIndexFormat() == kIndexFormat32;
    const size_t indexBytes = mesh.GetIndexBuffer().size();
    const uint32_t vertexCount = mesh.GetVertexCount();
    // Counting: every used sub-mesh must have indices and a topology of
    // triangles or lines, all of them within the buffers.
    bool usable = true;
    uint32_t total = 0;
    ForEachUsedSubMesh(mesh, m_UseMeshMaterialIndex, m_MeshMaterialIndex, [&](int j, int) {
        const SubMesh& sub = mesh.GetSubMesh(j);
        const uint8_t* data = mesh.GetSubMeshIndexData(j);
        // Widened before the multiplication so that a large index count cannot overflow 32 bits.
        const size_t bytes = size_t(sub.indexCount) * (wide ? 4 : 2);
        if (data == nullptr || !SupportedTopology(sub.topology) || sub.firstByte + bytes > indexBytes)
        {
            usable = false;
            return;
        }
        const SubMeshIndices idx = {data, sub.indexCount, wide};
        // Each index is checked once here, because the filling pass reads positions through them
        // directly.
        for (uint32_t k = 0; k < idx.count; ++k)
            if (idx[k] >= vertexCount)
            {
                ReportRefusedMesh(mesh, "A particle shape mesh has indices beyond its vertices; nothing is emitted from it");
                usable = false;
                return;
            }
        total += CountPrimitives(sub, idx);
    });
    if (usable && type == kShapeSkinnedMeshRenderer && !SkinFitsVertices(mesh))
    {
        ReportRefusedMesh(mesh, "A particle shape mesh has bone weights beyond its vertices or bones; nothing is emitted from it");
        usable = false;
    }
    const VertexData& vd = mesh.GetVertexData();
    const ChannelInfo& position = vd.GetChannel(kShaderChannelVertex);
    // PositionReader copies three floats per vertex, so any other position layout is refused.
    if (!usable || !vd.HasChannel(kShaderChannelVertex) || position.format != kVertexFormatFloat || position.dimension < 3)
        return empty();
    uint32_t stride = 1;
    // The order inside the braces matters: GetChannelData fills in stride first, and only then is
    // it copied into the reader.
    const PositionReader P = {vd.GetChannelData(kShaderChannelVertex, 0, stride), stride};
    if (P.base == nullptr && total > 0)
        return empty();
    m_RefusedMeshID = 0;
    meshPrimitives.resize_uninitialized(total);
    totalArea = 0.0f;
    size_t w = 0;
    int ordinals = 0;
    auto triangle = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t o) {
        const float area = 0.5f * Magnitude(Cross(P[b] - P[a], P[c] - P[a]));
        meshPrimitives[w++] = MeshPrimitive{area, {a, b, c}, o};
        totalArea += area;
    };
    // A line stores its length as its area. The second vertex is repeated in the third slot, so
    // that code fetching three corners still reads a valid vertex.
    auto line = [&](uint32_t a, uint32_t b, uint32_t o) {
        const float length = Magnitude(P[b] - P[a]);
        meshPrimitives[w++] = MeshPrimitive{length, {a, b, b}, o};
        totalArea += length;
    };
    ForEachUsedSubMesh(mesh, m_UseMeshMaterialIndex, m_MeshMaterialIndex, [&](int j, int o) {
        const SubMesh& sub = mesh.GetSubMesh(j);
        const SubMeshIndices idx = {mesh.GetSubMeshIndexData(j), sub.indexCount, wide};
        const uint32_t ord = uint32_t(o);
        // Ends up as the number of sub-meshes used, which sizes subMeshColors.
        ordinals = o + 1;
        switch (sub.topology)
        {
        case kMeshTopologyTriangles:
            for (uint32_t k = 0; k + 2 < idx.count; k += 3)
                triangle(idx[k], idx[k + 1], idx[k + 2], ord);
            cornersPerPrimitive = 3;
            break;
        case kMeshTopologyTriangleStrip:
            // Every second triangle of a strip is wound the other way, so its first two corners
            // are swapped. Skipped triangles still advance k, which keeps the alternation right.
            for (uint32_t k = 0; k + 2 < idx.count; ++k)
                if (Distinct3(idx[k], idx[k + 1], idx[k + 2]))
                    (k & 1) == 0 ? triangle(idx[k], idx[k + 1], idx[k + 2], ord) : triangle(idx[k + 1], idx[k], idx[k + 2], ord);
            cornersPerPrimitive = 3;
            break;
        case kMeshTopologyLines:
            for (uint32_t k = 0; k + 1 < idx.count; k += 2)
                line(idx[k], idx[k + 1], ord);
            cornersPerPrimitive = 2;
            break;
        default: // line strip
            for (uint32_t k = 0; k + 1 < idx.count; ++k)
                if (idx[k] != idx[k + 1])
                    (k & 1) == 0 ? line(idx[k], idx[k + 1], ord) : line(idx[k + 1], idx[k], ord);
            cornersPerPrimitive = 2;
            break;
        }
    });
    subMeshColors.resize_uninitialized(size_t(ordinals));
    // White leaves particle colours unchanged. With mesh colours on, the entries stay unset here
    // and UpdateSubMeshColors has to fill them before emission.
    if (!m_UseMeshColors)
        std::fill(subMeshColors.begin(), subMeshColors.end(), 0xFFFFFFFFu);
    // Comes before the buckets, which store positions in the sorted table. With the largest first,
    // a walk through the table covers most of the area in few steps.
    SortMeshPrimitives(meshPrimitives.data(), meshPrimitives.size());
    // Vertex placement picks by count and does not need the area buckets.
    if (placementMode == kPlacementVertex)
        return;
    const size_t n = std::min(meshPrimitives.size(), kMaxAreaBuckets);
    areaBuckets.resize_uninitialized(n);
    const float step = n > 0 ? totalArea / float(n) : 0.0f;
    size_t cursor = 0;
    float sum = 0.0f;
    // Each bucket holds the last record boundary at or below its target, as the area before it and
    // the record there. Areas 4, 3, 2, 1 give a step of 2.5 and the entries {0, 0}, {0, 0}, {4, 1}
    // and {7, 2}.
    for (size_t b = 0; b < n; ++b)
    {
        const float target = step * float(b);
        while (cursor < meshPrimitives.size() && sum + meshPrimitives[cursor].area <= target)
            sum += meshPrimitives[cursor++].area;
        areaBuckets[b] = AreaBucket{sum, uint32_t(cursor)};
    }
}

// Takes one colour per used sub-mesh from the renderer's material at the same number. A plain mesh
// shape has no renderer, so all its entries become white.
void ShapeModule::UpdateSubMeshColors()
{
    if (!m_UseMeshColors || subMeshColors.empty() || emissionMesh == nullptr)
        return;
    const Renderer* renderer = nullptr;
    if (type == kShapeMeshRenderer)
        renderer = m_MeshRenderer.Dereference();
    else if (type == kShapeSkinnedMeshRenderer)
        renderer = m_SkinnedMeshRenderer.Dereference();
    // The names are looked up once and the IDs kept for later calls.
    static const int kColor = PropertyNameToID("_Color");
    static const int kTintColor = PropertyNameToID("_TintColor");
    ForEachUsedSubMesh(*emissionMesh, m_UseMeshMaterialIndex, m_MeshMaterialIndex, [&](int j, int o) {
        uint32_t color = 0xFFFFFFFFu;
        Material* material = renderer != nullptr && j < renderer->GetMaterialCount() ? PPtr<Material>(renderer->GetMaterial(j)).Dereference() : nullptr;
        if (material != nullptr)
        {
            // _Color wins when the material has both; with neither, the sub-mesh stays white.
            if (material->HasProperty(kColor))
                color = ColorRGBA32(material->GetColor(kColor)).GetUInt32();
            else if (material->HasProperty(kTintColor))
                color = ColorRGBA32(material->GetColor(kTintColor)).GetUInt32();
        }
        if (size_t(o) < subMeshColors.size())
            subMeshColors[size_t(o)] = color;
    });
}

void ShapeModule::PrepareMeshData(const ParticleSystemUpdateData& data, const Matrix4x4f& emitterMatrix)
{
    Matrix4x4f worldToEmitter;
    // A matrix that cannot be inverted, such as one with a zero scale, falls back to the identity.
    if (!InvertMatrix4x4General3D(emitterMatrix, worldToEmitter))
        worldToEmitter.SetIdentity();
    PrepareMesh(*data.system, worldToEmitter);
}

// Brings the mesh, its tables, colours and pose up to date and holds the data that the emission
// reads. ReleaseMesh must follow: while meshData is held, further calls return at once and pick up
// no changes.
void ShapeModule::PrepareMesh(ParticleSystem& system, const Matrix4x4f& worldToEmitter)
{
    if (!IsMeshShape(type) || meshData != nullptr)
        return;
    Mesh* current = nullptr;
    bool resolves = false;
    if (type == kShapeMeshRenderer)
    {
        MeshRenderer* r = m_MeshRenderer.Dereference();
        resolves = r != nullptr;
        current = r != nullptr ? r->GetCachedMesh() : nullptr;
    }
    else if (type == kShapeSkinnedMeshRenderer)
    {
        SkinnedMeshRenderer* r = m_SkinnedMeshRenderer.Dereference();
        resolves = r != nullptr;
        current = r != nullptr ? r->GetMesh() : nullptr;
    }
    else
    {
        current = m_Mesh.Dereference();
        resolves = current != nullptr;
    }
    // The tables are kept only if the mesh and the three settings that shape them are unchanged.
    const bool valid = resolves && current == emissionMesh && cachedUseMeshMaterialIndex == m_UseMeshMaterialIndex &&
                       cachedMeshMaterialIndex == m_MeshMaterialIndex && cachedUseMeshColors == m_UseMeshColors;
    if (!valid)
    {
        emissionMesh = nullptr;
        meshBoundsCenter = meshBoundsExtent = Vector3f(0, 0, 0);
        // Stored before the rebuild, so that the next call finds the settings unchanged.
        cachedUseMeshMaterialIndex = m_UseMeshMaterialIndex;
        cachedMeshMaterialIndex = m_MeshMaterialIndex;
        cachedUseMeshColors = m_UseMeshColors;
        ResolveMesh(&system);
    }
    else if (emissionMesh == nullptr)
        ResolveMesh(&system);
    if (emissionMesh != nullptr)
    {
        meshData = emissionMesh->AcquireSharedMeshData();
        // Runs on each preparation, since a material's colour can change without the mesh
        // changing.
        UpdateSubMeshColors();
    }
    if (type == kShapeSkinnedMeshRenderer)
        if (SkinnedMeshRenderer* r = m_SkinnedMeshRenderer.Dereference())
        {
            // Without mesh data held (no mesh, or a refused one) a second
            // preparation before the release comes here again: the pose of
            // the first is let go, not overwritten.
            SkinningRecord::Release(skinningInfo);
            // The pose is relative to the emitter, so FetchCorners gets skinned corners in emitter
            // space.
            skinningInfo = Skinning::PrepareSkinRelativeTo(*r, worldToEmitter);
        }
    // Vertex placement ignores areas and gets no warning. The total is also 0 when no usable mesh
    // was found, so that case warns too.
    if (totalArea == 0.0f && placementMode != kPlacementVertex)
        WarningStringWithInstanceID(kZeroAreaWarning, system.GetInstanceID());
}

// Ends the hold begun by PrepareMesh. The null pointers are what allows the next preparation to
// acquire new data.
void ShapeModule::ReleaseMesh()
{
    if (meshData != nullptr)
        meshData->Release();
    meshData = nullptr;
    SkinningRecord::Release(skinningInfo);
    skinningInfo = nullptr;
}

// Also stops the mesh messages. With emissionMesh null, the next PrepareMesh resolves the mesh and
// builds the tables again.
void ShapeModule::ReleaseMeshData()
{
    ReleaseMesh();
    RemoveMeshUser();
    emissionMesh = nullptr;
}

// ---- placement

struct ShapeModule::MeshCorners
{
    float p[12]; // x of the four, then y, then z
    float n[12];
    uint32_t color[4];
};

// Reads four vertices, one per lane, from the held mesh data and applies blend shapes and bones to
// them. It needs meshData to be held. kFloatColors must match the colour channel's format;
// otherwise the colours come out white.
template<bool kFloatColors>
void ShapeModule::FetchCorners(MeshCorners& out, const uint32_t vertices[4]) const
{
    const VertexData& vd = meshData->m_VertexData;
    const uint32_t last = vd.GetVertexCount() > 0 ? vd.GetVertexCount() - 1 : 0;
    uint32_t ps = 1, ns = 1, cs = 1;
    const uint8_t* P = vd.GetChannelData(kShaderChannelVertex, 0, ps);
    const ChannelInfo& normal = vd.GetChannel(kShaderChannelNormal);
    // Without usable normals the zeros below remain.
    const uint8_t* N = normal.format == kVertexFormatFloat && normal.dimension >= 3 ? vd.GetChannelData(kShaderChannelNormal, 0, ns) : nullptr;
    const ChannelInfo& color = vd.GetChannel(kShaderChannelColor);
    const bool usable = kFloatColors ? color.format == kVertexFormatFloat && color.dimension == 4 : color.format == kVertexFormatColor;
    const uint8_t* C = usable ? vd.GetChannelData(kShaderChannelColor, 0, cs) : nullptr;
    uint32_t v[4];
    for (int k = 0; k < 4; ++k)
    {
        // Limits the index to the vertices of the held data, whatever the table says.
        v[k] = std::min(vertices[k], last);
        float p[3] = {0, 0, 0}, n[3] = {0, 0, 0};
        if (P != nullptr)
            std::memcpy(p, P + size_t(v[k]) * ps, sizeof(p));
        if (N != nullptr)
            std::memcpy(n, N + size_t(v[k]) * ns, sizeof(n));
        for (int c = 0; c < 3; ++c)
        {
            // Component first, lane second: y of lane 2 is at index 6.
            out.p[c * 4 + k] = p[c];
            out.n[c * 4 + k] = n[c];
        }
        out.color[k] = 0xFFFFFFFFu;
        if (C != nullptr)
        {
            if (kFloatColors)
            {
                ColorRGBAf f;
                std::memcpy(&f, C + size_t(v[k]) * cs, sizeof(f));
                out.color[k] = ColorRGBA32(f).GetUInt32();
            }
            else
                std::memcpy(&out.color[k], C + size_t(v[k]) * cs, 4);
        }
    }
    if (skinningInfo == nullptr)
        return;
    const SkinningRecord& skin = *skinningInfo;
    // Blend shapes change the unposed mesh, so they come before the bone matrices.
    if (skin.blendShapeCount > 0 && skin.blendShapeData != nullptr)
    {
        BlendShapeSkinInput input;
        input.weights = skin.blendShapeWeights;
        input.weightCount = skin.blendShapeCount;
        input.shapes = skin.blendShapeData;
        ApplyBlendShapesToFourVertices(input, v, out.p, N != nullptr ? out.n : nullptr);
    }
    if (skin.cachedPose == nullptr || skin.influences == nullptr || skin.boneCount <= 0)
        return;
    const int bones = skin.bonesPerVertex;
    // The influence layout depends on the bone count; with any other count the vertices stay
    // unposed.
    if (bones != 1 && bones != 2 && bones != 4)
        return;
    for (int k = 0; k < 4; ++k)
    {
        // The default weight of 1 serves the one-bone layout, which stores an index but no weight.
        float weights[4] = {1, 0, 0, 0};
        int32_t index[4] = {0, 0, 0, 0};
        if (bones == 1)
            index[0] = static_cast<const int32_t*>(skin.influences)[v[k]];
        else if (bones == 2)
        {
            const BoneWeights2& b = static_cast<const BoneWeights2*>(skin.influences)[v[k]];
            weights[0] = b.weight[0], weights[1] = b.weight[1];
            index[0] = b.boneIndex[0], index[1] = b.boneIndex[1];
        }
        else
        {
            const BoneWeights4& b = static_cast<const BoneWeights4*>(skin.influences)[v[k]];
            for (int q = 0; q < 4; ++q)
                weights[q] = b.weight[q], index[q] = b.boneIndex[q];
        }
        Matrix4x4f M;
        // The bone matrices are summed by weight into one matrix, which then moves both position
        // and normal.
        for (float& e : M.m_Data)
            e = 0.0f;
        for (int q = 0; q < bones; ++q)
        {
            // An index outside the pose uses bone 0 instead of reading past the array.
            const int32_t b = index[q] >= 0 && index[q] < skin.boneCount ? index[q] : 0;
            for (int e = 0; e < 16; ++e)
                M.m_Data[e] += weights[q] * skin.cachedPose[b].m_Data[e];
        }
        const Vector3f p = M.MultiplyPoint3(Vector3f(out.p[k], out.p[4 + k], out.p[8 + k]));
        const Vector3f n = M.MultiplyVector3(Vector3f(out.n[k], out.n[4 + k], out.n[8 + k]));
        for (int c = 0; c < 3; ++c)
        {
            out.p[c * 4 + k] = (&p.x)[c];
            out.n[c * 4 + k] = (&n.x)[c];
        }
    }
}

// Finds the primitive whose stretch of the summed areas contains totalArea * u, starting from the
// nearest bucket. With areas 4, 3, 2, 1 and u = 0.5, the target is 5, bucket 2 starts at record 1
// with sum 4, and 4 + 3 reaches it: record 1.
uint32_t ShapeModule::PickPrimitive(float u) const
{
    const size_t n = meshPrimitives.size();
    const float target = totalArea * u;
    size_t j = 0;
    float sum = 0.0f;
    if (!areaBuckets.empty())
    {
        const size_t nb = areaBuckets.size();
        // Rounds to the nearest bucket, so u close to 1 gives nb and has to be limited to the last
        // one.
        const size_t b = std::min(size_t(std::nearbyint(u * float(nb))), nb - 1);
        j = std::min<size_t>(areaBuckets[b].primitive, n);
        sum = areaBuckets[b].sum;
    }
    if (sum <= target)
    {
        for (; j < n; ++j)
        {
            sum += meshPrimitives[j].area;
            if (target <= sum)
                return uint32_t(j);
        }
        // Reached when rounding leaves the running sum short of the target; the result is then the
        // largest primitive.
        return 0;
    }
    // Rounding up can start beyond the target. For u = 0.65 in the same table the target is 6.5
    // but bucket 3 starts at 7, so one step back gives sum 4 and record 1.
    while (j > 0)
    {
        --j;
        sum -= meshPrimitives[j].area;
        if (target > sum)
            return uint32_t(j);
    }
    return 0;
}

struct ShapeModule::MeshPlacement
{
    MeshCorners corners[3];
    // Weight of each corner, by corner and then lane.
    float k[3][4];
    uint32_t primitive[4];
    // 1 for a vertex, otherwise 3; corners and weights past this number are not set.
    int cornersUsed;
};

// One draw picks the primitive, one more its corner: every primitive is as
// likely as any other, whatever its area.
template<bool kFloatColors>
void ShapeModule::PlaceOnVertex(MeshPlacement& out)
{
    const uint32_t records = uint32_t(meshPrimitives.size());
    const simd::int4 a = shapeRandom.state.Next();
    const simd::int4 b = shapeRandom.state.Next();
    uint32_t v[4];
    for (int lane = 0; lane < 4; ++lane)
    {
        // records must not be 0, which EmitMesh checks. The cast to unsigned keeps the remainder
        // from being negative.
        out.primitive[lane] = uint32_t(a[lane]) % records;
        const uint32_t corner = uint32_t(b[lane]) % uint32_t(cornersPerPrimitive);
        v[lane] = meshPrimitives[out.primitive[lane]].index[corner];
        out.k[0][lane] = 1.0f;
    }
    FetchCorners<kFloatColors>(out.corners[0], v);
    out.cornersUsed = 1;
}

// The area-weighted pick and the three corners of each picked primitive.
template<bool kFloatColors>
void ShapeModule::FetchPickedPrimitives(MeshPlacement& out)
{
    // One draw for all four lanes, taken before the draws of the caller that set the weights.
    const float4 u = shapeRandom.NextFloat();
    for (int lane = 0; lane < 4; ++lane)
        out.primitive[lane] = PickPrimitive(u[lane]);
    for (int c = 0; c < 3; ++c)
    {
        uint32_t v[4];
        for (int lane = 0; lane < 4; ++lane)
            v[lane] = meshPrimitives[out.primitive[lane]].index[c];
        FetchCorners<kFloatColors>(out.corners[c], v);
    }
    out.cornersUsed = 3;
}

// Along the perimeter from corner 0 to 1 to 2 and back: a third of the
// draws per edge, whatever its length.
template<bool kFloatColors>
void ShapeModule::PlaceOnEdge(MeshPlacement& out)
{
    FetchPickedPrimitives<kFloatColors>(out);
    const float4 w = shapeRandom.NextFloat() * float4(3.0f);
    auto clamp01 = [](float x) { return std::max(0.0f, std::min(x, 1.0f)); };
    for (int lane = 0; lane < 4; ++lane)
    {
        const float x = w[lane];
        // The weights add up to 1 along the whole path. x = 0.25 gives 0.75, 0.25, 0; x = 1.5
        // gives 0, 0.5, 0.5; x = 2.25 gives 0.25, 0, 0.75, on the way back to corner 0.
        out.k[0][lane] = clamp01(x - 2.0f) + clamp01(1.0f - x);
        out.k[1][lane] = clamp01(x) - clamp01(x - 1.0f);
        out.k[2][lane] = clamp01(x - 1.0f) - clamp01(x - 2.0f);
    }
}

// Uniform over the triangle: two draws folded back into it.
template<bool kFloatColors>
void ShapeModule::PlaceOnTriangle(MeshPlacement& out)
{
    FetchPickedPrimitives<kFloatColors>(out);
    const float4 u1 = shapeRandom.NextFloat();
    const float4 u2 = shapeRandom.NextFloat();
    for (int lane = 0; lane < 4; ++lane)
    {
        float a = u1[lane], b = u2[lane];
        // Draws of 0.8 and 0.7 lie outside the triangle and fold to 0.2 and 0.3, leaving 0.5 for
        // the third corner. Unfolded, that weight would be -0.5.
        if (a + b > 1.0f)
            a = 1.0f - a, b = 1.0f - b;
        out.k[0][lane] = a;
        out.k[1][lane] = b;
        out.k[2][lane] = 1.0f - a - b;
    }
}

template<bool kFloatColors>
void ShapeModule::EmitFromMesh(ParticleArrays& ps, const Matrix4x4f& shape, const Matrix3x3f& E, size_t first, size_t count,
                               bool computeRotationAxis)
{
    const ChannelInfo& colorChannel = meshData->m_VertexData.GetChannel(kShaderChannelColor);
    // Vertex colours need the setting, the channel and a readable format. Otherwise each particle
    // takes the colour of its sub-mesh from subMeshColors.
    const bool colors = m_UseMeshColors && meshData->m_VertexData.HasChannel(kShaderChannelColor) &&
                        (colorChannel.format == kVertexFormatFloat ? colorChannel.dimension == 4 : colorChannel.format == kVertexFormatColor);
    void (ShapeModule::*place)(MeshPlacement&) = placementMode == kPlacementVertex ? &ShapeModule::PlaceOnVertex<kFloatColors>
                                                 : placementMode == kPlacementEdge ? &ShapeModule::PlaceOnEdge<kFloatColors>
                                                                                   : &ShapeModule::PlaceOnTriangle<kFloatColors>;
    // Rounded up to whole groups, so up to three slots past the count are written, colours
    // included.
    const size_t end = first + ((count + 3) & ~size_t(3));
    Group g;
    MeshPlacement at;
    for (size_t i = first; i < end; i += 4)
    {
        (this->*place)(at);
        // Weighted sums of the corners; p moved along the normal.
        for (int c = 0; c < 3; ++c)
        {
            float p[4] = {0, 0, 0, 0}, n[4] = {0, 0, 0, 0};
            for (int q = 0; q < at.cornersUsed; ++q)
                for (int lane = 0; lane < 4; ++lane)
                {
                    p[lane] += at.k[q][lane] * at.corners[q].p[c * 4 + lane];
                    n[lane] += at.k[q][lane] * at.corners[q].n[c * 4 + lane];
                }
            g.d[c] = float4(n[0], n[1], n[2], n[3]);
            // The offset uses the blended normal as it is; FinishGroup brings it to unit length
            // only afterwards.
            g.p[c] = float4(p[0], p[1], p[2], p[3]) + g.d[c] * float4(m_MeshNormalOffset);
        }
        uint32_t col[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            if (!colors)
            {
                const uint32_t o = meshPrimitives[at.primitive[lane]].subMesh;
                col[lane] = o < subMeshColors.size() ? subMeshColors[o] : 0xFFFFFFFFu;
            }
            else if (at.cornersUsed == 1)
                col[lane] = at.corners[0].color[lane];
            else
            {
                col[lane] = 0;
                // The corner weights scale the bytes, and the saturated sum keeps rounding from
                // spilling into a neighbouring channel.
                for (int q = 0; q < 3; ++q)
                    col[lane] = AddColorsSaturated(col[lane], ScaleColor(at.corners[q].color[lane], at.k[q][lane]));
            }
        }
        FinishGroup(g, ps, shape, E, i, randomDirectionAmount, computeRotationAxis);
        // Multiplies into the colour already in the slot, so the start colour must be written
        // before this runs.
        for (int lane = 0; lane < 4; ++lane)
            ps.color[i + size_t(lane)] = MultiplyColors(ps.color[i + size_t(lane)], col[lane]);
    }
}

void ShapeModule::EmitMesh(const ParticleRuntimeState& state, ParticleArrays& ps, const Matrix3x3f& E, size_t first, size_t count,
                           bool computeRotationAxis)
{
    // Emits nothing unless PrepareMesh holds data for a mesh with at least one primitive; the
    // remainder in PlaceOnVertex depends on that.
    if (emissionMesh == nullptr || meshData == nullptr || meshPrimitives.empty())
        return;
    const Matrix4x4f shape = ShapeMatrix(state);
    const ChannelInfo& color = meshData->m_VertexData.GetChannel(kShaderChannelColor);
    // Chooses the colour format once per call, so FetchCorners does not have to branch on it for
    // each vertex.
    if (color.format == kVertexFormatFloat)
        EmitFromMesh<true>(ps, shape, E, first, count, computeRotationAxis);
    else
        EmitFromMesh<false>(ps, shape, E, first, count, computeRotationAxis);
}
