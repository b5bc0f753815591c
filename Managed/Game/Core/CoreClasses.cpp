/*
 * Passes one image through the registrar of each gameplay and debug area in a fixed order, from
 * the maths classes to the debug settings. It keeps no state of its own. A new area joins by
 * adding its registrar here, ahead of any whose fields or attributes rely on its types.
 */
#include "Managed/Game/Core/CoreClasses.h"

#include "Managed/Game/Core/ScreenRatioPlacement.h"
#include "Managed/Game/Core/CameraRig.h"
#include "Managed/Game/Core/CurveKeys.h"
#include "Managed/Game/Core/DebugPanel.h"
#include "Managed/Game/Core/DebugSettings.h"
#include "Managed/Game/Core/DebugTools.h"
#include "Managed/Game/Core/DeviceFilters.h"
#include "Managed/Game/Core/FieldAttributes.h"
#include "Managed/Game/Core/OverlayFader.h"
#include "Managed/Game/Helpers/GameMath.h"

namespace Game
{
void RegisterCoreClasses(XentraImage* image)
{
    RegisterGameMathClasses(image);
    RegisterCurveKeyClasses(image);
    // Before the classes whose fields carry them.
    RegisterInspectorAttributeClasses(image);
    RegisterDeviceFilterClasses(image);
    RegisterCameraRigClasses(image);
    RegisterOverlayFaderClasses(image);
    RegisterScreenRatioPlacementClasses(image);
    RegisterDebugToolClasses(image);
    RegisterDebugPanelClasses(image);
    RegisterDebugSettingsClasses(image);
}
} // namespace Game
