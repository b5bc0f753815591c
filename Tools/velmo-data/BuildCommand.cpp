#include "Tools/velmo-data/BuildCommand.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/AssetBundles/ArchiveStorageFormat.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Tools/velmo-data/ComputeShaderAssetWriter.h"
#include "Tools/velmo-data/ComputeShaderWriter.h"
#include "Tools/velmo-data/EngineScriptManager.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Tools/velmo-data/FieldJson.h"
#include "Tools/velmo-data/AnimatorControllerWriter.h"
#include "Tools/velmo-data/AvatarWriter.h"
#include "Tools/velmo-data/MuscleClipWriter.h"
#include "Tools/velmo-data/AudioClipWriter.h"
#include "Tools/velmo-data/AudioMixerWriter.h"
#include "Tools/velmo-data/FontWriter.h"
#include "Tools/velmo-data/BundleFilesWriter.h"
#include "Tools/velmo-data/GIPrecomputeWriter.h"
#include "Tools/velmo-data/GraphicsSettingsWriter.h"
#include "Tools/velmo-data/MeshWriter.h"
#include "Tools/velmo-data/RenderTextureWriter.h"
#include "Tools/velmo-data/SpriteWriter.h"
#include "Tools/velmo-data/StoredTreeObject.h"
#include "Tools/velmo-data/ShaderCompiler.h"
#include "Tools/velmo-data/TextureWriter.h"

using json = nlohmann::ordered_json;

namespace
{
struct ObjectDescription
{
    const TypeRecord* type = nullptr;
    SInt64 pathID = 0;
    const json* fields = nullptr; // inside the file's document; null when none
    Object* object = nullptr;
    // A behaviour whose script gives it no script object: why, for the
    // messages about its fields.
    std::string scriptProblem;
    // A mesh built from channel lists or a named primitive, instead of fields.
    const json* mesh = nullptr;
    // A shader compiled from this description file (path), instead of fields.
    std::string shaderSource;
    // Pixels and parameters of a texture, made from image files after the
    // fields are filled; null when none.
    const json* texture = nullptr;
    const json* audio = nullptr; // the sound of an audio clip
    const json* mixer = nullptr; // the groups and snapshots of an audio mixer
    const json* controller = nullptr; // the state machines of an animator controller
    const json* avatar = nullptr; // the rig of an avatar
    const json* graphics = nullptr; // the named shaders of graphics settings
    const json* muscleClip = nullptr; // the channel curves of an animation clip
    const json* font = nullptr; // the face file of a dynamic font
    // The glyph texture and material made beside a dynamic font.
    SInt64 fontTexture = 0;
    SInt64 fontMaterial = 0;
    // A game object's or component's fields as it was made, kept once it is
    // filled: a refused build reads them back, so that no link between its
    // objects is left half made for the teardown to follow.
    std::vector<UInt8> madeState;
};

struct FileDescription
{
    std::string source;   // the description file
    std::string name;     // the output file, relative to the output folder
    SInt32 fileIndex = -1;
    SerializedFileWriteOptions options;
    json document;
    std::vector<ObjectDescription> objects;
    // The companion resource file ("<name>.resS") of streamed pixels.
    std::vector<uint8_t> resourceBytes;
    // Objects of classes the engine does not register, as stored bytes.
    struct RawObject
    {
        SInt64 pathID;
        std::vector<uint8_t> bytes;
        SInt32 classID = -1;
        std::shared_ptr<TypeTree> tree; // an object written along its own tree
    };
    std::vector<RawObject> rawObjects;
    // Fields the builder gives objects it makes itself (a font's texture and
    // material); a list, so that the objects' pointers stay valid.
    std::list<json> generatedFields;
};

class Builder
{
public:
    bool Run(const std::string& descriptionDir, const std::string& outDir);

private:
    bool RunSteps(const std::string& descriptionDir, const std::string& outDir);
    void TakeBackLinks();
    bool Fail(const std::string& where, const std::string& reason) const
    {
        ErrorString(FormatString("%s: %s", where.c_str(), reason.c_str()).c_str());
        return false;
    }
    bool LoadDescriptions(const std::string& descriptionDir);
    bool ParseFile(FileDescription& file);
    bool ParseOptions(FileDescription& file);
    bool ParseObjects(FileDescription& file);
    bool CheckComponents() const;
    bool CheckHierarchy() const;
    bool CreateObjects();
    bool FillObject(const FileDescription& file, ObjectDescription& object);
    bool BindScript(const FileDescription& file, ObjectDescription& object, MonoBehaviour& behaviour);
    // Some script asset names one of the engine's assemblies.
    bool DescribesEngineScripts() const;
    bool CompileShader(const FileDescription& file, ObjectDescription& object);
    bool WriteTexture(FileDescription& file, ObjectDescription& object);
    bool CompleteSprite(const FileDescription& file, ObjectDescription& object, Sprite& sprite);
    bool WriteAudioClip(FileDescription& file, ObjectDescription& object);
    bool WriteAudioMixer(FileDescription& file, ObjectDescription& object);
    bool AddFontCompanions(FileDescription& file, ObjectDescription& font, const std::string& where);
    bool CompleteFontMaterials();
    bool WriteFont(FileDescription& file, ObjectDescription& object);
    bool ResolveShaderName(const FileDescription& from, const std::string& name, SInt32& instanceID, std::string& error);
    bool Resolve(const FileDescription& from, const json& reference, const char* pptrType, SInt32& instanceID, std::string& error);
    bool WriteFiles(const std::string& outDir);
    const FileDescription* FindFile(const std::string& name) const;
    const ObjectDescription* FindObject(const FileDescription& file, SInt64 pathID) const;
    bool HasRawObject(const FileDescription& file, SInt64 pathID) const;
    bool AddComputeShader(FileDescription& file, const json& entry, const json& description, const std::string& where);
    bool AddStoredTreeObject(FileDescription& file, const json& entry, const std::string& where);
    const ObjectDescription* Target(const FileDescription& from, const json* reference, const FileDescription** targetFile = nullptr) const;

    // A class's stored layout and the values of a fresh object of it.
    struct FieldLayout
    {
        std::unique_ptr<TypeTree> tree;
        json defaults;
    };
    // The layout of an object as created, made once per class and made
    // state: most objects of a build start alike (a fresh transform, a
    // behaviour of the same script), and building a layout and reading the
    // defaults through it is most of a build's time.
    const FieldLayout* LayoutOf(Object& target, const dynamic_array<UInt8>& initial, const std::string& label);

