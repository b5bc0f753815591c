/*
 * Triangulates 2D contours with the GLU tessellator and can then join the triangles into larger
 * convex polygons. Contours are collected into one shared vertex list, and GLU reports back
 * through callbacks that carry indices into that list. Merging reads the stored triangles, so it
 * has to follow a successful tessellation.
 */
#include "Runtime/Geometry/Tessellator.h"

#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"

#ifndef APIENTRY
#define APIENTRY
#endif

namespace
{
// Vertex payloads are indices into the vertex list, carried as pointers.
void* IndexToData(uint32_t index)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(index));
}
uint32_t DataToIndex(void* data)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data));
}

extern "C" {
void APIENTRY TessBegin(GLenum, void*) {}
void APIENTRY TessEnd(void*) {}
// Registering an edge-flag callback makes the tessellator emit separate
// triangles only (no fans or strips).
void APIENTRY TessEdgeFlag(GLboolean, void*) {}
void APIENTRY TessVertex(void* vertexData, void* userData)
{
    static_cast<Tessellator*>(userData)->OnVertex(DataToIndex(vertexData));
}
void APIENTRY TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** outData, void* userData)
{
    *outData = IndexToData(static_cast<Tessellator*>(userData)->OnCombine(coords));
}
void APIENTRY TessError(GLenum code, void* userData)
{
    static_cast<Tessellator*>(userData)->OnError(code);
}
}

typedef void(APIENTRY* TessCallback)();
}

Tessellator::Tessellator(MemLabelId label)
    : m_Vertices(label), m_Contours(label), m_Triangles(label), m_Failed(false), m_ErrorCode(0),
      m_WindingRule(kTessWindingNonZero)
{
}

Tessellator::~Tessellator() {}

// Points may sit inside larger records: the first two floats of every stride are read, through
// memcpy so that no alignment is needed. An empty contour is not recorded.
void Tessellator::AddContour(const void* points, size_t stride, size_t count)
{
    if (count == 0)
        return;
    Contour c = {m_Vertices.size(), count};
    const uint8_t* p = static_cast<const uint8_t*>(points);
    m_Vertices.reserve(m_Vertices.size() + count);
    for (size_t i = 0; i < count; ++i, p += stride)
    {
        float xy[2];
        memcpy(xy, p, sizeof(xy));
        m_Vertices.push_back(Vector2f(xy[0], xy[1]));
    }
    m_Contours.push_back(c);
}

// Called where GLU needs a vertex that the input lacks, such as at the crossing of two edges. The
// new index lies past those of the input points, which keep theirs.
uint32_t Tessellator::OnCombine(const double coords[3])
{
    m_Vertices.push_back(Vector2f(static_cast<float>(coords[0]), static_cast<float>(coords[1])));
    return static_cast<uint32_t>(m_Vertices.size() - 1);
}

void Tessellator::OnError(unsigned int code)
{
    // The first error code is kept, as later ones may just follow from it.
    if (!m_Failed)
        m_ErrorCode = code;
    m_Failed = true;
}

