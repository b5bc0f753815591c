#pragma once
// FreeType faces of dynamic fonts: the one process library on the engine's
// allocator, a font's own faces opened from its stored bytes, the search for
// a face that has a character (the font's names, its fallback fonts, then
// the system's fonts), glyph rasterisation and a font's vertical metrics.

#include <cstddef>
#include <cstdint>

#include "Runtime/TextRendering/Font.h"

namespace TextRendering
{
// The Font type's start-up and clean-up.
void InitializeFontSystem();
void CleanupFontSystem();
// Whether the library was made (false after a failed start-up).
bool IsFontSystemReady();

// FreeType's start-up on the engine allocator; 0 or FreeType's error (7
// when the memory manager record cannot be allocated).
int CreateFontLibrary();

void LoadFacesFromFontData(FontCore& core);
// The family name of the first face in font file bytes, opened through the
// process library and closed again; false when FreeType opens no face.
bool ReadFontFamilyName(const void* bytes, size_t length, core::string& family);
// Closes every face of the font's map.
void CloseFontFaces(FontCore& core);

FontFaceHandle FindFace(FontCore& core, const FontFaceKey& key);
FontFaceHandle FindFaceForCharacter(FontCore& core, int style, uint16_t ch);
// The largest em in pixels a glyph is made at: the side of the largest
// dynamic font texture, which no larger glyph could be stored in.
const int kMaxGlyphPixels = 4096;

// False when no face has the character, or the glyph's em would not lie
// above 0 and within kMaxGlyphPixels (logged); the out record is then empty.
bool RenderGlyph(FontCore& core, uint16_t ch, int size, float scale, int style, RenderedGlyph& out);

// The names searched after a font's own, computed once.
const dynamic_array<core::string>& GetSystemFallbackFontNames();

// FreeType load flags of a rendering mode (unknown modes log and use 0's).
int32_t GetFontLoadFlags(int renderingMode);
} // namespace TextRendering
