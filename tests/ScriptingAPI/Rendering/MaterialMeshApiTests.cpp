// Materials, property blocks and meshes as scripts use them, drawn at once
// through Graphics and GL and checked from the pixels read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <utility>

#include "Managed/VelmoEngine/Graphics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/BlendShapes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshRenderer/MeshFilter.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace
{
namespace VE = VelmoEngine;

// The element class comes from T and the length from the braces, so the fill loop cannot pass the
// end of the array. An empty list gives an array of length 0, not a null reference; the setter
// tests below rely on that difference.
template<class T>
XentraArrayRef<T> NewArray(std::initializer_list<T> values)
{
    XentraArrayRef<T> array{xentra_array_new(XentraClassOf<T>::Get(), static_cast<uint32_t>(values.size()))};
    uint32_t i = 0;
    for (const T& v : values)
        array.Data()[i++] = v;
    return array;
}

// Takes the int32 class from the runtime's core classes instead of looking it up by type as
// NewArray does; the fill works the same way.
XentraArrayRef<int32_t> NewIndices(std::initializer_list<int32_t> values)
{
    XentraArrayRef<int32_t> array{xentra_array_new(xentra_core_classes().int32, static_cast<uint32_t>(values.size()))};
    uint32_t i = 0;
    for (int32_t v : values)
        array.Data()[i++] = v;
    return array;
}

// Empty braces zero all sixteen entries first, so setting the diagonal is enough. Tests move a
// mesh along x by writing m03 afterwards: m03 = 16 shifts it by 16.
VE::Matrix4x4 Identity()
{
    VE::Matrix4x4 m = {};
    m.m00 = m.m11 = m.m22 = m.m33 = 1.0f;
    return m;
}

// The helpers run script-facing calls through RunAsInternalCall, whose result is compared with
// null: a non-null result fails the check. Tests get objects that are already constructed on the
// native side.
class MaterialMeshApiTest : public RenderingApiTest
{
protected:
    // Uses EXPECT and not ASSERT, because GoogleTest's fatal assertions need a function that
    // returns void. A failed constructor is therefore recorded, and the pointer is still returned
    // to the test.
    VE::Material* NewMaterial(const char* shader)
    {
        VE::Material* material = xentra_new<VE::Material>();
        EXPECT_EQ(RunAsInternalCall([&] { material->CtorWithShader(ManagedShader(shader)); }), nullptr);
        return material;
    }
    // A quad over x 0..w, y 0..h, front faces towards the camera.
    VE::Mesh* NewQuad(float w, float h)
    {
        VE::Mesh* mesh = xentra_new<VE::Mesh>();
        EXPECT_EQ(RunAsInternalCall([&] {
                      mesh->Ctor();
                      // Vertices go in before triangles, since the indices refer to them. The
                      // corners run 0 (0,0), 1 (w,0), 2 (w,h), 3 (0,h); tests that look at vertex
                      // 2 expect the far corner.
                      mesh->set_vertices(NewArray<VE::Vector3>({{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}}));
                      // Two triangles share the diagonal from corner 0 to corner 2. With x to the
                      // right and y up, both 0,2,1 and 0,3,2 run clockwise; swapping two indices
                      // of a triangle would turn it to face the other way.
                      mesh->set_triangles(NewIndices({0, 2, 1, 0, 3, 2}));
                  }),
                  nullptr);
        return mesh;
    }
};
} // namespace

TEST_F(MaterialMeshApiTest, AScriptsMaterialColourAndMeshDrawAtOnce)
{
    // DrawMeshNow takes no material, so what it draws with is whatever pass was set last. That is
    // why the colour is set first, then the pass, then the mesh is drawn.
    VE::Material* material = NewMaterial("Unlit/Color");
    VE::Mesh* quad = NewQuad(16, 32);
    bool passed = false;
    ASSERT_EQ(RunAsInternalCall([&] {
                  material->set_color({0.2f, 0.6f, 1.0f, 1.0f});
                  passed = material->SetPass(0);
                  VE::Graphics::DrawMeshNow(quad, Identity());
              }),
              nullptr);
    ASSERT_TRUE(passed);
    // The expected bytes are the colour times 255: 0.2 gives 51, 0.6 gives 153 and 1.0 gives 255.
    // The quad covers x 0 to 16, so column 3 is inside it and column 24 is still background.
    ExpectPixel({51, 153, 255, 255}, Pixel(3, 3), "inside the quad");
    ExpectPixel({0, 0, 0, 255}, Pixel(24, 3), "right of it");

    // The colour reads back, and a changed one draws on the next pass.
    VE::Color read = {};
    ASSERT_EQ(RunAsInternalCall([&] {
                  // Read before SetColor replaces the value, so the green checked below is the 0.6
                  // of the first draw.
                  read = material->get_color();
                  material->SetColor(xentra_string_new("_Color"), {1, 0, 0, 1});
                  material->SetPass(0);
                  VE::Matrix4x4 moved = Identity();
                  // Moves the 16 wide quad to x 16 to 32. It now covers column 24 and leaves
                  // column 3 alone, so one picture shows both draws.
                  moved.m03 = 16;
                  VE::Graphics::DrawMeshNow(quad, moved);
              }),
              nullptr);
    EXPECT_NEAR(0.6f, read.g, 1e-5f);
    ExpectPixel({51, 153, 255, 255}, Pixel(3, 3), "first draw stays");
    ExpectPixel({255, 0, 0, 255}, Pixel(24, 3), "second draw, moved right");

    // A null mesh must reach the script as an exception of its own type, not as a native failure.
    EXPECT_EQ(Raise([] { VE::Graphics::DrawMeshNow(nullptr, Identity()); }).klass, "System.ArgumentNullException");
}

