#include "Runtime/Geometry/Tessellator.h"

#include <GL/glu.h>

#include <cstdio>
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
    : m_Vertices(label), m_Contours(label), m_Triangles(label), m_Failed(false), m_ErrorCode(0)
{
}

Tessellator::~Tessellator() {}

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

uint32_t Tessellator::OnCombine(const double coords[3])
{
    m_Vertices.push_back(Vector2f(static_cast<float>(coords[0]), static_cast<float>(coords[1])));
    return static_cast<uint32_t>(m_Vertices.size() - 1);
}

void Tessellator::OnError(unsigned int code)
{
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
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(&TessBegin));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<TessCallback>(&TessEnd));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TessCallback>(&TessEdgeFlag));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(&TessVertex));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(&TessCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(&TessError));
    gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    gluTessNormal(tess, 0.0, 0.0, 1.0);

    // The coordinates must stay in place until the polygon ends.
    const size_t inputCount = m_Vertices.size();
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
