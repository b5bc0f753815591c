#pragma once
// The runtime started as the player starts it (so the shader registries and
// the property-name table are up), with the log captured; linear colour
// space on request through the player settings.

#include <string>

#include "tests/Support/Managers/ManagerTest.h"

class ShaderTest : public ManagerTest
{
public:
    void SetUp() override;
    // Makes the player settings with the active colour space (0 gamma, 1 linear).
    void SetColorSpace(int colorSpace);
    // The name a static property name, made before any start, held right
    // after the first start of the table in this process.
    static const std::string& StaticNameAtFirstStart();
};
