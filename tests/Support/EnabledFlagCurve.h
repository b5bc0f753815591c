#pragma once
// A script animated through its "m_Enabled" curve. The clip keeps it enabled
// in the first half of a one-second loop and disabled in the second; the
// script counts its OnEnable and OnDisable calls. The fixture starts the
// engine with the animation module's interface, which the classes register
// their animatable properties with.

#include <functional>

#include <gtest/gtest.h>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Mono/MonoBehaviour.h"

struct EnabledFlagCounts
{
    int enables = 0;
    int disables = 0;
};

inline EnabledFlagCounts& GetEnabledFlagCounts()
{
    static EnabledFlagCounts s_Counts;
    return s_Counts;
}

// Read by the fixtures' class registration: start the animation module's
// interface before the classes initialise.
inline bool& AnimationInterfaceWanted()
{
    static bool s_Wanted = false;
    return s_Wanted;
}

inline void StartAnimationInterfaceWhenWanted()
{
    if (AnimationInterfaceWanted())
        RegisterAnimationModuleInterface();
}

class ToggledScript : public VelmoEngine::MonoBehaviour
{
public:
    void OnEnable() { ++GetEnabledFlagCounts().enables; }
    void OnDisable() { ++GetEnabledFlagCounts().disables; }
};

inline void RegisterToggledScript(XentraImage* image, const char* nameSpace)
{
    XentraClassBuilder<ToggledScript, VelmoEngine::MonoBehaviour>(image, nameSpace, "Toggled")
        .Method("OnEnable", &ToggledScript::OnEnable)
        .Method("OnDisable", &ToggledScript::OnDisable);
}

template<class Base>
class WithAnimationInterface : public Base
{
protected:
    void SetUp() override
    {
        AnimationInterfaceWanted() = true;
        GetEnabledFlagCounts() = EnabledFlagCounts();
        Base::SetUp();
    }
    void TearDown() override
    {
        Base::TearDown();
        UnregisterAnimationModuleInterface();
        AnimationInterfaceWanted() = false;
    }
};

// frames advances the clip by that many 0.1-second frames.
inline void ExpectEnabledFlagCurveToggles(MonoBehaviour& behaviour, const std::function<void(int)>& frames)
{
    const EnabledFlagCounts& counts = GetEnabledFlagCounts();
    frames(3);
    EXPECT_TRUE(behaviour.GetEnabled());
    EXPECT_EQ(counts.disables, 0);
    frames(4);
    EXPECT_FALSE(behaviour.GetEnabled());
    EXPECT_FALSE(behaviour.IsAddedToManager());
    EXPECT_EQ(counts.disables, 1);
    frames(4);
    EXPECT_TRUE(behaviour.GetEnabled());
    EXPECT_TRUE(behaviour.IsAddedToManager());
    EXPECT_EQ(counts.enables, 2);
    EXPECT_EQ(counts.disables, 1);
}
