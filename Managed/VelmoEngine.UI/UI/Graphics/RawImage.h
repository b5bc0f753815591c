#pragma once
// Any texture drawn as one rectangle, showing the part of it a rectangle of
// texture coordinates names.

#include "Managed/VelmoEngine.UI/UI/Graphics/MaskableGraphic.h"

namespace VelmoEngine
{
namespace UI
{
class RawImage : public MaskableGraphic
{
public:
    Texture* m_Texture = nullptr;
    Rect m_UVRect = {0, 0, 1, 1};

    void Ctor();
    Texture* get_texture() { return m_Texture; }
    void set_texture(Texture* value);
    Rect get_uvRect() { return m_UVRect; }
    void set_uvRect(Rect value);
    Texture* get_mainTexture() override;
    void SetNativeSize() override;
    void OnPopulateMesh(VertexHelper* vh) override;
};

void RegisterRawImageClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
