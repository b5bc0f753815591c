/*
 * Maps outlines and boxes from a sprite's natural size onto the slices of its drawn size. For
 * polygons, the outline is split into regions on the calling thread, then one job per slice scales
 * or cuts its region's paths for each tile, and a final step appends the results to the output
 * polygon and frees the job data. For boxes, a single job sends the two corners through the same
 * slice mapping as one-point paths and builds rectangles from the copies. Both routes share
 * TiledOutlineJobData, which holds a pointer to the caller's polygon, so that polygon must outlive
 * the job.
 */
#include "Runtime/Graphics/Sprites/TiledSpriteOutline.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Sprites/SlicedSpriteGeometry.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
// Squared, so points closer than 1e-5 units count as the same.
const float kMergeDistanceSquared = 1e-10f;

float CrossZ(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}

float DistanceSquared(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The segment a->b against the infinite line through p and q.
bool IntersectSegmentWithLine(const Vector2f& a, const Vector2f& b, const Vector2f& p, const Vector2f& q, Vector2f& out)
{
    // With a=(0,0), b=(4,2) and the line x=1 given as (1,0) and (1,1), d=(4,2), e=(0,1) and the
    // cross product is 4. Then t = 1/4 and the hit is (1, 0.5).
    const Vector2f d(b.x - a.x, b.y - a.y), e(q.x - p.x, q.y - p.y);
    const float cross = CrossZ(d, e);
    // Parallel or zero-length input has no single crossing, and the division below would blow up.
    if (std::fabs(cross) <= 1e-6f)
        return false;
    const float t = CrossZ(Vector2f(p.x - a.x, p.y - a.y), e) / cross;
    // The small slack keeps hits that rounding pushes just past either end of the segment.
    if (t < -1e-5f || t > 1.00001f)
        return false;
    out = Vector2f(a.x + t * d.x, a.y + t * d.y);
    return true;
}

void SortPointsByDistance(dynamic_array<Vector2f>& points, const Vector2f& from)
{
    std::sort(points.begin(), points.end(),
              [&](const Vector2f& a, const Vector2f& b) { return DistanceSquared(a, from) < DistanceSquared(b, from); });
}

// Grows the list with empty paths until the index exists, so a region's path keeps the number of
// its input path. The reference goes stale if the same list grows again.
Polygon2D::Path& PathOf(Polygon2D::Paths& list, size_t index)
{
    while (list.size() <= index)
        list.emplace_back(Polygon2D::Path(kMemTempJobAlloc));
    return list[index];
}

void AppendMerged(Polygon2D::Path& path, const Vector2f& point)
{
    // The front is compared as well because paths are closed loops: a point back at the start
    // would duplicate it.
    if (!path.empty() && (DistanceSquared(path.back(), point) <= kMergeDistanceSquared ||
                          DistanceSquared(path.front(), point) <= kMergeDistanceSquared))
        return;
    path.push_back(point);
}

// Regions are numbered row * 3 + column from the bottom left. A side is open when it is the outer
// side of the sprite, where points may hang over. Region 5 is column 2, row 1: open on the right
// only.
bool OpenLeft(int region) { return region % 3 == 0; }
bool OpenRight(int region) { return region % 3 == 2; }
bool OpenBottom(int region) { return region / 3 == 0; }
bool OpenTop(int region) { return region / 3 == 2; }

// Shared by all slice jobs of one outline. The input is filled before scheduling and only read by
// those jobs, and each job writes only its own sliceOutput entry, so they need no lock.
struct TiledOutlineJobData
{
    SpriteSlice slices[9];
    int sliceCount = 0;
    SpriteOutlineRegions input;
    SpriteTilingProperty property;
    // Not owned; written by the combine step or by the box job.
    Polygon2D* output = nullptr;
    float tolerance = 0.0025f;
    int minimumPoints = 3;
    Polygon2D::Paths sliceOutput[9];
    // Makes partial tiles clamp points to the covered part instead of cutting edges against it.
    bool box = false;
    TiledOutlineJobData()
    {
        for (Polygon2D::Paths& p : sliceOutput)
            p = Polygon2D::Paths(kMemTempJobAlloc);
    }
};

// Linear scan, so building a path with it costs quadratic time in its point count. A point exactly
// at the tolerance counts as near.
bool NearAny(const Polygon2D::Path& path, const Vector2f& point, float tolerance)
{
    const float t2 = tolerance * tolerance;
    for (const Vector2f& p : path)
        if (DistanceSquared(p, point) <= t2)
            return true;
    return false;
}

// A full tile: the point scaled about the source centre, overhangs kept.
float MapFull(float c, float source, float tile, bool lowOpen)
{
    // The result is relative to the tile's centre, which the caller adds. With source 2 and tile
    // 4, c=0.5 gives 2 * (0.5 - 1) = -1, one unit from the tile's low edge.
    const float half = source * 0.5f;
    const float s = source > 0.0f ? tile / source : 0.0f;
    // Overhang keeps its natural length instead of being scaled. With source 2 and tile 4, c=2.5
    // gives 2 + 1.5 - 1 = 2.5 from the centre, which is 0.5 past the tile's edge, just as in the
    // source.
    if (c > source || (c < 0.0f && lowOpen))
        return (c < 0.0f ? -1.0f : 1.0f) * (half * s + std::fabs(c - half) - half);
    return s * (c - half);
}

// The point as listed for a partial tile outside its covered part.
Vector2f MoveOutside(const Vector2f& c, const SpriteSlice& slice, float cw, float ch)
{
    Vector2f r = c;
    const float source[2] = {slice.sourceSize.x, slice.sourceSize.y};
    const float destination[2] = {slice.destinationSize.x, slice.destinationSize.y};
    const float covered[2] = {cw, ch};
    for (int axis = 0; axis < 2; ++axis)
    {
        float& v = axis == 0 ? r.x : r.y;
        // Points within the source are pulled back to the covered edge, while points beyond it
        // shift with the slice's shrinkage. With source 4, destination 3 and 3 covered, 3.5
        // becomes 3, and 5 becomes 4, still 1 past the edge.
        if (v <= source[axis])
        {
            if (v > covered[axis])
                v = covered[axis];
        }
        else if (destination[axis] < source[axis])
            v += destination[axis] - source[axis];
    }
    return r;
}

// Partial tiles are cut, not scaled. Each input point yields a short list of candidates (itself,
// its moved or clamped form, and cuts on the edge from the previous point), which is sorted into
// travel order and appended to the output.
void MapPartial(const TiledOutlineJobData& job, const SpriteSlice& slice, int region, const Polygon2D::Path& path, float cw, float ch,
                const Vector2f& base, Polygon2D::Path& out)
{
    dynamic_array<Vector2f> list(kMemTempJobAlloc);
    for (size_t i = 0; i < path.size(); ++i)
    {
        const Vector2f c = path[i];
        // Wraps around so the first point pairs with the last; adding the size first keeps the
        // unsigned index from going below zero.
        const Vector2f p = path[(i + path.size() - 1) % path.size()];
        list.clear();
        auto add = [&](const Vector2f& local) {
            const Vector2f placed(base.x + local.x, base.y + local.y);
            // Checked against earlier output and this point's own candidates, since a cut often
            // lands on the point itself.
            if (NearAny(out, placed, job.tolerance) || NearAny(list, placed, job.tolerance))
                return;
            list.push_back(placed);
        };
        // The covered part includes its top edge, where cuts at the grid
        // line land; a point beyond its width is outside even there.
        const bool inside = c.x <= cw && (c.y < ch || c.y == ch);
        if (inside)
        {
            Vector2f v = c;
            // Only an outer side may keep overhang; on an inner side it would reach into the
            // neighbouring tile or slice.
            if (v.x < 0.0f && !OpenLeft(region))
                v.x = 0.0f;
            if (v.y < 0.0f && !OpenBottom(region))
                v.y = 0.0f;
            add(v);
        }
        else if (OpenRight(region) || OpenTop(region))
            add(MoveOutside(c, slice, cw, ch));
        if (job.box)
        {
            Vector2f v = c;
            if (!OpenRight(region) && v.x > cw)
                v.x = cw;
            if (!OpenTop(region) && v.y > ch)
                v.y = ch;
            add(v);
        }
        else
        {
            // The cut must run towards where the previous point was really placed, so an outside
            // point on an open side is moved here as it was in its own turn.
            const Vector2f previous = (OpenRight(region) || OpenTop(region)) && !(p.x <= cw && (p.y < ch || p.y == ch))
                                          ? MoveOutside(p, slice, cw, ch)
                                          : p;
            Vector2f hit;
            // The line is infinite, so the hit is capped at the covered corner. In region 4 with 2
            // by 1.5 covered, going from (3,3) to (1,1) hits x=2 at (2,2), capped to (2,1.5), and
            // y=1.5 at (1.5,1.5). Sorted from (3,3), the output is (2,1.5), (1.5,1.5), (1,1).
            if (!OpenRight(region) && IntersectSegmentWithLine(c, previous, Vector2f(cw, 0), Vector2f(cw, ch), hit))
                add(Vector2f(std::fmin(hit.x, cw), std::fmin(hit.y, ch)));
            if (!OpenTop(region) && IntersectSegmentWithLine(c, previous, Vector2f(0, ch), Vector2f(cw, ch), hit))
                add(Vector2f(std::fmin(hit.x, cw), std::fmin(hit.y, ch)));
        }
        // Nearest the previous input point first, so the cut along the
        // covered part's edge comes before the point it leads back to.
        SortPointsByDistance(list, Vector2f(base.x + p.x, base.y + p.y));
        for (const Vector2f& v : list)
            out.push_back(v);
    }
}

// Runs once per slice as a job, and is also called directly by MapCorner. The slice's index names
// the region whose paths it repeats.
void MapRegionOutlineToSlice(void* userData, unsigned sliceIndex)
{
    TiledOutlineJobData& job = *static_cast<TiledOutlineJobData*>(userData);
    const SpriteSlice& slice = job.slices[sliceIndex];
    const int region = slice.index;
    const Polygon2D::Paths& paths = job.input.regions[region];
    Polygon2D::Paths& result = job.sliceOutput[sliceIndex];
    if (paths.empty())
        return;
    const bool adaptive = job.property.adaptiveTiling;
    Vector2f counts, tile;
    GetSliceTiling(slice, job.property.drawMode, adaptive, job.property.adaptiveTilingThreshold, counts, tile);
    // Rows outside, columns inside: AddTiledBoxCells finds a corner's copy by row * columns +
    // column and depends on this order.
    for (int r = 0; r < counts.y; ++r)
    {
        // Counts may be fractional. A count of 2.5 gives rows of height 1, 1 and 0.5; adaptive
        // tiling treats each tile as full.
        const float h = (counts.y - r > 1.0f || adaptive) ? 1.0f : counts.y - r;
        for (int col = 0; col < counts.x; ++col)
        {
            const float w = (counts.x - col > 1.0f || adaptive) ? 1.0f : counts.x - col;
            const Vector2f offset(col * tile.x, r * tile.y);
            for (const Polygon2D::Path& path : paths)
            {
                Polygon2D::Path out(kMemTempJobAlloc);
                if (w >= 1.0f && h >= 1.0f)
                {
                    for (const Vector2f& c : path)
                    {
                        const Vector2f placed(
                            slice.destinationPosition.x + offset.x + tile.x * 0.5f +
                                MapFull(c.x, slice.sourceSize.x, tile.x, OpenLeft(region)),
                            slice.destinationPosition.y + offset.y + tile.y * 0.5f +
                                MapFull(c.y, slice.sourceSize.y, tile.y, OpenBottom(region)));
                        // Shrinking a tile can squeeze separate points together, so near
                        // duplicates are dropped here.
                        if (!NearAny(out, placed, job.tolerance))
                            out.push_back(placed);
                    }
                }
                else
                {
                    const Vector2f base(slice.destinationPosition.x + offset.x, slice.destinationPosition.y + offset.y);
                    MapPartial(job, slice, region, path, tile.x * w, tile.y * h, base, out);
                }
                // Counted after merging and cutting, so slivers that lost too many points are left
                // out.
                if (static_cast<int>(out.size()) >= job.minimumPoints)
                    result.push_back(out);
            }
        }
    }
}

// Reads every slice's output, so it must run after all slice jobs. It appends to the polygon and
// leaves paths already there in place.
void CombineTiledOutline(void* userData)
{
    TiledOutlineJobData* job = static_cast<TiledOutlineJobData*>(userData);
    for (int i = 0; i < job->sliceCount; ++i)
        for (const Polygon2D::Path& path : job->sliceOutput[i])
        {
            if (path.empty())
                continue;
            const size_t index = job->output->GetPathCount();
            job->output->SetPathCount(index + 1);
            job->output->SetPath(static_cast<int>(index), path);
        }
    // This is the job data's last use on the polygon route.
    VELMO_DELETE(job, kMemTempJobAlloc);
}

TiledOutlineJobData* MakeJob(const SpriteTilingProperty& property, Polygon2D& out, float tolerance, int minimumPoints)
{
    TiledOutlineJobData* job = VELMO_NEW(TiledOutlineJobData, kMemTempJobAlloc);
    job->property = property;
    job->output = &out;
    job->tolerance = tolerance;
    job->minimumPoints = minimumPoints;
    // Places the pivot at zero: a new width of 10 with pivot 0.5 starts at -5.
    const Vector2f origin(-property.newSize.x * property.pivot.x, -property.newSize.y * property.pivot.y);
    ComputeSpriteSlices(property.border, origin, property.newSize, property.oldSize, job->slices, job->sliceCount);
    return job;
}
} // namespace

