#pragma once
// A lens flare asset: a texture of flare images in one of the layouts, and
// the elements drawn along the line from the light through the view centre,
// each an image with its position on that line, size and colour.

#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"

class Texture;

struct FlareElement
{
    DECLARE_SERIALIZE_NO_PPTR(FlareElement)
    int32_t m_ImageIndex = 0;
    // 0 at the light, 1 at the view centre, 2 mirrored across it.
    float m_Position = 0.0f;
    float m_Size = 10.0f;
    ColorRGBAf m_Color = ColorRGBAf(1, 1, 1, 1);
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = false;
    bool m_Fade = true;
};

class Flare : public NamedObject
{
    DECLARE_OBJECT_CLASS(Flare, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Flare(MemLabelId label, ObjectCreationMode mode);
    ~Flare() override;

    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout = 0;
    dynamic_array<FlareElement> m_Elements;
    bool m_UseFog = true;
};
