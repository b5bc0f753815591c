// The vertex helper: channel lists, quads, vertex records, the triangle
// stream round trip through the engine's splitter, and filling a mesh.

#include <functional>
#include <vector>

#include "Managed/VelmoEngine.UI/UI/Core/ObjectPools.h"
#include "Managed/VelmoEngine.UI/UI/Core/VertexHelper.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/Mesh.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingScriptBindings.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace
{
namespace VE = VelmoEngine;
using VE::UI::VertexHelper;

// Indices copies the helper's index list into a plain vector so that one expectation can compare
// it whole, and Quad builds the four-vertex input. Both work on managed objects, so the tests call
// them from inside Managed or Raise.
class VertexHelperTest : public UILibraryTest
{
protected:
    static std::vector<int32_t> Indices(VertexHelper* vh)
    {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < vh->m_Indices.Count(); ++i)
            out.push_back(vh->m_Indices.At(i));
        return out;
    }
    static XentraArrayRef<VE::UIVertex> Quad()
    {
        XentraArrayRef<VE::UIVertex> quad{xentra_array_new(XentraClassOf<VE::UIVertex>::Get(), 4)};
        for (int32_t i = 0; i < 4; ++i)
        {
            quad.At(i) = VE::UIVertex{};
            // The x coordinate carries the vertex number, so a position read back later tells
            // which corner it came from.
            quad.At(i).position = VE::Vector3{static_cast<float>(i), 0, 0};
            // A non-zero value that a full record copy would carry along; the first test reads 0
            // back and so proves that this set is left behind.
            quad.At(i).uv2 = VE::Vector2{7, 7};
        }
        return quad;
    }
};

