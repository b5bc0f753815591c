/*
 * Starts the runtime for shader tests and records, at the first start in the process, what name a
 * statically made property name holds. Later tests read that saved copy, since the first start
 * happens once per process.
 */
#include "tests/Shaders/ShaderTestSupport.h"

#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "tests/Support/TestObjects.h"

namespace
{
// Made during static initialisation: waits in the queue until start-up.
FastPropertyName s_StaticName("_StaticQueuedName");
bool s_FirstStartSeen = false;
std::string s_StaticNameAtFirstStart;
}

void ShaderTest::SetUp()
{
    ManagerTest::SetUp();
    if (!s_FirstStartSeen)
    {
        s_FirstStartSeen = true;
        // An index of -1 means the name was not registered, so GetName is not called and the copy
        // stays empty.
        s_StaticNameAtFirstStart = s_StaticName.index == -1 ? "" : s_StaticName.GetName();
    }
}

const std::string& ShaderTest::StaticNameAtFirstStart() { return s_StaticNameAtFirstStart; }

void ShaderTest::SetColorSpace(int colorSpace)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (!settings)
        settings = MakeGameManager<PlayerSettings>(kPlayerSettings);
    settings->m_ActiveColorSpace = colorSpace;
}
