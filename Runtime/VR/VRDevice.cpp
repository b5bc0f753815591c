#include "Runtime/VR/VRDevice.h"

#include <cstring>

#include "Runtime/Callbacks/ModuleInterfaces.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/PluginInterfaceRegistry.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VR/StereoModule.h"

namespace
{
dynamic_array<VRDeviceDescriptor>* s_Devices = nullptr;
VRDeviceInterface s_Interface = {&VRRegisterDevice, &VRQueryStereo};

// The name within the record, however the plug-in filled it.
size_t NameLength(const VRDeviceDescriptor& d)
{
    return strnlen(d.bytes, kVRDeviceDescriptorSize);
}

bool SameNameIgnoringCase(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (ToLowerASCII(a[i]) != ToLowerASCII(b[i]))
            return false;
    return true;
}

bool IsEnabledInBuild(const char* name, size_t length)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (!build)
        return false;
    for (const core::string& enabled : build->enabledVRDevices)
        if (SameNameIgnoringCase(enabled.c_str(), enabled.size(), name, length))
            return true;
    return false;
}

size_t FindByName(const char* name, size_t length)
{
    if (!s_Devices)
        return 0;
    for (size_t i = 0; i < s_Devices->size(); ++i)
    {
        const VRDeviceDescriptor& d = (*s_Devices)[i];
        if (SameNameIgnoringCase(d.bytes, NameLength(d), name, length))
            return i;
    }
    return s_Devices->size();
}

void InitializeVR(void*)
{
    if (!s_Devices)
        s_Devices = VELMO_NEW(dynamic_array<VRDeviceDescriptor>, kMemVR, kMemVR);
    if (PluginInterfaceRegistryTable* registry = GetPluginInterfaceRegistry())
        registry->AddInterfaceByParts(kVRDeviceInterfaceHigh, kVRDeviceInterfaceLow, &s_Interface);
}

void CleanupVR(void*)
{
    VELMO_DELETE(s_Devices, kMemVR);
    s_Devices = nullptr;
}
} // namespace

void VRRegisterDevice(const VRDeviceDescriptor* descriptor)
{
    if (!descriptor || !s_Devices)
        return;
    const size_t length = NameLength(*descriptor);
    if (!IsEnabledInBuild(descriptor->bytes, length))
        return;
    const size_t existing = FindByName(descriptor->bytes, length);
    if (existing < s_Devices->size())
        s_Devices->erase(s_Devices->begin() + existing);
    s_Devices->push_back(*descriptor);
}

void* VRQueryStereo()
{
    IStereoModule* stereo = GetStereoModuleInterface();
    return stereo ? stereo->QueryStereo() : nullptr;
}

size_t GetVRDeviceCount()
{
    return s_Devices ? s_Devices->size() : 0;
}

const VRDeviceDescriptor* GetVRDevice(size_t index)
{
    return index < GetVRDeviceCount() ? &(*s_Devices)[index] : nullptr;
}

size_t FindVRDevice(const char* name)
{
    return name ? FindByName(name, strlen(name)) : GetVRDeviceCount();
}

void RegisterVRModule()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterRuntimeInitializeAndCleanup::Register(&InitializeVR, &CleanupVR, 0, nullptr);
}
