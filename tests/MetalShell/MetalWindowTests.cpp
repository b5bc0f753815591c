// The Metal display in a window on an X server of its own (Xvfb): the shell
// copies the presented drawable into the window, so what the X server holds
// for the window is what the same frames give headless.
#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Image/PNGFile.h"
#include "tests/Support/VirtualDisplay.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Platform/Shell/ShellWindow.h"
#include "tests/Support/PlayerHome.h"

namespace fs = std::filesystem;

namespace
{

// Xlib's default handler for protocol errors ends the process. A window can vanish between the
// tree query and the requests made on it, so errors are swallowed here and GrabWindow goes by the
// return values instead.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The RGB pixels (top row first) of the viewable top-level window of that
// size on the display; empty when there is none within two seconds.
std::vector<uint8_t> GrabWindow(const std::string& displayName, int width, int height)
{
    std::vector<uint8_t> rgb;
    // A display that can't be opened gives an empty result at once; the retries below only wait
    // for a window.
    Display* display = XOpenDisplay(displayName.c_str());
    if (display == nullptr)
        return rgb;
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    // The window tree is read afresh in each attempt, so a window that is mapped late is still
    // found; 40 attempts with 50 ms between them make the two seconds.
    for (int attempt = 0; attempt < 40 && rgb.empty(); ++attempt)
    {
        Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &root, &parent, &children, &count))
        {
            for (unsigned int i = 0; i < count && rgb.empty(); ++i)
            {
                XWindowAttributes attributes;
                // Nothing but size and visibility identifies the window, so two visible windows of
                // equal size can't be told apart: the first one that yields an image wins.
                // XGetImage needs a viewable window, hence the map state test before it.
                if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
                    attributes.width != width || attributes.height != height)
                    continue;
                XImage* image = XGetImage(display, children[i], 0, 0, width, height, AllPlanes, ZPixmap);
                if (image == nullptr)
                    continue;
                rgb.resize((size_t)width * height * 3);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                    {
                        // The shifts take red from bits 16 to 23, green from 8 to 15 and blue from
                        // the lowest eight: 0x102030 becomes 16, 32, 48. A display with another
                        // channel order would give swapped colours.
                        const unsigned long pixel = XGetPixel(image, x, y);
                        uint8_t* out = &rgb[((size_t)y * width + x) * 3];
                        out[0] = (uint8_t)(pixel >> 16);
                        out[1] = (uint8_t)(pixel >> 8);
                        out[2] = (uint8_t)pixel;
                    }
                // Frees the pixel data together with the XImage structure; rgb already holds its
                // own copy.
                XDestroyImage(image);
            }
            XFree(children);
        }
        if (rgb.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The error handler is shared by the whole process, so the one found on entry is put back
    // before returning.
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return rgb;
}

// Whether the RGB grab shows the RGBA image's colours.
bool SameColours(const std::vector<uint8_t>& rgb, const std::vector<uint8_t>& rgba)
{
    // Sizes are compared in pixels: 64x48 is 9216 / 3 = 12288 / 4 = 3072. An empty grab never
    // matches, so a window that was not found can't pass as equal. The image's alpha is left out
    // of the comparison.
    if (rgb.size() / 3 != rgba.size() / 4 || rgb.empty())
        return false;
    for (size_t i = 0; i < rgb.size() / 3; ++i)
        for (int c = 0; c < 3; ++c)
            if (rgb[i * 3 + c] != rgba[i * 4 + c])
                return false;
    return true;
}
} // namespace

namespace
{
void QueueAudioDeviceEvent(Uint32 type, bool capture)
{
    SDL_Event event;
    // SDL_Event is a union, so it is cleared as a whole and the fields not set below reach the
    // window as zero.
    memset(&event, 0, sizeof(event));
    event.type = type;
    event.adevice.iscapture = capture ? 1 : 0;
    // SDL_PushEvent gives 1 when the event is queued, 0 when a filter drops it and a negative
    // value on error. A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError();
}
} // namespace