    std::vector<FileDescription> m_Files;
    std::map<std::pair<const TypeRecord*, std::vector<UInt8> >, FieldLayout> m_Layouts;
    bool m_HasScriptManager = false;
    // The compiled shaders' platform shares, alive until the files are written.
    std::vector<std::unique_ptr<Shader::PlatformShares> > m_ShaderShares;
};

// A field as the description gives it, or null.
const json* DescribedField(const ObjectDescription& object, const char* name)
{
    if (!object.fields)
        return nullptr;
    auto it = object.fields->find(name);
    return it == object.fields->end() ? nullptr : &*it;
}

bool IsOfClass(const ObjectDescription& object, const char* className)
{
    return object.type->IsDerivedFrom(FindTypeByName(className));
}

std::string ObjectLabel(const FileDescription& file, const ObjectDescription& object)
{
    return file.source + ": object " + std::to_string(object.pathID) + " (" + object.type->className + ")";
}

// The class a reference field names: "PPtr<Transform>" names the engine
// class, "PPtr<$Marker>" (a script field) a managed class, which is the
// engine class of that name when there is one and a script class otherwise.
std::string ReferencedClassName(const char* pptrType, bool& script)
{
    std::string name(pptrType + 5);
    if (!name.empty() && name.back() == '>')
        name.pop_back();
    script = !name.empty() && name[0] == '$';
    if (script)
        name.erase(0, 1);
    return name;
}

bool ScriptClassIsOrDerivesFrom(ScriptingClassPtr klass, const std::string& name)
{
    for (; klass; klass = ScriptingClassGetParent(klass))
        if (name == ScriptingClassGetName(klass))
            return true;
    return false;
}

// Whether the described object can be held by a reference field of the
// type: an object of the engine class (or derived), or for a script class a
// behaviour whose script is that class or derives from it.
bool ReferenceFitsField(const ObjectDescription& target, const char* pptrType)
{
    bool script = false;
    const std::string className = ReferencedClassName(pptrType, script);
    if (const TypeRecord* expected = FindTypeByName(className.c_str()))
        return target.type->IsDerivedFrom(expected);
    if (!script)
        return true;
    MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(target.object);
    return behaviour && ScriptClassIsOrDerivesFrom(behaviour->GetScriptClass(), className);
}

std::string DescribeTarget(const ObjectDescription& target)
{
    MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(target.object);
    if (behaviour && behaviour->GetScriptClass())
        return std::string("behaviour of the script ") + ScriptingClassGetName(behaviour->GetScriptClass());
    return target.type->className;
}

// Names and versions are C strings in the files: a "\u0000" would cut
// them short without a word.
bool HasNulCharacter(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

// A reference object's file name (empty for the referring file) and path
// ID; false, with the reason, for a reference of another form.
bool ParseReference(const json& reference, std::string& fileName, SInt64& pathID, std::string& error)
{
    for (auto it = reference.begin(); it != reference.end(); ++it)
    {
        if (it.key() != "file" && it.key() != "fileID" && it.key() != "pathID")
        {
            error = "unknown key \"" + it.key() + "\" in a reference";
            return false;
        }
    }
    auto path = reference.find("pathID");
    auto file = reference.find("file");
    auto fileID = reference.find("fileID");
    if (path == reference.end() || !path->is_number_integer() || (path->is_number_unsigned() && path->get<std::uint64_t>() > INT64_MAX))
    {
        error = "a reference needs a whole-number \"pathID\"";
        return false;
    }
    if (fileID != reference.end() && (!fileID->is_number_integer() || *fileID != 0))
    {
        error = "\"fileID\" of a reference can only be 0 (this file); name other files with \"file\"";
        return false;
    }
    if (file != reference.end() && (!file->is_string() || file->get<std::string>().empty() || HasNulCharacter(file->get<std::string>())))
    {
        error = "\"file\" of a reference must be a file name";
        return false;
    }
    fileName = file != reference.end() ? file->get<std::string>() : std::string();
    pathID = path->get<std::int64_t>();
    return true;
}

bool ReadJsonFile(const std::string& path, json& out, std::string& error)
{
    core::string text(kMemTempAlloc);
    if (!ReadTextFile(text, core::string(path.c_str())))
    {
        error = "cannot be read";
        return false;
    }
    const bool parsed = ParseOrderedJson(text.c_str(), text.c_str() + text.size(), out);
    if (!parsed)
    {
        error = "is not valid JSON";
        return false;
    }
    return true;
}

bool Builder::LoadDescriptions(const std::string& descriptionDir)
{
    if (!IsDirectoryCreated(core::string(descriptionDir.c_str())))
        return Fail(descriptionDir, "the description folder does not exist");
    std::set<core::string> entries;
    GetFolderContentsAtPath(core::string(descriptionDir.c_str()), entries, kFolderNamesFullPath, core::string());
    for (const core::string& entry : entries)
    {
        const std::string path(entry.c_str());
        if (path.size() < 5 || path.compare(path.size() - 5, 5, ".json") != 0 || IsDirectoryCreated(entry))
            continue;
        FileDescription file;
        file.source = path;
        std::string error;
        if (!ReadJsonFile(path, file.document, error))
            return Fail(path, error);
        m_Files.push_back(std::move(file));
    }
    if (m_Files.empty())
        return Fail(descriptionDir, "the description folder holds no .json files");
    for (FileDescription& file : m_Files)
        if (!ParseFile(file))
            return false;
    return true;
}

bool Builder::ParseFile(FileDescription& file)
{
    const json& doc = file.document;
    if (!doc.is_object())
        return Fail(file.source, "expected an object with \"file\" and \"objects\"");
    static const char* const kKeys[] = { "file", "version", "bigEndian", "typeTrees", "engineVersion", "targetPlatform", "objects", "gi" };
    for (auto it = doc.begin(); it != doc.end(); ++it)
    {
        bool known = false;
        for (const char* key : kKeys)
            known = known || it.key() == key;
        if (!known)
            return Fail(file.source, "unknown key \"" + it.key() + "\"");
    }
    auto name = doc.find("file");
    if (name == doc.end() || !name->is_string())
        return Fail(file.source, "\"file\" must name the output file");
    file.name = name->get<std::string>();
    if (HasNulCharacter(file.name) || !IsValidArchiveNodePath(core::string(file.name.c_str())))
        return Fail(file.source, "\"" + file.name + "\" is not a relative path inside the output folder");
    // Files are parsed in order: compare with the ones before this one. A
    // file cannot also be the folder of another.
    for (const FileDescription* other = m_Files.data(); other != &file; ++other)
    {
        if (StrICmp(other->name.c_str(), file.name.c_str()) == 0)
            return Fail(file.source, "the file \"" + file.name + "\" is also described by " + other->source);
        if (BeginsWithIgnoreCase(file.name.c_str(), (other->name + "/").c_str()))
            return Fail(file.source, "the file \"" + file.name + "\" lies in the folder \"" + other->name + "\", which " + other->source + " describes as a file");
        if (BeginsWithIgnoreCase(other->name.c_str(), (file.name + "/").c_str()))
            return Fail(file.source, "the file \"" + file.name + "\" is the folder of \"" + other->name + "\", which " + other->source + " describes");
    }
    return ParseOptions(file) && ParseObjects(file);
}

bool Builder::ParseOptions(FileDescription& file)
{
    const json& doc = file.document;
    if (auto v = doc.find("version"); v != doc.end())
    {
        if (!v->is_number_integer() || *v < 2 || *v > kSerializedFileMaxVersion)
            return Fail(file.source, "\"version\" must be a format version from 2 to 17");
        file.options.version = v->get<int>();
    }
    if (auto v = doc.find("bigEndian"); v != doc.end())
    {
        if (!v->is_boolean())
            return Fail(file.source, "\"bigEndian\" must be true or false");
        file.options.bigEndian = v->get<bool>();
    }
    if (auto v = doc.find("typeTrees"); v != doc.end())
    {
        if (!v->is_boolean())
            return Fail(file.source, "\"typeTrees\" must be true or false");
        file.options.typeTrees = v->get<bool>();
    }
    if (auto v = doc.find("engineVersion"); v != doc.end())
    {
        if (!v->is_string() || HasNulCharacter(v->get<std::string>()))
            return Fail(file.source, "\"engineVersion\" must be a string");
        file.options.engineVersion = core::string(v->get<std::string>().c_str());
    }
    if (auto v = doc.find("targetPlatform"); v != doc.end())
    {
        if (!v->is_number_integer() || *v < INT32_MIN || *v > INT32_MAX)
            return Fail(file.source, "\"targetPlatform\" must be a whole number");
        file.options.targetPlatform = v->get<SInt32>();
    }
    return true;
}

bool Builder::ParseObjects(FileDescription& file)
{
    auto list = file.document.find("objects");
    if (list == file.document.end())
        return true;
    if (!list->is_array())
        return Fail(file.source, "\"objects\" must be a list");
    for (size_t i = 0; i < list->size(); ++i)
    {
        const json& entry = (*list)[i];
        const std::string where = file.source + ": objects[" + std::to_string(i) + "]";
        if (!entry.is_object())
            return Fail(where, "expected an object with \"class\", \"pathID\" and \"fields\"");
        for (auto it = entry.begin(); it != entry.end(); ++it)
            if (it.key() != "class" && it.key() != "pathID" && it.key() != "fields" && it.key() != "mesh" && it.key() != "shader" &&
                it.key() != "texture" && it.key() != "audio" && it.key() != "controller" && it.key() != "avatar" &&
                it.key() != "graphics" && it.key() != "muscleClip" && it.key() != "mixer" && it.key() != "computeShader" && it.key() != "storedTree" && it.key() != "font")
                return Fail(where, "unknown key \"" + it.key() + "\"");
        auto cls = entry.find("class");
        auto pathID = entry.find("pathID");
        auto fields = entry.find("fields");
        if (cls == entry.end() || !cls->is_string())
            return Fail(where, "\"class\" must name an engine class");
        if (pathID == entry.end() || !pathID->is_number_integer() || (pathID->is_number_unsigned() && pathID->get<std::uint64_t>() > INT64_MAX))
            return Fail(where, "\"pathID\" must be a whole number");
        if (entry.contains("storedTree"))
        {
            if (!AddStoredTreeObject(file, entry, where))
                return false;
            continue;
        }
        if (auto compute = entry.find("computeShader"); compute != entry.end())
        {
            if (!AddComputeShader(file, entry, *compute, where))
                return false;
            continue;
        }
        if (fields != entry.end() && !fields->is_object())
            return Fail(where, "\"fields\" must be an object");
        ObjectDescription object;
        object.type = FindTypeByName(cls->get<std::string>().c_str());
        object.pathID = pathID->get<std::int64_t>();
        object.fields = fields != entry.end() ? &*fields : nullptr;
        if (auto texture = entry.find("texture"); texture != entry.end())
            object.texture = &*texture;
        if (auto audio = entry.find("audio"); audio != entry.end())
            object.audio = &*audio;
        if (auto mixer = entry.find("mixer"); mixer != entry.end())
            object.mixer = &*mixer;
        if (auto controller = entry.find("controller"); controller != entry.end())
            object.controller = &*controller;
        if (auto avatar = entry.find("avatar"); avatar != entry.end())
            object.avatar = &*avatar;
        if (auto graphics = entry.find("graphics"); graphics != entry.end())
            object.graphics = &*graphics;
        if (auto muscleClip = entry.find("muscleClip"); muscleClip != entry.end())
            object.muscleClip = &*muscleClip;
        if (auto font = entry.find("font"); font != entry.end())
            object.font = &*font;
        if (!object.type)
            return Fail(where, "the engine has no class \"" + cls->get<std::string>() + "\"");
        if (object.graphics && object.type != TypeOf<GraphicsSettings>())
            return Fail(where, "\"graphics\" names the shaders of a GraphicsSettings object");
        if (auto mesh = entry.find("mesh"); mesh != entry.end())
        {
            if (object.type != TypeOf<Mesh>() || !mesh->is_object() || object.fields)
                return Fail(where, "\"mesh\" describes the geometry of a Mesh object, which then takes no \"fields\"");
            object.mesh = &*mesh;
        }
        if (auto shader = entry.find("shader"); shader != entry.end())
        {
            if (!shader->is_string() || object.type != TypeOf<Shader>())
                return Fail(where, "\"shader\" names the shader description file of a Shader object");
            object.shaderSource = JoinPath(RemoveLastPathComponent(core::string(file.source.c_str())),
                                           core::string(shader->get<std::string>().c_str())).c_str();
        }
        if (!object.type->factory)
            return Fail(where, "the class \"" + cls->get<std::string>() + "\" is abstract");
        if (object.pathID == 0)
            return Fail(where, "path ID 0 is the null reference and names no object");
        if (FindObject(file, object.pathID) || HasRawObject(file, object.pathID))
            return Fail(where, "path ID " + std::to_string(object.pathID) + " is used twice");
        file.objects.push_back(object);
        if (object.font && !AddFontCompanions(file, file.objects.back(), where))
            return false;
    }
    return true;
}

// A dynamic font's texture and material are objects of its file: at the path
// IDs its "m_Texture" and "m_DefaultMaterial" give, else at the two after
// its own.
bool Builder::AddFontCompanions(FileDescription& file, ObjectDescription& font, const std::string& where)
{
    if (font.type != TypeOf<TextRendering::Font>())
        return Fail(where, "\"font\" describes the face of a Font object");
    if (std::string error; !CheckFontDescription(*font.font, error))
        return Fail(where, error);
    auto companionPath = [&](const char* field, SInt64 fallback, SInt64& pathID) {
        pathID = fallback;
        const json* given = DescribedField(font, field);
        if (!given)
            return true;
        std::string targetName, error;
        if (!given->is_object() || !ParseReference(*given, targetName, pathID, error) || !targetName.empty() || pathID == 0)
            return Fail(where, std::string("\"") + field + "\" of a dynamic font names the object the builder makes in this file");
        return true;
    };
    if (!companionPath("m_Texture", font.pathID + 1, font.fontTexture) ||
        !companionPath("m_DefaultMaterial", font.pathID + 2, font.fontMaterial))
        return false;
    const json* name = DescribedField(font, "m_Name");
    const std::string label = name && name->is_string() ? name->get<std::string>() : std::string("Font");
    const SInt64 fontPath = font.pathID;
    const SInt64 paths[] = { font.fontTexture, font.fontMaterial };
    const TypeRecord* types[] = { TypeOf<Texture2D>(), TypeOf<Material>() };
    for (int i = 0; i < 2; ++i)
    {
        if (paths[i] == fontPath || paths[0] == paths[1] || FindObject(file, paths[i]) || HasRawObject(file, paths[i]))
            return Fail(where, "path ID " + std::to_string(paths[i]) + " of the font's " + (i == 0 ? "texture" : "material") +
                                   " is used twice");
        ObjectDescription companion;
        companion.type = types[i];
        companion.pathID = paths[i];
        json fields = { { "m_Name", label } };
        if (i == 1)
            fields["m_SavedProperties"] = { { "m_TexEnvs", json::array({ { { "first", "_MainTex" },
                                                                            { "second", { { "m_Texture", { { "pathID", paths[0] } } },
                                                                                         { "m_Scale", { { "x", 1 }, { "y", 1 } } },
                                                                                         { "m_Offset", { { "x", 0 }, { "y", 0 } } } } } } }) } };
        file.generatedFields.push_back(std::move(fields));
        companion.fields = &file.generatedFields.back();
        file.objects.push_back(companion);
    }
    return true;
}

// Every font material shows its glyphs through the font shader: of this
// build when one is described, else the built-in one.
bool Builder::CompleteFontMaterials()
{
    for (FileDescription& file : m_Files)
        for (const ObjectDescription& font : file.objects)
        {
            if (!font.font)
                continue;
            json reference;
            for (const FileDescription& other : m_Files)
                for (const ObjectDescription& object : other.objects)
                {
                    json shader;
                    std::string unused;
                    if (reference.is_null() && !object.shaderSource.empty() && ReadJsonFile(object.shaderSource, shader, unused) &&
                        shader.is_object() && shader.value("name", std::string()) == kFontShaderName)
                        reference = { { "file", other.name }, { "pathID", object.pathID } };
                }
            BuiltinShaderLocation location;
            if (reference.is_null() && FindBuiltinShader(kFontShaderName, location))
                reference = { { "file", location.file }, { "pathID", location.pathID } };
            if (reference.is_null())
                return Fail(file.source, std::string("no shader of this build or of the built-in resources is named \"") + kFontShaderName + "\"");
            // The material's fields are the builder's own (generatedFields).
            for (ObjectDescription& object : file.objects)
                if (object.pathID == font.fontMaterial)
                    const_cast<json&>(*object.fields)["m_Shader"] = reference;
        }
    return true;
}

// The font's face and settings, once its texture and material are filled.
bool Builder::WriteFont(FileDescription& file, ObjectDescription& object)
{
    FontWriteContext context;
    context.descriptionFolder = RemoveLastPathComponent(core::string(file.source.c_str())).c_str();
    context.resolveFont = [&](const json& reference, SInt32& id, std::string& error) {
        return Resolve(file, reference, "PPtr<Font>", id, error);
    };
    std::string error;
    if (!WriteFontFromDescription(*object.object, *object.font, context, error))
        return Fail(ObjectLabel(file, object), error);
    const ObjectDescription* texture = FindObject(file, object.fontTexture);
    const ObjectDescription* material = FindObject(file, object.fontMaterial);
    if (!PrepareFontTexture(static_cast<Texture2D&>(*texture->object), error))
        return Fail(ObjectLabel(file, object), error);
    TextRendering::Font& font = static_cast<TextRendering::Font&>(*object.object);
    font.SetTexture(static_cast<Texture*>(texture->object));
    font.SetMaterial(static_cast<Material*>(material->object));
    return true;
}

bool Builder::HasRawObject(const FileDescription& file, SInt64 pathID) const
{
    for (const FileDescription::RawObject& raw : file.rawObjects)
        if (raw.pathID == pathID)
            return true;
    return false;
}

// A compute shader: the engine registers no class for it, so its record is
// stored as bytes under class id -1, as the built-in resource table knows it.
bool Builder::AddComputeShader(FileDescription& file, const json& entry, const json& description, const std::string& where)
{
    if (entry["class"] != "ComputeShader" || !description.is_string() || entry.contains("fields"))
        return Fail(where, "\"computeShader\" names the description file of a ComputeShader object, which then takes no \"fields\"");
    const SInt64 pathID = entry["pathID"].get<std::int64_t>();
    if (pathID == 0)
        return Fail(where, "path ID 0 is the null reference and names no object");
    if (FindObject(file, pathID) || HasRawObject(file, pathID))
        return Fail(where, "path ID " + std::to_string(pathID) + " is used twice");
    const std::string path = JoinPath(RemoveLastPathComponent(core::string(file.source.c_str())),
                                      core::string(description.get<std::string>().c_str())).c_str();
    FileDescription::RawObject raw{ pathID, {} };
    std::string error;
    // A description with variants is a compute shader asset; else the
    // built-in record the device's skinning reads.
    const bool asset = IsComputeShaderAssetDescription(path);
    if (!(asset ? WriteComputeShaderAsset(path, raw.bytes, error) : WriteComputeShaderRecord(path, raw.bytes, error)))
        return Fail(path, error);
    file.rawObjects.push_back(std::move(raw));
    return true;
}

// An object written along the tree its description gives (an older stored
// form of a class), stored as bytes with that tree.
bool Builder::AddStoredTreeObject(FileDescription& file, const json& entry, const std::string& where)
{
    const SInt64 pathID = entry["pathID"].get<std::int64_t>();
    if (pathID == 0)
        return Fail(where, "path ID 0 is the null reference and names no object");
    if (FindObject(file, pathID) || HasRawObject(file, pathID))
        return Fail(where, "path ID " + std::to_string(pathID) + " is used twice");
    StoredTreeObject stored;
    std::string error;
    if (!BuildStoredTreeObject(entry, file.options.bigEndian, file.options.typeTrees, stored, error))
        return Fail(where, error);
    file.rawObjects.push_back(FileDescription::RawObject{ pathID, std::move(stored.bytes), stored.classID, stored.tree });
    return true;
}

const FileDescription* Builder::FindFile(const std::string& name) const
{
    for (const FileDescription& file : m_Files)
        if (StrICmp(file.name.c_str(), name.c_str()) == 0)
            return &file;
    return nullptr;
}

const ObjectDescription* Builder::FindObject(const FileDescription& file, SInt64 pathID) const
{
    for (const ObjectDescription& object : file.objects)
        if (object.pathID == pathID)
            return &object;
    return nullptr;
}

// The described object a reference names; null for none, for an object
// outside the build and for a reference the fill refuses with its reason.
const ObjectDescription* Builder::Target(const FileDescription& from, const json* reference, const FileDescription** targetFile) const
{
    std::string fileName, error;
    SInt64 pathID = 0;
    if (!reference || !reference->is_object() || !ParseReference(*reference, fileName, pathID, error))
        return nullptr;
    const FileDescription* file = fileName.empty() ? &from : FindFile(fileName);
    if (!file)
        return nullptr;
    if (targetFile)
        *targetFile = file;
    return FindObject(*file, pathID);
}

// A game object and its components do not contradict each other: a listed
// component is listed once and names no other game object, and a component
// that names a game object of the build is listed by it. (The engine
// destroys a game object's listed components with it.)
bool Builder::CheckComponents() const
{
    std::map<const ObjectDescription*, const ObjectDescription*> owners;
    for (const FileDescription& file : m_Files)
        for (const ObjectDescription& object : file.objects)
        {
            const json* list = IsOfClass(object, "GameObject") ? DescribedField(object, "m_Component") : nullptr;
            if (!list || !list->is_array())
                continue;
            for (size_t i = 0; i < list->size(); ++i)
            {
                const json& entry = (*list)[i];
                const FileDescription* componentFile = nullptr;
                const ObjectDescription* component =
                    entry.is_object() && entry.contains("component") ? Target(file, &entry["component"], &componentFile) : nullptr;
                if (!component || !IsOfClass(*component, "Component"))
                    continue;
                const std::string where = ObjectLabel(file, object) + ": m_Component[" + std::to_string(i) + "]";
                if (!owners.emplace(component, &object).second)
                    return Fail(where, "the component " + std::to_string(component->pathID) + " of " + componentFile->source + " is listed twice");
                const ObjectDescription* named = Target(*componentFile, DescribedField(*component, "m_GameObject"));
                if (named && named != &object)
                    return Fail(where, "the m_GameObject of the component " + std::to_string(component->pathID) + " of " + componentFile->source +
                                           " is another game object");
            }
        }
    for (const FileDescription& file : m_Files)
        for (const ObjectDescription& object : file.objects)
        {
            const ObjectDescription* gameObject = IsOfClass(object, "Component") ? Target(file, DescribedField(object, "m_GameObject")) : nullptr;
            if (gameObject && IsOfClass(*gameObject, "GameObject") && owners[&object] != gameObject)
                return Fail(ObjectLabel(file, object) + ": m_GameObject", "the game object " + std::to_string(gameObject->pathID) + " does not list this component");
        }
    return true;
}

// Transforms form trees: a parent lists its children and each child names
// that parent, no transform is its own ancestor.
bool Builder::CheckHierarchy() const
{
    std::map<const ObjectDescription*, const ObjectDescription*> parents;
    std::map<const ObjectDescription*, const FileDescription*> files;
    std::vector<const ObjectDescription*> transforms; // in the description's order
    for (const FileDescription& file : m_Files)
        for (const ObjectDescription& object : file.objects)
            if (IsOfClass(object, "Transform"))
            {
                const ObjectDescription* parent = Target(file, DescribedField(object, "m_Father"));
                parents[&object] = parent && IsOfClass(*parent, "Transform") ? parent : nullptr;
                files[&object] = &file;
                transforms.push_back(&object);
            }
    for (const ObjectDescription* transform : transforms)
    {
        const ObjectDescription* parent = parents[transform];
        const std::string label = ObjectLabel(*files[transform], *transform);
        // The walk up ends within as many steps as there are transforms.
        const ObjectDescription* up = parent;
        for (size_t steps = 0; up && steps < parents.size(); ++steps)
        {
            if (up == transform)
                return Fail(label + ": m_Father", "the transform is its own ancestor");
            up = parents[up];
        }
        const json* children = DescribedField(*transform, "m_Children");
        std::set<const ObjectDescription*> seen;
        bool listedByParent = !parent;
        if (parent)
            if (const json* siblings = DescribedField(*parent, "m_Children"); siblings && siblings->is_array())
                for (const json& sibling : *siblings)
                    listedByParent = listedByParent || Target(*files[parent], &sibling) == transform;
        if (!listedByParent)
            return Fail(label + ": m_Father", "the parent " + std::to_string(parent->pathID) + " does not list this transform in its m_Children");
        if (!children || !children->is_array())
            continue;
        for (size_t i = 0; i < children->size(); ++i)
        {
            const ObjectDescription* child = Target(*files[transform], &(*children)[i]);
            if (!child || !IsOfClass(*child, "Transform"))
                continue;
            const std::string where = label + ": m_Children[" + std::to_string(i) + "]";
            if (!seen.insert(child).second)
                return Fail(where, "the child " + std::to_string(child->pathID) + " is listed twice");
            if (parents[child] != transform)
                return Fail(where, "the m_Father of the child " + std::to_string(child->pathID) + " is not this transform");
        }
    }
    return true;
}

// Every object exists before any field is set, so that references between
// them resolve to live objects. Each gets the instance id the persistent
// manager gives its {file, path id}.
bool Builder::CreateObjects()
{
    PersistentManager& manager = *GetPersistentManager();
    for (FileDescription& file : m_Files)
    {
        file.fileIndex = manager.FindOrAddPath(core::string(file.name.c_str()), true);
        for (ObjectDescription& object : file.objects)
        {
            const SInt32 id = manager.GetInstanceIDTable().GetOrCreate(PersistentObjectKey{ file.fileIndex, object.pathID });
            object.object = id ? Object::Produce(object.type, object.type, id, kMemBaseObject, kCreateObjectDefault) : nullptr;
            if (!object.object)
                return Fail(ObjectLabel(file, object), "the object cannot be created");
            object.object->Reset();
        }
    }
    return true;
}

// A shader of this build by the name its description gives, else one of
// the built-in resources.
bool Builder::ResolveShaderName(const FileDescription& from, const std::string& name, SInt32& instanceID, std::string& error)
{
    for (const FileDescription& file : m_Files)
        for (const ObjectDescription& object : file.objects)
        {
            json shader;
            std::string unused;
            if (object.shaderSource.empty() || !ReadJsonFile(object.shaderSource, shader, unused) || !shader.is_object() ||
                shader.value("name", std::string()) != name)
                continue;
            instanceID = object.object->GetInstanceID();
            return true;
        }
    BuiltinShaderLocation location;
    if (!FindBuiltinShader(name, location))
    {
        error = "no shader of this build or of the built-in resources is named \"" + name + "\"";
        return false;
    }
    return Resolve(from, json{{"file", location.file}, {"pathID", location.pathID}}, "PPtr<Shader>", instanceID, error);
}

bool Builder::Resolve(const FileDescription& from, const json& reference, const char* pptrType, SInt32& instanceID, std::string& error)
{
    instanceID = 0;
    if (reference.is_null())
        return true;
    if (!reference.is_object())
    {
        error = "a reference is {\"pathID\": N} or {\"file\": NAME, \"pathID\": N}, or null";
        return false;
    }
    std::string targetName;
    SInt64 target = 0;
    if (!ParseReference(reference, targetName, target, error))
        return false;
    if (target == 0)
        return true;
    if (targetName.empty())
        targetName = from.name;
    const FileDescription* targetFile = FindFile(targetName);
    if (targetFile)
    {
        const ObjectDescription* object = FindObject(*targetFile, target);
        if (!object)
        {
            error = "the reference names path ID " + std::to_string(target) + ", which " + targetFile->source + " does not describe";
            return false;
        }
        if (!ReferenceFitsField(*object, pptrType))
        {
            error = "the reference names a " + DescribeTarget(*object) + " where the field holds a " + pptrType;
            return false;
        }
        instanceID = object->object->GetInstanceID();
        return true;
    }
    // A script field holds the referenced object itself, which only the
    // objects of this build are while it runs.
    bool script = false;
    ReferencedClassName(pptrType, script);
    if (script)
    {
        error = "a script field can only refer to objects of this build, and no description is the file \"" + targetName + "\"";
        return false;
    }
    // A file outside this build: the reference becomes an external one.
    PersistentManager& manager = *GetPersistentManager();
    const SInt32 index = manager.FindOrAddPath(core::string(targetName.c_str()), true);
    instanceID = manager.GetInstanceIDTable().GetOrCreate(PersistentObjectKey{ index, target });
    return true;
}

// The object's fields as the binary stream writer writes them in memory
// (references as instance ids).
void WriteObjectToBytes(Object& object, dynamic_array<UInt8>& bytes)
{
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
}

// Reads the bytes into the object; false when it reads past them or does
// not read them all.
bool ReadObjectFromBytes(Object& object, const dynamic_array<UInt8>& bytes, UInt64& consumed)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    const bool outOfBounds = reader.GetCachedReader().IsOutOfBounds();
    consumed = reader.GetCachedReader().End();
    return !outOfBounds && consumed == bytes.size();
}

bool BytesToJson(const TypeTree& tree, const dynamic_array<UInt8>& bytes, json& out)
{
    MemoryCacheReader cacher(bytes);
    TypeTreeReader reader(kNoTransferInstructionFlags, kMemTempAlloc);
    reader.InitRead(tree.Root(), cacher, 0, bytes.size());
    const bool ok = ReadFieldsThroughTypeTree(reader, tree.Root(), out);
    reader.End();
    return ok;
}

// The path of the first value that differs between two readings of the
// same layout ("m_Items[2].m_Name"); empty when they are equal.
std::string FirstDifference(const json& a, const json& b, const std::string& path)
{
    if (a == b)
        return std::string();
    if (a.is_object() && b.is_object())
    {
        for (auto it = a.begin(); it != a.end(); ++it)
        {
            auto other = b.find(it.key());
            const std::string at = path.empty() ? it.key() : path + "." + it.key();
            if (other == b.end())
                return at;
            std::string inner = FirstDifference(*it, *other, at);
            if (!inner.empty())
                return inner;
        }
    }
    else if (a.is_array() && b.is_array())
    {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        {
            std::string inner = FirstDifference(a[i], b[i], path + "[" + std::to_string(i) + "]");
            if (!inner.empty())
                return inner;
        }
    }
    return path.empty() ? std::string("fields") : path;
}

const Builder::FieldLayout* Builder::LayoutOf(Object& target, const dynamic_array<UInt8>& initial, const std::string& label)
{
    auto key = std::make_pair(target.GetType(), std::vector<UInt8>(initial.begin(), initial.end()));
    if (auto it = m_Layouts.find(key); it != m_Layouts.end())
        return &it->second;
    FieldLayout layout;
    layout.tree = std::make_unique<TypeTree>();
    GenerateTypeTree(target, *layout.tree, kNoTransferInstructionFlags);
    if (layout.tree->GetNodeCount() == 0 || layout.tree->Root().Type()[0] == 0)
    {
        Fail(label, "the class stores no data in files");
        return nullptr;
    }
    if (!BytesToJson(*layout.tree, initial, layout.defaults))
    {
        Fail(label, "the class's own data does not match its layout");
        return nullptr;
    }
    return &m_Layouts.emplace(std::move(key), std::move(layout)).first->second;
}

// The object as created is written and read back as JSON (the defaults);
// the description's values are written over them along the class's own
// layout, and the object reads the result with the engine's binary reader.
bool Builder::FillObject(const FileDescription& file, ObjectDescription& object)
{
    const std::string label = ObjectLabel(file, object);
    if (object.mesh)
    {
        std::string error;
        if (!BuildMeshFromDescription(*object.mesh, static_cast<Mesh&>(*object.object), error))
            return Fail(label, error);
        return true;
    }
    if (!object.shaderSource.empty())
        return CompileShader(file, object);
    Object& target = *object.object;
    if (object.mixer)
        HoldEmptyMixerConstant(target);
    dynamic_array<UInt8> initial(kMemTempAlloc);
    WriteObjectToBytes(target, initial);
    if (dynamic_pptr_cast<GameObject>(&target) || dynamic_pptr_cast<Velmo::Component>(&target))
        object.madeState.assign(initial.begin(), initial.end());
    const FieldLayout* layout = LayoutOf(target, initial, label);
    if (!layout)
        return false;
    const TypeTree& tree = *layout->tree;
    const json& defaults = layout->defaults;

    dynamic_array<UInt8> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(bytes);
        BinaryStreamWriter writer;
        writer.GetCachedWriter().InitWrite(cacher);
        std::string error;
        ReferenceResolver resolve = [&](const json& reference, const char* pptrType, SInt32& id, std::string& reason) {
            return Resolve(file, reference, pptrType, id, reason);
        };
        const bool ok = WriteFieldsAlongTypeTree(writer, tree.Root(), object.fields, &defaults, resolve, error);
        writer.GetCachedWriter().CompleteWriting();
        if (!ok)
            return Fail(label, object.scriptProblem.empty() ? error : error + " (" + object.scriptProblem + ")");
    }
    UInt64 consumed = 0;
    if (!ReadObjectFromBytes(target, bytes, consumed))
        return Fail(label, FormatString("the class read %llu of the %llu bytes of its fields", static_cast<unsigned long long>(consumed),
                                        static_cast<unsigned long long>(bytes.size())).c_str());
    // What the object holds now, written again, must be what was given: a
    // file holds what its description says.
    dynamic_array<UInt8> check(kMemTempAlloc);
    WriteObjectToBytes(target, check);
    if (check.size() != bytes.size() || (!bytes.empty() && memcmp(check.data(), bytes.data(), bytes.size()) != 0))
    {
        json given, kept;
        std::string field;
        if (BytesToJson(tree, bytes, given) && BytesToJson(tree, check, kept))
            field = FirstDifference(given, kept, std::string());
        return Fail(label, std::string("the object does not keep the values the description gives it") +
                               (field.empty() ? std::string() : " (first at \"" + field + "\")") +
                               " (a reference names an object that is not part of this build, or the class corrects a value)");
    }
    return true;
}

