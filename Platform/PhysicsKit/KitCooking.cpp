// Cooking: convex hulls and triangle meshes in a byte form of our own.
//
// Layout (little-endian words): magic "VKMS", version, kind (1 convex,
// 2 triangles), vertex count, triangle count (0 for a hull), then the
// vertices as three floats each and, for triangles, three indices each.
// Every count and index is checked on read; the triangle tree is built when
// the mesh is created.

#include <cmath>
#include <cstring>

#include <LinearMath/btConvexHull.h>

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
namespace
{
enum : uint32_t
{
    kCookedMagic = 0x534D4B56, // "VKMS"
    kCookedVersion = 1,
    kCookedConvex = 1,
    kCookedTriangles = 2,
    kMaxCookedVertices = 1u << 22,
    kMaxCookedTriangles = 1u << 23
};

struct CookedHeader
{
    uint32_t magic, version, kind, vertexCount, triangleCount;
};

bool WriteAll(KitOutputStream& out, const void* data, uint32_t size)
{
    return out.write(data, size) == size;
}

bool ReadAll(KitInputStream& in, void* data, uint32_t size)
{
    return in.read(data, size) == size;
}

const KitVec3& PointAt(const KitMeshSource& desc, uint32_t i)
{
    return *reinterpret_cast<const KitVec3*>(reinterpret_cast<const char*>(desc.points) + static_cast<size_t>(i) * desc.pointStride);
}

bool CheckDesc(const KitMeshSource& desc, bool triangles, const char* what)
{
    if (!desc.points || desc.pointCount == 0 || desc.pointStride < sizeof(KitVec3) || desc.pointCount > kMaxCookedVertices)
    {
        KIT_ERROR(kKitInvalidParameter, "%s: the description has no usable points (%u points, stride %u)", what, desc.pointCount,
                  desc.pointStride);
        return false;
    }
    for (uint32_t i = 0; i < desc.pointCount; ++i)
        if (!IsFinite(PointAt(desc, i)))
        {
            KIT_ERROR(kKitInvalidParameter, "%s: point %u is not finite", what, i);
            return false;
        }
    if (!triangles)
        return true;
    if (!desc.triangles || desc.triangleCount == 0 || desc.triangleCount > kMaxCookedTriangles)
    {
        KIT_ERROR(kKitInvalidParameter, "%s: the description has no usable triangles (%u triangles)", what, desc.triangleCount);
        return false;
    }
    for (uint32_t i = 0; i < desc.triangleCount * 3; ++i)
        if (desc.triangles[i] >= desc.pointCount)
        {
            KIT_ERROR(kKitInvalidParameter, "%s: triangle index %u is beyond the %u points", what, desc.triangles[i], desc.pointCount);
            return false;
        }
    return true;
}
}

struct KitCooking : KitAllocated
{
    KitCookingSettings params;
};

KitCooking* KitCreateCooking(uint32_t version, KitFoundation&, const KitCookingSettings& params)
{
    if (version != kKitVersion)
    {
        KIT_ERROR(kKitInvalidParameter, "KitCreateCooking: version 0x%08x is not the kit's 0x%08x", version, kKitVersion);
        return nullptr;
    }
    KitCooking* cooking = new KitCooking();
    cooking->params = params;
    return cooking;
}

void KitReleaseCooking(KitCooking* cooking)
{
    delete cooking;
}

const KitCookingSettings& KitCookingGetSettings(const KitCooking& cooking)
{
    return cooking.params;
}

void KitCookingSetSettings(KitCooking& cooking, const KitCookingSettings& params)
{
    cooking.params = params;
}

namespace
{
bool BuildHull(const KitVector<btVector3>& points, HullLibrary& library, HullResult& result)
{
    HullDesc hullDesc(QF_TRIANGLES, static_cast<unsigned int>(points.size()), points.data(), sizeof(btVector3));
    hullDesc.mMaxVertices = kKitMaxConvexVertices;
    return library.CreateConvexHull(hullDesc, result) == QE_OK && result.mNumOutputVertices >= 4;
}

// Each hull vertex moved out along every face it touches: the hull of those
// points has every face pushed out by the skin width, edges and corners
// bevelled.
KitVector<btVector3> InflatedPoints(const HullResult& hull, float skinWidth)
{
    KitVector<btVector3> out;
    KitVector<KitVector<btVector3>> normals(hull.mNumOutputVertices);
    for (unsigned int f = 0; f < hull.mNumFaces; ++f)
    {
        const unsigned int* tri = &hull.m_Indices[f * 3];
        const btVector3& a = hull.m_OutputVertices[tri[0]];
        btVector3 n = (hull.m_OutputVertices[tri[1]] - a).cross(hull.m_OutputVertices[tri[2]] - a);
        if (n.length2() < 1e-20f)
            continue;
        n.normalize();
        for (int k = 0; k < 3; ++k)
        {
            KitVector<btVector3>& list = normals[tri[k]];
            bool seen = false;
            for (const btVector3& m : list)
                seen = seen || m.dot(n) > 0.999f;
            if (!seen)
                list.push_back(n);
        }
    }
    for (unsigned int v = 0; v < hull.mNumOutputVertices; ++v)
        for (const btVector3& n : normals[v])
            out.push_back(hull.m_OutputVertices[v] + n * skinWidth);
    return out;
}
}