TEST(MetalWindow, OutputDevicesComingOrGoingAfterStartUpChangeTheAudioRoute)
{
    if (access(kXvfbPath, X_OK) != 0)
        GTEST_SKIP() << "no Xvfb to open a window on (scripts/setup installs it)";
    VirtualDisplay x;
    ASSERT_TRUE(x.Start());
    // The environment has to be in place before ShellWindow::Create, as SDL looks at it when it
    // starts up its video and audio. The dummy driver lets audio open on a machine without sound
    // hardware.
    setenv("DISPLAY", x.Name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        // The inner scope ends the run loop, after the window is deleted, before
        // ShutdownWindowSystem is called.
        ShellRunLoop runLoop;
        ShellWindow* window = ShellWindow::Create(ShellWindowSettings{"route", 16, 16, false}, runLoop);
        ASSERT_NE(nullptr, window);
        // The count is never reset, so the expected values below are running totals: 0, then 1,
        // then 2.
        int changes = 0;
        window->SetAudioRouteCallback([&changes] { ++changes; });
        // Before the audio output is open: not a change.
        QueueAudioDeviceEvent(SDL_AUDIODEVICEADDED, false);
        window->PumpEvents();
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_AUDIO)) << SDL_GetError();
        // The devices the first pump with the output open reports were
        // there at start-up.
        QueueAudioDeviceEvent(SDL_AUDIODEVICEADDED, false);
        window->PumpEvents();
        EXPECT_EQ(0, changes);
        QueueAudioDeviceEvent(SDL_AUDIODEVICEADDED, false);
        QueueAudioDeviceEvent(SDL_AUDIODEVICEREMOVED, true); // a microphone is no route
        window->PumpEvents();
        EXPECT_EQ(1, changes);
        // The same event type that was ignored for a capture device counts once iscapture is 0.
        QueueAudioDeviceEvent(SDL_AUDIODEVICEREMOVED, false);
        window->PumpEvents();
        EXPECT_EQ(2, changes);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        delete window;
    }
    unsetenv("SDL_AUDIODRIVER");
    ShellWindow::ShutdownWindowSystem();
}

