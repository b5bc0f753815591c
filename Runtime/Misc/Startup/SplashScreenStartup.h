#pragma once
// The engine splash sequence joins the start-up once the device is up: the
// start-up services begin it, ask whether it finished, restart its final
// fade and hold its timing while the first scene activates; the frame's
// overlays draw it while it shows. Removed, with its material, before the
// device goes away.

void InstallSplashScreenStartup();
void CleanupSplashScreenStartup();
