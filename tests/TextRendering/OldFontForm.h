#pragma once
// A font as older data stored it: the fields of versions 1 to 4, with the
// grid of version 3 and older. The stored-form tests and the font fuzz
// target write it with its type tree and read it into the current class.

#include <utility>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

struct OldFont
{
    int version = 1;
    float lineSpacing = 10;
    float fontSize = 16;
    float ascent = 12;
    bool grid = false;
    int countX = 0, countY = 0;
    dynamic_array<std::pair<int, float>> kerning;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        core::string name("Old");
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(fontSize, "m_FontSize");
        int convertCase = 0;
        transfer.Transfer(convertCase, "m_ConvertCase");
        float pixelScale = 0.1f;
        transfer.Transfer(pixelScale, "m_PixelScale");
        transfer.Transfer(ascent, "m_Ascent");
        int renderingMode = 0;
        transfer.Transfer(renderingMode, "m_FontRenderingMode");
        transfer.Transfer(grid, "m_GridFont");
        transfer.Align();
        transfer.Transfer(countX, "m_FontCountX");
        transfer.Transfer(countY, "m_FontCountY");
        dynamic_array<GridPair> pairs(kMemTempAlloc);
        for (auto& p : kerning)
            pairs.push_back(GridPair{p.first, p.second});
        transfer.Transfer(pairs, "m_PerCharacterKerning");
    }
    struct GridPair
    {
        int first;
        float second;
        static const char* GetTypeString() { return "pair"; }
        static bool MightContainPPtr() { return false; }
        template<class T>
        void Transfer(T& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };
};
