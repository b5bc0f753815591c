#pragma once
// The particle scripts of the sample room, in the assembly "SampleScripts.dll".
//
// ParticleStopLogger sits beside a system whose stop action is the
// callback: when the system has stopped and its last particle is gone, the
// engine sends "OnParticleSystemStopped", which the script logs with the
// frame it came on.

#include "Managed/VelmoEngine/MonoBehaviour.h"

class XentraImage;

namespace Samples
{
class ParticleStopLogger : public VelmoEngine::MonoBehaviour
{
public:
    void OnParticleSystemStopped();
};

// Adds the particle scripts to the sample assembly's image.
void RegisterParticleScripts(XentraImage* image);
} // namespace Samples
