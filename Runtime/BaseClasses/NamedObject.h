#pragma once
// The base class of every engine object that carries its own name and is not
// a game object or component (textures, meshes, materials, clips, ...). It
// adds one field, the object name, and the name's part of every transfer.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/CommonStrings.h"

class NamedObject : public EditorExtension
{
    DECLARE_OBJECT_CLASS(NamedObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    NamedObject(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    ~NamedObject() override;

    const char* GetName() const override { return m_Name.c_str(); }
    // Equal texts change nothing; otherwise the name is stored under the
    // object's own memory label (common names are shared, not copied).
    void SetName(const char* name) override;

    const SharedNameString& GetNameString() const { return m_Name; }

private:
    SharedNameString m_Name;
};
