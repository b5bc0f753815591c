#pragma once
// The three process-wide materials that are never saved: the empty material
// (no shader) renderers draw with in place of a missing one, the "Standard"
// fallback, and the stencil-write material of the deferred loops. Also the
// rule that silences a material's missing-property messages and the list of
// objects a material keeps alive in the unused-asset collection.

class GenerateIDFunctor;
class Material;

// Material class start-up: the empty material is made when engine graphics
// initialisation ends.
void RegisterBuiltinMaterialHooks();
void CreateEmptyMaterial();
// Material class clean-up: forgets the three (the registry owns the objects).
void ReleaseBuiltinMaterials();

// Null until engine graphics initialisation has run.
Material* GetEmptyMaterial();
// Made on the first request, with the error shader when the named shader
// is missing.
Material* GetStandardFallbackMaterial();
Material* GetStencilWriteMaterial();

// A render pipeline may supply the default material of a kind (0 for
// renderers, 7 for sprites); its hooks install the provider. Null without a
// provider or when it gives none.
typedef Material* (*BuiltinDefaultMaterialProvider)(int kind);
void SetBuiltinDefaultMaterialProvider(BuiltinDefaultMaterialProvider provider);
Material* GetBuiltinDefaultMaterial(int kind);

// True when the material has no shader or its shader failed (replaced by
// the error shader): then a missing property is read as zero silently.
bool ShouldSkipMissingPropertyWarning(const Material& material);

// Hands the shader and every saved texture, in the saved map's order, to the
// collection's add operation (instance ids of 0 are left out).
void CollectMaterialDependencies(const Material& material, GenerateIDFunctor& collection);
