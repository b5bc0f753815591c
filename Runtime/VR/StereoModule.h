#pragma once
// The stereo-rendering module's interface as the VR device interface asks
// it; this build registers no stereo module (GetStereoModuleInterface is
// always null).

class IStereoModule
{
public:
    virtual ~IStereoModule() {}
    // The module's stereo state for device plug-ins.
    virtual void* QueryStereo() = 0;
};