TEST_F(VertexHelperTest, VerticesGetDefaultsAndQuadsIndexFromTheCurrentCount)
{
    Managed([] {
        VertexHelper* vh = VertexHelper::New();
        EXPECT_EQ(vh->get_currentVertCount(), 0);
        EXPECT_EQ(vh->get_currentIndexCount(), 0);
        vh->AddUIVertexQuad(Quad());
        vh->AddUIVertexQuad(Quad());
        // Each quad adds two triangles, 0 1 2 and 2 3 0, offset by the vertex count before the
        // call. The second quad starts at 4, which turns them into 4 5 6 and 6 7 4.
        EXPECT_EQ(Indices(vh), (std::vector<int32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
        VE::UIVertex v{};
        vh->PopulateUIVertex(&v, 5);
        EXPECT_EQ(v.position.x, 1.0f);
        EXPECT_EQ(v.uv2.x, 0.0f); // sets 2 and 3 are not copied from records

        vh->Clear();
        vh->AddVertSimple({1, 2, 3}, {255, 0, 0, 255}, {0.5f, 0.5f});
        vh->PopulateUIVertex(&v, 0);
        EXPECT_EQ((std::vector<float>{v.normal.x, v.normal.y, v.normal.z}), (std::vector<float>{0, 0, -1}));
        EXPECT_EQ((std::vector<float>{v.tangent.x, v.tangent.y, v.tangent.z, v.tangent.w}), (std::vector<float>{1, 0, 0, -1}));
        EXPECT_EQ(v.uv1.x + v.uv3.y, 0.0f);
        // SetUIVertex does store the last set, unlike the quad path above, so the 9 written here
        // must come back through PopulateUIVertex.
        v.uv3 = {9, 8};
        vh->SetUIVertex(v, 0);
        VE::UIVertex back{};
        vh->PopulateUIVertex(&back, 0);
        EXPECT_EQ(back.uv3.x, 9.0f);
        vh->Dispose();
        EXPECT_FALSE(vh->m_Positions);
    });
}

TEST_F(VertexHelperTest, TheTriangleStreamRoundTripUnindexesTheMesh)
{
    Managed([] {
        VertexHelper* vh = VertexHelper::New();
        vh->AddUIVertexQuad(Quad());
        XentraListRef<VE::UIVertex> stream = VE::UI::ListPool<VE::UIVertex>::Get();
        vh->GetUIVertexStream(stream);
        ASSERT_EQ(stream.Count(), 6);
        // Stream entry 3 follows index 3 of 0 1 2 2 3 0, which is vertex 2, so x is 2.
        EXPECT_EQ(stream.At(3).position.x, 2.0f);
        vh->Clear();
        // Adding the six entries back makes six separate vertices with indices 0 to 5: corners 0
        // and 2, shared by the quad's triangles, now exist twice.
        vh->AddUIVertexTriangleStream(stream);
        EXPECT_EQ(vh->get_currentVertCount(), 6);
        EXPECT_EQ(Indices(vh), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
        vh->AddUIVertexTriangleStream(XentraListRef<VE::UIVertex>{});
        vh->GetUIVertexStream(XentraListRef<VE::UIVertex>{});
        VE::UI::ListPool<VE::UIVertex>::Release(stream);
    });
}

TEST_F(VertexHelperTest, FillMeshStopsAtTheVertexLimit)
{
    VE::Mesh* mesh = nullptr;
    Managed([&] { mesh = static_cast<VE::Mesh*>(VE::Events::NewInitialized(XentraClassOf<VE::Mesh>::Get())); });
    ASSERT_NE(mesh, nullptr);
    // The counts sit on either side of the limit. Both passes use the same mesh, so the empty
    // vertex array after the second one also shows that the 64999 vertices of the first are gone.
    for (int32_t count : {64999, 65000})
    {
        VertexHelper* vh = nullptr;
        Managed([&] {
            vh = VertexHelper::New();
            for (int32_t i = 0; i < count; ++i)
                vh->AddVertSimple({static_cast<float>(i), 0, 0}, {255, 255, 255, 255}, {0, 0});
            vh->AddTriangle(0, 1, 2);
        });
        const Raised raised = Raise([&] { vh->FillMesh(mesh); });
        const int32_t filled = static_cast<int32_t>(mesh->get_vertices().Length());
        if (count < VertexHelper::kVertexLimit)
        {
            EXPECT_EQ(raised.klass, "");
            EXPECT_EQ(filled, count);
        }
        else
        {
            EXPECT_EQ(raised.klass, "System.ArgumentException");
            EXPECT_EQ(filled, 0);
        }
    }
}

// A script that keeps a disposed helper gets a managed error from each use,
// never a crash on the released lists.
TEST_F(VertexHelperTest, ADisposedHelperRaisesOnEveryUse)
{
    VE::Mesh* mesh = nullptr;
    VertexHelper* vh = nullptr;
    Managed([&] {
        mesh = static_cast<VE::Mesh*>(VE::Events::NewInitialized(XentraClassOf<VE::Mesh>::Get()));
        vh = VertexHelper::New();
        vh->Dispose();
    });
    // Each use runs under its own Raise, so one exception doesn't keep the later ones from being
    // tried. A second Dispose counts as a use and raises as well.
    const std::vector<std::function<void()> > uses = {
        [&] { vh->Clear(); },
        [&] { vh->Dispose(); },
        [&] { vh->FillMesh(mesh); },
        [&] { vh->AddVertSimple({0, 0, 0}, {255, 255, 255, 255}, {0, 0}); },
        [&] { vh->AddTriangle(0, 1, 2); },
        [&] { vh->AddUIVertexQuad(Quad()); },
        [&] {
            // The target is a live pooled list, so the null reference has to come from the
            // helper's own released lists.
            XentraListRef<VE::UIVertex> stream = VE::UI::ListPool<VE::UIVertex>::Get();
            vh->GetUIVertexStream(stream);
        },
    };
    for (size_t i = 0; i < uses.size(); ++i)
        EXPECT_EQ(Raise(uses[i]).klass, "System.NullReferenceException") << "use " << i;
}
} // namespace
