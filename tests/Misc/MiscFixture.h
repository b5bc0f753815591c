#pragma once
// The player-layer tests run on the shared managers fixture.

#include "tests/Support/Managers/ManagerTest.h"

class MiscTest : public ManagerTest
{
};
