#include "Managed/Game/MixingRoom/PaletteTextureGrid.h"

#include <algorithm>
#include <cstdint>

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace Game
{
using VelmoEngine::Color;

namespace
{
int32_t WrappingProduct(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int32_t WrappingSum(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

int32_t CellStart(int32_t i, int32_t columns, int32_t block, int32_t coloursPerCell)
{
    const int32_t row = WrappingProduct(columns, i);
    return WrappingSum(row % block, WrappingProduct(coloursPerCell, row / block));
}

// The highest pixel index the cut of an ordinary grid reads, below
// `available`; -1 when the grid is not ordinary (no cells, no colours, a
// block that wraps to nothing, an index that wraps below zero or reaches
// past the pixels, or more cells than a palette holds), which the full cut
// then handles, raising as it does.
int64_t HighestCellPixel(int32_t coloursPerCell, int32_t columns, int32_t rows, int64_t available)
{
    const int32_t count = WrappingProduct(columns, rows);
    const int32_t block = WrappingProduct(columns, columns);
    if (count <= 0 || count > (1 << 20) || block == 0 || coloursPerCell <= 0)
        return -1;
    int64_t highest = -1;
    for (int32_t i = 0; i < count; ++i)
    {
        const int64_t start = CellStart(i, columns, block, coloursPerCell);
        const int64_t last = start + coloursPerCell - 1;
        if (start < 0 || last >= available)
            return -1;
        highest = std::max(highest, last);
    }
    return highest;
}
} // namespace

bool RecutInPlace(XentraArrayRef<PaletteCell*> cells, XentraArrayRef<Color> pixels, int32_t coloursPerCell, int32_t columns, int32_t rows)
{
    if (!cells || !pixels)
        return false;
    const int64_t highest = HighestCellPixel(coloursPerCell, columns, rows, pixels.Length());
    if (highest < 0 ||
        static_cast<int64_t>(cells.Length()) != static_cast<int64_t>(WrappingProduct(columns, rows)))
        return false;
    for (uint32_t i = 0; i < cells.Length(); ++i)
    {
        PaletteCell* cell = cells.At(static_cast<int32_t>(i));
        if (!cell || !cell->colours || cell->colours.Length() != static_cast<uint32_t>(coloursPerCell))
            return false;
    }
    const int32_t block = WrappingProduct(columns, columns);
    for (uint32_t i = 0; i < cells.Length(); ++i)
    {
        const int32_t start = CellStart(static_cast<int32_t>(i), columns, block, coloursPerCell);
        Color* colours = &cells.At(static_cast<int32_t>(i))->colours.At(0);
        std::copy_n(&pixels.At(start), coloursPerCell, colours);
    }
    return true;
}

XentraArrayRef<PaletteCell*> CutPaletteCellsFromTexture(VelmoEngine::Texture2D* texture, int32_t coloursPerCell, int32_t columns, int32_t rows,
                                                       XentraArrayRef<PaletteCell*> previous)
{
    // The rows from the bottom up to the last one a cell reads are the whole
    // texture's first pixels in the same order: a large palette is read no
    // further than its cells.
    const int32_t width = std::max(texture->get_width(), 1), height = std::max(texture->get_height(), 1);
    const int64_t highest = HighestCellPixel(coloursPerCell, columns, rows, static_cast<int64_t>(width) * height);
    const int64_t rowsRead = highest / width + 1;
    XentraArrayRef<Color> pixels =
        highest >= 0 ? texture->GetPixelsRect(0, 0, width, static_cast<int32_t>(rowsRead), 0) : texture->GetPixels();
    if (RecutInPlace(previous, pixels, coloursPerCell, columns, rows))
        return previous;
    return CutPaletteCells(pixels, coloursPerCell, columns, rows);
}

void PaletteTextureGrid::Build() { cells = CutPaletteCellsFromTexture(Required(texture), coloursPerCell, columns, rows, cells); }

void PaletteTextureGrid::BuildFromPixels(XentraArrayRef<Color> pixels)
{
    if (!RecutInPlace(cells, pixels, coloursPerCell, columns, rows))
        cells = CutPaletteCells(pixels, coloursPerCell, columns, rows);
}

XentraArrayRef<PaletteCell*> CutPaletteCells(XentraArrayRef<Color> pixels, int32_t coloursPerCell, int32_t columns, int32_t rows)
{
    if (!pixels)
        RaiseNullReference();
    // Integer maths in the cell's order of operations, wrapping as the
    // runtime's does; the floor of a non-negative quotient is its
    // truncation.
    const int32_t count = WrappingProduct(columns, rows);
    XentraArrayRef<PaletteCell*> cells = NewArray<PaletteCell*>(count);
    const int32_t block = WrappingProduct(columns, columns);
    if (count > 0 && block == 0)
        RaiseInvalidOperation("The palette grid's columns square to zero.");
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t start = CellStart(i, columns, block, coloursPerCell);
        PaletteCell* cell = xentra_new<PaletteCell>();
        if (!cell)
            xentra_raise_out_of_memory();
        cell->colours = NewArray<Color>(coloursPerCell);
        for (int32_t k = 0; k < coloursPerCell; ++k)
        {
            const int32_t at = WrappingSum(start, k);
            if (at < 0 || static_cast<uint32_t>(at) >= pixels.Length())
                RaiseIndexOutOfRange();
            cell->colours.At(k) = pixels.At(at);
        }
        cells.At(i) = cell;
    }
    return cells;
}

PaletteCell* PaletteTextureGrid::GetCell(int32_t index)
{
    if (index < 0)
        index = defaultIndex;
    if (!cells)
        RaiseNullReference();
    if (static_cast<uint32_t>(index) >= cells.Length())
        RaiseIndexOutOfRange();
    return cells.At(index);
}

void RegisterPaletteTextureGridClasses(XentraImage* image)
{
    XentraClassBuilder<PaletteCell, XentraObject>(image, "", "PaletteCell").Field("colours", &PaletteCell::colours);
    XentraClassBuilder<PaletteTextureGrid, VelmoEngine::MonoBehaviour>(image, "", "PaletteTextureGrid")
        .Field("texture", &PaletteTextureGrid::texture)
        .Field("coloursPerCell", &PaletteTextureGrid::coloursPerCell)
        .Field("columns", &PaletteTextureGrid::columns)
        .Field("rows", &PaletteTextureGrid::rows)
        .Field("defaultIndex", &PaletteTextureGrid::defaultIndex)
        .Field("cells", &PaletteTextureGrid::cells, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("Start", &PaletteTextureGrid::Build, kXentraMethodPrivate)
        .Method("BuildFromPixels", &PaletteTextureGrid::BuildFromPixels)
        .Method("GetCell", &PaletteTextureGrid::GetCell);
}
} // namespace Game