TEST(MetalWindow, TheWindowShowsCopiedPixelsAtItsSizeAndScaled)
{
    if (access(kXvfbPath, X_OK) != 0)
        GTEST_SKIP() << "no Xvfb to open a window on (scripts/setup installs it)";
    VirtualDisplay x;
    ASSERT_TRUE(x.Start());
    setenv("DISPLAY", x.Name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    {
        ShellRunLoop runLoop;
        ShellWindow* window = ShellWindow::Create(ShellWindowSettings{"copy", 64, 48, false}, runLoop);
        ASSERT_NE(nullptr, window);
        ASSERT_EQ(kShellModeWindowed, window->GetMode());
        window->PumpEvents();

        // A pattern at the window's size arrives byte for byte.
        std::vector<uint8_t> image(64 * 48 * 4);
        // The factors keep each channel within a byte: at most 63 * 4 = 252, 47 * 5 = 235 and (63
        // + 47) * 2 = 220. No value wraps, and a shifted or swapped row or column shows up as a
        // mismatch. The loop's x hides the display x, which is in reach again after the loop.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
            {
                uint8_t* p = &image[(y * 64 + x) * 4];
                p[0] = (uint8_t)(x * 4), p[1] = (uint8_t)(y * 5), p[2] = (uint8_t)((x + y) * 2), p[3] = 255;
            }
        EXPECT_TRUE(window->ShowPixels(image.data(), 64, 48));
        EXPECT_TRUE(SameColours(GrabWindow(x.Name(), 64, 48), image));

        // A half-size image (2x2 blocks of one colour each) fills the window
        // scaled: every window pixel has its block's colour.
        std::vector<uint8_t> half(32 * 24 * 4), doubled(64 * 48 * 4);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
            {
                // 31 * 8 = 248 and 23 * 10 = 230 are the largest products, so these channels don't
                // wrap either.
                const uint8_t colour[4] = {(uint8_t)(x * 8), (uint8_t)(255 - y * 10), (uint8_t)(y * 10), 255};
                std::copy(colour, colour + 4, &half[(y * 32 + x) * 4]);
                // Pixel (3, 2) of the small image covers window pixels 6 to 7 across and 4 to 5
                // down; its last copy starts at byte (5 * 64 + 7) * 4 = 1308. Scaling that blends
                // neighbouring pixels would not match this image.
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        std::copy(colour, colour + 4, &doubled[((y * 2 + dy) * 64 + x * 2 + dx) * 4]);
            }
        EXPECT_TRUE(window->ShowPixels(half.data(), 32, 24));
        EXPECT_TRUE(SameColours(GrabWindow(x.Name(), 64, 48), doubled));

        // Null pixels and a zero width are refused while the window is still open, so the
        // arguments alone cause the failure.
        EXPECT_FALSE(window->ShowPixels(nullptr, 64, 48));
        EXPECT_FALSE(window->ShowPixels(image.data(), 0, 48));
        delete window;
    }
    ShellWindow::ShutdownWindowSystem();
    unsetenv("DISPLAY");

    // Headless there is no window to copy into.
    ShellRunLoop runLoop;
    ShellWindow* headless = ShellWindow::Create(ShellWindowSettings{"copy", 16, 16, true}, runLoop);
    ASSERT_NE(nullptr, headless);
    // The buffer is valid and fits the size passed, which leaves the missing window as the only
    // ground for the refusal.
    std::vector<uint8_t> pixels(16 * 16 * 4, 7);
    EXPECT_FALSE(headless->ShowPixels(pixels.data(), 16, 16));
    delete headless;
}

// Runs the player as a child process and keeps its printed output and screenshots under m_Dir,
// filed by run name. Start returns without waiting, so each pid has to be handed to Wait once, and
// the files are complete only after that.
class MetalWindowedPlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/velmo-metal-window-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
    }
    void TearDown() override
    {
        // With an error code remove_all reports failure instead of throwing, so leftovers don't
        // fail a test.
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }

    // Starts the sample on the Metal device for 'frames' frames of 1/60 s
    // with a screenshot every 15, in a window on 'display' or headless.
    pid_t Start(const std::string& display, const std::string& name, int frames, const char* mode)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            // From here to execv the code runs in the child, so the changes to the environment
            // don't reach the test process.
            const std::string out = m_Dir + "/" + name + ".txt";
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Both streams share one open file and therefore one write position, so neither
            // overwrites the other.
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("ASAN_OPTIONS", VelmoTest::ChildAsanOptions().c_str(), 1);
            VelmoTest::UseOwnPlayerHome(m_Dir + "/home");
            unsetenv("WAYLAND_DISPLAY");
            if (display.empty())
                unsetenv("DISPLAY");
            else
                setenv("DISPLAY", display.c_str(), 1);
            // argv stores bare pointers into these strings, which must stay alive until execv has
            // been called.
            const std::string shots = m_Dir + "/" + name, count = std::to_string(frames);
            std::vector<const char*> argv = {VELMO_PLAYER, VELMO_SAMPLE_BUNDLE, "--no-splash", "--metal", mode, "--frames", count.c_str(),
                                             "--fixed-dt", "0.0166666667", "--screenshot-every", "15",
                                             "--screenshot-dir", shots.c_str()};
            if (display.empty())
                argv.push_back("--headless");
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            execv(VELMO_PLAYER, const_cast<char**>(argv.data()));
            // Reached only when execv fails. _exit skips the exit handlers and buffered output
            // inherited from the test process, and Wait then returns 127.
            _exit(127);
        }
        return pid;
    }
    static int Wait(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal yields 128 plus its number, 139 for signal 11, so a crash is
        // not mistaken for exit code 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // What a run printed (shown when it fails).
    std::string Output(const std::string& name) const
    {
        std::ifstream in(m_Dir + "/" + name + ".txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string ShotPath(const std::string& name, int frame) const
    {
        char file[32];
        std::snprintf(file, sizeof(file), "/frame-%06d.png", frame);
        return m_Dir + "/" + name + file;
    }

    std::string m_Dir;
};

TEST_F(MetalWindowedPlayer, TheWindowShowsThePresentedDrawableInEachThreadingMode)
{
    if (access(kXvfbPath, X_OK) != 0)
        GTEST_SKIP() << "no Xvfb to open a window on (scripts/setup installs it)";
    VirtualDisplay x;
    ASSERT_TRUE(x.Start());
    // The reference run ends after 15 frames and so leaves the one screenshot that all three
    // window runs are compared with; its size is also the window size to look for.
    ASSERT_EQ(0, Wait(Start("", "headless", 15, "-force-gfx-direct"))) << Output("headless");
    std::vector<uint8_t> headless;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadPNGFile(ShotPath("headless", 15).c_str(), headless, width, height));

    for (const char* mode : {"-force-gfx-direct", "-force-gfx-st", "-force-gfx-mt"})
    {
        SCOPED_TRACE(mode);
        const std::string name = std::string("window") + mode;
        // The grab needs a window that is still open, so this run is 40 times as long as the
        // reference and is ended by the signal below.
        const pid_t player = Start(x.Name(), name, 600, mode);
        // Once the 15th frame's screenshot is written the window has shown
        // presented frames; the sample's frames on this device do not change.
        for (int i = 0; i < 1200 && !fs::exists(ShotPath(name, 15)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The wait above gives up after 1200 * 50 ms, about a minute; a run without a screenshot
        // then fails in the checks that follow.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::vector<uint8_t> shown = GrabWindow(x.Name(), width, height);
        kill(player, SIGTERM);
        // The player has to catch SIGTERM and exit with 0; being killed by it would give 128 + 15
        // = 143. Waiting here also means the screenshot read below is no longer being written.
        EXPECT_EQ(0, Wait(player)) << Output(name);
        EXPECT_TRUE(SameColours(shown, headless)) << "window grab of " << shown.size() / 3 << " pixels";
        std::vector<uint8_t> windowed;
        int w = 0, h = 0;
        ASSERT_TRUE(ReadPNGFile(ShotPath(name, 15).c_str(), windowed, w, h));
        // Unlike the window grab, this compares all four channels, alpha included.
        EXPECT_EQ(headless, windowed);
    }
}
