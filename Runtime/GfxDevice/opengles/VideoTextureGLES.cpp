/*
 * Moves BGRA frames between memory and 2D textures, and blits such a texture into a framebuffer.
 * Creation and refill share Upload, which picks the pixel format from the cached answer of
 * VideoTexturesUseBGRAGLES and converts the rows when BGRA cannot be used. Both hold a
 * SavedUnpackState around the upload, so Upload may set unpack state without restoring it. Reading
 * and drawing attach the texture to a temporary read framebuffer and put the caller's framebuffer
 * bindings back. The GL context has to be current on the calling thread.
 */
#include "Runtime/GfxDevice/opengles/VideoTextureGLES.h"

#include <algorithm>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLEntryPointsGLES.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Argv.h"

namespace
{
// Saves the 2D binding and the unpack layout, restores them on exit.
struct SavedUnpackState
{
    GLInterfaceGLES& api;
    GLint binding = 0, alignment = 4, rowLength = 0;
    explicit SavedUnpackState(GLInterfaceGLES& a) : api(a)
    {
        api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
        api.glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        api.glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    }
    ~SavedUnpackState()
    {
        api.glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        api.glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
        api.glBindTexture(GL_TEXTURE_2D, GLuint(binding));
    }
};

// Fills level 0 of the texture bound to GL_TEXTURE_2D, so the caller binds it first and holds a
// SavedUnpackState. With 'create' the storage is allocated by glTexImage2D; otherwise
// glTexSubImage2D writes into storage that must already be at least this large. Success is judged
// by glGetError.
bool Upload(GLInterfaceGLES& api, bool create, uint32_t width, uint32_t height, const uint8_t* bgra,
            uint32_t bytesPerRow)
{
    const bool bgraFormat = VideoTexturesUseBGRAGLES(api);
    // For BGRA the source rows are read in place, and the row length set below counts pixels, not
    // bytes: 1088 bytes per row become 272 for a frame 270 pixels wide.
    const GLenum format = bgraFormat ? GL_BGRA_EXT : GL_RGBA;
    const uint8_t* pixels = bgra;
    std::vector<uint8_t> swizzled;
    api.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (!bgraFormat)
    {
        // The converted copy is tightly packed, so padding at the end of source rows is dropped:
        // with width 2 and bytesPerRow 12, row 1 is read from byte 12 and written at byte 8. That
        // is why the row length goes to 0 below.
        swizzled.resize(size_t(width) * height * 4);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                const uint8_t* s = bgra + size_t(y) * bytesPerRow + x * 4;
                uint8_t* d = swizzled.data() + (size_t(y) * width + x) * 4;
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
            }
        pixels = swizzled.data();
        api.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    else
        api.glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(bytesPerRow / 4));
    if (create)
        api.glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), GLsizei(width), GLsizei(height), 0, format, GL_UNSIGNED_BYTE,
                         pixels);
    else
        api.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width), GLsizei(height), format, GL_UNSIGNED_BYTE, pixels);
    return api.glGetError() == GL_NO_ERROR;
}
} // namespace

bool VideoTexturesUseBGRAGLES(const GLInterfaceGLES& api)
{
    // Asked once per frame upload, while the driver answers by walking its
    // whole extension list (each indexed name is itself a walk): the answer
    // is kept for the interface, context and level it was found for.
    struct Answer
    {
        const GLInterfaceGLES* api = nullptr;
        uint64_t context = 0;
        int level = -1;
        bool noExtensions = false;
        bool bgra = false;
    };
    // One answer per thread, so no lock is needed. It starts with a null interface, which no
    // reference can match, so the first call on a thread asks the driver.
    static thread_local Answer s_Answer;
    const int level = api.GetCaps() != nullptr ? api.GetCaps()->gles.level : -1;
    const bool noExtensions = HasCommandLineArgument("no-extensions");
    if (s_Answer.api != &api || s_Answer.context != api.GetCurrentContext() || s_Answer.level != level ||
        s_Answer.noExtensions != noExtensions)
    {
        s_Answer.api = &api;
        s_Answer.context = api.GetCurrentContext();
        s_Answer.level = level;
        s_Answer.noExtensions = noExtensions;
        s_Answer.bgra = IsGLExtensionSupported(api, "GL_EXT_texture_format_BGRA8888");
    }
    return s_Answer.bgra;
}