bool Builder::WriteFiles(const std::string& outDir)
{
    PersistentManager& manager = *GetPersistentManager();
    const core::string out(outDir.c_str());
    if (!CreateDirectoryRecursive(out))
        return Fail(outDir, "the output folder cannot be created");
    for (const FileDescription& file : m_Files)
    {
        const core::string target = JoinPath(out, core::string(file.name.c_str()));
        const core::string folder = RemoveLastPathComponent(target);
        if (!folder.empty() && !CreateDirectoryRecursive(folder))
            return Fail(file.source, std::string("the folder of \"") + file.name + "\" cannot be created");
        manager.SetPathRedirect(core::string(file.name.c_str()), target);
        std::vector<PersistentWriteEntry> entries;
        for (const ObjectDescription& object : file.objects)
            entries.push_back(PersistentWriteEntry{ object.object, object.pathID });
        for (const FileDescription::RawObject& raw : file.rawObjects)
            entries.push_back(PersistentWriteEntry{ nullptr, raw.pathID, raw.bytes.data(), raw.bytes.size(), raw.classID, raw.tree.get() });
        if (!manager.WriteFile(core::string(file.name.c_str()), entries.data(), entries.size(), file.options))
            return Fail(file.source, std::string("\"") + file.name + "\" could not be written");
        if (!file.resourceBytes.empty() &&
            !WriteResourceFile(std::string(target.c_str()) + ".resS", file.resourceBytes))
            return Fail(file.source, std::string("\"") + file.name + ".resS\" could not be written");
    }
    return true;
}

