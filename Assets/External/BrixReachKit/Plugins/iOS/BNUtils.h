#pragma once
// What every part of the library shares: message JSON in and out, the
// library's resource bundle ("BrixReachKit.bundle" beside "Data"), Base64,
// and the bundle's strings tables.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

class OverlayImage;

// Message values keep the order their keys were written in.
typedef nlohmann::ordered_json BNJSON;

class BNUtils
{
public:
    // The text parsed as JSON, top-level fragments allowed; none when it is
    // not JSON.
    static std::optional<BNJSON> bn_deserializeMessageJSON(const std::string& text);
    // Compact JSON text.
    static std::string bn_serializeMessageJSON(const BNJSON& value);
    // The library's resource bundle folder: the main bundle's resource path
    // (the bundle folder) followed by "BrixReachKit.bundle".
    static const std::string& frameworkBundle();
    // The main bundle's resource path; empty when the shell has none.
    static std::string mainBundlePath();
    // The path of a resource of the library's bundle (no check that it
    // exists).
    static std::string frameworkResourcePath(const std::string& name);
    // The localised string of a table of the library's bundle, the
    // fallback when the table has no such key.
    static std::string localizedString(const std::string& key, const std::string& fallback, const std::string& table);
    // The image of the name: the main bundle's (cached) when it has one, so
    // that an app can give its own; else the library bundle's file of the
    // name as given, or of the name with ".png". Null when neither has it.
    static std::shared_ptr<OverlayImage> bundleImageNamed(const std::string& name);
    // Forgets the bundle and its tables (tests that change the bundle).
    static void resetForTests();
};

// Standard Base64 without line breaks.
std::string BNBase64Encode(const std::string& bytes);
// False for text that is not standard Base64 (padding required).
bool BNBase64Decode(const std::string& text, std::string& bytes);
