#pragma once
// A script manager for descriptions whose behaviours run the engine's own
// scripts (the built-in resources' GUI skin) but that describe no manager of
// their own: it opens the engine's module assemblies and is written nowhere.

class MonoManager;

// Null (nothing made) unless some script asset of the descriptions names an
// engine assembly ("VelmoEngine." names).
MonoManager* MakeEngineScriptManager(bool describesEngineScripts);
