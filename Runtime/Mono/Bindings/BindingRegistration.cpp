#include "Runtime/Mono/Bindings/BindingRegistration.h"

#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/GameCenter/GameCenterModule.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/CloudServices/CrashReportIdentity.h"
#include "Runtime/ParticleSystem/ParticleSystemBindings.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"
#include "Runtime/Terrain/TreeWindManager.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/Transport/TransportManager.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/UI/UIScriptBindings.h"
#include "Runtime/WebRequest/VelmoWebRequestManager.h"

#define VELMO_INTERNAL_CALL(Class, Member, Name) \
    const char kInternalCallName_##Class##_##Member[] = Name; \
    void Register_##Class##_##Member();
#include "Runtime/Mono/Bindings/InternalCallList.def"
#undef VELMO_INTERNAL_CALL

namespace
{
const char* const kNames[] = {
#define VELMO_INTERNAL_CALL(Class, Member, Name) Name,
#include "Runtime/Mono/Bindings/InternalCallList.def"
#undef VELMO_INTERNAL_CALL
};
} // namespace

void RegisterInternalCall(const char* name, const void* function)
{
    xentra_register_internal_call(name, function);
}

void RegisterAllInternalCalls()
{
#define VELMO_INTERNAL_CALL(Class, Member, Name) Register_##Class##_##Member();
#include "Runtime/Mono/Bindings/InternalCallList.def"
#undef VELMO_INTERNAL_CALL
    RegisterGameCenterInternalCalls();
    TextRendering::RegisterTextRenderingInternalCalls();
    RegisterParticleSystemInternalCalls();
    UI::RegisterUIInternalCalls();
    RegisterIMGUIInternalCalls();
}

void RegisterAllModules()
{
    RegisterWebRequestModule();
    RegisterAudioModule();
    RegisterGameCenterModule();
    RegisterTerrainModule();
    RegisterWindModule();
    RegisterCloudServicesModule();
    RegisterTransportModule();
    RegisterVRModule();
    RegisterProceduralMaterialModule();
    TextRendering::RegisterTextRenderingModule();
    UI::RegisterUIModule();
    RegisterIMGUIModule();
}

int GetRegisteredInternalCallCount() { return static_cast<int>(sizeof(kNames) / sizeof(kNames[0])); }

const char* GetRegisteredInternalCallName(int index)
{
    return index >= 0 && index < GetRegisteredInternalCallCount() ? kNames[index] : nullptr;
}
