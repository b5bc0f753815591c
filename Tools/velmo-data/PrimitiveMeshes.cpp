#include "Tools/velmo-data/PrimitiveMeshes.h"

#include <cmath>
#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace
{
const float kPi = 3.14159265358979f;

struct V3
{
    float x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 Normalize(V3 a)
{
    const float l = std::sqrt(Dot(a, a));
    return l > 0 ? a * (1.0f / l) : V3{0, 0, 0};
}

namespace primitive_meshes_local
{
struct Builder
{
    PrimitiveMesh& mesh;

    uint32_t Vertex(V3 p, V3 n, float u, float v)
    {
        const uint32_t index = (uint32_t)(mesh.positions.size() / 3);
        mesh.positions.insert(mesh.positions.end(), {p.x, p.y, p.z});
        n = Normalize(n);
        mesh.normals.insert(mesh.normals.end(), {n.x, n.y, n.z});
        mesh.uv.insert(mesh.uv.end(), {u, v});
        return index;
    }
    V3 P(uint32_t i) const { return {mesh.positions[i * 3], mesh.positions[i * 3 + 1], mesh.positions[i * 3 + 2]}; }
    V3 N(uint32_t i) const { return {mesh.normals[i * 3], mesh.normals[i * 3 + 1], mesh.normals[i * 3 + 2]}; }

    // Front faces wind clockwise seen from outside: the cross product of
    // the edges points along the normals.
    void Triangle(uint32_t a, uint32_t b, uint32_t c)
    {
        const V3 face = Cross(P(b) - P(a), P(c) - P(a));
        if (Dot(face, face) == 0.0f)
            return; // the collapsed triangles at a pole
        if (Dot(face, N(a) + N(b) + N(c)) < 0)
            std::swap(b, c);
        mesh.triangles.insert(mesh.triangles.end(), {a, b, c});
    }
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

    // Tangents along increasing u, orthogonal to the normal; w gives the
    // bitangent's side.
    void ComputeTangents()
    {
        const size_t count = mesh.positions.size() / 3;
        std::vector<V3> tan(count, V3{0, 0, 0}), bit(count, V3{0, 0, 0});
        for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3)
        {
            const uint32_t i[3] = {mesh.triangles[t], mesh.triangles[t + 1], mesh.triangles[t + 2]};
            const V3 e1 = P(i[1]) - P(i[0]), e2 = P(i[2]) - P(i[0]);
            const float du1 = mesh.uv[i[1] * 2] - mesh.uv[i[0] * 2], dv1 = mesh.uv[i[1] * 2 + 1] - mesh.uv[i[0] * 2 + 1];
            const float du2 = mesh.uv[i[2] * 2] - mesh.uv[i[0] * 2], dv2 = mesh.uv[i[2] * 2 + 1] - mesh.uv[i[0] * 2 + 1];
            const float det = du1 * dv2 - du2 * dv1;
            if (det == 0.0f)
                continue;
            const float r = 1.0f / det;
            const V3 sdir = (e1 * dv2 - e2 * dv1) * r, tdir = (e2 * du1 - e1 * du2) * r;
            for (uint32_t k : i)
            {
                tan[k] = tan[k] + sdir;
                bit[k] = bit[k] + tdir;
            }
        }
        mesh.tangents.clear();
        for (size_t v = 0; v < count; ++v)
        {
            const V3 n = N((uint32_t)v);
            V3 t = Normalize(tan[v] - n * Dot(n, tan[v]));
            if (Dot(t, t) == 0.0f)
                t = Normalize(Cross(std::fabs(n.y) < 0.99f ? V3{0, 1, 0} : V3{1, 0, 0}, n));
            const float w = Dot(Cross(n, t), bit[v]) < 0.0f ? -1.0f : 1.0f;
            mesh.tangents.insert(mesh.tangents.end(), {t.x, t.y, t.z, w});
        }
    }
};
} // namespace primitive_meshes_local

void MakeCube(primitive_meshes_local::Builder& b)
{
    const V3 axes[6][3] = {// normal, u axis, v axis
                           {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
                           {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
    for (const auto& face : axes)
    {
        const V3 n = face[0], u = face[1], v = face[2];
        uint32_t corner[4];
        const float su[4] = {-1, 1, 1, -1}, sv[4] = {-1, -1, 1, 1};
        for (int k = 0; k < 4; ++k)
            corner[k] = b.Vertex(n * 0.5f + u * (0.5f * su[k]) + v * (0.5f * sv[k]), n, su[k] > 0 ? 1.0f : 0.0f,
                                 sv[k] > 0 ? 1.0f : 0.0f);
        b.Quad(corner[0], corner[1], corner[2], corner[3]);
    }
}

// Rings of a surface of revolution around y: for each ring its height, its
// radius and its normal's (radial, y) parts.
struct Ring
{
    float y, radius, nr, ny, v;
};

void Revolve(primitive_meshes_local::Builder& b, const std::vector<Ring>& rings, int segments)
{
    std::vector<std::vector<uint32_t>> ids(rings.size());
    for (size_t r = 0; r < rings.size(); ++r)
        for (int s = 0; s <= segments; ++s)
        {
            const float a = 2 * kPi * s / segments;
            const float c = std::cos(a), sn = std::sin(a);
            ids[r].push_back(b.Vertex({rings[r].radius * c, rings[r].y, rings[r].radius * sn},
                                      {rings[r].nr * c, rings[r].ny, rings[r].nr * sn}, 1.0f - (float)s / segments,
                                      rings[r].v));
        }
    for (size_t r = 0; r + 1 < rings.size(); ++r)
        for (int s = 0; s < segments; ++s)
            b.Quad(ids[r][s], ids[r][s + 1], ids[r + 1][s + 1], ids[r + 1][s]);
}

void MakeSphere(primitive_meshes_local::Builder& b, float radius, float halfHeight, int segments, int rings)
{
    // A capsule is a sphere opened at its equator by the half height.
    std::vector<Ring> list;
    const float total = 2 * halfHeight + 2 * radius;
    for (int half = 0; half < 2; ++half)
        for (int r = 0; r <= rings / 2; ++r)
        {
            const int k = half == 0 ? r : rings / 2 + r;
            if (half == 1 && r == 0 && halfHeight == 0.0f)
                continue;
            const float phi = kPi * k / rings - kPi / 2; // -pi/2 .. pi/2
            const float ny = std::sin(phi), nr = std::cos(phi);
            const float y = radius * ny + (half == 0 ? -halfHeight : halfHeight);
            list.push_back(Ring{y, radius * nr, nr, ny, (y + total / 2) / total});
        }
    Revolve(b, list, segments);
}

void MakeCylinder(primitive_meshes_local::Builder& b)
{
    const int segments = 24;
    Revolve(b, {Ring{-1, 0.5f, 1, 0, 0}, Ring{1, 0.5f, 1, 0, 1}}, segments);
    for (float y : {-1.0f, 1.0f})
    {
        const uint32_t centre = b.Vertex({0, y, 0}, {0, y, 0}, 0.5f, 0.5f);
        std::vector<uint32_t> rim;
        for (int s = 0; s <= segments; ++s)
        {
            const float a = 2 * kPi * s / segments;
            rim.push_back(b.Vertex({0.5f * std::cos(a), y, 0.5f * std::sin(a)}, {0, y, 0}, 0.5f + 0.5f * std::cos(a),
                                   0.5f + 0.5f * std::sin(a)));
        }
        for (int s = 0; s < segments; ++s)
            b.Triangle(centre, rim[s], rim[s + 1]);
    }
}

void MakePlane(primitive_meshes_local::Builder& b)
{
    uint32_t ids[11][11];
    for (int z = 0; z <= 10; ++z)
        for (int x = 0; x <= 10; ++x)
            ids[z][x] = b.Vertex({5.0f - x, 0, 5.0f - z}, {0, 1, 0}, x / 10.0f, z / 10.0f);
    for (int z = 0; z < 10; ++z)
        for (int x = 0; x < 10; ++x)
            b.Quad(ids[z][x], ids[z][x + 1], ids[z + 1][x + 1], ids[z + 1][x]);
}

void MakeQuad(primitive_meshes_local::Builder& b)
{
    const V3 n{0, 0, -1};
    b.Quad(b.Vertex({-0.5f, -0.5f, 0}, n, 0, 0), b.Vertex({0.5f, -0.5f, 0}, n, 1, 0), b.Vertex({0.5f, 0.5f, 0}, n, 1, 1),
           b.Vertex({-0.5f, 0.5f, 0}, n, 0, 1));
}

// Flat faces of a convex solid around the origin, scaled so that every face
// lies at least at distance 1: a light volume drawn with it covers the
// unit sphere.
void MakeEnclosingSolid(primitive_meshes_local::Builder& b, std::vector<V3> points, const std::vector<std::array<uint32_t, 3>>& faces)
{
    float nearest = INFINITY;
    for (const auto& f : faces)
    {
        const V3 n = Normalize(Cross(points[f[1]] - points[f[0]], points[f[2]] - points[f[0]]));
        nearest = std::fmin(nearest, std::fabs(Dot(n, points[f[0]])));
    }
    for (V3& p : points)
        p = p * (1.0f / nearest);
    // Smooth normals from the centre, shared vertices.
    for (const V3& p : points)
    {
        const V3 n = Normalize(p);
        b.Vertex(p, n, 0.5f + std::atan2(n.x, n.z) / (2 * kPi), 0.5f + std::asin(n.y) / kPi);
    }
    for (const auto& f : faces)
        b.Triangle(f[0], f[1], f[2]);
}

void Icosahedron(std::vector<V3>& points, std::vector<std::array<uint32_t, 3>>& faces)
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
              {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (V3& p : points)
        p = Normalize(p);
    faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
             {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
             {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
}

void MakeIcosphere(primitive_meshes_local::Builder& b, int subdivisions)
{
    std::vector<V3> points;
    std::vector<std::array<uint32_t, 3>> faces;
    Icosahedron(points, faces);
    for (int s = 0; s < subdivisions; ++s)
    {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> middle;
        auto mid = [&](uint32_t a, uint32_t c) {
            const auto key = std::make_pair(std::min(a, c), std::max(a, c));
            auto it = middle.find(key);
            if (it != middle.end())
                return it->second;
            points.push_back(Normalize(points[a] + points[c]));
            return middle[key] = (uint32_t)points.size() - 1;
        };
        std::vector<std::array<uint32_t, 3>> next;
        for (const auto& f : faces)
        {
            const uint32_t ab = mid(f[0], f[1]), bc = mid(f[1], f[2]), ca = mid(f[2], f[0]);
            next.push_back({f[0], ab, ca});
            next.push_back({f[1], bc, ab});
            next.push_back({f[2], ca, bc});
            next.push_back({ab, bc, ca});
        }
        faces = next;
    }
    MakeEnclosingSolid(b, points, faces);
}

void MakePyramid(primitive_meshes_local::Builder& b)
{
    // Apex at the origin, the base square at z = 1 spanning -1..1: a spot
    // light's volume once scaled by its range.
    const V3 apex{0, 0, 0};
    const V3 base[4] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    for (int s = 0; s < 4; ++s)
    {
        const V3 p = base[s], q = base[(s + 1) % 4];
        // Outward: away from the axis point of the base (p + q lies in the
        // side's own plane, so it cannot tell the sides apart).
        V3 n = Normalize(Cross(p - apex, q - apex));
        if (Dot(n, p + q - V3{0, 0, 2}) < 0)
            n = n * -1.0f;
        b.Triangle(b.Vertex(apex, n, 0.5f, 1), b.Vertex(p, n, 0, 0), b.Vertex(q, n, 1, 0));
    }
    const V3 n{0, 0, 1};
    b.Quad(b.Vertex(base[0], n, 0, 0), b.Vertex(base[1], n, 1, 0), b.Vertex(base[2], n, 1, 1),
           b.Vertex(base[3], n, 0, 1));
}

// The "New-" forms are the same meshes.
std::string BaseName(const std::string& name)
{
    return name.compare(0, 4, "New-") == 0 ? name.substr(4) : name;
}
} // namespace

const std::vector<std::string>& GetPrimitiveMeshNames()
{
    static const std::vector<std::string> names = {
        "Sphere.fbx",     "Cube.fbx",   "Cylinder.fbx",   "Plane.fbx",      "Capsule.fbx",
        "New-Cylinder.fbx", "New-Sphere.fbx", "New-Capsule.fbx", "New-Plane.fbx", "Quad.fbx",
        "icosphere.fbx",  "icosahedron.fbx", "pyramid.fbx"};
    return names;
}

bool PrimitiveTakesDetail(const std::string& name)
{
    const std::string base = BaseName(name);
    return base == "Sphere.fbx" || base == "Capsule.fbx";
}

bool MakePrimitiveMesh(const std::string& name, PrimitiveMesh& out, const PrimitiveDetail& detail)
{
    out = PrimitiveMesh();
    const bool detailed = detail.segments != 0 || detail.rings != 0;
    if (detailed && (!PrimitiveTakesDetail(name) || detail.segments < 0 || detail.rings < 0 || detail.rings % 2 != 0 ||
                     (detail.segments != 0 && detail.segments < 3)))
        return false;
    const int segments = detail.segments != 0 ? detail.segments : 24;
    const int rings = detail.rings != 0 ? detail.rings : 16;
    primitive_meshes_local::Builder b{out};
    const std::string base = BaseName(name);
    if (base == "Cube.fbx")
        MakeCube(b);
    else if (base == "Sphere.fbx")
        MakeSphere(b, 0.5f, 0.0f, segments, rings);
    else if (base == "Capsule.fbx")
        MakeSphere(b, 0.5f, 0.5f, segments, rings);
    else if (base == "Cylinder.fbx")
        MakeCylinder(b);
    else if (base == "Plane.fbx")
        MakePlane(b);
    else if (name == "Quad.fbx")
        MakeQuad(b);
    else if (name == "icosahedron.fbx")
        MakeIcosphere(b, 0);
    else if (name == "icosphere.fbx")
        MakeIcosphere(b, 2);
    else if (name == "pyramid.fbx")
        MakePyramid(b);
    else
        return false;
    b.ComputeTangents();
    return true;
}
