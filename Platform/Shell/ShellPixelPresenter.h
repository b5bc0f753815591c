#pragma once
// Shows frames read back by the software renderer in an X11 window through
// shared memory (MIT-SHM): the frame is written straight into an image the
// X server copies from, and the put is one small request the server works
// on while the next frame is drawn. The swap of a software EGL window
// surface instead sends the whole image down the X socket and asks the
// server for the window's size at every bind, which a frame waits on.
//
// Two images take turns, so the frame after a put writes into the other
// one while the server still reads the first. Main thread only.

#include <cstdint>

class ShellPixelPresenter
{
public:
    // A presenter for 'window' on the X display named like 'display' (an
    // X11 Display*; the presenter opens a connection of its own, so its
    // completion events stay its own). Null when the server has no shared
    // memory (a remote display), the window's pixels are not 32-bit
    // blue-green-red words, or the images cannot be made: the caller
    // presents another way. Logged once.
    static ShellPixelPresenter* Create(void* display, unsigned long window);
    ~ShellPixelPresenter();
    ShellPixelPresenter(const ShellPixelPresenter&) = delete;
    ShellPixelPresenter& operator=(const ShellPixelPresenter&) = delete;

    // The pixels of the next frame, width x height, rows top first and
    // 'stride' bytes apart, each pixel blue, green, red, unused: waits
    // until the server has finished with the image (the one before the
    // last put). Null when the images cannot be made for this size.
    uint8_t* Acquire(int width, int height, int& stride);
    // Puts the acquired image into the window. False when the server
    // refused it.
    bool Show();

private:
    struct Image;
    ShellPixelPresenter() = default;
    bool MakeImages(int width, int height);
    void ReleaseImages();
    void WaitUntilFree(Image& image);

    struct Impl;
    Impl* m_Impl = nullptr;
};