bool Builder::Run(const std::string& descriptionDir, const std::string& outDir)
{
    if (RunSteps(descriptionDir, outDir))
        return true;
    TakeBackLinks();
    return false;
}

// A refusal can stop between the two ends of a link: a game object lists a
// behaviour not yet filled (which does not name it back), a transform lists
// a child not yet filled. The engine's teardown follows such a list to
// objects it has freed already, so every filled game object and component
// is read back as it was made: none lists or names another.
void Builder::TakeBackLinks()
{
    for (FileDescription& file : m_Files)
        for (ObjectDescription& object : file.objects)
        {
            if (!object.object || object.madeState.empty())
                continue;
            dynamic_array<UInt8> bytes(kMemTempAlloc);
            bytes.assign(object.madeState.data(), object.madeState.data() + object.madeState.size());
            UInt64 consumed = 0;
            if (!ReadObjectFromBytes(*object.object, bytes, consumed))
                Fail(ObjectLabel(file, object), "the object could not be read back as it was made");
        }
}

// Script behaviours are filled last: the script manager of the description
// wakes up (it opens the script assemblies the player carries, which this
// tool carries too), the script assets resolve their classes, and each
// behaviour is bound to its script, so that its instance exists and its
// script fields are part of what is written.
bool Builder::RunSteps(const std::string& descriptionDir, const std::string& outDir)
{
    if (!LoadDescriptions(descriptionDir) || !CompleteFontMaterials() || !CheckComponents() || !CheckHierarchy() || !CreateObjects())
        return false;
    MonoManager* scriptManager = nullptr;
    for (FileDescription& file : m_Files)
        for (ObjectDescription& object : file.objects)
            if (MonoManager* manager = dynamic_pptr_cast<MonoManager>(object.object))
            {
                if (!FillObject(file, object))
                    return false;
                scriptManager = manager;
            }
    if (!scriptManager)
        scriptManager = MakeEngineScriptManager(DescribesEngineScripts());
    m_HasScriptManager = scriptManager != nullptr;
    if (scriptManager)
    {
        SetGameManager(kMonoManager, scriptManager);
        scriptManager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }
    for (FileDescription& file : m_Files)
        for (ObjectDescription& object : file.objects)
            if (!dynamic_pptr_cast<MonoBehaviour>(object.object) && !dynamic_pptr_cast<MonoManager>(object.object) &&
                (!FillObject(file, object) || !WriteTexture(file, object)))
                return false;
    for (FileDescription& file : m_Files)
        for (ObjectDescription& object : file.objects)
            if (Sprite* sprite = dynamic_pptr_cast<Sprite>(object.object); sprite && !CompleteSprite(file, object, *sprite))
                return false;
    for (FileDescription& file : m_Files)
        for (ObjectDescription& object : file.objects)
            if (object.font && !WriteFont(file, object))
                return false;
    for (FileDescription& file : m_Files)
        for (ObjectDescription& object : file.objects)
            if (object.mixer && !WriteAudioMixer(file, object))
                return false;
    for (FileDescription& file : m_Files)
        for (ObjectDescription& object : file.objects)
            if (MonoScript* script = dynamic_pptr_cast<MonoScript>(object.object))
                script->ResolveClass();
    // Every behaviour has its script instance before any is filled: a script
    // field that refers to another behaviour holds that behaviour's instance.
    for (FileDescription& file : m_Files)
        for (ObjectDescription& object : file.objects)
            if (MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(object.object))
                if (!BindScript(file, object, *behaviour))
                    return false;
    bool ok = true;
    for (FileDescription& file : m_Files)
        for (ObjectDescription& object : file.objects)
            if (ok && dynamic_pptr_cast<MonoBehaviour>(object.object) && !FillObject(file, object))
                ok = false;
    // The script manager stays registered: the script assets hold caches of
    // its registry until they are destroyed, and the manager leaves the
    // table itself when it is destroyed after them.
    for (const FileDescription& file : m_Files)
        for (const ObjectDescription& object : file.objects)
            if (LightProbes* probes = dynamic_pptr_cast<LightProbes>(object.object))
                if (std::string error; ok && !CompleteLightProbeCells(*probes, error))
                    return Fail(ObjectLabel(file, object), error);
    for (const FileDescription& file : m_Files)
        if (auto gi = file.document.find("gi"); ok && gi != file.document.end())
        {
            std::vector<std::pair<SInt64, Object*>> objects;
            for (const ObjectDescription& object : file.objects)
                objects.emplace_back(object.pathID, object.object);
            if (std::string error; !WriteSceneGIFromDescription(*gi, objects, outDir, error))
                return Fail(file.source, error);
        }
    return ok && WriteFiles(outDir);
}

