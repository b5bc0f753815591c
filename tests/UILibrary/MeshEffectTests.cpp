// Shadow, outline and position-as-UV1 on the vertex helper.

#include <vector>

#include "Managed/VelmoEngine.UI/UI/Core/VertexHelper.h"
#include "Managed/VelmoEngine.UI/UI/Graphics/MeshEffects.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace
{
namespace VE = VelmoEngine;
using VE::UI::VertexHelper;

// Each test builds a small quad in a vertex helper, runs one effect's ModifyMeshHelper on it and
// reads the vertices back by index. An effect rewrites the helper it is given, so a test makes a
// new quad for each run. The tests do their mesh work inside Managed, apart from creating the
// effect script.
class MeshEffectTest : public UILibraryTest
{
protected:
    // A quad of the vertex alpha at (0, 0)-(10, 20).
    static VertexHelper* Quad(uint8_t alpha)
    {
        VertexHelper* vh = VertexHelper::New();
        const VE::Color32 c{255, 255, 255, alpha};
        vh->AddVertSimple({0, 0, 0}, c, {0, 0});
        vh->AddVertSimple({0, 20, 0}, c, {0, 1});
        vh->AddVertSimple({10, 20, 0}, c, {1, 1});
        vh->AddVertSimple({10, 0, 0}, c, {1, 0});
        // Two triangles give six indices over four vertices. Shadow and Outline turn them into a
        // plain triangle stream, so one copy of the quad counts 6 vertices after them, not 4.
        vh->AddTriangle(0, 1, 2);
        vh->AddTriangle(2, 3, 0);
        return vh;
    }
    static VE::UIVertex At(VertexHelper* vh, int32_t i)
    {
        VE::UIVertex v{};
        vh->PopulateUIVertex(&v, i);
        return v;
    }
    template<class T>
    T* Effect(const char* className)
    {
        // The cast is unchecked: T has to be the C++ type of the class that className names.
        return static_cast<T*>(AddScript(NewUIObject("effect"), UIClass("VelmoEngine.UI", className)));
    }
};

TEST_F(MeshEffectTest, AShadowPutsATintedOffsetCopyUnderTheQuad)
{
    auto* shadow = Effect<VE::UI::Shadow>("Shadow");
    Managed([&] {
        VertexHelper* vh = Quad(255);
        shadow->ModifyMeshHelper(vh);
        // Six vertices of shadow followed by the six of the original, so index 6 is the first
        // original vertex.
        ASSERT_EQ(vh->get_currentVertCount(), 12);
        const VE::UIVertex first = At(vh, 0);
        EXPECT_EQ((std::vector<float>{first.position.x, first.position.y}), (std::vector<float>{1, -1}));
        // The shadow's alpha is scaled by the vertex alpha and truncated: 127 * 255 / 255 = 127
        // here, and 127 * 128 / 255 = 63.7 gives the 63 expected of the half-transparent quad
        // below.
        EXPECT_EQ((std::vector<int>{first.color.r, first.color.a}), (std::vector<int>{0, 127}));
        const VE::UIVertex original = At(vh, 6);
        EXPECT_EQ(original.position.x, 0.0f);
        EXPECT_EQ(original.color.a, 255);

        VertexHelper* half = Quad(128);
        shadow->ModifyMeshHelper(half);
        EXPECT_EQ(At(half, 0).color.a, 63);

        // Each axis is clamped on its own to [-600, 600] and keeps its sign.
        shadow->set_effectDistance({700, -1000});
        EXPECT_EQ(shadow->get_effectDistance().x, 600.0f);
        EXPECT_EQ(shadow->get_effectDistance().y, -600.0f);

        shadow->set_enabled(false);
        VertexHelper* untouched = Quad(255);
        shadow->ModifyMeshHelper(untouched);
        // Still 4: a disabled shadow leaves the helper alone and does not even expand it to a
        // triangle stream.
        EXPECT_EQ(untouched->get_currentVertCount(), 4);
    });
}

// A script's missing vertex list or mesh is its null reference, not a crash.
TEST_F(MeshEffectTest, AShadowWithoutAListOrAMeshRaisesANullReference)
{
    auto* shadow = Effect<VE::UI::Shadow>("Shadow");
    EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall([&] {
                  // A default-constructed list reference holds no list, which is the null case
                  // under test.
                  shadow->ApplyShadowInPlace(XentraListRef<VE::UIVertex>{}, VE::Color32{0, 0, 0, 255}, 0, 0, 1, 1);
              })));
    // Likewise a missing mesh for the mesh form.
    EXPECT_EQ("System.NullReferenceException", ExceptionClassName(RunAsInternalCall([&] { shadow->ModifyMesh(nullptr); })));
}

TEST_F(MeshEffectTest, AnOutlineDrawsFourCopiesThenTheOriginalAndUV1TakesThePosition)
{
    auto* outline = Effect<VE::UI::Outline>("Outline");
    auto* uv1 = Effect<VE::UI::PositionAsUV1>("PositionAsUV1");
    Managed([&] {
        VertexHelper* vh = Quad(255);
        outline->ModifyMeshHelper(vh);
        // Five layers of 6 vertices: copies start at 0, 6, 12 and 18, the original at 24. The
        // original comes last so that it draws over its outline.
        ASSERT_EQ(vh->get_currentVertCount(), 30);
        const float offsets[4][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
        for (int copy = 0; copy < 4; ++copy)
        {
            const VE::UIVertex v = At(vh, copy * 6);
            EXPECT_EQ((std::vector<float>{v.position.x, v.position.y}), (std::vector<float>{offsets[copy][0], offsets[copy][1]})) << copy;
        }
        EXPECT_EQ(At(vh, 24).color.a, 255);
        EXPECT_EQ(At(vh, 24).position.x, 0.0f);

        VertexHelper* moved = Quad(255);
        uv1->set_enabled(false); // runs whether or not it is active
        uv1->ModifyMeshHelper(moved);
        // Vertex 2 is the quad's corner at (10, 20), whose x and y differ, so swapped axes would
        // show up.
        const VE::UIVertex v = At(moved, 2);
        EXPECT_EQ((std::vector<float>{v.uv1.x, v.uv1.y}), (std::vector<float>{10, 20}));
    });
}
} // namespace
