// The OpenGL ES tests' headless context, for the materials drawn through the
// OpenGL ES device.
#include "tests/GfxDeviceGLES/GLESTestSupport.cpp"