bool Tessellator::Tessellate()
{
    m_Triangles.clear();
    m_Failed = false;
    if (m_Contours.empty())
        return true;

    GLUtesselator* tess = gluNewTess();
    if (tess == nullptr)
    {
        ErrorString("Tessellation failed: the tessellator could not be created.");
        return false;
    }
    // The _DATA callbacks receive the pointer given to gluTessBeginPolygon, which is how the free
    // functions reach this object.
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(&TessBegin));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<TessCallback>(&TessEnd));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TessCallback>(&TessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(&TessVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(&TessCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(&TessError));
    // For a contour nested in another of the same direction, the inner area has winding 2: filled
    // under the nonzero rule, a hole under the odd one.
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, m_WindingRule == kTessWindingOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    // A fixed normal spares GLU from deriving the plane from the points and settles the
    // orientation of the output.
    gluTessNormal(tess, 0.0, 0.0, 1.0);

    // The coordinates must stay in place until the polygon ends.
    const size_t inputCount = m_Vertices.size();
    // A separate array is needed because OnCombine appends to m_Vertices during the run, which may
    // move its storage.
    dynamic_array<double> coords(m_Vertices.get_memory_label());
    coords.resize_uninitialized(inputCount * 3);
    for (size_t i = 0; i < inputCount; ++i)
    {
        coords[i * 3] = m_Vertices[i].x;
        coords[i * 3 + 1] = m_Vertices[i].y;
        coords[i * 3 + 2] = 0.0;
    }

    gluTessBeginPolygon(tess, this);
    for (size_t c = 0; c < m_Contours.size(); ++c)
    {
        gluTessBeginContour(tess);
        for (size_t i = 0; i < m_Contours[c].count; ++i)
        {
            const size_t v = m_Contours[c].first + i;
            gluTessVertex(tess, &coords[v * 3], IndexToData(static_cast<uint32_t>(v)));
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);

    // A failed run leaves no partial triangle list behind.
    if (m_Failed || m_Triangles.size() % 3 != 0)
    {
        char message[128];
        snprintf(message, sizeof(message), "Tessellation failed (error %u).", m_ErrorCode);
        ErrorString(message);
        m_Triangles.clear();
        return false;
    }
    return true;
}

// ---- Convex merging

namespace
{
// A counter-clockwise vertex loop. Absorbed polygons are only marked dead, so the indices held in
// the edge map stay valid.
struct MergedPolygon
{
    uint32_t v[Tessellator::kMaxMergedVertices];
    int count;
    bool alive;
};

// The key is directed: edge 1->2 gives 0x100000002 and 2->1 gives 0x200000001. Neighbours of equal
// winding run along their shared edge in opposite directions, so a lookup of the reversed edge
// finds the polygon across.
uint64_t EdgeKey(uint32_t a, uint32_t b)
{
    return (static_cast<uint64_t>(a) << 32) | b;
}

// Left turn or straight: a merged corner may be flat, never reflex.
bool TurnsLeft(const Vector2f& a, const Vector2f& b, const Vector2f& c)
{
    const double cross = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                         (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
    return cross >= 0.0;
}

// p holds the edge a->b at position i, q the edge b->a; writes the joined
// polygon into `out` and answers whether it is convex and small enough.
bool JoinAcross(const MergedPolygon& p, int i, const MergedPolygon& q, const dynamic_array<Vector2f>& verts, int maxVertices,
                MergedPolygon& out)
{
    // Both ends of the shared edge are counted twice: two triangles give 3 + 3 - 2 = 4.
    const int total = p.count + q.count - 2;
    if (total > maxVertices)
        return false;
    const uint32_t a = p.v[i], b = p.v[(i + 1) % p.count];
    int j = 0;
    while (j < q.count && q.v[j] != b)
        ++j;
    if (j == q.count || q.v[(j + 1) % q.count] != a)
        return false;
    // p from b round to a, then q's vertices strictly between a and b.
    out.count = 0;
    // With p = {0, 1, 2}, i = 1 and q = {2, 1, 3}, a is 1 and b is 2; p contributes 2, 0, 1 and q
    // adds 3.
    for (int k = 0; k < p.count; ++k)
        out.v[out.count++] = p.v[(i + 1 + k) % p.count];
    for (int k = 2; k < q.count; ++k)
        out.v[out.count++] = q.v[(j + k) % q.count];
    out.alive = true;
    const int n = out.count;
    const int ia = p.count - 1; // a's place in out; b is at 0
    const Vector2f& pa = verts[out.v[ia]];
    const Vector2f& pb = verts[out.v[0]];
    // Only the corners at a and b change in a join; the others keep the angles they had in convex
    // polygons.
    return TurnsLeft(verts[out.v[ia - 1]], pa, verts[out.v[(ia + 1) % n]]) && TurnsLeft(verts[out.v[n - 1]], pb, verts[out.v[1]]);
}
} // namespace

// Merges greedily: each polygon absorbs neighbours across its edges while the result stays convex
// and within the limit. The output is one row of maxVertices indices per polygon, and the row
// count is returned.
size_t Tessellator::MergeConvexPolygons(int maxVertices, dynamic_array<uint32_t>& out) const
{
    // The clamped value is also the row width of the output, so a request for 2 yields rows of 3.
    maxVertices = std::clamp(maxVertices, 3, kMaxMergedVertices);
    out.clear();
    dynamic_array<MergedPolygon> polys(kMemTempAlloc);
    std::unordered_map<uint64_t, uint32_t> owner;
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        uint32_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        if (a >= m_Vertices.size() || b >= m_Vertices.size() || c >= m_Vertices.size())
            continue;
        const Vector2f &pa = m_Vertices[a], &pb = m_Vertices[b], &pc = m_Vertices[c];
        const double area = (static_cast<double>(pb.x) - pa.x) * (static_cast<double>(pc.y) - pa.y) -
                            (static_cast<double>(pb.y) - pa.y) * (static_cast<double>(pc.x) - pa.x);
        if (area == 0.0)
            continue;
        // One common winding is what the reversed-edge lookup and the left-turn test rely on.
        if (area < 0.0)
            std::swap(b, c);
        MergedPolygon p = {{a, b, c}, 3, true};
        const uint32_t index = static_cast<uint32_t>(polys.size());
        polys.push_back(p);
        owner[EdgeKey(a, b)] = index;
        owner[EdgeKey(b, c)] = index;
        owner[EdgeKey(c, a)] = index;
    }

    for (uint32_t pi = 0; pi < polys.size(); ++pi)
    {
        for (int i = 0; polys[pi].alive && i < polys[pi].count; ++i)
        {
            MergedPolygon& p = polys[pi];
            const uint32_t a = p.v[i], b = p.v[(i + 1) % p.count];
            auto across = owner.find(EdgeKey(b, a));
            // Skips outer edges, edges owned by this same polygon and owners already absorbed.
            if (across == owner.end() || across->second == pi || !polys[across->second].alive)
                continue;
            // Built apart from p, since JoinAcross reads p while writing and may still refuse
            // after filling its output.
            MergedPolygon joined;
            const uint32_t qi = across->second;
            if (!JoinAcross(p, i, polys[qi], m_Vertices, maxVertices, joined))
                continue;
            // The shared edge becomes interior, so both directions leave the map; the loop below
            // hands q's remaining edges to p.
            owner.erase(EdgeKey(a, b));
            owner.erase(EdgeKey(b, a));
            polys[qi].alive = false;
            p = joined;
            for (int k = 0; k < p.count; ++k)
                owner[EdgeKey(p.v[k], p.v[(k + 1) % p.count])] = pi;
            // The loop increment brings this back to 0. Every join kills one polygon, so the
            // restarts come to an end.
            i = -1; // the polygon changed: look at all its edges again
        }
    }

    size_t count = 0;
    for (const MergedPolygon& p : polys)
    {
        if (!p.alive)
            continue;
        // With a limit of 6, the quad 2, 0, 1, 3 is followed by two kUndefinedIndex entries.
        for (int k = 0; k < maxVertices; ++k)
            out.push_back(k < p.count ? p.v[k] : kUndefinedIndex);
        ++count;
    }
    return count;
}
