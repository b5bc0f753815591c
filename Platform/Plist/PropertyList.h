#pragma once
// Property lists in their XML form (the form of a bundle's Info.plist): a
// dictionary, array, string, integer, real, true/false, date (kept as its
// text) and data (kept base64-decoded). Parsing is strict: a malformed
// document, an unknown element, a dictionary key without a value, or nesting
// deeper than 64 levels fails with a reason and no value.
#include <cstdint>
#include <string>
#include <vector>

struct PropertyListValue
{
    enum Type
    {
        kNone,
        kString,
        kInteger,
        kReal,
        kBoolean,
        kDate,
        kData,
        kArray,
        kDictionary
    };
    Type type = kNone;
    std::string text; // string, date; data bytes
    int64_t integer = 0;
    double real = 0.0;
    bool boolean = false;
    std::vector<PropertyListValue> array;
    // A dictionary's keys and their values, in document order.
    std::vector<std::string> keys;
    std::vector<PropertyListValue> values;

    // The value of a dictionary key (the first of that name); null when
    // this is not a dictionary or has no such key.
    const PropertyListValue* Find(const std::string& key) const;
    // Typed reads of a dictionary key, with the default when the key is
    // missing or of another type.
    std::string GetString(const std::string& key, const std::string& fallback = std::string()) const;
    int64_t GetInteger(const std::string& key, int64_t fallback) const;
    bool GetBoolean(const std::string& key, bool fallback) const;
    // The strings of an array key (other elements skipped).
    std::vector<std::string> GetStrings(const std::string& key) const;
};

bool ParsePropertyList(const std::string& text, PropertyListValue& root, std::string& error);
// Reads the file: false when it is missing (quietly) or damaged (logged with
// the path and the reason).
bool ReadPropertyListFile(const std::string& path, PropertyListValue& root);
