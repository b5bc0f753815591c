#pragma once
// The object model started with the texture, sprite and sprite-renderer
// classes and the log captured; small textures and sprites made in code.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Math/Color.h"
#include "tests/Support/LogCapture.h"

class Texture2D;

class SpriteTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Classes a derived fixture needs beside the sprite ones.
    virtual void RegisterExtraClasses() {}

    // A readable RGBA32 texture with nearest filtering; pixels row by row
    // from the bottom (all white when empty).
    Texture2D* MakeTexture(int width, int height, const std::vector<ColorRGBA32>& pixels = {});
    // A sprite of the texture's rectangle.
    Sprite* MakeSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit = 100.0f,
                       const Vector4f& border = Vector4f(0, 0, 0, 0));
};

// Positions (x, y) and texture coordinates (u, v) of the mesh's vertices.
std::vector<float> SpriteMeshVertices(const MeshSharedData& mesh);
std::vector<uint16_t> SpriteMeshIndices(const MeshSharedData& mesh);
