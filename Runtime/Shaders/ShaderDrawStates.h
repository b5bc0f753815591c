#pragma once
// The game's warm-up list of draw states: beside each shader variant its
// collection lists, the states the rooms draw it with (vertex layout,
// target formats, blend and depth state, sampled textures), recorded from
// the rooms' plays by scripts/record-shader-variants. The variant
// collections' warm-up draws each variant once with each of its states. The
// file is text, a line an entry, tab-separated:
//   PASSTYPE <tab> SHADER NAME <tab> KEYWORDS <tab> STATE
// with STATE in the form of GfxDrawStateRecord::ToString; '#' starts a
// comment line.

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/GfxDevice/DrawStateRecord.h"

class ShaderDrawStates
{
public:
    // The list's name in the data folder.
    static const char* const kFileName;

    // Reads the entries of a list's text; a line that is not an entry is
    // logged with its number and skipped. Answers the entries read.
    int ReadText(const std::string& text, const std::string& source);
    // Reads the list in the data folder; none there is an empty list.
    void ReadDataFolderList();

    // The states of one variant (keywords in the collection's text form), or
    // null.
    const std::vector<GfxDrawStateRecord>* Find(const std::string& shader, int passType, const std::string& keywords) const;
    bool IsEmpty() const { return m_States.empty(); }
    // The samples a pixel most of the states recorded on the window's target
    // were drawn with (the fewer of two as common); 0 when none was.
    int WindowSamples() const;

private:
    typedef std::tuple<std::string, int, std::string> Key;
    std::map<Key, std::vector<GfxDrawStateRecord>> m_States;
};
