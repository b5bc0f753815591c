#pragma once
// The managers fixture with the touch, mouse-emulation and keyboard state
// reset and a 640x960 screen.

#include "tests/Support/Managers/ManagerTest.h"

class InputTest : public ManagerTest
{
public:
    void SetUp() override;
};