// A queued mesh becomes a renderer for the frame with the options given;
// the full form names its shadow casting by ShadowCastingMode.
TEST_F(MaterialMeshApiTest, DrawMeshQueuesARendererWithItsShadowOptions)
{
    // The enum's class is fetched through its binding so that it can be compared by pointer with
    // the parameter type of the method found below.
    XentraClass* mode = XentraClassBinding<VE::ShadowCastingMode>::klass;
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(std::string(mode->GetFullName().c_str()), "VelmoEngine.Rendering.ShadowCastingMode");
    // Looks the overload up by name and parameter count. Parameters count from 0, so number 7 is
    // the eighth one, the place where the DrawMeshFull call below passes ShadowCastingMode::On.
    const XentraMethod* full = XentraClassBinding<VE::Graphics>::klass->FindMethod("DrawMesh", 11);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(full->GetParameterType(7), nullptr);
    EXPECT_EQ(full->GetParameterType(7)->klass, mode);

    VE::Material* material = NewMaterial("Unlit/Color");
    VE::Mesh* quad = NewQuad(1, 1);
    // The renderer list is global and may already hold entries, so the test remembers the count
    // and finds its own two at before and before + 1, in the order they were queued.
    const int before = GetGlobalIntermediateRenderers().GetCount();
    ASSERT_EQ(RunAsInternalCall([&] {
                  // The false and the first true after the null property block are the cast and
                  // receive options: this renderer must report 0 for casting and true for
                  // receiving.
                  VE::Graphics::DrawMeshFlags(quad, Identity(), material, 5, nullptr, 0, nullptr, false, true, true);
                  // The opposite choice: casting is On, which the renderer reports as 1, and
                  // receiving is false. Using different layers, 5 and 6, shows that the two
                  // requests are not mixed up.
                  VE::Graphics::DrawMeshFull(quad, Identity(), material, 6, nullptr, 0, nullptr, VE::ShadowCastingMode::On, false, nullptr, false);
              }),
              nullptr);
    // Fatal on purpose, because the two lookups that follow would use indices beyond the list if a
    // renderer had not been added.
    ASSERT_EQ(GetGlobalIntermediateRenderers().GetCount(), before + 2);
    IntermediateRenderer* unshadowed = GetGlobalIntermediateRenderers().GetRenderer(before);
    IntermediateRenderer* shadowed = GetGlobalIntermediateRenderers().GetRenderer(before + 1);
    EXPECT_EQ(unshadowed->GetLayer(), 5);
    EXPECT_EQ(unshadowed->GetCastShadows(), 0);
    EXPECT_TRUE(unshadowed->GetReceiveShadows());
    EXPECT_EQ(shadowed->GetLayer(), 6);
    EXPECT_EQ(shadowed->GetCastShadows(), 1);
    EXPECT_FALSE(shadowed->GetReceiveShadows());
}

TEST_F(MaterialMeshApiTest, GLQuadsUseTheLastPassAndRefuseUnknownModes)
{
    VE::Material* material = NewMaterial("Unlit/Color");
    ASSERT_EQ(RunAsInternalCall([&] {
                  material->set_color({0, 1, 0, 1});
                  // GL takes no material either: Begin and End draw with the pass set here, so
                  // this has to come before them.
                  material->SetPass(0);
                  VE::GL::PushMatrix();
                  VE::GL::Viewport({0, 0, 32, 32});
                  VE::GL::Begin(7);
                  // The corners span 8 to 24 on both axes of a 32 by 32 viewport, so pixel (16,16)
                  // lies in the middle of the quad and (4,4) outside it.
                  VE::GL::Vertex3(8, 8, 0);
                  VE::GL::Vertex3(8, 24, 0);
                  VE::GL::Vertex3(24, 24, 0);
                  VE::GL::Vertex3(24, 8, 0);
                  VE::GL::End();
                  // Balances the PushMatrix above, so the matrix stack is left at the depth it had
                  // before.
                  VE::GL::PopMatrix();
              }),
              nullptr);
    ExpectPixel({0, 255, 0, 255}, Pixel(16, 16), "inside the quad");
    ExpectPixel({0, 0, 0, 255}, Pixel(4, 4), "outside it");

    // Begin itself must raise for a mode it does not know, and the message has to carry the number
    // that was passed. No End follows, as no drawing was started.
    const Raised raised = Raise([] { VE::GL::Begin(3); });
    EXPECT_EQ(raised.klass, "System.ArgumentException");
    EXPECT_EQ(raised.message, "Invalid mode for GL.Begin: 3");
}

TEST_F(MaterialMeshApiTest, GLViewportTakesAnyRectangle)
{
    // Edges beyond the int range saturate and a not-a-number edge counts
    // as 0; the viewport never has a negative size.
    struct Case
    {
        VE::Rect rect;
        // The expected sizes are differences of converted edges. In the first case 2.4 becomes 2
        // and 3.6 becomes 4; the far edges 12.4 and 23.6 become 12 and 24, giving 10 by 20. In the
        // second, both x edges are not-a-number, so 0 - 0 gives width 0. In the third, x runs from
        // INT32_MIN to 0, a width one above INT32_MAX that saturates, while the far y edge of -3
        // lies below 2 and the height becomes 0.
        RectInt viewport;
    } cases[] = {
        {{2.4f, 3.6f, 10, 20}, RectInt(2, 4, 10, 20)},
        {{std::nanf(""), 2, 1e20f, 10}, RectInt(0, 2, 0, 10)},
        {{-1e20f, 2, 1e20f, -5}, RectInt(INT32_MIN, 2, INT32_MAX, 0)},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(RunAsInternalCall([&] { VE::GL::Viewport(c.rect); }), nullptr);
        // Read back from the device, so the check covers the value that was really set there and
        // not just the conversion.
        const RectInt v = GetGfxDevice().GetViewport();
        EXPECT_EQ(v.x, c.viewport.x);
        EXPECT_EQ(v.y, c.viewport.y);
        EXPECT_EQ(v.width, c.viewport.width);
        EXPECT_EQ(v.height, c.viewport.height);
    }
    // The last case left a viewport of height 0 on the device; this sets a usable one again before
    // the test ends.
    ASSERT_EQ(RunAsInternalCall([] { VE::GL::Viewport({0, 0, 32, 32}); }), nullptr);
}

