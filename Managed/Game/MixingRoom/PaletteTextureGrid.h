#pragma once
// PaletteTextureGrid: a small palette texture read as a table of colour
// cells, each a run of coloursPerCell colours. With the defaults the first
// 256 pixels are 16 blocks of 16: cell i takes the 4 pixels at offset
// 4 × floor(i / 16) in block i mod 16. A negative index takes defaultIndex.

#include <cstdint>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
class Texture2D;
}

namespace Game
{
class PaletteCell : public XentraObject
{
public:
    XentraArrayRef<VelmoEngine::Color> colours;
};

class PaletteTextureGrid : public VelmoEngine::MonoBehaviour
{
public:
    VelmoEngine::Texture2D* texture = nullptr;
    int32_t coloursPerCell = 4;
    int32_t columns = 16;
    int32_t rows = 4;
    int32_t defaultIndex = 5;
    XentraArrayRef<PaletteCell*> cells;
    // The texture's pixels the last build read, kept for the next.
    XentraArrayRef<VelmoEngine::Color> pixels;

    void Build();
    // The cells of the pixels, bottom row first; too few pixels is an
    // index error.
    void BuildFromPixels(XentraArrayRef<VelmoEngine::Color> pixels);
    PaletteCell* GetCell(int32_t index);
};

// The cells of a palette's pixels by the grid's layout rule (shared by the
// creature's skin grid).
XentraArrayRef<PaletteCell*> CutPaletteCells(XentraArrayRef<VelmoEngine::Color> pixels, int32_t coloursPerCell, int32_t columns, int32_t rows);
// Writes the pixels' cells into a table of the same shape (as many cells,
// each of coloursPerCell colours) in place, so a rebuild makes no managed
// object; false, with nothing written, when the shape differs or a cell's
// pixel is missing: the full cut then makes a new table, or raises.
bool RecutInPlace(XentraArrayRef<PaletteCell*> cells, XentraArrayRef<VelmoEngine::Color> pixels, int32_t coloursPerCell, int32_t columns,
                  int32_t rows);
// The cells of the texture's first mip level, read only as far as the
// cells reach (into `pixels`, kept by the caller from build to build, when
// it holds as many), into the previous table when its shape matches.
XentraArrayRef<PaletteCell*> CutPaletteCellsFromTexture(VelmoEngine::Texture2D* texture, int32_t coloursPerCell, int32_t columns, int32_t rows,
                                                       XentraArrayRef<PaletteCell*> previous, XentraArrayRef<VelmoEngine::Color>& pixels);

void RegisterPaletteTextureGridClasses(XentraImage* image);
} // namespace Game
