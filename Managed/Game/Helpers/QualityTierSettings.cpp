#include "Managed/Game/Helpers/QualityTierSettings.h"

#include "Managed/Game/Core/DeviceFilters.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Shared/ScreenResolution.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"

namespace Game
{
using VelmoEngine::Object;

void QualityTierSettings::ApplyQualitySettings()
{
    VelmoEngine::QualitySettings::set_antiAliasing(Required(antialiasingDevices)->ExcludesCurrentDevice() ? 0 : 4);
    if (Required(fullFrameRateDevices)->ExcludesCurrentDevice())
    {
        VelmoEngine::Application::set_targetFrameRate(30);
        VelmoEngine::QualitySettings::set_vSyncCount(0);
    }
    else
    {
        VelmoEngine::QualitySettings::set_vSyncCount(1);
        VelmoEngine::Application::set_targetFrameRate(60);
    }
    if (Object::op_Implicit(resolutionFlag) && resolutionFlag->IsMet())
        ScreenResolution::SetScale(0.5f);
}

bool IsWeakDevice()
{
    QualityTierSettings* settings = SingletonGetInstance<QualityTierSettings>();
    if (!Object::op_Implicit(settings))
        RaiseNullReference();
    return Required(settings->kitchenLowEndDevices)->ExcludesCurrentDevice();
}

void RegisterQualityTierClasses(XentraImage* image)
{
    Singleton<QualityTierSettings>::RegisterClass(image, "Singleton`1<QualityTierSettings>");
    // A manager's order: its instance stands before the rooms' contents
    // begin and ask it about the device.
    XentraClassBuilder<QualityTierSettings, Singleton<QualityTierSettings> >(image, "", "QualityTierSettings")
        .Attribute(ExecutionOrderAttributeClass(), ExecutionOrderAttribute(kManagerExecutionOrder))
        .Field("antialiasingDevices", &QualityTierSettings::antialiasingDevices)
        .Field("fullFrameRateDevices", &QualityTierSettings::fullFrameRateDevices)
        .Field("kitchenLowEndDevices", &QualityTierSettings::kitchenLowEndDevices)
        .Field("resolutionFlag", &QualityTierSettings::resolutionFlag)
        .Method("Start", &QualityTierSettings::ApplyQualitySettings, kXentraMethodPrivate)
        .Method("ApplyQualitySettings", &QualityTierSettings::ApplyQualitySettings);
}
} // namespace Game
