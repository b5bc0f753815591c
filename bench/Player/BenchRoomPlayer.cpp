#include "bench/Player/BenchRoomPlayer.h"

#include <gc/gc.h>

#include <climits>
#include <cstdlib>

#include "Assets/External/BrixReachKit/Plugins/iOS/BNShellHooks.h"
#include "Classes/DeviceSettings.h"
#include "Classes/PlayerOptions.h"
#include "Classes/PlayerSession.h"
#include "Classes/ShellBindings.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Managed/Game/GameAssembly.h"
#include "Managed/VelmoEngine.UI/UIAssembly.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Drawing/SplashScreen.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Utilities/Random.h"

namespace benchroom
{
namespace
{
ShellRunLoop* s_Loop = nullptr;
VelmoAppController* s_App = nullptr;
PlayerSession* s_Session = nullptr;
}

int EnvInt(const char* name, int fallback)
{
    const char* value = getenv(name);
    return value != nullptr ? atoi(value) : fallback;
}

uint64_t ManagedBytesAllocated() { return static_cast<uint64_t>(GC_get_total_bytes()); }

VelmoAppController* RoomApp()
{
    return s_App;
}

void RunFrames(int count)
{
    // Each pass ticks the display link once (the fixed step runs as fast as
    // it can), as the player's own loop does: the overlay and its movies
    // advance before the frame, so the intro movie ends and resumes the
    // engine, and the frame presents through the player loop.
    for (; count > 0 && s_Loop != nullptr; --count)
        s_Loop->RunPass();
}

bool StartRoomPlayer(const RoomStart& start)
{
    if (s_App != nullptr)
        return true;
    const char* bundle = getenv("VELMO_BENCH_BUNDLE");
    if (bundle == nullptr)
        return false;
    // Absolute, as the player makes it: the engine makes the Data folder its
    // current folder at start-up, and a relative path read from there names
    // nothing.
    static char resolved[PATH_MAX];
    Shell::SetBundlePath(realpath(bundle, resolved) != nullptr ? resolved : bundle);
    DeclareGameScriptsAssembly();
    DeclareVelmoEngineUIAssembly();
    if (start.declare)
        start.declare();
    InstallShellInterface();
    InstallCameraCommandBufferHooks();
    SetSplashScreenSuppressed(true);
    const char* argv[] = {"velmo-player"};
    InitRuntimeFromCommandLine(1, argv);
    if (start.opened)
        start.opened();
    SetVirtualClockStep(1.0 / 60.0);
    SeedGlobalRandom(0x5eed1234u);
    s_Loop = new ShellRunLoop();
    VelmoAppSettings settings;
    settings.bundlePath = Shell::GetBundlePath();
    settings.headless = true;
    settings.fixedStep = 1.0 / 60.0;
    settings.width = start.width;
    settings.height = start.height;
    s_App = new VelmoAppController(*s_Loop, settings);
    BrixReachKitInstall();
    if (start.input != nullptr)
    {
        static PlayerOptions options;
        options.headless = true;
        options.fixedDeltaTime = settings.fixedStep;
        s_Session = new PlayerSession(options, *s_App);
        s_Session->SetInputScript(*start.input);
        s_Session->Attach();
    }
    s_App->didFinishLaunching();
    s_Loop->RunPass();
    s_Loop->RunPass();
    return true;
}
} // namespace benchroom