// A shader is compiled from its own description; "fields" may give its
// "m_Dependencies" (references to the shaders it names).
bool Builder::CompileShader(const FileDescription& file, ObjectDescription& object)
{
    const std::string label = ObjectLabel(file, object);
    Shader& shader = static_cast<Shader&>(*object.object);
    m_ShaderShares.push_back(std::make_unique<Shader::PlatformShares>());
    std::string error;
    if (!CompileShaderDescription(object.shaderSource, shader, *m_ShaderShares.back(), error))
        return Fail(label, error);
    shader.SetShaderIsBaked(true);
    const json* dependencies = object.fields ? DescribedField(object, "m_Dependencies") : nullptr;
    if (object.fields)
        for (auto it = object.fields->begin(); it != object.fields->end(); ++it)
            if (it.key() != "m_Dependencies")
                return Fail(label, "a compiled shader takes only \"m_Dependencies\" from \"fields\"");
    if (dependencies)
    {
        if (!dependencies->is_array())
            return Fail(label, "\"m_Dependencies\" must be a list of references");
        for (const json& reference : *dependencies)
        {
            SInt32 id = 0;
            std::string reason;
            if (!Resolve(file, reference, "PPtr<Shader>", id, reason))
                return Fail(label, reason);
            shader.GetDependencies().push_back(PPtr<Shader>(id));
        }
    }
    return true;
}

