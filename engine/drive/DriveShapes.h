#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <emmintrin.h>

namespace tesk
{
// A waveshaper tabulated on -256..256 with its running integral, so that antiderivative
// anti-aliasing costs two table lookups per sample instead of a transcendental function.
struct ShapeTable
{
    static constexpr double kRange = 256.0;
    static constexpr double kStep = 1.0 / 16.0;
    static constexpr int kPoints = 8193;
    static constexpr double kSameInput = 1.0e-6;

    // Fixed, and the step a power of two, so that dividing by it is an exact multiplication.
    static constexpr double range = kRange;
    static constexpr double step = kStep;
    static_assert (kStep * 16.0 == 1.0, "the cell size must be a power of two");
    std::vector<double> values;
    std::vector<double> antiderivative;

    // What integral () reads of cell j, in one 32-byte line for kernels that fetch four cells at
    // once; slope is the same expression integral () evaluates, so it holds the same bits.
    struct alignas (32) Cell
    {
        double antiderivative, value, slope, unused;
    };

    std::vector<Cell> cells;

    // The integral from -range of the linearly interpolated shape, extended linearly outside.
    double integral (double x) const noexcept
    {
        const auto last = values.size() - 1;

        if (x < -range)
            return antiderivative[0] + (x + range) * values[0];

        if (x > range)
            return antiderivative[last] + (x - range) * values[last];

        const auto position = (x + range) / step;
        const auto j = cell (position);
        const auto delta = (position - whole (j)) * step;
        return antiderivative[j] + values[j] * delta + (values[j + 1] - values[j]) / step * 0.5 * delta * delta;
    }

    // The mean of the shape between the previous and the current input.
    double adaa (double x, double x1) const noexcept
    {
        if (std::abs (x - x1) > kSameInput)
            return (integral (x) - integral (x1)) / (x - x1);

        const auto mid = std::clamp ((x + x1) * 0.5, -range, range);
        const auto position = (mid + range) / step;
        const auto j = cell (position);
        return values[j] + (values[j + 1] - values[j]) * (position - whole (j));
    }

    // adaa (x, x1) for a caller that walks a stream: previousIntegral holds integral (x1) and
    // becomes integral (x), so each sample costs one integral instead of two.
    double adaaStep (double x, double x1, double& previousIntegral) const noexcept
    {
        const auto current = integral (x);
        const auto previous = previousIntegral;
        previousIntegral = current;

        if (std::abs (x - x1) > kSameInput)
            return (current - previous) / (x - x1);

        return adaa (x, x1);
    }

    // integral () of two inputs at once, lane for lane the same operations; a lane outside the
    // table takes the scalar path.
    [[gnu::always_inline]] __m128d integral (__m128d x) const noexcept
    {
        if (! inside (x))
        {
            alignas (16) double lanes[2];
            _mm_store_pd (lanes, x);
            return _mm_setr_pd (integral (lanes[0]), integral (lanes[1]));
        }

        __m128d delta;
        alignas (16) unsigned offset[2];
        cellsOf (x, delta, offset);
        return cellIntegral (offset, delta);
    }

    // The constants inside () and cellsOf () work with, which a kernel may take once and keep.
    struct Scale
    {
        __m128d sign, range, perStep, last, step;
    };

    static Scale scale() noexcept
    {
        return { _mm_set1_pd (-0.0), _mm_set1_pd (kRange), _mm_set1_pd (1.0 / kStep), _mm_set1_pd (kPoints - 2), _mm_set1_pd (kStep) };
    }

    // Whether both lanes are inside the table.
    [[gnu::always_inline]] static bool inside (__m128d x, const Scale& k = scale()) noexcept
    {
        return _mm_movemask_pd (_mm_cmple_pd (_mm_andnot_pd (k.sign, x), k.range)) == 3;
    }

