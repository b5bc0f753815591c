/*
 * Canvas elements turn a rectangle or a line of text into quads and give them to the
 * CanvasRenderer on the same object. Both kinds go through ShowQuads, which expects four vertices
 * to a quad and builds the triangles. CanvasQuad does this once in Start. CanvasTextLine does it
 * from Update whenever m_Stale is set, which a new second or a rebuilt font texture can do. Its
 * Start must create the generator and mesh first, and its OnDestroy undoes the font subscription.
 */
#include "Managed/Samples/CanvasScripts.h"

#include <cmath>
#include <string>

#include "Managed/Samples/SampleText.h"
#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Managed/VelmoEngine/RectTransform.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Samples
{
namespace
{
namespace VE = VelmoEngine;


// The scripts' types come from the modules, which load with them.
void OpenModules()
{
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.TextRenderingModule.dll");
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.UIModule.dll");
}

// The rectangle is in the element's own space, with the pivot at the origin, so x and y are
// usually negative. An object without a RectTransform gives an empty rectangle.
VE::Rect RectOf(VE::Component* component)
{
    VE::Transform* transform = VE::Transform::Of(component);
    VE::RectTransform* rect = transform ? VE::Generic::As<VE::RectTransform>(transform) : nullptr;
    return rect ? rect->get_rect() : VE::Rect{0, 0, 0, 0};
}

// The vertices, four to a quad, as the mesh of the element's renderer.
void ShowQuads(VE::CanvasRenderer* renderer, VE::Mesh* mesh, XentraListRef<VE::UIVertex> vertices)
{
    XentraListRef<VE::Vector3> positions = xentra_list_new_of<VE::Vector3>(0), normals = xentra_list_new_of<VE::Vector3>(0);
    XentraListRef<VE::Color32> colors = xentra_list_new_of<VE::Color32>(0);
    XentraListRef<VE::Vector2> uv0 = xentra_list_new_of<VE::Vector2>(0), uv1 = xentra_list_new_of<VE::Vector2>(0), uv2 = xentra_list_new_of<VE::Vector2>(0),
                               uv3 = xentra_list_new_of<VE::Vector2>(0);
    XentraListRef<VE::Vector4> tangents = xentra_list_new_of<VE::Vector4>(0);
    // The split fills every stream, but only positions, colours and the first texture coordinates
    // are passed on to the mesh.
    VE::CanvasRenderer::SplitUIVertexStreamsWithoutIndices(vertices, positions, colors, uv0, uv1, uv2, uv3, normals, tangents);
    // Two triangles a quad.
    const int32_t quads = vertices.Count() / 4;
    XentraListRef<int32_t> indices = xentra_list_new_of<int32_t>(quads * 6);
    // The corners must run around the quad's edge for the two triangles to cover it. Quad 1, for
    // example, gets the indices 4, 5, 6 and 6, 7, 4. Vertices beyond the last full group of four
    // are not drawn.
    for (int32_t q = 0; q < quads; ++q)
        for (int32_t corner : {0, 1, 2, 2, 3, 0})
            indices.Add(q * 4 + corner);
    // The mesh is reused for each layout. Without clearing, triangles of a longer text could point
    // past the end of a shorter vertex list.
    mesh->Clear();
    mesh->SetVertices(positions);
    mesh->SetColors(colors);
    mesh->SetUVs(0, uv0);
    mesh->SetTriangles(indices, 0);
    renderer->SetMesh(mesh);
}

VE::Mesh* NewMesh()
{
    // Allocation doesn't run the managed constructor, so it is called separately. Callers have to
    // check for null.
    VE::Mesh* mesh = xentra_new<VE::Mesh>();
    if (mesh)
        mesh->Ctor();
    return mesh;
}
} // namespace

// ---- CanvasQuad -----------------------------------------------------------------------------------------

void CanvasQuad::Start()
{
    OpenModules();
    VE::CanvasRenderer* renderer = VE::Generic::GetComponent<VE::CanvasRenderer>(this);
    VE::Mesh* mesh = NewMesh();
    if (!VE::Object::op_Implicit(renderer) || !mesh)
        return;
    const VE::Rect r = RectOf(this);
    // Lower left, upper left, upper right, lower right: the order that both the texture
    // coordinates below and the triangles in ShowQuads rely on.
    const VE::Vector2 corners[4] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
    XentraListRef<VE::UIVertex> quad = xentra_list_new_of<VE::UIVertex>(4);
    for (int i = 0; i < 4; ++i)
    {
        VE::UIVertex v = VE::UIVertex::defaultVertex;
        v.position = {corners[i].x, corners[i].y, 0};
        // The corners get (0,0), (0,1), (1,1) and (1,0), which stretches the texture once over the
        // whole rectangle.
        v.uv0 = {i >= 2 ? 1.0f : 0.0f, i == 1 || i == 2 ? 1.0f : 0.0f};
        quad.Add(v);
    }
    ShowQuads(renderer, mesh, quad);
    renderer->SetMaterialAndTexture(VE::Canvas::GetDefaultCanvasMaterial(), texture);
    // The tint is set on the renderer, not in the vertices, which keep the default vertex's
    // colour.
    renderer->SetColor(color);
}

// ---- CanvasTextLine -----------------------------------------------------------------------------------

void CanvasTextLine::Start()
{
    OpenModules();
    m_Generator = xentra_new<VE::TextGenerator>();
    m_Mesh = NewMesh();
    if (m_Generator)
        m_Generator->Ctor();
    // The handler is found by its name and parameter count, so it must stay registered as
    // "OnFontTextureRebuilt" with one parameter. The delegate is kept because OnDestroy has to
    // remove the same one.
    m_OnRebuilt = static_cast<VE::Font::FontTextureRebuiltHandler*>(xentra_delegate_new(
        XentraClassOf<VE::Font::FontTextureRebuiltHandler>::Get(), this, xentra_object_get_class(this)->FindMethod("OnFontTextureRebuilt", 1)));
    VE::Font::add_fontTextureRebuilt(m_OnRebuilt);
}

void CanvasTextLine::OnDestroy()
{
    // The event belongs to the Font class, not to this line, so without this it would go on
    // calling a destroyed object.
    if (m_OnRebuilt)
        VE::Font::remove_fontTextureRebuilt(m_OnRebuilt);
    if (m_Generator)
        m_Generator->Dispose();
}

void CanvasTextLine::OnFontTextureRebuilt(VE::Font* rebuilt)
{
    // The event reports every font's rebuild; those of other fonts don't concern this line.
    if (!VE::Object::op_Equality(rebuilt, font))
        return;
    // The glyphs moved in the texture: the quads' texture coordinates are old.
    m_Stale = true;
    VE::Debug::Log(("CanvasTextLine: " + NameOrNothing(font) + " texture rebuilt, laying out '" + NameOrNothing(this) + "' again").c_str(),
                   this);
}

void CanvasTextLine::Update()
{
    if (countSeconds)
    {
        const int32_t seconds = static_cast<int32_t>(std::floor(VE::Time::get_timeSinceLevelLoad()));
        // m_Seconds starts at -1, so the first update already writes "Seconds: 0". After that the
        // text is laid out once a second rather than every frame: 2.1 s and 2.9 s both give 2.
        if (seconds != m_Seconds)
        {
            m_Seconds = seconds;
            text = xentra_string_new(("Seconds: " + std::to_string(seconds)).c_str());
            m_Stale = true;
        }
    }
    if (m_Stale)
        Show();
}

void CanvasTextLine::Show()
{
    VE::CanvasRenderer* renderer = VE::Generic::GetComponent<VE::CanvasRenderer>(this);
    // Leaving here keeps m_Stale set, so the line tries again on each update until the font and
    // renderer are there.
    if (!m_Generator || !m_Mesh || !VE::Object::op_Implicit(renderer) || !VE::Object::op_Implicit(font))
        return;
    // Cleared before the text is generated, not after: asking for new glyphs can itself rebuild
    // the font texture, and the handler's mark must then survive so that the next update lays the
    // text out again.
    m_Stale = false;
    const VE::Rect r = RectOf(this);
    VE::TextGenerationSettings settings{};
    settings.font = font;
    settings.color = color;
    settings.fontSize = fontSize;
    settings.lineSpacing = 1.0f;
    settings.richText = true;
    settings.scaleFactor = 1.0f;
    settings.textAnchor = VE::TextAnchor::MiddleLeft;
    settings.horizontalOverflow = 1;
    settings.extents = {r.width, r.height};
    // Turns the rectangle's offset back into a pivot fraction: x = -50 with a width of 200 gives
    // 0.25. An empty side gives 0 instead of dividing by zero.
    settings.pivot = {r.width != 0.0f ? -r.x / r.width : 0.0f, r.height != 0.0f ? -r.y / r.height : 0.0f};
    // A rebuild asks for every line again: the next populate must run.
    m_Generator->Invalidate();
    // On failure the renderer keeps the quads it had.
    if (!m_Generator->PopulateAndReport(text, settings, this))
        return;
    ShowQuads(renderer, m_Mesh, m_Generator->get_vertexList());
    VE::Material* fontMaterial = font->get_material();
    // Only the texture is taken from the font's material; drawing uses the default canvas
    // material. The text colour came in through the generation settings, so no renderer tint is
    // set.
    renderer->SetMaterialAndTexture(VE::Canvas::GetDefaultCanvasMaterial(), fontMaterial ? fontMaterial->get_mainTexture() : nullptr);
}

void RegisterCanvasScripts(XentraImage* image)
{
    // The fields and methods below use types from these modules, which have to be loaded before
    // the classes are built.
    OpenModules();
    XentraClassBuilder<CanvasQuad, VelmoEngine::MonoBehaviour>(image, "", "CanvasQuad")
        .Field("texture", &CanvasQuad::texture)
        .Field("color", &CanvasQuad::color)
        .Method("Start", &CanvasQuad::Start);
    XentraClassBuilder<CanvasTextLine, VelmoEngine::MonoBehaviour>(image, "", "CanvasTextLine")
        .Field("font", &CanvasTextLine::font)
        .Field("text", &CanvasTextLine::text)
        .Field("fontSize", &CanvasTextLine::fontSize)
        .Field("color", &CanvasTextLine::color)
        .Field("countSeconds", &CanvasTextLine::countSeconds)
        .Field("m_Generator", &CanvasTextLine::m_Generator, kXentraFieldPrivate)
        .Field("m_Mesh", &CanvasTextLine::m_Mesh, kXentraFieldPrivate)
        .Field("m_OnRebuilt", &CanvasTextLine::m_OnRebuilt, kXentraFieldPrivate)
        .Field("m_Seconds", &CanvasTextLine::m_Seconds, kXentraFieldPrivate)
        .Field("m_Stale", &CanvasTextLine::m_Stale, kXentraFieldPrivate)
        .Method("Start", &CanvasTextLine::Start)
        .Method("Update", &CanvasTextLine::Update)
        .Method("OnDestroy", &CanvasTextLine::OnDestroy)
        .Method("OnFontTextureRebuilt", &CanvasTextLine::OnFontTextureRebuilt);
}
} // namespace Samples
