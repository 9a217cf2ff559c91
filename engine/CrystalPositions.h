// Fractional positions compared within the position tolerance, operators' integer rotations and
// their products, and lengths under the cell's metric, shared by the crystal's site lists
// (QLCrystal.cpp) and its symmetry expansion (QLCrystalExpansion.cpp).
#pragma once

#include "QLSite.h"
#include "SymmetryOperator.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace QLCrystalPositions
{
// Positions equal within this, per coordinate (single precision 1.1e-4).
inline constexpr double kPositionTolerance = 0.00011000000085914508;

// Fractional coordinates equal modulo whole cells: 0.99995 and 0 are one position.
inline bool SameCoordinate(double a, double b)
{
    const double diff = a - b;
    return std::fabs(diff - std::round(diff)) < kPositionTolerance;
}

inline bool WithinTolerance(const QLPosition& a, const QLPosition& b)
{
    return SameCoordinate(a[0], b[0]) && SameCoordinate(a[1], b[1]) && SameCoordinate(a[2], b[2]);
}

// Fewer site images than this are made on the calling thread.
inline constexpr std::size_t kParallelSiteImages = 4096;

using QLRotation = std::array<int, 9>;  // fractional, row-major

inline QLRotation IntegerRotation(const CSymmetryOperator& op)
{
    QLRotation rotation;
    for (std::size_t r = 0; r < 9; ++r)
        rotation[r] = static_cast<int>(std::lround(op.m_rotation[r / 3][r % 3]));
    return rotation;
}

// a·b, as applying b and then a.
inline QLRotation RotationProduct(const QLRotation& a, const QLRotation& b)
{
    QLRotation product{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                product[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return product;
}

// The squared length of the fractional step d under the cell's metric g (row-major), in Å².
inline double SquaredLength(const double d[3], const double g[9])
{
    double squared = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            squared += d[i] * g[3 * i + j] * d[j];
    return squared;
}
}