    // Where two inputs inside the table fall in it: each lane's distance into its cell, and the
    // cells' byte offsets. Every table has the same cells, so one call serves them all.
    [[gnu::always_inline]] static void cellsOf (__m128d x, __m128d& delta, unsigned* offset, const Scale& k = scale()) noexcept
    {
        // Inside the table the position is at least 0, so clamping it before the conversion picks
        // the cell that clamping the index would.
        static_assert (sizeof (Cell) == 32, "a cell's offset is its index times 32");
        static_assert (kPoints == 1 + static_cast<int> (2.0 * kRange / kStep), "the cells of every table");
        const auto position = _mm_mul_pd (_mm_add_pd (x, k.range), k.perStep);
        const auto j = _mm_cvttpd_epi32 (_mm_min_pd (position, k.last));
        delta = _mm_mul_pd (_mm_sub_pd (position, _mm_cvtepi32_pd (j)), k.step);
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (offset), _mm_slli_epi32 (j, 5));
    }

    // integral () in the two cells cellsOf () found.
    [[gnu::always_inline]] __m128d cellIntegral (const unsigned* offset, __m128d delta) const noexcept
    {
        const auto* base = reinterpret_cast<const char*> (cells.data());
        const auto* c0 = reinterpret_cast<const double*> (base + offset[0]);
        const auto* c1 = reinterpret_cast<const double*> (base + offset[1]);
        const auto first = _mm_load_pd (c0), second = _mm_load_pd (c1);
        const auto a = _mm_unpacklo_pd (first, second);
        const auto v0 = _mm_unpackhi_pd (first, second);
        const auto slope = _mm_unpacklo_pd (_mm_load_pd (c0 + 2), _mm_load_pd (c1 + 2));
        return _mm_add_pd (_mm_add_pd (a, _mm_mul_pd (v0, delta)), _mm_mul_pd (_mm_mul_pd (slope, delta), delta));
    }

    // adaaStep () of two streams at once.
    [[gnu::always_inline]] __m128d adaaStep (__m128d x, __m128d x1, __m128d& previousIntegral) const noexcept
    {
        const auto current = integral (x);
        const auto previous = previousIntegral;
        previousIntegral = current;
        return mean (x, x1, current, previous);
    }

    // adaa () of two streams whose integrals at x and x1 are known.
    [[gnu::always_inline]] __m128d mean (__m128d x, __m128d x1, __m128d current, __m128d previous) const noexcept
    {
        const auto difference = _mm_sub_pd (x, x1);
        const auto apart = _mm_cmpgt_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), difference), _mm_set1_pd (kSameInput));
        const auto y = _mm_div_pd (_mm_sub_pd (current, previous), difference);

        if (_mm_movemask_pd (apart) == 3)
            return y;

        alignas (16) double lanes[2], inputs[2], previousInputs[2];
        _mm_store_pd (lanes, y);
        _mm_store_pd (inputs, x);
        _mm_store_pd (previousInputs, x1);
        const auto mask = _mm_movemask_pd (apart);

        for (int lane = 0; lane < 2; ++lane)
            if ((mask & (1 << lane)) == 0)
                lanes[lane] = adaa (inputs[lane], previousInputs[lane]);

        return _mm_load_pd (lanes);
    }

private:
    size_t cell (double position) const noexcept
    {
        const auto highest = static_cast<long> (values.size()) - 2;
        return static_cast<size_t> (std::clamp (static_cast<long> (position), 0L, highest));
    }

    // A cell index as a double by the signed conversion, which costs one instruction.
    static double whole (size_t j) noexcept { return static_cast<double> (static_cast<long> (j)); }
};

enum class DriveShape { tanh = 0, hard = 1, fold = 2, wideTanh = 3, halfTanh = 4, count = 5 };

// x⁸ would overflow far out where the rounded clip is ±1 to the last bit anyway.
constexpr float kHardClipFlat = 1.0e4f;

// x / (1 + x⁸)^(1/8): a hard clip with a rounded knee, in single precision.
inline float smoothHardClip (float x) noexcept
{
    x = std::clamp (x, -kHardClipFlat, kHardClipFlat);
    const auto x2 = x * x;
    const auto x4 = x2 * x2;
    return x / std::sqrt (std::sqrt (std::sqrt (x4 * x4 + 1.0f)));
}

ShapeTable buildHardShapeTable();
ShapeTable buildFoldShapeTable();
ShapeTable buildWideTanhTable();
ShapeTable buildHalfTanhTable();

// The five tables, built once on first use (the engine asks at prepare time) and read-only after.
const std::array<ShapeTable, static_cast<size_t> (DriveShape::count)>& driveShapeTables();
} // namespace tesk
