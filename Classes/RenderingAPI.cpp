#include "Classes/RenderingAPI.h"

#include "Classes/ShellAssert.h"
#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    int gSelectedRenderingAPI = apiNone;
    HeadlessGLContext* gEAGLContext = nullptr;

    // This build carries no Metal device: the request fails like a device
    // without Metal support, and the list's next entry is tried.
    bool CreateMetalDevice()
    {
        return false;
    }
}

namespace Shell
{
    int SelectRenderingAPI(const int* codes, int count)
    {
        if (gSelectedRenderingAPI != apiNone)
            ShellAssertionFailure("[VelmoAppController selectRenderingApi] called twice");
        for (int i = 0; i < count; ++i)
        {
            const int code = codes[i];
            if (code == apiMetal)
            {
                if (CreateMetalDevice())
                {
                    gSelectedRenderingAPI = apiMetal;
                    break;
                }
            }
            else if (code == apiOpenGLES3 || code == apiOpenGLES2)
            {
                gEAGLContext = CreateHeadlessGLContext(code);
                if (gEAGLContext != nullptr)
                {
                    gSelectedRenderingAPI = code;
                    break;
                }
            }
        }
        return gSelectedRenderingAPI;
    }

    int VelmoSelectedRenderingAPI()
    {
        return gSelectedRenderingAPI;
    }

    HeadlessGLContext* GetEAGLContext()
    {
        return gEAGLContext;
    }

    void ReleaseRenderingAPI()
    {
        DestroyHeadlessGLContext(gEAGLContext);
        gEAGLContext = nullptr;
        gSelectedRenderingAPI = apiNone;
    }
}