// A texture's pixels from its image files, written over the filled fields;
// streamed pixels go to the file's resource file, which the texture names by
// the file's own name (the player reads it beside the file).
bool Builder::WriteTexture(FileDescription& file, ObjectDescription& object)
{
    if (std::string error; object.controller && !WriteAnimatorControllerFromDescription(*object.object, *object.controller, error))
        return Fail(ObjectLabel(file, object), error);
    if (std::string error; object.avatar && !WriteAvatarFromDescription(*object.object, *object.avatar, error))
        return Fail(ObjectLabel(file, object), error);
    if (object.graphics)
    {
        auto resolve = [&](const std::string& name, int& id, std::string& error) { return ResolveShaderName(file, name, id, error); };
        if (std::string error; !WriteGraphicsSettingsFromDescription(static_cast<GraphicsSettings&>(*object.object), *object.graphics, resolve, error))
            return Fail(ObjectLabel(file, object), error);
    }
    if (std::string error; object.muscleClip && !WriteMuscleClipFromDescription(*object.object, *object.muscleClip, error))
        return Fail(ObjectLabel(file, object), error);
    if (object.audio)
        return WriteAudioClip(file, object);
    if (!object.texture)
        return true;
    if (RenderTexture* renderTexture = dynamic_pptr_cast<RenderTexture>(object.object))
    {
        std::string error;
        if (!WriteRenderTextureFromDescription(*renderTexture, *object.texture, error))
            return Fail(ObjectLabel(file, object), error);
        return true;
    }
    TextureWriteContext context;
    context.descriptionFolder = RemoveLastPathComponent(core::string(file.source.c_str())).c_str();
    context.resourceFileName = file.name + ".resS";
    context.resourceBytes = &file.resourceBytes;
    context.bigEndian = file.options.bigEndian;
    std::string error;
    if (!WriteTextureFromDescription(*object.object, *object.texture, context, error))
        return Fail(ObjectLabel(file, object), error);
    return true;
}

