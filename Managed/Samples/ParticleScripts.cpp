#include "Managed/Samples/ParticleScripts.h"

#include <cstdio>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace Samples
{
void ParticleStopLogger::OnParticleSystemStopped()
{
    char text[96];
    std::snprintf(text, sizeof(text), "OnParticleSystemStopped at frame %d", VelmoEngine::Time::get_frameCount());
    VelmoEngine::Debug::Log(text, this);
}

void RegisterParticleScripts(XentraImage* image)
{
    XentraClassBuilder<ParticleStopLogger, VelmoEngine::MonoBehaviour>(image, "", "ParticleStopLogger")
        .Method("OnParticleSystemStopped", &ParticleStopLogger::OnParticleSystemStopped);
}
} // namespace Samples
