#include "Runtime/Mono/Bindings/BindingRegistration.h"

#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/GameCenter/GameCenterModule.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/CloudServices/CrashReportIdentity.h"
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
const InternalCallStub kCoreStubs[] = {
#define VELMO_INTERNAL_CALL(Class, Member, Name) { kInternalCallName_##Class##_##Member, &Register_##Class##_##Member },
#include "Runtime/Mono/Bindings/InternalCallList.def"
#undef VELMO_INTERNAL_CALL
};
} // namespace

void RegisterInternalCall(const char* name, const void* function)
{
    xentra_register_internal_call(name, function);
}

int GetCoreInternalCallStubCount() { return static_cast<int>(sizeof(kCoreStubs) / sizeof(kCoreStubs[0])); }

const InternalCallStub* GetCoreInternalCallStubs() { return kCoreStubs; }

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

