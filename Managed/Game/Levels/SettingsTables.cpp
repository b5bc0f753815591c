/*
 * Looks up settings objects by id, gives an effect its starting values and registers the three
 * classes with the runtime. The lookup reads lists that reach it through the registered fields;
 * nothing here fills them.
 */
#include "Managed/Game/Levels/SettingsTables.h"

#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
// Entries are tried in list order, so the earlier of two equal ids wins. Null entries are passed
// over, but a matching entry whose settings are null returns null, not the default.
XentraObject* IdSettingsTable::Find(int32_t id)
{
    for (int32_t i = 0; i < entries.Count(); ++i)
    {
        IdSettingsEntry* e = entries.At(i);
        if (e && e->id == id)
            return e->settings;
    }
    return defaultSettings;
}

// These values repeat the initialisers in the header, so a changed default has to be changed in
// both places.
void EffectSettings::Ctor()
{
    count = 3;
    colour = VelmoEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    strength = 0.4f;
    layers = 1;
    scale = VelmoEngine::Vector2{1.0f, 1.0f};
    duration = 0.1f;
}

void RegisterSettingsTableClasses(XentraImage* image)
{
    XentraClassBuilder<IdSettingsEntry, XentraObject>(image, "", "IdSettingsEntry", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("id", &IdSettingsEntry::id)
        .Field("settings", &IdSettingsEntry::settings);
    XentraClassBuilder<IdSettingsTable, VelmoEngine::ScriptableObject>(image, "", "IdSettingsTable")
        .Field("label", &IdSettingsTable::label)
        .Field("defaultSettings", &IdSettingsTable::defaultSettings)
        .Field("entries", &IdSettingsTable::entries)
        .Method("Find", &IdSettingsTable::Find);
    XentraClassBuilder<EffectSettings, VelmoEngine::ScriptableObject>(image, "", "EffectSettings")
        .Constructor(&EffectSettings::Ctor)
        .Field("label", &EffectSettings::label)
        .Field("count", &EffectSettings::count)
        .Field("colour", &EffectSettings::colour)
        .Field("strength", &EffectSettings::strength)
        .Field("layers", &EffectSettings::layers)
        .Field("scale", &EffectSettings::scale)
        .Field("duration", &EffectSettings::duration);
}
} // namespace Game
