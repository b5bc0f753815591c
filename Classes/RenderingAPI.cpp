/*
 * Picks the process's graphics API from a preference list and owns what that choice created: a
 * Metal bundle and device, or a headless OpenGL ES context. SelectRenderingAPI fills the file's
 * four globals, the getters read them, and ReleaseRenderingAPI empties them so that a new
 * selection is possible.
 */
#include "Classes/RenderingAPI.h"

#include "Classes/ShellAssert.h"
#include "Platform/EGL/HeadlessGLContext.h"
#include "Platform/Metal/MetalDescriptors.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    int gSelectedRenderingAPI = apiNone;
    HeadlessGLContext* gEAGLContext = nullptr;
    Metal::Bundle* gMetalBundle = nullptr;
    Metal::Device* gMetalDevice = nullptr;

    // The framework bundle, loaded, and the system default device; a missing
    // bundle or no device (the layer has one only when asked for) is a
    // failure, and after no device the bundle goes again.
    bool CreateMetalDevice()
    {
        Metal::Bundle* bundle = Metal::Bundle::NewWithPath(Metal::kFrameworkPath);
        if (bundle == nullptr || !bundle->Load())
        {
            // Reached with a null bundle as well as with one that did not load.
            Metal::ReleaseRef(bundle);
            return false;
        }
        Metal::Device* device = Metal::CreateSystemDefaultDevice();
        if (device == nullptr)
        {
            bundle->Release();
            return false;
        }
        // The globals are set once both objects exist, so a failed attempt leaves them null for
        // the next code in the list.
        gMetalBundle = bundle;
        gMetalDevice = device;
        return true;
    }
}

namespace Shell
{
    int SelectRenderingAPI(const int* codes, int count)
    {
        // The failure call does not return, so a context or device already held is not
        // overwritten. A selection that found nothing leaves apiNone and may be repeated.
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

    Metal::Bundle* GetMetalBundle()
    {
        // The extra retain is balanced by the autorelease, so the caller's use does not consume
        // the reference kept here.
        return Metal::AutoreleaseRef(Metal::RetainRef(gMetalBundle));
    }

    Metal::Device* GetMetalDevice()
    {
        return gMetalDevice;
    }

    void ReleaseRenderingAPI()
    {
        // Released in the reverse of the order in which CreateMetalDevice obtained them.
        Metal::ReleaseRef(gMetalDevice);
        Metal::ReleaseRef(gMetalBundle);
        gMetalDevice = nullptr;
        gMetalBundle = nullptr;
        DestroyHeadlessGLContext(gEAGLContext);
        gEAGLContext = nullptr;
        gSelectedRenderingAPI = apiNone;
    }
}
