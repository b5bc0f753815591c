#pragma once
// The default skin the native side hands out in these tests, standing in
// for the built-in resource (which the player's data holds). The bound call
// is resolved once for the process, so every suite of the binary registers
// this one stand-in and sets the skin it should return.

#include "Managed/VelmoEngine/IMGUIModule.h"
#include "Platform/Xentra/XentraRuntime.h"

inline VelmoEngine::GUISkin*& TestDefaultSkin()
{
    static VelmoEngine::GUISkin* skin = nullptr;
    return skin;
}

inline XentraObject* TestDefaultSkinCall(int32_t) { return TestDefaultSkin(); }

inline void InstallTestDefaultSkin()
{
    xentra_register_internal_call("VelmoEngine.GUIUtility::Internal_GetDefaultSkin", reinterpret_cast<const void*>(&TestDefaultSkinCall));
}
