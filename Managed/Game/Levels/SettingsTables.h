#pragma once
// Settings assets: IdSettingsTable picks a settings object by an integer id
// (the first entry with that id, else its default); EffectSettings holds
// an effect's defaults.

#include <cstdint>

#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace Game
{
class IdSettingsEntry : public XentraObject
{
public:
    int32_t id = 0;
    XentraObject* settings = nullptr;
};

class IdSettingsTable : public VelmoEngine::ScriptableObject
{
public:
    XentraString* label = nullptr;
    XentraObject* defaultSettings = nullptr;
    XentraListRef<IdSettingsEntry*> entries;

    XentraObject* Find(int32_t id);
};

class EffectSettings : public VelmoEngine::ScriptableObject
{
public:
    XentraString* label = nullptr;
    int32_t count = 3;
    VelmoEngine::Color colour{1.0f, 1.0f, 1.0f, 1.0f};
    float strength = 0.4f;
    int32_t layers = 1;
    VelmoEngine::Vector2 scale{1.0f, 1.0f};
    float duration = 0.1f;

    void Ctor();
};

void RegisterSettingsTableClasses(XentraImage* image);
} // namespace Game
