#pragma once
// Drawing a GUI style over a rectangle: the state whose background shows,
// the placement of a content's image and text inside the padding by image
// position and alignment, and the drawing itself (background, text mesh and
// image, clipped to the clip stack's visible rectangle through the clip
// materials and the clip texture).

#include <cstdint>
#include <string>

#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"

struct DisplayGUIState;
class Material;
class Texture2D;
namespace TextRendering
{
class Font;
}

enum GUIImagePosition
{
    kGUIImageLeft = 0,
    kGUIImageAbove = 1,
    kGUIImageOnly = 2,
    kGUITextOnly = 3
};

// The native content record: text, tooltip, image (texture instance id).
struct GUIContent
{
    std::u16string text;
    std::u16string tooltip;
    int32_t image = 0;
};

// The state index whose background and text colour a control shows.
int ChooseState(const GUIStyle& style, const DisplayGUIState& state, bool hover, bool active, bool on, bool focus);

struct GUIContentLayout
{
    Rectf imageRect;
    Rectf textRect;
    Vector2f totalSize;
};
// Places an image of (iw, ih) and a text of (tw, th) inside the content
// rect; a width of 0 in a result rect means "not placed".
GUIContentLayout LayoutContent(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize, int imagePosition,
                               int alignment, const Vector2f& contentOffset);

void DrawStyle(const GUIStyle& style, DisplayGUIState& state, const Rectf& rect, const GUIContent& content, bool isHover,
               bool isActive, bool on, bool hasKeyboardFocus);

// The style's font, else the GUI default font, else the built-in "Arial.ttf".
TextRendering::Font* GetStyleFont(const GUIStyle& style);
TextRendering::Font* LoadDefaultFont();
// The GUI default font (instance id, 0 none), set by scripts.
void SetGUIDefaultFont(int32_t instanceID);
int32_t GetGUIDefaultFont();

// Made on first use (null without their shaders); making either makes the
// clip texture and binds it as "_GUIClipTexture".
Material* GetClipMaterial();
Material* GetClipTextMaterial();
Texture2D* GetGUIClipTexture();
// Forgets the materials, clip texture and fonts (the object system keeps
// or reclaims them).
void ForgetGUIStyleResources();