uint32_t CreateVideoTextureGLES(GLInterfaceGLES& api, uint32_t width, uint32_t height, const uint8_t* bgra,
                                uint32_t bytesPerRow)
{
    if (!api.glGenTextures || width == 0 || height == 0 || !bgra || bytesPerRow < width * 4)
        return 0;
    SavedUnpackState saved(api);
    // Errors raised before this call are drained, so that the check after the upload speaks for
    // this texture alone.
    while (api.glGetError() != GL_NO_ERROR)
    {
    }
    GLuint texture = 0;
    api.glGenTextures(1, &texture);
    api.glBindTexture(GL_TEXTURE_2D, texture);
    if (!Upload(api, true, width, height, bgra, bytesPerRow))
    {
        ErrorString("Video frame texture could not be created");
        // Deleting the bound name resets the binding to 0; 'saved' then rebinds the caller's
        // texture on return.
        api.glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

bool UpdateVideoTextureGLES(GLInterfaceGLES& api, uint32_t texture, uint32_t width, uint32_t height,
                            const uint8_t* bgra, uint32_t bytesPerRow)
{
    if (texture == 0 || !bgra || bytesPerRow < width * 4)
        return false;
    SavedUnpackState saved(api);
    api.glBindTexture(GL_TEXTURE_2D, texture);
    return Upload(api, false, width, height, bgra, bytesPerRow);
}

void DeleteVideoTextureGLES(GLInterfaceGLES& api, uint32_t texture)
{
    if (texture != 0 && api.glDeleteTextures)
    {
        GLuint name = texture;
        api.glDeleteTextures(1, &name);
    }
}

void SetVideoTextureSamplingGLES(GLInterfaceGLES& api, uint32_t texture)
{
    GLint saved = 0;
    api.glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved);
    api.glBindTexture(GL_TEXTURE_2D, texture);
    // The default minification filter reads mip levels, and only level 0 is uploaded here; with
    // that filter the texture would be incomplete, so plain linear filtering is set.
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    api.glBindTexture(GL_TEXTURE_2D, GLuint(saved));
}

bool ReadVideoTextureGLES(GLInterfaceGLES& api, uint32_t texture, uint32_t width, uint32_t height, uint8_t* bgra)
{
    GLint savedRead = 0;
    api.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    GLuint fbo = 0;
    api.glGenFramebuffers(1, &fbo);
    api.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = api.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete)
    {
        api.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        api.glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, bgra);
        // The pixels were read as RGBA; swapping bytes 0 and 2 of each one turns them into BGRA in
        // place.
        for (size_t i = 0; i < size_t(width) * height; ++i)
            std::swap(bgra[i * 4], bgra[i * 4 + 2]);
    }
    api.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(savedRead));
    api.glDeleteFramebuffers(1, &fbo);
    return complete && api.glGetError() == GL_NO_ERROR;
}

void DrawVideoTextureToFramebufferGLES(GLInterfaceGLES& api, uint32_t framebuffer, int targetWidth, int targetHeight,
                                       uint32_t texture, uint32_t width, uint32_t height, int gravity,
                                       const float background[4])
{
    if (targetWidth <= 0 || targetHeight <= 0 || width == 0 || height == 0 || !api.glBlitFramebuffer)
        return;
    GLint savedRead = 0, savedDraw = 0;
    api.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedRead);
    api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedDraw);
    api.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    api.glDisable(GL_SCISSOR_TEST);
    api.glClearColor(background[0], background[1], background[2], background[3]);
    api.glClear(GL_COLOR_BUFFER_BIT);
    double w = targetWidth, h = targetHeight;
    if (gravity != 2)
    {
        const double sx = double(targetWidth) / width, sy = double(targetHeight) / height;
        const double s = gravity == 1 ? std::max(sx, sy) : std::min(sx, sy);
        w = width * s;
        h = height * s;
    }
    // A 100 by 50 frame on a 200 by 200 target has scales 2 and 4. Fit takes 2: 200 by 100 at (0,
    // 50). Fill takes 4: 400 by 200 at (-100, 0), and what lies outside the target is clipped.
    // Stretch keeps the target's own size at (0, 0).
    const int x0 = int((targetWidth - w) / 2), y0 = int((targetHeight - h) / 2);
    GLuint fbo = 0;
    api.glGenFramebuffers(1, &fbo);
    api.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // Texture rows run top first; the framebuffer's origin is at the bottom.
    api.glBlitFramebuffer(0, 0, GLint(width), GLint(height), x0, y0 + int(h), x0 + int(w), y0, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
    api.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(savedRead));
    api.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(savedDraw));
    api.glDeleteFramebuffers(1, &fbo);
}
