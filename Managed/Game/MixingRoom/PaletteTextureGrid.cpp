#include "Managed/Game/MixingRoom/PaletteTextureGrid.h"

#include <algorithm>
#include <cstdint>
#include <climits>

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

// True for a grid whose products and cell starts fit an int32 without
// wrapping (positive counts, at most a palette's worth of cells): its cell
// starts then follow from one another with no division per cell.
bool IsPlainGrid(int32_t coloursPerCell, int32_t columns, int32_t rows)
{
    if (coloursPerCell <= 0 || columns <= 0 || rows <= 0 || columns > 46340)
        return false;
    const int64_t count = static_cast<int64_t>(columns) * rows;
    const int64_t block = static_cast<int64_t>(columns) * columns;
    return count <= (1 << 20) && columns * count < INT32_MAX && coloursPerCell * (columns * count / block + 1) + block < INT32_MAX;
}

// Calls visit(i, start) for each cell of a plain grid in order.
template<class Visit>
void ForEachPlainCellStart(int32_t coloursPerCell, int32_t columns, int32_t rows, Visit&& visit)
{
    const int32_t count = columns * rows, block = columns * columns;
    int32_t within = 0, blocks = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        visit(i, within + coloursPerCell * blocks);
        within += columns;
        if (within >= block)
        {
            within -= block;
            ++blocks;
        }
    }
}

// The highest pixel index the cut of an ordinary grid reads, below
// `available`; -1 when the grid is not ordinary (no cells, no colours, a
// block that wraps to nothing, an index that wraps below zero or reaches
// past the pixels, or more cells than a palette holds), which the full cut
// then handles, raising as it does.
int64_t HighestCellPixel(int32_t coloursPerCell, int32_t columns, int32_t rows, int64_t available)
{
    int64_t highest = -1;
    if (IsPlainGrid(coloursPerCell, columns, rows))
    {
        ForEachPlainCellStart(coloursPerCell, columns, rows, [&](int32_t, int32_t start) { highest = std::max<int64_t>(highest, start); });
        highest += coloursPerCell - 1;
        return highest < available ? highest : -1;
    }
    const int32_t count = WrappingProduct(columns, rows);
    const int32_t block = WrappingProduct(columns, columns);
    if (count <= 0 || count > (1 << 20) || block == 0 || coloursPerCell <= 0)
        return -1;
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

// RecutInPlace once the grid is known ordinary with its highest pixel below
// the pixels' length.
bool RecutOrdinary(XentraArrayRef<PaletteCell*> cells, const Color* pixels, int32_t coloursPerCell, int32_t columns, int32_t rows)
{
    if (static_cast<int64_t>(cells.Length()) != static_cast<int64_t>(WrappingProduct(columns, rows)))
        return false;
    PaletteCell* const* table = cells.Data();
    for (uint32_t i = 0; i < cells.Length(); ++i)
    {
        PaletteCell* cell = table[i];
        if (!cell || !cell->colours || cell->colours.Length() != static_cast<uint32_t>(coloursPerCell))
            return false;
    }
    auto copy = [&](int32_t i, int32_t start) { std::copy_n(pixels + start, coloursPerCell, table[i]->colours.Data()); };
    if (IsPlainGrid(coloursPerCell, columns, rows))
        ForEachPlainCellStart(coloursPerCell, columns, rows, copy);
    else
        for (uint32_t i = 0; i < cells.Length(); ++i)
            copy(static_cast<int32_t>(i), CellStart(static_cast<int32_t>(i), columns, WrappingProduct(columns, columns), coloursPerCell));
    return true;
}
} // namespace

bool RecutInPlace(XentraArrayRef<PaletteCell*> cells, XentraArrayRef<Color> pixels, int32_t coloursPerCell, int32_t columns, int32_t rows)
{
    if (!cells || !pixels || HighestCellPixel(coloursPerCell, columns, rows, pixels.Length()) < 0)
        return false;
    return RecutOrdinary(cells, pixels.Data(), coloursPerCell, columns, rows);
}

XentraArrayRef<PaletteCell*> CutPaletteCellsFromTexture(VelmoEngine::Texture2D* texture, int32_t coloursPerCell, int32_t columns, int32_t rows,
                                                       XentraArrayRef<PaletteCell*> previous, XentraArrayRef<Color>& pixels)
{
    // The rows from the bottom up to the last one a cell reads are the whole
    // texture's first pixels in the same order: a large palette is read no
    // further than its cells, into the pixels kept from the last build when
    // they are as many.
    const int32_t width = std::max(texture->get_width(), 1), height = std::max(texture->get_height(), 1);
    const int64_t highest = HighestCellPixel(coloursPerCell, columns, rows, static_cast<int64_t>(width) * height);
    if (highest < 0)
        return CutPaletteCells(texture->GetPixels(), coloursPerCell, columns, rows);
    const int32_t rowsRead = static_cast<int32_t>(highest / width + 1);
    const int64_t count = static_cast<int64_t>(width) * rowsRead;
    if (!pixels || pixels.Length() != count || !texture->GetPixelsInto(0, 0, width, rowsRead, 0, pixels))
        pixels = texture->GetPixelsRect(0, 0, width, rowsRead, 0);
    if (previous && pixels && pixels.Length() == count && RecutOrdinary(previous, pixels.Data(), coloursPerCell, columns, rows))
        return previous;
    return CutPaletteCells(pixels, coloursPerCell, columns, rows);
}

void PaletteTextureGrid::Build() { cells = CutPaletteCellsFromTexture(Required(texture), coloursPerCell, columns, rows, cells, pixels); }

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
        .Field("pixels", &PaletteTextureGrid::pixels, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Method("Start", &PaletteTextureGrid::Build, kXentraMethodPrivate)
        .Method("BuildFromPixels", &PaletteTextureGrid::BuildFromPixels)
        .Method("GetCell", &PaletteTextureGrid::GetCell);
}
} // namespace Game
