/*
 * Keeps one string that a setter and a getter expose and that Transfer stores with the object.
 */
#pragma once
// A named object holding a text; the base of script assets.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Containers/String.h"

class TextAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(TextAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    TextAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Script(kMemString) {}
    ~TextAsset() override;

    void AwakeAfterLoad(AwakeFromLoadMode) override {}

    void SetScriptText(const core::string& text) { m_Script = text; }
    // The reference points into the object, so a later SetScriptText changes what it shows.
    const core::string& GetScriptText() const { return m_Script; }

private:
    core::string m_Script;
};
