// The device-layer tests' recording device, shared with the shader tests.
#include "tests/GfxDevice/TestGfxDevice.cpp"
