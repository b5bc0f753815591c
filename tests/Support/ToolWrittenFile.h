#pragma once
// A file the data tool writes from a fixture description, opened as the
// engine opens a serialized file, so that a test reads its objects into live
// ones through the loader's own read (stored trees and upgrade paths
// included). The tool runs as a separate process into a temporary folder,
// which goes with the helper.

#include <cstdio>
#include "tests/Support/ChildSanitizer.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Serialize/MemoryCacher.h"

class ToolWrittenFile
{
public:
    ToolWrittenFile() = default;
    ToolWrittenFile(const ToolWrittenFile&) = delete;
    ToolWrittenFile& operator=(const ToolWrittenFile&) = delete;
    ~ToolWrittenFile()
    {
        if (m_File)
            m_File->Release();
        if (!m_Folder.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_Folder, ignored);
        }
    }

    // Builds the description folder with the tool and opens the written file
    // of that name. False with the tool's messages (or the reason) in error.
    bool Build(const char* tool, const std::string& descriptionDir, const std::string& fileName, std::string& error)
    {
        char pattern[] = "/tmp/velmo-tool-fixture-XXXXXX";
        if (!mkdtemp(pattern))
        {
            error = "no temporary folder";
            return false;
        }
        m_Folder = pattern;
        const std::string log = m_Folder + "/tool.log";
        const std::string command = (VelmoTest::ChildAsanPrefix() + "'") + tool + "' build '" + descriptionDir + "' '" + m_Folder +
                                    "/out' 2> '" + log + "' > /dev/null";
        if (std::system(command.c_str()) != 0)
        {
            error = "the tool refused the description: " + ReadText(log);
            return false;
        }
        std::ifstream in(m_Folder + "/out/" + fileName, std::ios::binary);
        m_Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        m_File = VELMO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
        CacheReaderBase* store = VELMO_NEW(MemoryCacheReader, kMemSerialization, m_Bytes.data(), m_Bytes.size());
        if (m_File->InitializeReadFromStore(store, nullptr, 0) != kSerializedFileLoadSuccess)
        {
            error = "the engine does not open the written file \"" + fileName + "\"";
            return false;
        }
        return true;
    }

    // Reads the stored object into the live one, as the loader reads it.
    bool Read(SInt64 pathID, Object& into) { return m_File && m_File->ReadObject(pathID, 0, false, nullptr, nullptr, into); }
    SerializedFile* GetFile() const { return m_File; }

private:
    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_Folder;
    std::string m_Bytes;
    SerializedFile* m_File = nullptr;
};
