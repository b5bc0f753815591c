// Sprites and sprite renderers written by the data tool from their fields
// and loaded back: the sprite's quad is laid out from its rectangle, pivot
// and pixels per unit; refused descriptions name the reason.

#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "tests/Sprites/SpriteTestSupport.h"
#include "tests/Support/TempFolder.h"
#include "tests/Support/TestObjects.h"

namespace
{
// Builds the one description into the folder; the tool's exit status and
// its output.
int BuildDescription(const std::string& json, const std::string& folder, std::string& output)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool is started to read it.
    std::ofstream(folder + "/sprites.json") << json;
    // Stderr is folded into the pipe, so a refusal's message reaches the output whichever stream
    // the tool writes it to. The result goes to "out" below the same folder.
    const std::string command = VelmoTest::ChildAsanPrefix() + "'" VELMO_DATA_TOOL "' build '" + folder + "' '" + folder +
                                "/out' 2>&1";
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[512];
    // A line longer than 511 characters arrives in several pieces; appending them as they come
    // joins it up again.
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    // This is the wait status from pclose, not the bare exit code, so callers compare it with 0
    // only.
    return pclose(pipe);
}

// The fields are spliced in after a comma inside the Sprite's object, so they must be at least one
// JSON member, without a trailing comma. The path IDs tie the objects together: renderer 5 shows
// sprite 2, which uses texture 1.
std::string Description(const std::string& spriteFields)
{
    // A 4 x 2 RGBA32 texture of white texels.
    std::string blocks;
    // Eight texels of four bytes make 32 bytes, each written as two hex digits.
    for (int i = 0; i < 4 * 2 * 4; ++i)
        blocks += "ff";
    return R"({ "file": "sprites.assets", "objects": [
      { "class": "Texture2D", "pathID": 1, "fields": { "m_Name": "Atlas" },
        "texture": { "blocks": ")" + blocks + R"(", "width": 4, "height": 2, "format": "RGBA32" } },
      { "class": "Sprite", "pathID": 2, "fields": { "m_Name": "Piece", "m_RD": { "texture": { "pathID": 1 } }, )" +
           spriteFields + R"( } },
      { "class": "GameObject", "pathID": 3, "fields": { "m_Name": "Shown",
          "m_Component": [ { "component": { "pathID": 4 } }, { "component": { "pathID": 5 } } ] } },
      { "class": "Transform", "pathID": 4, "fields": { "m_GameObject": { "pathID": 3 } } },
      { "class": "SpriteRenderer", "pathID": 5, "fields": { "m_GameObject": { "pathID": 3 }, "m_Sprite": { "pathID": 2 },
          "m_Color": { "r": 1, "g": 0.5, "b": 0, "a": 1 }, "m_FlipX": true } }
    ] })";
}
} // namespace

TEST_F(SpriteTest, DataToolLaysOutTheQuadOfADescribedSprite)
{
    const TempFolder temp("sprite-data");
    const std::string& folder = temp.path();
    std::string output;
    ASSERT_EQ(0, BuildDescription(Description(R"("m_Rect": { "x": 2, "y": 0, "width": 2, "height": 2 },
        "m_Pivot": { "x": 0.5, "y": 0 }, "m_PixelsToUnits": 2)"),
                                  folder, output))
        << output;
    ASSERT_TRUE(GetPersistentManager()->LoadWholeFile(core::string((folder + "/out/sprites.assets").c_str())));
    dynamic_array<Object*> sprites(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Sprite>(), sprites);
    ASSERT_EQ(1u, sprites.size());
    Sprite& sprite = *static_cast<Sprite*>(sprites[0]);
    EXPECT_STREQ("Piece", sprite.GetName());
    EXPECT_EQ(2.0f, sprite.GetPixelsToUnits());
    // Two texels at two per unit: one unit square, pivot at the bottom centre.
    const std::vector<float> vertices = SpriteMeshVertices(sprite.GetRenderData().GetMeshData());
    // Four vertices of four floats each: x and y, then u and v. Vertex n starts at index 4 * n, so
    // 12 is the x of the last vertex and 5 the y of the second.
    ASSERT_EQ(16u, vertices.size());
    EXPECT_EQ(-0.5f, vertices[0]);
    EXPECT_EQ(0.0f, vertices[1]);
    EXPECT_EQ(0.5f, vertices[12]);
    EXPECT_EQ(1.0f, vertices[5]);
    // The two triangles share the diagonal between vertices 1 and 3.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 3, 1, 2, 3}), SpriteMeshIndices(sprite.GetRenderData().GetMeshData()));
    ASSERT_NE(nullptr, sprite.GetRenderData().GetTexture());
    // The right half of the texture.
    sprite.GetRenderData().GenerateUVs(sprite.GetPivot(), sprite.GetRect());
    // The first vector is a copy taken before GenerateUVs ran, so the vertices are read again.
    const std::vector<float> uvs = SpriteMeshVertices(sprite.GetRenderData().GetMeshData());
    // The rectangle spans texels 2 to 4 of a texture 4 wide, so u runs from 2 / 4 = 0.5 to 4 / 4 =
    // 1.
    EXPECT_FLOAT_EQ(0.5f, uvs[2]);
    EXPECT_FLOAT_EQ(1.0f, uvs[14]);

    GameObject* shown = FindGameObject("Shown");
    ASSERT_NE(nullptr, shown);
    SpriteRenderer* renderer = shown->QueryComponent<SpriteRenderer>();
    ASSERT_NE(nullptr, renderer);
    // The renderer's reference, written as path ID 2, must have been resolved to the instance of
    // the loaded sprite.
    EXPECT_EQ(sprite.GetInstanceID(), renderer->GetSpriteID());
    EXPECT_TRUE(renderer->GetFlipX());
    EXPECT_EQ(0.5f, renderer->GetColor().g);
    DestroyObject(sprite.GetRenderData().GetTexture());
}

TEST_F(SpriteTest, DataToolRefusesSpritesOutsideTheirTexture)
{
    // Each build gets its own folder, so neither finds the description or output of the other.
    const TempFolder first("sprite-data"), second("sprite-data");
    std::string output;
    // The rectangle ends at 3 + 2 = 5, one texel past the texture's width of 4. The text is
    // checked too, since a nonzero status alone could come from a tool that never ran.
    EXPECT_NE(0, BuildDescription(Description(R"("m_Rect": { "x": 3, "y": 0, "width": 2, "height": 2 })"), first.path(), output));
    EXPECT_NE(std::string::npos, output.find("\"m_Rect\" must lie inside the sprite's texture")) << output;
    // No rectangle is given here, so the scale is the only field that can be refused; the quad's
    // size is texels divided by it.
    EXPECT_NE(0, BuildDescription(Description(R"("m_PixelsToUnits": 0)"), second.path(), output));
    EXPECT_NE(std::string::npos, output.find("\"m_PixelsToUnits\" must be above 0")) << output;
}
