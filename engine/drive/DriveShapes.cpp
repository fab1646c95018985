/*
 * Tabulates five waveshaping curves together with their integrals. A shared template samples a
 * curve over the table's range, sums the integral point by point and packs both into cells for the
 * two-lane lookup. The builders differ in the curve they pass in, and the accessor keeps one
 * finished set for the whole program.
 */
#include "engine/drive/DriveShapes.h"

#include <cmath>

namespace tesk
{
namespace
{
template <typename Shape>
ShapeTable buildTable (Shape&& shape)
{
    ShapeTable table;
    // The range spans 512 / (1/16) = 8192 steps, so this gives 1 - (-8192) = 8193 points, one more
    // than there are cells. It has to equal kPoints, from which cellsOf () takes its last cell.
    const auto count = 1 - static_cast<int> (-2.0 * table.range / table.step);
    table.values.resize (static_cast<size_t> (count));
    table.antiderivative.resize (static_cast<size_t> (count));

    for (int i = 0; i < count; ++i)
    {
        const auto x = static_cast<double> (i) * table.step - table.range;
        const auto index = static_cast<size_t> (i);
        table.values[index] = shape (x);
        // The trapezoid rule is exact for straight lines between points, so integral () stays
        // continuous from one cell to the next.
        table.antiderivative[index] = i == 0 ? 0.0
                                             : table.antiderivative[index - 1]
                                                   + table.step * 0.5 * (table.values[index - 1] + table.values[index]);
    }

    table.cells.resize (static_cast<size_t> (count - 1));

    for (size_t j = 0; j < table.cells.size(); ++j)
        table.cells[j] = { table.antiderivative[j], table.values[j], (table.values[j + 1] - table.values[j]) * (1.0 / table.step) * 0.5, 0.0 };

    return table;
}
} // namespace

ShapeTable buildHardShapeTable()
{
    return buildTable ([] (double x) { return static_cast<double> (smoothHardClip (static_cast<float> (x))); });
}

ShapeTable buildFoldShapeTable()
{
    return buildTable ([] (double x) { return std::sin (x / (1.0 + std::abs (x) / 12.0)); });
}

ShapeTable buildWideTanhTable()
{
    return buildTable ([] (double x) { return std::tanh (0.1 * x); });
}

ShapeTable buildHalfTanhTable()
{
    return buildTable ([] (double x) {
        const auto t = std::tanh (0.5 * x);
        return t * t;
    });
}

const std::array<ShapeTable, static_cast<size_t> (DriveShape::count)>& driveShapeTables()
{
    // The order has to follow the values of DriveShape, which number the tables.
    static const std::array<ShapeTable, static_cast<size_t> (DriveShape::count)> tables {
        buildTable ([] (double x) { return std::tanh (x); }),
        buildHardShapeTable(),
        buildFoldShapeTable(),
        buildWideTanhTable(),
        buildHalfTanhTable(),
    };

    return tables;
}
} // namespace tesk