SpriteOutlineRegions::SpriteOutlineRegions()
{
    for (Polygon2D::Paths& r : regions)
        r = Polygon2D::Paths(kMemTempJobAlloc);
}

SpriteOutlineGrid::SpriteOutlineGrid(const SpriteTilingProperty& property)
{
    // With old width 10, pivot 0.5 and side borders of 2 (x) and 3 (z), the offset is 5, x1 = 2 -
    // 5 = -3 and x2 = 10 - 3 - 5 = 2.
    pivotOffset = Vector2f(property.pivot.x * property.oldSize.x, property.pivot.y * property.oldSize.y);
    x1 = property.border.x - pivotOffset.x;
    x2 = property.oldSize.x - property.border.z - pivotOffset.x;
    y1 = property.border.y - pivotOffset.y;
    y2 = property.oldSize.y - property.border.w - pivotOffset.y;
}

int SpriteOutlineGrid::RegionOf(const Vector2f& point) const
{
    // A point on a grid line belongs to the higher region, and there is no outer limit. With x1=-3
    // and x2=2, x=-3 is column 1, while x=2 and x=50 are both column 2.
    const int row = point.y >= y2 ? 2 : point.y >= y1 ? 1 : 0;
    const int column = point.x >= x2 ? 2 : point.x >= x1 ? 1 : 0;
    return row * 3 + column;
}