bool KitCookConvexMesh(KitCooking& cooking, const KitMeshSource& desc, KitOutputStream& out)
{
    if (!CheckDesc(desc, false, "KitCookConvexMesh"))
        return false;
    KitVector<btVector3> points(desc.pointCount);
    for (uint32_t i = 0; i < desc.pointCount; ++i)
        points[i] = ToBt(PointAt(desc, i));
    HullLibrary library;
    HullResult result;
    bool built = BuildHull(points, library, result);
    const float skin = cooking.params.skinWidth;
    if (built && (desc.flags & kKitConvexInflate) && std::isfinite(skin) && skin > 0.0f)
    {
        const KitVector<btVector3> inflated = InflatedPoints(result, skin);
        library.ReleaseResult(result);
        built = BuildHull(inflated, library, result);
    }
    if (!built)
    {
        library.ReleaseResult(result);
        KIT_ERROR(kKitInternalError, "KitCookConvexMesh: convex hull computation failed (the points may be coplanar)");
        return false;
    }
    const uint32_t count = std::min<uint32_t>(result.mNumOutputVertices, kKitMaxConvexVertices);
    const CookedHeader header{kCookedMagic, kCookedVersion, kCookedConvex, count, 0};
    bool ok = WriteAll(out, &header, sizeof(header));
    for (uint32_t i = 0; ok && i < count; ++i)
    {
        const float v[3] = {result.m_OutputVertices[i].x(), result.m_OutputVertices[i].y(), result.m_OutputVertices[i].z()};
        ok = WriteAll(out, v, sizeof(v));
    }
    library.ReleaseResult(result);
    if (!ok)
        KIT_ERROR(kKitInternalError, "KitCookConvexMesh: the output stream refused the data");
    return ok;
}

bool KitCookTriangleMesh(KitCooking&, const KitMeshSource& desc, KitOutputStream& out)
{
    if (!CheckDesc(desc, true, "KitCookTriangleMesh"))
        return false;
    const CookedHeader header{kCookedMagic, kCookedVersion, kCookedTriangles, desc.pointCount, desc.triangleCount};
    bool ok = WriteAll(out, &header, sizeof(header));
    for (uint32_t i = 0; ok && i < desc.pointCount; ++i)
    {
        const KitVec3& p = PointAt(desc, i);
        const float v[3] = {p.x, p.y, p.z};
        ok = WriteAll(out, v, sizeof(v));
    }
    const bool flip = (desc.flags & kKitTrianglesFlipNormals) != 0;
    for (uint32_t t = 0; ok && t < desc.triangleCount; ++t)
    {
        const uint32_t* tri = desc.triangles + t * 3;
        const uint32_t written[3] = {tri[0], flip ? tri[2] : tri[1], flip ? tri[1] : tri[2]};
        ok = WriteAll(out, written, sizeof(written));
    }
    if (!ok)
        KIT_ERROR(kKitInternalError, "KitCookTriangleMesh: the output stream refused the data");
    return ok;
}

