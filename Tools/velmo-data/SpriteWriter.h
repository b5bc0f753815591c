#pragma once
// Sprites described by their fields: "m_RD": { "texture": ... } names the
// texture, and "m_Rect", "m_Pivot", "m_PixelsToUnits", "m_Border" and
// "m_Extrude" place the sprite in it (the whole texture when "m_Rect" is
// empty); the engine's own sprite code then lays out the quad they give.

#include <string>

class Sprite;

// False with the reason when the fields describe no sprite.
bool CompleteSpriteGeometry(Sprite& sprite, std::string& error);