Vector2f SpriteOutlineGrid::RegionOrigin(int region) const
{
    // The region's lower left corner; subtracting it gives the slice-local coordinates that the
    // mapping functions expect.
    const float columns[3] = {-pivotOffset.x, x1, x2};
    const float rows[3] = {-pivotOffset.y, y1, y2};
    return Vector2f(columns[region % 3], rows[region / 3]);
}

// Walks each closed path edge by edge. The start point goes to its own region, and each grid line
// crossing is shared among the regions touching that line, so every part can close along its
// borders.
void SplitOutlineIntoRegions(const Polygon2D::Paths& paths, const SpriteTilingProperty& property, SpriteOutlineRegions& out)
{
    const SpriteOutlineGrid grid(property);
    const float xLines[2] = {grid.x1, grid.x2}, yLines[2] = {grid.y1, grid.y2};
    const float inf = INFINITY;
    // Region rectangles: inner bounds at the grid lines, outer sides open.
    float minX[9], maxX[9], minY[9], maxY[9];
    for (int region = 0; region < 9; ++region)
    {
        const int c = region % 3, r = region / 3;
        minX[region] = c == 0 ? -inf : xLines[c - 1];
        maxX[region] = c == 2 ? inf : xLines[c];
        minY[region] = r == 0 ? -inf : yLines[r - 1];
        maxY[region] = r == 2 ? inf : yLines[r];
    }
    dynamic_array<Vector2f> kept[9];
    for (dynamic_array<Vector2f>& k : kept)
        k = dynamic_array<Vector2f>(kMemTempJobAlloc);

    for (size_t v = 0; v < paths.size(); ++v)
    {
        const Polygon2D::Path& path = paths[v];
        if (path.empty())
            continue;
        for (size_t i = 0; i < path.size(); ++i)
        {
            const Vector2f previous = path[(i + path.size() - 1) % path.size()];
            const Vector2f current = path[i];
            const int from = grid.RegionOf(previous);
            const Vector2f origin = grid.RegionOrigin(from);
            // Every vertex is the start of exactly one edge, so adding only the start covers them
            // all once.
            AppendMerged(PathOf(out.regions[from], v), Vector2f(previous.x - origin.x, previous.y - origin.y));
            const int to = grid.RegionOf(current);
            // Regions are rectangles, so an edge with both ends in the same one never leaves it.
            if (to == from)
                continue;
            for (dynamic_array<Vector2f>& k : kept)
                k.clear();
            // Clamping gives each of the six regions its own nearest point to the crossing. With
            // grid lines at -3 and 2 on both axes, a crossing at (-3,0) reaches region 0 as
            // (-3,-3) and region 6 as (-3,2), the corners they need if the outline encloses them.
            auto keep = [&](const Vector2f& hit, const int* regions) {
                for (int n = 0; n < 6; ++n)
                {
                    const int region = regions[n];
                    kept[region].push_back(Vector2f(std::clamp(hit.x, minX[region], maxX[region]),
                                                    std::clamp(hit.y, minY[region], maxY[region])));
                }
            };
            const int rowA = from / 3, rowB = to / 3, colA = from % 3, colB = to % 3;
            for (int line = std::min(rowA, rowB); line < std::max(rowA, rowB); ++line)
            {
                Vector2f hit;
                if (!IntersectSegmentWithLine(previous, current, Vector2f(0, yLines[line]), Vector2f(1, yLines[line]), hit))
                    continue;
                // The two full rows on either side of this line.
                const int regions[6] = {line * 3, line * 3 + 1, line * 3 + 2, line * 3 + 3, line * 3 + 4, line * 3 + 5};
                keep(hit, regions);
            }
            for (int line = std::min(colA, colB); line < std::max(colA, colB); ++line)
            {
                Vector2f hit;
                if (!IntersectSegmentWithLine(previous, current, Vector2f(xLines[line], 0), Vector2f(xLines[line], 1), hit))
                    continue;
                const int regions[6] = {line, line + 1, line + 3, line + 4, line + 6, line + 7};
                keep(hit, regions);
            }
            for (int region = 0; region < 9; ++region)
            {
                if (kept[region].empty())
                    continue;
                // Row crossings were collected before column crossings, so they must be put back
                // in the order the edge meets them.
                SortPointsByDistance(kept[region], previous);
                const Vector2f o = grid.RegionOrigin(region);
                Polygon2D::Path& target = PathOf(out.regions[region], v);
                for (const Vector2f& p : kept[region])
                    AppendMerged(target, Vector2f(p.x - o.x, p.y - o.y));
            }
        }
    }
    for (Polygon2D::Paths& region : out.regions)
    {
        bool any = false;
        // Clamping can leave a lone corner in a region the outline merely passes by. A region
        // without any path of two or more points is emptied, so its slice job returns at once.
        for (const Polygon2D::Path& p : region)
            any = any || p.size() > 1;
        if (!any)
            region.clear();
    }
}

