/*
 * Applies engine-wide quality settings from device sets at start, and answers on request whether
 * the device counts as weak. Each decision asks a set whether it excludes the current device, so a
 * device left out of a set gets the lower choice. The start path pushes its results straight into
 * the engine and stores none of them, while IsWeakDevice looks the singleton up again on every
 * call, so the instance must exist by then.
 */
#include "Managed/Game/Helpers/QualityTierSettings.h"

#include "Managed/Game/Core/DeviceFilters.h"
#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Shared/ScreenResolution.h"
#include "Managed/Game/Shared/SmallBehaviours.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/Attributes.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"

namespace Game
{
using VelmoEngine::Object;

void QualityTierSettings::ApplyQualitySettings()
{
    // A missing set raises here, before the frame rate or the resolution is touched.
    VelmoEngine::QualitySettings::set_antiAliasing(Required(antialiasingDevices)->ExcludesCurrentDevice() ? 0 : 4);
    // Both branches write the sync count as well as the target, so no earlier value of either
    // survives.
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
    // A flag that is present but not met also leaves the scale as it was.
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
    // The generic base is registered first because the builder below names it as the parent class.
    Singleton<QualityTierSettings>::RegisterClass(image, "Singleton`1<QualityTierSettings>");
    XentraClass* const header = XentraClassOf<::InspectorHeaderAttribute>::Get();
    // A manager's order: its instance stands before the rooms' contents
    // begin and ask it about the device.
    XentraClassBuilder<QualityTierSettings, Singleton<QualityTierSettings> >(image, "", "QualityTierSettings")
        .Attribute(ExecutionOrderAttributeClass(), ExecutionOrderAttribute(kManagerExecutionOrder))
        .Field("antialiasingDevices", &QualityTierSettings::antialiasingDevices)
        .FieldAttribute(header, NewInspectorHeader("Antialiasing"))
        .Field("fullFrameRateDevices", &QualityTierSettings::fullFrameRateDevices)
        .FieldAttribute(header, NewInspectorHeader("Lock Framerate"))
        .Field("kitchenLowEndDevices", &QualityTierSettings::kitchenLowEndDevices)
        .FieldAttribute(header, NewInspectorHeader("Kitchen low end"))
        .Field("resolutionFlag", &QualityTierSettings::resolutionFlag)
        .FieldAttribute(header, NewInspectorHeader("Screen Resolution"))
        .Method("Start", &QualityTierSettings::ApplyQualitySettings, kXentraMethodPrivate)
        .Method("ApplyQualitySettings", &QualityTierSettings::ApplyQualitySettings);
}
} // namespace Game
