// The frame time the overlay adds over a 1024 x 768 frame headless, with
// both corner tiles shown beside the same frame with an empty overlay, and
// what an idle frame (nothing changed) allocates and renders.
#include <benchmark/benchmark.h>

#include "bench/Support/BenchStart.h"

#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKit.h"
#include "Assets/External/BrixReachKit/Plugins/iOS/BrixReachKitPlugin.h"
#include "Classes/DeviceSettings.h"
#include "Platform/EGL/HeadlessGLContext.h"
#include "Platform/Image/PNGFile.h"
#include "Platform/Overlay/OverlayApplication.h"
#include "Platform/Overlay/OverlayCompositor.h"
#include "Platform/Overlay/OverlayViewController.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Tools/reachkit-bundle/ReachKitBundle.h"

namespace
{
// The texture, viewport, overlay screen and composite share this size, so change it here for them
// together.
const int kWidth = 1024, kHeight = 768;

struct Scene
{
    HeadlessGLContext* context = nullptr;
    // A framebuffer of 0 doubles as the mark of failed setup, since glGenFramebuffers does not
    // hand out 0.
    GLuint framebuffer = 0, colour = 0;
    OverlayCompositor compositor;
    std::shared_ptr<OverlayWindow> window;
    std::shared_ptr<OverlayViewController> root;
    std::string bundle;
};

Scene& GetScene()
{
    // Created once on the heap and not deleted, so no destructor touches GL or the overlay at
    // exit.
    static Scene* scene = [] {
        Scene* s = new Scene;
        s->context = CreateHeadlessGLContext(3);
        // Returning early leaves framebuffer at 0, which BM_OverlayFrame tests before it draws.
        if (s->context == nullptr || !MakeHeadlessGLContextCurrent(s->context))
            return s;
        glGenTextures(1, &s->colour);
        glBindTexture(GL_TEXTURE_2D, s->colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &s->framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, s->framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->colour, 0);
        char folder[] = "/tmp/velmo-overlay-bench-XXXXXX";
        // mkdtemp writes the final name into folder itself, which is why folder is a writable
        // array; on failure the bundle goes straight into /tmp.
        s->bundle = mkdtemp(folder) ? folder : "/tmp";
        std::string error;
        WriteReachKitBundle(s->bundle, {}, error);
        Shell::SetBundlePath(strdup(s->bundle.c_str()));
        OverlayApplication& app = OverlayApplication::Shared();
        // The screen size is set first because the window takes its bounds from it on the next
        // line.
        app.setScreen(kWidth, kHeight, 1);
        s->window = std::make_shared<OverlayWindow>(app.screenBounds());
        s->root = std::make_shared<OverlayViewController>();
        app.addWindow(s->window);
        s->window->setRootViewController(s->root);
        return s;
    }();
    return *scene;
}

// A net count over the allocators: a block allocated and freed between two calls leaves no trace
// in the difference.
int64_t LiveHeapAllocations()
{
    MemoryManager& m = GetMemoryManager();
    int64_t live = 0;
    for (int i = 0; i < m.GetAllocatorCount(); ++i)
        if (BaseAllocator* a = m.GetAllocator(i))
            live += a->GetAllocationCount();
    return live;
}

// Simulated seconds, advanced by 1/60 per Frame whatever the real time. It runs on across
// benchmark runs, so the overlay's time does not jump back.
double s_Clock = 0;

// One frame: the engine's part (a clear), then the overlay over it.
void Frame(Scene& scene)
{
    glBindFramebuffer(GL_FRAMEBUFFER, scene.framebuffer);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.2f, 0.3f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    s_Clock += 1.0 / 60.0;
    // The overlay is advanced to the new time before compositing, so the picture belongs to this
    // frame's clock.
    OverlayApplication::Shared().advance(s_Clock);
    scene.compositor.Composite(kWidth, kHeight);
    // Waits for the GL work to complete, so its cost falls inside the iteration that issued it.
    glFinish();
}

// range(0): 0 the empty overlay, 1 both tiles shown.
void BM_OverlayFrame(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (scene.framebuffer == 0)
    {
        state.SkipWithError("no headless GL context");
        return;
    }
    if (state.range(0) == 1)
    {
        BrixReachKitShowParentsTile(1);
        BrixReachKitShowPromoTile(("file://" + scene.bundle + "/BrixReachKit.bundle/for_parents_button.png").c_str());
    }
    else
    {
        // The scene outlives each run, so tiles shown by an earlier run have to be hidden
        // explicitly.
        BrixReachKitHideParentsTile(0);
        BrixReachKitHidePromoTile(0);
    }
    // Past the tiles' animations: nothing changes from here on.
    for (int i = 0; i < 30; ++i)
        Frame(scene);
    // Taken after the 30 settling frames (30 / 60 = 0.5 simulated seconds), so allocations made
    // while the tiles appear are left out.
    const int64_t before = LiveHeapAllocations();
    int64_t frames = 0, renders = 0;
    for (auto _ : state)
    {
        // Asked before Frame, so it records whether a redraw was already pending when the frame
        // began.
        renders += OverlayApplication::Shared().needsDisplay() ? 1 : 0;
        Frame(scene);
        ++frames;
    }
    // Turns totals into per-frame figures: 3 extra live blocks over 300 frames give 0.01. With no
    // frames run it is 0, avoiding a division by zero.
    const double perFrame = frames > 0 ? 1.0 / (double)frames : 0.0;
    state.counters["heap_live_allocs_growth_per_frame"] = (double)(LiveHeapAllocations() - before) * perFrame;
    state.counters["overlay_renders_per_idle_frame"] = (double)renders * perFrame;
    state.counters["tiles"] = (double)state.range(0);
    // The part of the frame blended over every frame (the parts that show).
    state.counters["composited_pixels"] = scene.compositor.drawnRegion().area();
}
BENCHMARK(BM_OverlayFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

VELMO_BENCH_MAIN();
