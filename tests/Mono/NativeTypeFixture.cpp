/*
 * Builds a small native type tree for the type-map tests. StartNativeTestTypes runs the
 * initializers, registers the types with the Maps bases ahead of their derived types, and assigns
 * the indices last; StopNativeTestTypes runs the cleanup.
 */
#include "tests/Mono/NativeTypeFixture.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/TextAsset.h"

namespace
{
// Static storage, because the registry is handed the addresses of these records and s_Renderer
// also serves as a base.
TypeRecord s_Renderer;
TypeRecord s_SpecialRenderer;
TypeRecord s_Plain;

void RegisterMapsType(TypeRecord* record, const TypeRecord* base, const char* name, int32_t id)
{
    TypeRegistrationDesc desc = {};
    desc.init = TypeRecord{base, nullptr, name, "", "Maps", id, 8, kInvalidTypeIndex, 0, true, false, false, false, nullptr, 0};
    desc.type = record;
    GetTypeRegistry().RegisterType(desc);
}
} // namespace

void StartNativeTestTypes()
{
    ExecuteInitializations();
    InitializeObjectRegistry();
    RegisterGameObjectClasses();
    RegisterMapsType(&s_Renderer, TypeOf<Velmo::Component>(), "Renderer", 9001);
    RegisterMapsType(&s_SpecialRenderer, &s_Renderer, "SpecialRenderer", 9002);
    RegisterMapsType(&s_Plain, TypeOf<Object>(), "Plain", 9003);
    NamedObject::RegisterClass();
    TextAsset::RegisterClass();
    RegisterPseudoTypes();
    // Has to follow the registrations: the Maps records are described with kInvalidTypeIndex until
    // then.
    GetTypeRegistry().AssignTypeIndices();
}

void StopNativeTestTypes() { ExecuteCleanup(); }

const TypeRecord* NativeTestType(const char* name) { return FindTypeByName(name); }
