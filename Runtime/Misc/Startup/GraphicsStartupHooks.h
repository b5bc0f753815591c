#pragma once
// What the graphics modules hand each other once the device is up: the
// default textures of the property lookups, the temporary render texture
// pool with its per-frame collection and the fixed vertex layouts of the
// mesh code. Undone, in reverse, before the device goes away, which also
// takes the skybox's meshes back from the device.

void InstallGraphicsStartupHooks();
void CleanupGraphicsStartupHooks();
