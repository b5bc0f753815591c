#include "Managed/Game/MixingRoom/PaletteTextureGrid.h"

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
} // namespace

void PaletteTextureGrid::Build() { BuildFromPixels(Required(texture)->GetPixels()); }

void PaletteTextureGrid::BuildFromPixels(XentraArrayRef<Color> pixels) { cells = CutPaletteCells(pixels, coloursPerCell, columns, rows); }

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
        const int32_t row = WrappingProduct(columns, i);
        const int32_t start = WrappingSum(row % block, WrappingProduct(coloursPerCell, row / block));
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
