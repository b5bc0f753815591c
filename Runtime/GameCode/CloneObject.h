#pragma once
// Instantiation: deep copies of an asset, or of a whole game object with its
// children and all their components. Every copy is produced first; then each
// receives its source's serialized state through an in-memory write and read,
// and every reference inside the copies that names a copied source is
// redirected to that source's copy, so a cloned hierarchy refers to itself.
// The copies are then woken like freshly loaded objects.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/PPtrRemapper.h"

class Object;
class Transform;

// {source instance id, copy instance id}, sorted by source id before use.
struct RemapPair
{
    int32_t source;
    int32_t copy;
};
typedef dynamic_array<RemapPair> TempRemapTable;

// The id functor of the reference remapper: a source id of the table becomes
// its copy's id, any other id stays.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}
    virtual int32_t Remap(int32_t instanceID);
    SInt32 MapInstanceID(SInt32 instanceID, TransferMetaFlags) override { return Remap(instanceID); }

private:
    const TempRemapTable& m_Table;
};

// The copy's id for a source id, or 0 when the table has none.
int32_t FindCopyInRemapTable(const TempRemapTable& table, int32_t sourceID);

// The entry operations (main thread); each answers the copy, or null.
Object* CloneObject(Object& source);
Object* CloneObjectWithParent(Object& source, Transform& parent, bool keepWorldPlacement);
Object* InstantiateObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation);
// As InstantiateObjectAt, with a step on the placed copy before any copy
// wakes (a caller that gives the copies data their Awake must already see).
typedef void (*CloneBeforeAwakeFunction)(Object& copy, void* userData);
Object* InstantiateObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation,
                            CloneBeforeAwakeFunction beforeAwake, void* userData);

// The steps, for callers that need them apart.
Object* CloneObjectImpl(Object& source, Transform* parent, TempRemapTable& table);
void CollectAndProduceClonedObjects(Object& source, Transform* parent, TempRemapTable& table);
Object* ProduceClone(Object& source);
void AwakeAndActivateClonedObjects(Object*& result, const TempRemapTable& table);
void CopyWorldPlacement(Object& source, Object& copy);

// The scripting bridge makes a freshly produced copy of a script behaviour
// host its source's script before any data is read into it. Without it
// script copies carry no script.
typedef void (*CloneScriptFunction)(Object& copy, Object& source);
void SetCloneScriptFunction(CloneScriptFunction function);
