#pragma once
// Native types for the type-map tests, registered with the object model:
// Object, the game-object classes, then module "Maps" types Renderer,
// SpecialRenderer (derived from Renderer) and Plain, NamedObject and
// TextAsset, and the pseudo types.
// Kept apart because the object headers and the runtime's handle types do
// not share a translation unit.

struct TypeRecord;

void StartNativeTestTypes();
void StopNativeTestTypes();
const TypeRecord* NativeTestType(const char* name);
