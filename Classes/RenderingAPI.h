#pragma once
// The rendering API, chosen once at launch from the build's preference list
// and kept for the life of the process. Codes: 0 none, 2 OpenGL ES 2,
// 3 OpenGL ES 3, 4 Metal. Metal starts only when the Metal layer has a
// default device (the player's --metal option); otherwise a request for it
// fails and the next code of the list is tried.

struct HeadlessGLContext;
namespace Metal
{
    class Bundle;
    class Device;
}

enum
{
    apiNone = 0,
    apiOpenGLES2 = 2,
    apiOpenGLES3 = 3,
    apiMetal = 4
};

namespace Shell
{
    // Tries the codes in order; the first that starts is kept and returned.
    // For OpenGL ES the context created on the way is kept as the launch
    // context. 0 when none starts (unknown codes are skipped). A second
    // choice without ReleaseRenderingAPI in between is a programming error.
    int SelectRenderingAPI(const int* codes, int count);
    int VelmoSelectedRenderingAPI();
    // The OpenGL ES context made while choosing (null under Metal or before).
    HeadlessGLContext* GetEAGLContext();
    // The Metal framework bundle (autoreleased) and the default device (not
    // retained for the caller); null unless Metal was chosen.
    Metal::Bundle* GetMetalBundle();
    Metal::Device* GetMetalDevice();
    // Destroys the launch context and forgets the choice (process end).
    void ReleaseRenderingAPI();
}
