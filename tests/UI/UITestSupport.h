#pragma once
// The UI tests' object model: game objects with rect transforms, canvases,
// canvas groups and canvas renderers over a recording device (or the real
// headless device for pixels), quad meshes, materials and textures, and a
// frame that places and updates the canvases as the player loop does.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"

class TestGfxDevice;
class Shader;

class UITest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Fixtures on the real device start it before the runtime.
    virtual bool StartDevice() { return true; }

    GameObject* MakeObject(const char* name, Transform* parent, std::initializer_list<const char*> components);
    UI::Canvas* MakeCanvas(const char* name, int renderMode, Transform* parent = nullptr);
    // An element whose mesh is the rectangle (canvas units, at z) in one
    // colour; the element's own transform stays at its parent's origin.
    UI::CanvasRenderer* MakeElement(const char* name, Transform* parent, const Rectf& rect, Material* material,
                                    Texture* texture = nullptr, float z = 0.0f);
    Mesh* MakeQuadMesh(const Rectf& rect, float z = 0.0f, int subMeshes = 1, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255));
    Material* MakeMaterial(Shader* shader = nullptr);
    Texture2D* MakeTexture(ColorRGBA32 color, int format = 4);
    Transform* TransformOf(Velmo::Component* component) const;
    // One UI frame: screen placement, the canvas update (camera placement,
    // every listed canvas) and the wait for the geometry jobs.
    void Frame();

    TestGfxDevice* device = nullptr;
};