namespace
{
bool ReadHeader(KitInputStream& in, uint32_t kind, CookedHeader& header, const char* what)
{
    if (!ReadAll(in, &header, sizeof(header)))
    {
        KIT_ERROR(kKitInvalidParameter, "%s: the cooked data is truncated", what);
        return false;
    }
    if (header.magic != kCookedMagic || header.kind != kind)
    {
        KIT_ERROR(kKitInvalidParameter, "%s: the data is not a cooked mesh of this kind", what);
        return false;
    }
    if (header.version != kCookedVersion)
    {
        KIT_ERROR(kKitInvalidParameter, "%s: cooked data version %u is not supported", what, header.version);
        return false;
    }
    const bool hull = kind == kCookedConvex;
    if (header.vertexCount == 0 || header.vertexCount > (hull ? (uint32_t)kKitMaxConvexVertices : (uint32_t)kMaxCookedVertices) ||
        (hull ? header.triangleCount != 0 : (header.triangleCount == 0 || header.triangleCount > kMaxCookedTriangles)))
    {
        KIT_ERROR(kKitInvalidParameter, "%s: the cooked data has bad counts (%u vertices, %u triangles)", what,
                  header.vertexCount, header.triangleCount);
        return false;
    }
    return true;
}

bool ReadVertices(KitInputStream& in, uint32_t count, float* out, const char* what)
{
    if (!ReadAll(in, out, count * 3u * sizeof(float)))
    {
        KIT_ERROR(kKitInvalidParameter, "%s: the cooked data is truncated", what);
        return false;
    }
    for (uint32_t i = 0; i < count * 3u; ++i)
        if (!std::isfinite(out[i]))
        {
            KIT_ERROR(kKitInvalidParameter, "%s: the cooked data holds a vertex that is not finite", what);
            return false;
        }
    return true;
}
}

KitConvexMesh* KitCreateConvexMesh(KitPhysics&, KitInputStream& in)
{
    const char* what = "KitCreateConvexMesh";
    CookedHeader header;
    if (!ReadHeader(in, kCookedConvex, header, what))
        return nullptr;
    KitVector<float> raw(header.vertexCount * 3u);
    if (!ReadVertices(in, header.vertexCount, raw.data(), what))
        return nullptr;
    KitConvexMesh* mesh = new KitConvexMesh();
    mesh->vertices.resize(header.vertexCount);
    for (uint32_t i = 0; i < header.vertexCount; ++i)
        mesh->vertices[i] = btVector3(raw[i * 3], raw[i * 3 + 1], raw[i * 3 + 2]);
    return mesh;
}

KitTriangleMesh::~KitTriangleMesh()
{
    delete bvh;
    delete array;
}

KitTriangleMesh* KitCreateTriangleMesh(KitPhysics&, KitInputStream& in)
{
    const char* what = "KitCreateTriangleMesh";
    CookedHeader header;
    if (!ReadHeader(in, kCookedTriangles, header, what))
        return nullptr;
    KitTriangleMesh* mesh = new KitTriangleMesh();
    mesh->vertices.resize(header.vertexCount * 3u);
    mesh->indices.resize(header.triangleCount * 3u);
    bool ok = ReadVertices(in, header.vertexCount, mesh->vertices.data(), what);
    if (ok && !ReadAll(in, mesh->indices.data(), header.triangleCount * 3u * sizeof(int)))
    {
        KIT_ERROR(kKitInvalidParameter, "%s: the cooked data is truncated", what);
        ok = false;
    }
    for (uint32_t i = 0; ok && i < mesh->indices.size(); ++i)
        if (static_cast<uint32_t>(mesh->indices[i]) >= header.vertexCount)
        {
            KIT_ERROR(kKitInvalidParameter, "%s: the cooked data holds triangle index %u of %u vertices", what,
                      static_cast<uint32_t>(mesh->indices[i]), header.vertexCount);
            ok = false;
        }
    if (!ok)
    {
        delete mesh;
        return nullptr;
    }
    mesh->array = new btTriangleIndexVertexArray(static_cast<int>(header.triangleCount), mesh->indices.data(),
                                                 3 * sizeof(int), static_cast<int>(header.vertexCount),
                                                 mesh->vertices.data(), 3 * sizeof(float));
    mesh->bvh = new btBvhTriangleMeshShape(mesh->array, true);
    return mesh;
}

void KitReleaseConvexMesh(KitConvexMesh* mesh)
{
    if (mesh && mesh->refs.fetch_sub(1) == 1)
        delete mesh;
}

void KitReleaseTriangleMesh(KitTriangleMesh* mesh)
{
    if (mesh && mesh->refs.fetch_sub(1) == 1)
        delete mesh;
}

uint32_t KitConvexMeshGetVertexCount(const KitConvexMesh& mesh) { return static_cast<uint32_t>(mesh.vertices.size()); }
uint32_t KitTriangleMeshGetTriangleCount(const KitTriangleMesh& mesh) { return static_cast<uint32_t>(mesh.indices.size() / 3); }
uint32_t KitTriangleMeshGetVertexCount(const KitTriangleMesh& mesh) { return static_cast<uint32_t>(mesh.vertices.size() / 3); }
}
