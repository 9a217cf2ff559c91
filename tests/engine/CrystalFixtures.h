// Small crystals built in code for the engine tests (structure files are read elsewhere).
#pragma once

#include "QLCrystal.h"

#include <cmath>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace crystalfixtures
{
struct SiteDef
{
    const wchar_t* label;
    const wchar_t* element;
    double x, y, z;
    double occupancy = 1.0;
};

inline CQLSite MakeSite(const SiteDef& def)
{
    CQLSite site;
    site.m_label = def.label;
    site.m_x = def.x;
    site.m_y = def.y;
    site.m_z = def.z;
    site.m_species.emplace_back(def.element, def.occupancy);
    return site;
}

// Cell, symbol and asymmetric-unit sites, prepared in the order structure readers use.
inline CQLCrystal MakeCrystal(double a, double b, double c, double alpha, double beta, double gamma,
                              const wchar_t* symbol, std::initializer_list<SiteDef> sites, int originChoice = 0)
{
    CQLCrystal crystal;
    crystal.m_a = a;
    crystal.m_b = b;
    crystal.m_c = c;
    crystal.m_alpha = alpha;
    crystal.m_beta = beta;
    crystal.m_gamma = gamma;
    crystal.ComputeMetrics();
    crystal.ComputeReciprocalMetric();
    crystal.m_spaceGroupSymbol = symbol;
    crystal.m_originChoice = originChoice;
    for (const auto& def : sites)
        crystal.m_sites.push_back(MakeSite(def));
    crystal.InstallOperatorsFromSymbol();
    crystal.ExpandSitesBySymmetry();
    return crystal;
}

inline CQLCrystal NaCl()
{
    return MakeCrystal(5.64, 5.64, 5.64, 90, 90, 90, L"F m -3 m",
                       {{L"Na1", L"Na", 0, 0, 0}, {L"Cl1", L"Cl", 0.5, 0.5, 0.5}});
}

inline CQLCrystal Rutile()
{
    return MakeCrystal(4.5937, 4.5937, 2.9587, 90, 90, 90, L"P 42/m n m",
                       {{L"Ti1", L"Ti", 0, 0, 0}, {L"O1", L"O", 0.3048, 0.3048, 0}});
}

inline CQLCrystal Magnesium()
{
    return MakeCrystal(3.2094, 3.2094, 5.2108, 90, 90, 120, L"P 63/m m c",
                       {{L"Mg1", L"Mg", 1.0 / 3.0, 2.0 / 3.0, 0.25}});
}

inline CQLCrystal ZincBlende()
{
    return MakeCrystal(5.409, 5.409, 5.409, 90, 90, 90, L"F -4 3 m",
                       {{L"Zn1", L"Zn", 0, 0, 0}, {L"S1", L"S", 0.25, 0.25, 0.25}});
}

// Everything in the cell listed as P 1: no merging, every candidate its own reflexion.
inline CQLCrystal TriclinicCopper()
{
    return MakeCrystal(3.5, 4.0, 4.5, 80, 85, 95, L"P 1", {{L"Cu1", L"Cu", 0.1, 0.2, 0.3}});
}

// Why the positions of site i are not one orbit of the crystal's space group: each operator must
// take each position onto one of them, every position must be an image of the first, and no two
// may be one; empty when they are an orbit. Positions are compared to 2e-5 of the cell, as the
// expansion puts coordinates within 1e-5 of a cell edge on it.
inline std::string OrbitFault(const CQLCrystal& crystal, std::size_t i)
{
    std::vector<CSymmetryOperator> ops;
    crystal.GetFullOperatorList(ops);
    const auto& s = crystal.m_originShift;
    const auto& positions = crystal.m_sites.at(i).m_positions;
    constexpr double kTolerance = 2e-5;
    constexpr long long kSteps = 50000;  // of kTolerance each: points that close are a key apart at most
    using Key = std::array<long long, 3>;
    using Points = std::map<Key, std::vector<QLPosition>>;
    const auto key = [](const QLPosition& p) {
        Key k;
        for (int c = 0; c < 3; ++c)
            k[c] = std::llround((p[c] - std::floor(p[c])) * kSteps) % kSteps;
        return k;
    };
    const auto insert = [&](Points& points, const QLPosition& p) { points[key(p)].push_back(p); };
    // Held within kTolerance per coordinate, across the cell edge too.
    const auto find = [&](const Points& points, const QLPosition& p) {
        const Key k = key(p);
        for (int n = 0; n < 27; ++n)
        {
            const Key near = {(k[0] + n % 3 - 1 + kSteps) % kSteps, (k[1] + n / 3 % 3 - 1 + kSteps) % kSteps,
                              (k[2] + n / 9 - 1 + kSteps) % kSteps};
            const auto there = points.find(near);
            if (there != points.end())
                for (const QLPosition& q : there->second)
                    if (std::fabs(std::remainder(p[0] - q[0], 1.0)) <= kTolerance &&
                        std::fabs(std::remainder(p[1] - q[1], 1.0)) <= kTolerance &&
                        std::fabs(std::remainder(p[2] - q[2], 1.0)) <= kTolerance)
                        return true;
        }
        return false;
    };
    const auto image = [&](const CSymmetryOperator& op, const QLPosition& p) {
        const double shifted[3] = {p[0] + s[0], p[1] + s[1], p[2] + s[2]};
        double out[3];
        op.Apply(shifted, out);
        return QLPosition{out[0] - s[0], out[1] - s[1], out[2] - s[2]};
    };
    if (positions.empty())
        return "no positions";
    Points held, reached;
    for (std::size_t j = 0; j < positions.size(); ++j)
    {
        if (find(held, positions[j]))
            return "position " + std::to_string(j) + " is an earlier one";
        insert(held, positions[j]);
    }
    for (const auto& op : ops)
        insert(reached, image(op, positions[0]));
    for (std::size_t j = 0; j < positions.size(); ++j)
    {
        if (!find(reached, positions[j]))
            return "position " + std::to_string(j) + " is no image of the first";
        for (const auto& op : ops)
            if (!find(held, image(op, positions[j])))
                return "operator " + op.Format(1).ToUtf8() + " takes position " + std::to_string(j) + " elsewhere";
    }
    return std::string();
}

inline const CQLReflexion* Find(const CQLCrystal& crystal, int h, int k, int l)
{
    auto r = crystal.FindReflexion(h, k, l);
    return r.get();
}
}
