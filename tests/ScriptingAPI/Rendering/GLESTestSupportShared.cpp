// The OpenGL ES tests' headless context and quiet devices.
#include "tests/GfxDeviceGLES/GLESTestSupport.cpp"
