#pragma once
// The UI library's assembly, "VelmoEngine.UI.dll": the event system
// (VelmoEngine.EventSystems) and the UI proper (VelmoEngine.UI). The player,
// the data tool and the test runtimes declare it beside the engine's.

// Makes "VelmoEngine.UI.dll" known to the runtime; safe to call again. The
// engine's assemblies must be declared too: the library's classes derive
// from theirs.
void DeclareVelmoEngineUIAssembly();
