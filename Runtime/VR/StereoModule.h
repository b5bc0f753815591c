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
    // Two viewport values the graphics device forwards to the module.
    virtual void ForwardStereoViewport(int /*a*/, int /*b*/) {}
    // Whether the module answers the device's full-target-viewport question;
    // when it does, its answer is in `full`.
    virtual bool AnswersFullTargetViewport(bool& /*full*/) { return false; }
};