void GenerateTiledPolygonOutline(JobFence& fence, const SpriteTilingProperty& property, int minimumPoints,
                                 const Polygon2D::Paths& paths, Polygon2D& out, float tolerance)
{
    TiledOutlineJobData* job = MakeJob(property, out, tolerance, minimumPoints);
    // Done before scheduling, on the calling thread, so the jobs never touch the caller's paths.
    SplitOutlineIntoRegions(paths, property, job->input);
    ScheduleJobForEach(fence, &MapRegionOutlineToSlice, job, job->sliceCount, &CombineTiledOutline);
}

namespace
{
// The box's corner mapped through its region's slice: the first copy, or
// the last one.
struct BoxJob
{
    // Owned: BuildTiledBoxOutline frees it along with the box job.
    TiledOutlineJobData* data;
    Vector2f a, b;
};

// A corner of the box mapped through its region's slice: one copy per tile
// of the slice (rows from the bottom, columns from the left), with the
// slice's placement and tiling for the cells between copies.
struct CornerCopies
{
    SpriteSlice slice;
    Vector2f counts;
    Vector2f tile;
    // Row stride of the two lists. It rounds up because a partial tile also yields a copy.
    int columns = 0;
    dynamic_array<Vector2f> first{kMemTempJobAlloc}; // each tile's first point
    dynamic_array<Vector2f> last{kMemTempJobAlloc};  // and its last
};

bool MapCorner(TiledOutlineJobData& job, const SpriteOutlineGrid& grid, Vector2f corner, int otherRegion, CornerCopies& out)
{
    // A border of zero width is never the corner's region.
    int row = corner.y >= grid.y2 ? 2 : corner.y >= grid.y1 ? 1 : 0;
    int column = corner.x >= grid.x2 ? 2 : corner.x >= grid.x1 ? 1 : 0;
    const float top = job.property.oldSize.y - grid.pivotOffset.y, right = job.property.oldSize.x - grid.pivotOffset.x;
    // With no top border, y2 coincides with the sprite's top, and a corner there would pick an
    // empty band; it joins the middle row instead. The next three tests do the same for the other
    // sides.
    if (row == 2 && std::fabs(top - grid.y2) <= 1e-6f)
        row = 1;
    if (row == 0 && std::fabs(grid.y1 + grid.pivotOffset.y) <= 1e-6f)
        row = 1;
    if (column == 2 && std::fabs(right - grid.x2) <= 1e-6f)
        column = 1;
    if (column == 0 && std::fabs(grid.x1 + grid.pivotOffset.x) <= 1e-6f)
        column = 1;
    // Once in the middle band, a corner that overhangs a borderless sprite is pulled back to its
    // edge.
    if (row == 1)
        corner.y = std::clamp(corner.y, grid.y1, grid.y2);
    if (column == 1)
        corner.x = std::clamp(corner.x, grid.x1, grid.x2);
    auto findSlice = [&](int region) {
        for (int i = 0; i < job.sliceCount; ++i)
            if (job.slices[i].index == region)
                return i;
        return -1;
    };
    int region = row * 3 + column;
    int slice = findSlice(region);
    // When the corner's own region has no slice, those sharing its row or column are tried, then
    // the other corner's region.
    for (int n = 0; slice < 0 && n < 3; ++n)
    {
        slice = findSlice(row * 3 + n);
        if (slice < 0)
            slice = findSlice(n * 3 + column);
    }
    if (slice < 0)
        slice = findSlice(otherRegion);
    if (slice < 0)
        return false;
    // The fallback may have changed the region, and the local coordinates must be relative to the
    // one really used.
    region = job.slices[slice].index;
    const Vector2f origin = grid.RegionOrigin(region);
    // Borrows the job's input and output lists as scratch space. A one-point path passes the size
    // test only because box jobs are made with a minimum of 1.
    job.input.regions[region].clear();
    Polygon2D::Path point(kMemTempJobAlloc);
    point.push_back(Vector2f(corner.x - origin.x, corner.y - origin.y));
    job.input.regions[region].push_back(point);
    // Both corners can land in the same slice, so the first corner's copies must not remain.
    job.sliceOutput[slice].clear();
    MapRegionOutlineToSlice(&job, static_cast<unsigned>(slice));
    job.input.regions[region].clear();
    const Polygon2D::Paths& copies = job.sliceOutput[slice];
    for (const Polygon2D::Path& copy : copies)
        if (!copy.empty())
        {
            // A partial tile may return several points for the corner; the lower corner reads the
            // first and the upper corner the last.
            out.first.push_back(copy.front());
            out.last.push_back(copy.back());
        }
    if (out.first.empty())
        return false;
    out.slice = job.slices[slice];
    GetSliceTiling(out.slice, job.property.drawMode, job.property.adaptiveTiling, job.property.adaptiveTilingThreshold, out.counts,
                   out.tile);
    out.columns = std::max(1, static_cast<int>(std::ceil(out.counts.x)));
    return true;
}

// Where a corner lies across the middle band of an axis, 0 outside it.
float BandPosition(float v, float low, float high, bool fromLow)
{
    // Also prevents division by a vanishing band. For a band from -3 to 2, v=-2 gives 0.2 from the
    // low side and 0.8 from the high side. A corner exactly on the side measured from gives 0, the
    // same as outside.
    if (high - low < 1e-6f || v < low || v > high)
        return 0.0f;
    return (fromLow ? v - low : high - v) / (high - low);
}

void AddBoxPath(Polygon2D& output, float x0, float y0, float x1, float y1)
{
    Polygon2D::Path path(kMemTempJobAlloc);
    // Lower left, upper left, upper right, lower right: clockwise with y up when the first corner
    // is the lower one.
    path.push_back(Vector2f(x0, y0));
    path.push_back(Vector2f(x0, y1));
    path.push_back(Vector2f(x1, y1));
    path.push_back(Vector2f(x1, y0));
    const size_t index = output.GetPathCount();
    output.SetPathCount(index + 1);
    output.SetPath(static_cast<int>(index), path);
}

// One box per cell of the tiled corners: A's copy at the lower left, B's at
// the upper right, tile edges between them where B lies outside the band.
void AddTiledBoxCells(Polygon2D& output, const CornerCopies& a, const CornerCopies& b, bool allA, bool allB, const Vector2f& relativeB)
{
    // Truncated, so a partial tile gets no cell of its own: 2.5 columns make 2 cells. The stride
    // is still 3, so the copy at column 1, row 1 has index 4.
    const int nAx = std::max(1, static_cast<int>(a.counts.x)), nAy = std::max(1, static_cast<int>(a.counts.y));
    const int nBx = std::max(1, static_cast<int>(b.counts.x)), nBy = std::max(1, static_cast<int>(b.counts.y));
    auto copyOf = [](const CornerCopies& corner, const dynamic_array<Vector2f>& points, bool all, int c, int r, bool useLast,
                     Vector2f& out) {
        // A corner that does not repeat gives the same point to every cell.
        if (!all)
        {
            out = useLast ? points.back() : points.front();
            return true;
        }
        const size_t index = static_cast<size_t>(r) * static_cast<size_t>(corner.columns) + static_cast<size_t>(c);
        // The output argument is left untouched here, so the caller must have set it already or
        // handle the failure.
        if (index >= points.size())
            return false;
        out = points[index];
        return true;
    };
    const int rows = std::max(nAy, nBy), columns = std::max(nAx, nBx);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            const int cA = std::min(c, nAx - 1), rA = std::min(r, nAy - 1);
            const int cB = std::min(c, nBx - 1), rB = std::min(r, nBy - 1);
            Vector2f lower = a.first.front();
            copyOf(a, a.first, allA, cA, rA, false, lower);
            // Past A's last tile there is no copy of A, so the cell starts at B's tile edge.
            if (c > nAx - 1)
                lower.x = b.slice.destinationPosition.x + c * b.tile.x;
            if (r > nAy - 1)
                lower.y = b.slice.destinationPosition.y + r * b.tile.y;
            Vector2f upper;
            if (!copyOf(b, b.last, allB, cB, rB, true, upper))
                upper = Vector2f(a.slice.destinationPosition.x + (c + 1) * a.tile.x, a.slice.destinationPosition.y + (r + 1) * a.tile.y);
            // B stands in a border here, so only the last column reaches it. With three columns of
            // width 4 starting at 0, the first two cells end at 4 and 8, and the third ends at B.
            if (relativeB.x <= 0.0f && c != nAx - 1)
                upper.x = a.slice.destinationPosition.x + (c + 1) * a.tile.x;
            if (relativeB.y <= 0.0f && r != nAy - 1)
                upper.y = a.slice.destinationPosition.y + (r + 1) * a.tile.y;
            AddBoxPath(output, lower.x, lower.y, upper.x, upper.y);
        }
}