// A sprite's quad from its filled fields, once every texture has its pixels.
bool Builder::CompleteSprite(const FileDescription& file, ObjectDescription& object, Sprite& sprite)
{
    std::string error;
    if (!CompleteSpriteGeometry(sprite, error))
        return Fail(ObjectLabel(file, object), error);
    return true;
}

// A clip's encoded bytes go to the file's resource file, like streamed pixels.
bool Builder::WriteAudioClip(FileDescription& file, ObjectDescription& object)
{
    AudioClipWriteContext context;
    context.descriptionFolder = RemoveLastPathComponent(core::string(file.source.c_str())).c_str();
    context.resourceFileName = file.name + ".resS";
    context.resourceBytes = &file.resourceBytes;
    std::string error;
    if (!WriteAudioClipFromDescription(*object.object, *object.audio, context, error))
        return Fail(ObjectLabel(file, object), error);
    return true;
}

// A mixer's constant from its description, once its group and snapshot
// objects exist.
bool Builder::WriteAudioMixer(FileDescription& file, ObjectDescription& object)
{
    auto resolve = [&](const json& reference, std::string& error) -> Object* {
        const ObjectDescription* target = Target(file, &reference);
        if (!target || !target->object)
            error = "a mixer reference names no object of the build";
        return target ? target->object : nullptr;
    };
    std::string error;
    if (!WriteAudioMixerFromDescription(*object.object, *object.mixer, resolve, error))
        return Fail(ObjectLabel(file, object), error);
    return true;
}

