#pragma once
// What the Metal device asks of the shell, installed with the shell's other
// hooks; the device's factory is registered with them (it makes a device
// only once the rendering API choice gave Metal a default device).
void InstallMetalShellHooks();