void BuildTiledBoxOutline(void* userData)
{
    BoxJob* box = static_cast<BoxJob*>(userData);
    TiledOutlineJobData& job = *box->data;
    const SpriteOutlineGrid grid(job.property);
    // A is measured from the band's low side and B from its high side, so zero means no gap
    // between the corner and that side, or a corner outside the band.
    const Vector2f relativeA(BandPosition(box->a.x, grid.x1, grid.x2, true), BandPosition(box->a.y, grid.y1, grid.y2, true));
    const Vector2f relativeB(BandPosition(box->b.x, grid.x1, grid.x2, false), BandPosition(box->b.y, grid.y1, grid.y2, false));
    const int regionB = grid.RegionOf(box->b), regionA = grid.RegionOf(box->a);
    CornerCopies a, b;
    // The corners are mapped one after the other because they share the job's scratch lists. If
    // either fails, no box is added, but the cleanup below still runs.
    if (MapCorner(job, grid, box->a, regionB, a) && MapCorner(job, grid, box->b, regionA, b))
    {
        const bool tiling = job.property.drawMode == kSpriteDrawModeTiled;
        // A corner repeats only in tiled mode and when it lies inside the middle band on at least
        // one axis; otherwise one box spans from A's first copy to B's last.
        const bool allA = tiling && (relativeA.x > 0.0f || relativeA.y > 0.0f);
        const bool allB = tiling && (relativeB.x > 0.0f || relativeB.y > 0.0f);
        if (!allA && !allB)
            AddBoxPath(*job.output, a.first.front().x, a.first.front().y, b.last.back().x, b.last.back().y);
        else
            AddTiledBoxCells(*job.output, a, b, allA, allB, relativeB);
    }
    // Freed before the box, which holds the only pointer to it.
    VELMO_DELETE(box->data, kMemTempJobAlloc);
    VELMO_DELETE(box, kMemTempJobAlloc);
}
} // namespace

void GenerateTiledBoxOutline(JobFence& fence, const SpriteTilingProperty& property, const Vector2f& boxMin, const Vector2f& boxMax,
                             Polygon2D& out, float tolerance)
{
    BoxJob* box = VELMO_NEW(BoxJob, kMemTempJobAlloc);
    // The minimum of 1 lets single corners through the slice mapping as paths.
    box->data = MakeJob(property, out, tolerance, 1);
    // Must be set before scheduling, since the job may start at once.
    box->data->box = true;
    box->a = boxMin;
    box->b = boxMax;
    ScheduleJob(fence, &BuildTiledBoxOutline, box);
}
