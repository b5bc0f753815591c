#pragma once
// What loading the library into the player does: the shell's hooks that
// the library answers (the controllers' deferred screen edges, the rotation
// handlers' animation flag) and the analytics wrapper that starts itself at
// launch. The player calls it once, before the application has finished
// launching.
void BrixReachKitInstall();