bool Builder::DescribesEngineScripts() const
{
    for (const FileDescription& file : m_Files)
        for (const ObjectDescription& object : file.objects)
            if (object.fields && object.fields->contains("m_AssemblyName") && (*object.fields)["m_AssemblyName"].is_string() &&
                (*object.fields)["m_AssemblyName"].get<std::string>().rfind("VelmoEngine.", 0) == 0)
                return true;
    return false;
}

bool Builder::BindScript(const FileDescription& file, ObjectDescription& object, MonoBehaviour& behaviour)
{
    if (!object.fields || !object.fields->contains("m_Script"))
        return true;
    SInt32 id = 0;
    std::string reason;
    if (!Resolve(file, (*object.fields)["m_Script"], "PPtr<MonoScript>", id, reason))
        return Fail(ObjectLabel(file, object), reason);
    behaviour.SetScript(id);
    if (!behaviour.GetInstance())
    {
        MonoScript* script = dynamic_pptr_cast<MonoScript>(Object::IDToPointer(id));
        if (!script)
            object.scriptProblem = "its m_Script names no script asset of this build";
        else if (!m_HasScriptManager)
            object.scriptProblem = FormatString("the build describes no MonoManager, which opens the script assemblies, so the class \"%s\" of its script asset is not found",
                                                script->GetFullClassName().c_str())
                                       .c_str();
        else if (script->GetScriptClass() && script->GetScriptType() < 0)
            object.scriptProblem = FormatString("its script asset names a class that cannot be a behaviour's script: %s",
                                                GetScriptTypeErrorMessage(script->GetScriptType(), script->GetFullClassName().c_str()).c_str())
                                       .c_str();
        else
            object.scriptProblem = FormatString("its script asset names the class \"%s%s%s\" of \"%s\", which the tool's script assemblies do not have",
                                                script->GetNameSpace().c_str(), script->GetNameSpace().empty() ? "" : ".",
                                                script->GetScriptClassName().c_str(), script->GetAssemblyName().c_str())
                                       .c_str();
    }
    return true;
}
}

int RunBuildCommand(const char* descriptionDir, const char* outDir)
{
    Builder builder;
    if (!builder.Run(descriptionDir, outDir) || !WriteBundleFiles(descriptionDir, outDir))
    {
        fprintf(stderr, "velmo-data: the bundle was not built.\n");
        return 1;
    }
    return 0;
}
