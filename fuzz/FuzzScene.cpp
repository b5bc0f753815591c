/*
 * Brings up the object model for loading and clears it again between inputs. StartSceneRuntime
 * runs the three registration steps around the type registry's indexing and init callbacks, and
 * makes the persistent manager last, when the types are ready.
 */
#include "fuzz/FuzzScene.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "fuzz/FuzzSupport.h"
#include "tests/Support/TestObjects.h"

TypeRecord FuzzNamed::s_TypeRecord;

void FuzzNamed::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<FuzzNamed>("FuzzNamed", "", kFuzzNamedClassID, 0));
}

namespace fuzzscene
{
void RegisterSceneClasses()
{
    RegisterGameObjectClasses();
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    TagManager::RegisterClass();
    NamedObject::RegisterClass();
    FuzzNamed::RegisterClass();
}

void AfterTypesIndexed()
{
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
}

void AfterTypesInitialized() { GetMessageHandler().Initialize(); }

void StartSceneRuntime()
{
    fuzzsupport::StartRuntime(true);
    RegisterSceneClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    AfterTypesIndexed();
    GetTypeRegistry().CallInitCallbacks();
    AfterTypesInitialized();
    CreatePathNamePersistentManager();
}

void ResetLoadedObjects()
{
    // The slots are emptied before the objects go, so none is left pointing at a destroyed
    // manager.
    for (int i = 0; i < kManagerCount; ++i)
        SetGameManager(i, nullptr);
    DestroyAllObjects();
    // Replaced only after the objects are destroyed; the new manager starts without the old one's
    // state.
    DestroyPathNamePersistentManager();
    CreatePathNamePersistentManager();
}
} // namespace fuzzscene