TEST_F(MaterialMeshApiTest, PropertyIdsNumbersAndPasses)
{
    VE::Material* material = NewMaterial("Unlit/Color");
    int32_t a = 0, b = 0, none = 0;
    float asFloat = 0;
    int32_t asInt = 0;
    // Starts as true, and the colour below as white, so the expected false and zeros can only come
    // from the calls.
    bool pass = true;
    VE::Color missing = {1, 1, 1, 1};
    ASSERT_EQ(RunAsInternalCall([&] {
                  a = VE::Shader::PropertyToID(xentra_string_new("_Glossiness"));
                  // Asking again for the same name must give the same id, since scripts may keep
                  // ids and mix them with later lookups. A null name gives -1 and does not raise.
                  b = VE::Shader::PropertyToID(xentra_string_new("_Glossiness"));
                  none = VE::Shader::PropertyToID(nullptr);
                  // Integers and floats share one property value here: 7 written as an integer
                  // reads back as 7.0, and -2.75 written as a float reads back as the integer -2.
                  // The fraction is cut off towards zero; rounding down would have given -3.
                  material->SetIntID(a, 7);
                  asFloat = material->GetFloatID(a);
                  material->SetFloatID(a, -2.75f);
                  asInt = material->GetIntID(a);
                  // The subshader has one valid pass, so 1 is the first index out of range. The
                  // call returns false and logs; it does not raise.
                  pass = material->SetPass(1);
                  // A property the shader lacks gives a colour of zeros plus a log entry, so a
                  // script cannot tell it from a stored clear colour by the value alone.
                  missing = material->GetColor(xentra_string_new("_NoSuchColor"));
              }),
              nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(none, -1);
    EXPECT_EQ(asFloat, 7.0f);
    EXPECT_EQ(asInt, -2);
    EXPECT_FALSE(pass);
    EXPECT_TRUE(WasLogged("Trying to access pass 1, but material 'Unlit/Color' subshader (0) has only 1 valid passes."));
    EXPECT_EQ(LoggedLine("Trying to access pass 1"), 1058);
    EXPECT_EQ(missing.r, 0.0f);
    EXPECT_EQ(missing.a, 0.0f);
    EXPECT_TRUE(WasLogged("Material doesn't have a color property '_NoSuchColor'"));

    // A copy made from a script is a new material with the same values.
    VE::Material* copy = xentra_new<VE::Material>();
    ASSERT_EQ(RunAsInternalCall([&] { copy->CtorWithMaterial(material); }), nullptr);
    ASSERT_NE(copy->m_NativeObject, nullptr);
    // The copy must have a native object of its own. If both wrappers shared one, a change to the
    // copy would show on the original as well.
    EXPECT_NE(copy->m_NativeObject, material->m_NativeObject);
    VE::Shader *shader = nullptr, *copied = nullptr;
    ASSERT_EQ(RunAsInternalCall([&] {
                  shader = material->get_shader();
                  copied = copy->get_shader();
              }),
              nullptr);
    // Although the materials differ, their shader is the same managed object: asking twice for one
    // native shader gives one wrapper, so scripts can compare shaders by reference.
    EXPECT_EQ(shader, copied);
    EXPECT_STREQ(static_cast<::Material*>(copy->m_NativeObject)->GetName(), "Unlit/Color");
}

TEST_F(MaterialMeshApiTest, APassThatNeedsSoftVegetationIsSetOnlyWhenTheQualityLevelHasIt)
{
    VE::Material* material = NewMaterial("Unlit/Color");
    // This pass belongs to the built-in shader that other tests also use, so a change to its flags
    // would outlast this test if it were not undone.
    ShaderPass& pass = *BuiltinShader("Unlit/Color")->GetShaderLabShader()->GetActiveSubShader().m_Passes[0];
    struct RestoreFlags
    {
        ShaderPass& pass;
        int flags;
        // Runs at the end of the scope, including when a failed ASSERT returns early, so the
        // shared pass gets its old flags back on those paths too.
        ~RestoreFlags() { pass.m_Flags = flags; }
    } restore{pass, pass.m_Flags};
    // Adds the requirement to the flags already there; a plain assignment would drop the others
    // and change how the pass is set.
    pass.m_Flags |= kPassFlagSoftVegetation;

    // Each flag starts at the opposite of what is expected, so a result that was never written
    // would fail the checks.
    bool withoutSettings = true, off = true, on = false;
    // Has to run before MakeGameManager below, as it covers the state without quality settings.
    // SetPass then treats soft vegetation as not available and returns false.
    ASSERT_EQ(RunAsInternalCall([&] { withoutSettings = material->SetPass(0); }), nullptr);
    QualitySettings* quality = MakeGameManager<QualitySettings>(kQualitySettings);
    quality->GetCurrentMutable().softVegetation = false;
    ASSERT_EQ(RunAsInternalCall([&] { off = material->SetPass(0); }), nullptr);
    quality->GetCurrentMutable().softVegetation = true;
    ASSERT_EQ(RunAsInternalCall([&] { on = material->SetPass(0); }), nullptr);
    EXPECT_FALSE(withoutSettings);
    EXPECT_FALSE(off);
    EXPECT_TRUE(on);
}
TEST_F(MaterialMeshApiTest, ArraySettersCheckTheirArguments)
{
    VE::Material* material = NewMaterial("Unlit/Color");
    const int32_t id = 12345;
    // The kind of error depends on the entry point: a null array raises a null reference through
    // SetFloatArrayID, but an argument error through SetFloatArrayChecked.
    EXPECT_EQ(Raise([&] { material->SetFloatArrayID(id, XentraArrayRef<float>{}); }).klass, "System.NullReferenceException");
    EXPECT_EQ(Raise([&] { material->SetFloatArrayID(id, NewArray<float>({})); }).klass, "System.ArgumentException");
    EXPECT_EQ(Raise([&] { material->SetFloatArrayChecked(id, XentraArrayRef<float>{}, 1); }).klass, "System.ArgumentNullException");
    // Three values are asked of an array that holds two, so the count is refused before anything
    // past the end could be read.
    EXPECT_EQ(Raise([&] { material->SetFloatArrayChecked(id, NewArray<float>({1, 2}), 3); }).klass, "System.ArgumentException");
    EXPECT_EQ(Raise([&] { material->SetFloatArrayID(id, NewArray<float>({1, 2})); }).klass, "");
    // The bound setters themselves refuse a count the array cannot serve.
    for (int32_t count : {-6, 3})
    {
        EXPECT_EQ(Raise([&] { material->SetFloatArrayImpl(id, NewArray<float>({1, 2}), count); }).klass,
                  "System.ArgumentException")
            << count;
        EXPECT_EQ(Raise([&] { material->SetVectorArrayImpl(id, NewArray<VE::Vector4>({{1, 2, 3, 4}}), count); }).klass,
                  "System.ArgumentException")
            << count;
    }
    // A count equal to the array's length is the largest one accepted.
    EXPECT_EQ(Raise([&] { material->SetFloatArrayImpl(id, NewArray<float>({1, 2}), 2); }).klass, "");

    XentraClass* listClass = xentra_list_class_get(XentraClassOf<VE::Vector4>::Get());
    // This list and the next both hold no elements; they differ in the room behind them. Capacity
    // 0 is refused like an empty array, while capacity 4 is let through. Nothing is ever added to
    // the second list, which gives it the same state as one that was filled and cleared.
    XentraListRef<VE::Vector4> fresh{xentra_list_new(listClass, 0)};
    EXPECT_EQ(Raise([&] { material->SetVectorArrayID(id, fresh); }).klass, "System.ArgumentException");
    // A cleared list with spare capacity passes with count 0.
    XentraListRef<VE::Vector4> cleared{xentra_list_new(listClass, 4)};
    EXPECT_EQ(Raise([&] { material->SetVectorArrayID(id, cleared); }).klass, "");
    EXPECT_EQ(Raise([&] { material->SetVectorArrayID(id, XentraListRef<VE::Vector4>{}); }).klass, "System.NullReferenceException");
}

TEST_F(MaterialMeshApiTest, PropertyBlocksOwnASheetAndReadUnsetColoursAsClear)
{
    VE::MaterialPropertyBlock* block = xentra_new<VE::MaterialPropertyBlock>();
    // Starts as white, which would sum to 4 in the check below, so the sum of 0 shows that the
    // getter wrote a clear colour.
    VE::Color c = {1, 1, 1, 1};
    ASSERT_EQ(RunAsInternalCall([&] {
                  block->Ctor();
                  c = block->GetColor(xentra_string_new("_Color"));
              }),
              nullptr);
    ASSERT_NE(block->m_NativeSheet, nullptr);
    EXPECT_EQ(c.r + c.g + c.b + c.a, 0.0f);
    ASSERT_EQ(RunAsInternalCall([&] { block->DestroyBlock(); }), nullptr);
    // The wrapper must forget its sheet on release. The cleared pointer is what lets later calls
    // notice the release and raise a null reference instead of using freed memory.
    EXPECT_EQ(block->m_NativeSheet, nullptr);
    const Raised raised = Raise([&] { block->GetColorID(1); });
    EXPECT_EQ(raised.klass, "System.NullReferenceException");
    EXPECT_EQ(raised.message, "GetRef");
    // Released twice (the finalizer after a dispose) does nothing.
    EXPECT_EQ(RunAsInternalCall([&] { block->DestroyBlock(); }), nullptr);
}

TEST_F(MaterialMeshApiTest, MeshChannelsIndicesAndTheirErrors)
{
    VE::Mesh* quad = NewQuad(4, 2);
    // The counts expected to be 0 start at 99, so a call that never ran cannot pass for an empty
    // result.
    size_t vertexCount = 0, normalCount = 99, indexCount = 99, uvCount = 99;
    VE::Bounds bounds = {};
    ASSERT_EQ(RunAsInternalCall([&] {
                  XentraArrayRef<VE::Vector3> vertices = quad->get_vertices();
                  vertexCount = vertices.Length();
                  EXPECT_EQ(vertices.Data()[2].x, 4.0f);
                  EXPECT_EQ(vertices.Data()[2].y, 2.0f);
                  XentraArrayRef<VE::Vector3> normals = quad->get_normals();
                  // Normals were never set, yet the array itself must exist: scripts get an empty
                  // array to loop over, not a null.
                  EXPECT_TRUE(normals);
                  normalCount = normals.Length();
                  XentraArrayRef<int32_t> all = quad->get_triangles();
                  EXPECT_EQ(all.Length(), 6u);
                  EXPECT_EQ(all.Data()[1], 2);
                  quad->RecalculateBounds();
                  bounds = quad->get_bounds();
                  // -1 and the submesh count are the nearest indices outside the valid range on
                  // either side. Each gives an empty array and a log entry, and the sum is 0 only
                  // if both are empty.
                  indexCount = quad->GetIndices(-1).Length() + quad->GetIndices(quad->get_subMeshCount()).Length();
                  // Channel 4 is one past the last. The bad index is logged and the call does not
                  // raise, unlike GetUVChannel further down, which raises for the same number.
                  quad->SetUVs(4, XentraListRef<VE::Vector2>{});
                  quad->set_uv(NewArray<VE::Vector2>({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
                  uvCount = quad->get_uv().Length();
              }),
              nullptr);
    EXPECT_EQ(vertexCount, 4u);
    EXPECT_EQ(normalCount, 0u);
    EXPECT_EQ(indexCount, 0u);
    EXPECT_EQ(uvCount, 4u);
    // The quad spans x 0 to 4 and y 0 to 2, so the centre is at x = 2. Extents are half the size,
    // which makes the y extent 1 and not 2.
    EXPECT_FLOAT_EQ(bounds.center.x, 2.0f);
    EXPECT_FLOAT_EQ(bounds.extents.y, 1.0f);
    EXPECT_TRUE(WasLogged("Failed getting indices. Submesh index is out of bounds."));
    EXPECT_TRUE(WasLogged("The uv index is invalid (must be in [0..3])"));
    for (int32_t set : {4, -1})
        EXPECT_EQ(Raise([&] { VE::Mesh::GetUVChannel(set); }).klass, "System.ArgumentException") << set;
    EXPECT_EQ(Raise([] { VE::Mesh::DefaultDimensionForChannel(static_cast<VE::Mesh::InternalShaderChannel>(9)); }).klass,
              "System.ArgumentException");

    // A null array passes a count of 0: the engine keeps vertices that
    // triangles use, and empties a mesh without triangles.
    VE::Mesh* loose = xentra_new<VE::Mesh>();
    ASSERT_EQ(RunAsInternalCall([&] {
                  quad->set_vertices(XentraArrayRef<VE::Vector3>{});
                  loose->Ctor();
                  loose->set_vertices(NewArray<VE::Vector3>({{0, 0, 0}, {1, 0, 0}}));
                  loose->set_vertices(XentraArrayRef<VE::Vector3>{});
              }),
              nullptr);
    EXPECT_EQ(static_cast<Mesh*>(quad->m_NativeObject)->GetVertexCount(), 4u);
    // The kept vertices are not silent: the refused assignment on the quad leaves this message,
    // while the mesh without triangles simply drops from two vertices to none.
    EXPECT_TRUE(WasLogged("Mesh.vertices is too small."));
    EXPECT_EQ(static_cast<Mesh*>(loose->m_NativeObject)->GetVertexCount(), 0u);
}

TEST_F(MaterialMeshApiTest, UnreadableMeshesLogAndGiveEmptyArrays)
{
    VE::Mesh* quad = NewQuad(4, 4);
    // Done after NewQuad, which still has to write the vertices and triangles.
    static_cast<Mesh*>(quad->m_NativeObject)->SetIsReadable(false);
    // Empties the log so that the check two lines down speaks for MarkDynamic alone: on an
    // unreadable mesh it must neither raise nor log.
    ClearCapturedLogs();
    ASSERT_EQ(RunAsInternalCall([&] { quad->MarkDynamic(); }), nullptr);
    EXPECT_TRUE(CapturedLogs().empty());
    size_t vertices = 99, triangles = 99;
    ASSERT_EQ(RunAsInternalCall([&] {
                  vertices = quad->get_vertices().Length();
                  triangles = quad->get_triangles().Length();
                  quad->set_normals(NewArray<VE::Vector3>({{0, 0, 1}}));
                  quad->RecalculateNormals();
              }),
              nullptr);
    EXPECT_EQ(vertices, 0u);
    EXPECT_EQ(triangles, 0u);
    EXPECT_TRUE(WasLogged("Not allowed to access vertices on mesh"));
    EXPECT_TRUE(WasLogged("Not allowed to access triangles/indices on mesh"));
    EXPECT_TRUE(WasLogged("Not allowed to call RecalculateNormals() on mesh"));
}

TEST_F(MaterialMeshApiTest, FilterMeshesAreSharedOrTheFiltersOwnCopy)
{
    GameObject* go = MakeObject("Filtered", {"MeshFilter"});
    // The cast holds because the wrapper was made for a MeshFilter component, whose managed type
    // is VE::MeshFilter.
    auto* filter = reinterpret_cast<VE::MeshFilter*>(GetOrCreateManagedWrapper(go->QueryComponent<MeshFilter>()));
    VE::Mesh* quad = NewQuad(2, 2);
    VE::Mesh *shared = nullptr, *own = nullptr, *again = nullptr, *after = nullptr;
    ASSERT_EQ(RunAsInternalCall([&] {
                  filter->set_sharedMesh(quad);
                  shared = filter->get_sharedMesh();
                  // The order of these calls is the test. The first get_mesh makes the filter's
                  // copy, the second must return that same copy, and from then on get_sharedMesh
                  // gives the copy and no longer the quad.
                  own = filter->get_mesh();
                  again = filter->get_mesh();
                  after = filter->get_sharedMesh();
                  filter->set_sharedMesh(nullptr);
                  EXPECT_EQ(filter->get_sharedMesh(), nullptr);
              }),
              nullptr);
    EXPECT_EQ(shared, quad);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, quad);
    EXPECT_EQ(own, again);
    EXPECT_EQ(after, own);
    EXPECT_EQ(static_cast<Mesh*>(own->m_NativeObject)->GetVertexCount(), 4u);
}

TEST_F(MaterialMeshApiTest, EachFilterGetsItsOwnFullCopy)
{
    GameObject* a = MakeObject("A", {"MeshFilter"});
    GameObject* b = MakeObject("B", {"MeshFilter"});
    auto* filterA = reinterpret_cast<VE::MeshFilter*>(GetOrCreateManagedWrapper(a->QueryComponent<MeshFilter>()));
    auto* filterB = reinterpret_cast<VE::MeshFilter*>(GetOrCreateManagedWrapper(b->QueryComponent<MeshFilter>()));
    VE::Mesh* quad = NewQuad(2, 2);
    const Matrix4x4f pose(Matrix4x4f::kIdentity);
    // NewQuad sets no bind poses, so finding this one on the copy shows that copying takes more
    // than vertices and triangles.
    static_cast<Mesh*>(quad->m_NativeObject)->SetBindposes(&pose, 1);
    VE::Mesh *ownA = nullptr, *ownB = nullptr;
    ASSERT_EQ(RunAsInternalCall([&] {
                  filterA->set_sharedMesh(quad);
                  ownA = filterA->get_mesh();
                  // B shares A's copy: asking B for its mesh still copies.
                  filterB->set_sharedMesh(ownA);
                  // What counts is which filter the copy was made for, not that the mesh is
                  // already a copy. Otherwise a change made through B would also alter A's mesh.
                  ownB = filterB->get_mesh();
              }),
              nullptr);
    ASSERT_NE(ownA, nullptr);
    ASSERT_NE(ownB, nullptr);
    EXPECT_NE(ownA, ownB);
    const Mesh& copy = *static_cast<Mesh*>(ownA->m_NativeObject);
    EXPECT_EQ(copy.GetBindPose().size(), 1u) << "the copy is the whole mesh";
    // The copy is named after its source, with " Instance" added.
    EXPECT_STREQ(copy.GetName(), (core::string(static_cast<Mesh*>(quad->m_NativeObject)->GetName()) + " Instance").c_str());
}

TEST_F(MaterialMeshApiTest, TypedChannelsReadAndWriteThroughTheGenericMembers)
{
    using Channel = VE::Mesh::InternalShaderChannel;
    using Format = VE::Mesh::InternalVertexChannelType;
    VE::Mesh* quad = NewQuad(4, 2);
    XentraClass* v3List = xentra_list_class_get(XentraClassOf<VE::Vector3>::Get());
    XentraClass* v2List = xentra_list_class_get(XentraClassOf<VE::Vector2>::Get());
    // Room for eight but only four elements added, so the length of 4 read back shows that the
    // element count is used and not the size of the list's storage.
    XentraListRef<VE::Vector3> positions{xentra_list_new(v3List, 8)};
    for (VE::Vector3 p : {VE::Vector3{0, 0, 0}, VE::Vector3{8, 0, 0}, VE::Vector3{8, 8, 0}, VE::Vector3{0, 8, 0}})
        xentra_list_add(positions.Get(), &p);
    XentraListRef<VE::Vector2> uvs{xentra_list_new(v2List, 4)};
    for (VE::Vector2 uv : {VE::Vector2{0, 0}, VE::Vector2{1, 0}, VE::Vector2{1, 1}, VE::Vector2{0, 1}})
        xentra_list_add(uvs.Get(), &uv);
    XentraArrayRef<VE::Vector4> missingA{}, missingB{};
    XentraArrayRef<VE::Vector3> readBack{};
    XentraArrayRef<VE::Vector2> uv2{};
    XentraArrayRef<VE::Color32> colours{};
    // Needed for the exact count of uv messages further down, which would otherwise include
    // earlier ones.
    ClearCapturedLogs();
    ASSERT_EQ(RunAsInternalCall([&] {
                  quad->WriteChannelFromList<VE::Vector3>(Channel::Vertex, positions);
                  readBack = quad->ReadChannel<VE::Vector3>(Channel::Vertex);
                  missingA = quad->ReadChannel<VE::Vector4>(Channel::Tangent);
                  missingB = quad->ReadChannel<VE::Vector4>(Channel::Tangent);
                  // UV index 1 with two floats each lands in TexCoord1, which the next line reads.
                  // The indices -1 and 4 after it are just outside the range, and each must add
                  // one log entry, two in all.
                  quad->WriteUVs<VE::Vector2>(1, 2, uvs);
                  uv2 = quad->ReadChannel<VE::Vector2>(Channel::TexCoord1);
                  quad->WriteUVs<VE::Vector2>(-1, 2, uvs);
                  quad->WriteUVs<VE::Vector2>(4, 2, uvs);
                  XentraArrayRef<VE::Color32> written{xentra_array_new(XentraClassOf<VE::Color32>::Get(), 4)};
                  for (uint32_t i = 0; i < 4; ++i)
                      written.Data()[i] = VE::Color32{static_cast<uint8_t>(10 * i), 20, 30, 255};
                  // A Color32 is passed as one component of format Color; reading the same channel
                  // as Float below takes four components instead.
                  quad->WriteChannel<VE::Color32>(Channel::Color, Format::Color, 1, written);
                  colours = quad->ReadChannel<VE::Color32>(Channel::Color, Format::Color, 1);
              }),
              nullptr);
    ASSERT_EQ(4u, readBack.Length());
    EXPECT_EQ(8.0f, readBack.Data()[2].x);
    EXPECT_EQ(8.0f, readBack.Data()[2].y);
    // A missing channel gives a new empty array every call.
    EXPECT_EQ(0u, missingA.Length());
    EXPECT_EQ(0u, missingB.Length());
    EXPECT_NE(missingA.Get(), missingB.Get());
    ASSERT_EQ(4u, uv2.Length());
    EXPECT_EQ(1.0f, uv2.Data()[2].x);
    EXPECT_EQ(2, LogCapture::Count("The uv index is invalid (must be in [0..3])"));
    ASSERT_EQ(4u, colours.Length());
    EXPECT_EQ(30, colours.Data()[3].r);
    EXPECT_EQ(30, colours.Data()[1].b);

    // The generic entry points: any dimension the channel converts to, no
    // one-float texture coordinates.
    XentraArray* flat = nullptr;
    XentraArray* single = nullptr;
    XentraArray* floatColours = nullptr;
    bool uv3Made = true;
    ASSERT_EQ(RunAsInternalCall([&] {
                  // Positions are stored with three floats and asked for with two: z is dropped,
                  // and element 2 still reads y = 8.
                  flat = quad->GetAllocArrayFromChannelImpl(Channel::Vertex, Format::Float, 2);
                  // A one-float request on a texture channel gives null, not an empty array,
                  // although the channel does hold data.
                  single = quad->GetAllocArrayFromChannelImpl(Channel::TexCoord1, Format::Float, 1);
                  floatColours = quad->GetAllocArrayFromChannelImpl(Channel::Color, Format::Float, 4);
                  XentraArrayRef<float> ones{xentra_array_new(XentraClassOf<float>::Get(), 4)};
                  // The write side has the same limit: the call is ignored without raising, and
                  // the channel must still be missing afterwards. The flag starts as true so that
                  // this is really tested.
                  quad->SetArrayForChannelImpl(Channel::TexCoord2, Format::Float, 1, ones.Get(), 4);
                  uv3Made = quad->HasChannel(Channel::TexCoord2);
              }),
              nullptr);
    ASSERT_NE(flat, nullptr);
    ASSERT_EQ(4u, XentraArrayRef<VE::Vector2>{flat}.Length());
    EXPECT_EQ(8.0f, XentraArrayRef<VE::Vector2>{flat}.Data()[2].y) << "positions read as two floats";
    EXPECT_EQ(single, nullptr);
    ASSERT_NE(floatColours, nullptr);
    // Colour bytes become fractions of 255, so the blue of 30 reads as about 0.118.
    EXPECT_NEAR(30.0f / 255.0f, XentraArrayRef<VE::Color>{floatColours}.Data()[1].b, 1e-6f);
    EXPECT_FALSE(uv3Made) << "one-float texture coordinates are not set";

    // A mesh scripts may not read logs and gives an empty array.
    static_cast<Mesh*>(quad->m_NativeObject)->SetIsReadable(false);
    size_t unreadable = 99;
    ASSERT_EQ(RunAsInternalCall([&] { unreadable = quad->ReadChannel<VE::Vector2>(Channel::TexCoord1).Length(); }), nullptr);
    EXPECT_EQ(0u, unreadable);
    // Channel names in messages count from 1 while the enum counts from 0, so TexCoord1 is
    // reported as uv2.
    EXPECT_TRUE(WasLogged("Not allowed to access uv2 on mesh"));
}

TEST_F(MaterialMeshApiTest, SkinningDataRoundTripsAndMeshesCombine)
{
    VE::Mesh* quad = NewQuad(1, 1);
    VE::Mesh* other = NewQuad(2, 2);
    VE::Mesh* combined = xentra_new<VE::Mesh>();
    uint32_t weightCount = 0, poseCount = 0, combinedVertices = 0;
    VE::BoneWeight read = {};
    VE::Matrix4x4 pose = Identity();
    pose.m03 = 5.0f;
    VE::Matrix4x4 readPose = {};
    float farX = 0;
    ASSERT_EQ(RunAsInternalCall([&] {
                  // Four weights come first, then four bone indices: bone 1 has 0.75 and bone 2
                  // has 0.25. The array below repeats the record once for each of the quad's four
                  // vertices.
                  VE::BoneWeight w = {0.75f, 0.25f, 0, 0, 1, 2, 0, 0};
                  quad->set_boneWeights(NewArray<VE::BoneWeight>({w, w, w, w}));
                  XentraArrayRef<VE::BoneWeight> weights = quad->get_boneWeights();
                  weightCount = weights.Length();
                  read = weights.Data()[3];
                  quad->set_bindposes(NewArray<VE::Matrix4x4>({Identity(), pose}));
                  XentraArrayRef<VE::Matrix4x4> poses = quad->get_bindposes();
                  poseCount = poses.Length();
                  readPose = poses.Data()[1];

                  // Two quads, the second moved 10 along x, merged into one.
                  VE::CombineInstance a = {}, b = {};
                  a.set_mesh(quad);
                  a.set_transform(Identity());
                  VE::Matrix4x4 moved = Identity();
                  moved.m03 = 10.0f;
                  b.set_mesh(other);
                  b.set_transform(moved);
                  combined->Ctor();
                  // Each source is placed by its own transform, and vertices are appended, not
                  // welded: 4 + 4 gives 8. The second quad is 2 wide and moved by 10, so the
                  // farthest x is 12; without the transforms it would be 2.
                  combined->CombineMeshes(NewArray<VE::CombineInstance>({a, b}), true, true, false);
                  XentraArrayRef<VE::Vector3> vertices = combined->get_vertices();
                  combinedVertices = vertices.Length();
                  for (uint32_t i = 0; i < vertices.Length(); ++i)
                      farX = std::max(farX, vertices.Data()[i].x);
              }),
              nullptr);
    EXPECT_EQ(weightCount, 4u);
    EXPECT_EQ(read.get_boneIndex1(), 2);
    EXPECT_EQ(read.get_weight0(), 0.75f);
    EXPECT_EQ(poseCount, 2u);
    EXPECT_EQ(readPose.m03, 5.0f);
    EXPECT_EQ(combinedVertices, 8u);
    EXPECT_FLOAT_EQ(farX, 12.0f);

    // A combine record of a null mesh holds instance id 0; equal weights
    // are equal, a different index is not.
    VE::CombineInstance none = {};
    // A value other than 0 is planted first, so the 0 checked below must have been written by
    // set_mesh.
    none.m_MeshInstanceID = 7;
    none.set_mesh(nullptr);
    EXPECT_EQ(none.m_MeshInstanceID, 0);
    VE::BoneWeight same = read, moved = read;
    moved.m_BoneIndex3 = 4;
    EXPECT_TRUE(read.Equals(xentra_value_box(XentraClassOf<VE::BoneWeight>::Get(), &same)));
    EXPECT_FALSE(read.Equals(xentra_value_box(XentraClassOf<VE::BoneWeight>::Get(), &moved)));
    // Both override the object's own: a boxed weight compared or hashed as
    // an object (a dictionary key, say) reaches them.
    XentraObject* boxed = xentra_value_box(XentraClassOf<VE::BoneWeight>::Get(), &same);
    for (const auto& [name, parameters] : {std::pair<const char*, int>{"Equals", 1}, {"GetHashCode", 0}})
    {
        // Starts from the method declared on object and asks which one a boxed weight would really
        // run. If BoneWeight did not override it, the lookup would not end in BoneWeight's class.
        const XentraMethod* resolved = xentra_object_get_virtual_method(boxed, xentra_core_classes().object->FindMethod(name, parameters));
        ASSERT_NE(resolved, nullptr) << name;
        EXPECT_EQ(resolved->GetClass(), XentraClassOf<VE::BoneWeight>::Get()) << name;
    }

    // A mesh without blend shapes refuses a frame read with an argument error.
    EXPECT_EQ(Raise([&] {
                  XentraArrayRef<VE::Vector3> deltas = NewArray<VE::Vector3>({{}, {}, {}, {}});
                  // All three arrays have the right length of four, so the missing channel is the
                  // one thing left to refuse.
                  quad->GetBlendShapeFrameVertices(0, 0, deltas, deltas, deltas);
              }).klass,
              "System.ArgumentException");

    // With one channel, an empty normals array given is still the wrong
    // size; a null one is simply not filled.
    BlendShapeData& shapes = static_cast<Mesh*>(ManagedWrapperGetNativePtr(quad))->GetWritableBlendShapeData();
    BlendShapeVertex entry = {};
    entry.vertex = Vector3f(0, 0, 1);
    entry.index = 2;
    shapes.vertices.push_back(entry);
    MeshBlendShape frame;
    frame.firstVertex = 0;
    frame.vertexCount = 1;
    shapes.shapes.push_back(frame);
    shapes.fullWeights.push_back(100.0f);
    MeshBlendShapeChannel channel;
    channel.frameIndex = 0;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    EXPECT_EQ(Raise([&] {
                  XentraArrayRef<VE::Vector3> deltas = NewArray<VE::Vector3>({{}, {}, {}, {}});
                  // The deltas array fits the four vertices and the last one is null, so the error
                  // can only come from the empty normals array.
                  quad->GetBlendShapeFrameVertices(0, 0, deltas, NewArray<VE::Vector3>({}), XentraArrayRef<VE::Vector3>{nullptr});
              }).klass,
              "System.ArgumentException");
    float liftedZ = 0.0f;
    EXPECT_EQ(RunAsInternalCall([&] {
                  XentraArrayRef<VE::Vector3> deltas = NewArray<VE::Vector3>({{}, {}, {}, {}});
                  quad->GetBlendShapeFrameVertices(0, 0, deltas, XentraArrayRef<VE::Vector3>{nullptr}, XentraArrayRef<VE::Vector3>{nullptr});
                  // The stored entry names vertex 2, so its delta must arrive at index 2 of the
                  // array and not at index 0, where the entry sits in the shape's own list.
                  liftedZ = deltas.Data()[2].z;
              }),
              nullptr);
    EXPECT_EQ(liftedZ, 1.0f);
}

TEST_F(MaterialMeshApiTest, SetPassSetsThePassOfTheActiveSubshader)
{
    VE::Material* material = NewMaterial("Unlit/Color");
    ShaderLabShader& runtime = *BuiltinShader("Unlit/Color")->GetShaderLabShader();
    // A second subshader, active, with one pass more than the first.
    SubShader* second = runtime.m_SubShaders[0]->Clone();
    ShaderPass* extra = runtime.m_SubShaders[0]->m_Passes[0];
    // The same pass object now sits in both subshaders. The extra reference belongs to the second
    // one, so deleting that later does not take the pass away from the first.
    extra->AddRef();
    second->AddPass(extra);
    // The count is raised by hand to match the two passes now present, the cloned one and the
    // added one.
    second->m_ValidPassCount = 2;
    runtime.m_SubShaders.push_back(second);
    runtime.m_ActiveSubShader = 1;
    struct Restore
    {
        ShaderLabShader& runtime;
        // The built-in shader is shared, so this must run even if an assertion returns early. The
        // active index goes back to 0 before the subshader is deleted, and the delete comes before
        // pop_back, which would only drop the raw pointer.
        ~Restore()
        {
            runtime.m_ActiveSubShader = 0;
            delete runtime.m_SubShaders.back();
            runtime.m_SubShaders.pop_back();
        }
    } restore{runtime};

    bool passed = false;
    // Index 1 exists in the second subshader but not in the first, where the same call is refused.
    // A true result therefore shows that the active subshader was used.
    ASSERT_EQ(RunAsInternalCall([&] { passed = material->SetPass(1); }), nullptr);
    EXPECT_TRUE(passed);
}
