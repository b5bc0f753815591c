#pragma once
// The registration functions of the engine modules the player links, in the
// fixed order of the build's module table; the engine's start runs it once
// through the module callback record, so each module's initialise and
// clean-up callbacks run in this order.
void RegisterAllModules();
