// The OpenGL ES backend's texture records under their engine texture ids,
// kept in the device layer's one texture id map.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

namespace
{
TEST(TextureMapGLES, RecordsByTextureID)
{
    EXPECT_EQ(nullptr, FindTextureGLES(41));
    TextureGLES* record = GetOrCreateTextureGLES(41);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(8, record->format);
    EXPECT_EQ(1, record->width);
    EXPECT_EQ(record, GetOrCreateTextureGLES(41));
    ASSERT_NE(nullptr, GetTextureIdMap());
    EXPECT_EQ(reinterpret_cast<intptr_t>(record), GetTextureIdMap()->Find(TextureID(41)));
    record->name = 77;
    // A copy under another id names the same GL texture; an existing record
    // there stays.
    TextureGLES* copy = RegisterTextureCopyGLES(42, *record);
    EXPECT_EQ(77u, copy->name);
    EXPECT_NE(record, copy);
    EXPECT_EQ(copy, RegisterTextureCopyGLES(42, TextureGLES{}));
    RemoveTextureGLES(41);
    EXPECT_EQ(nullptr, FindTextureGLES(41));
    EXPECT_EQ(copy, FindTextureGLES(42));
    // Reserved keys never enter the map.
    EXPECT_EQ(nullptr, GetOrCreateTextureGLES(0));
    EXPECT_EQ(nullptr, GetOrCreateTextureGLES(static_cast<uint32_t>(TextureIdMap::kDeletedKey)));
    DestroyTextureMapGLES();
    EXPECT_EQ(nullptr, FindTextureGLES(42));
    EXPECT_EQ(0u, GetTextureIdMap()->GetCount());
}
} // namespace
