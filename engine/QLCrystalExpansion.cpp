// Symmetry expansion of the sites: the positions of each site are one orbit of the space group,
// its images that are one atom joined at the special position its site symmetry demands.
#include "QLCrystal.h"

#include "CrystalPositions.h"
#include "EngineConstants.h"
#include "WorkerTeam.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>

using namespace QLCrystalPositions;
using namespace QLEngineConstants;

namespace
{
// Images of one site closer than this (Å) are one atom whatever decimals the file gave: coordinates
// given to three decimals next to a special position (0.333 for 1/3) put its images up to some
// 0.01 Å apart, while split sites lie tenths of an Å apart.
constexpr double kSameAtomDistance = 0.02;
// Images this far apart (Å) are not joined by the rounding of the coordinates, however few decimals
// the file gave: a partly occupied site split that finely is meant.
constexpr double kDistinctAtomDistance = 0.05;
// Images of one site closer than this (Å) cannot each hold an atom: where their occupancies add up
// to more than one, they are one atom.
constexpr double kOverlapDistance = 0.5;
// A mean over a site-symmetry group stays where each of its operators puts it to within this
// (fractional), what the rounding of doubles leaves; farther, the operators fix no point together.
constexpr double kFixedPointTolerance = 1e-9;
// The largest space group has 192 operators besides whole-cell shifts; a longer list is no group.
constexpr std::size_t kLargestGroup = 192;
// No entry of a crystallographic rotation, in any cell of the crystal's, is larger than this.
constexpr int kLargestEntry = 4;

// Whether the box |δ_i| ≤ halfWidth_i about a site meets the points that a group of operators
// leaves in place: the rotations of its members and the step from the site to their mean (a point
// of that fixed space) describe it. The mean of the rotations projects onto the directions in
// which the fixed space extends.
bool BoxMeetsFixedSpace(const std::vector<QLRotation>& rotations, const double toMean[3], const double halfWidth[3])
{
    constexpr double kSlack = 1e-12;
    double basis[3][3];
    int dim = 0;
    for (int column = 0; column < 3 && dim < 3; ++column)
    {
        double v[3] = {0.0, 0.0, 0.0};
        for (const QLRotation& r : rotations)
            for (int i = 0; i < 3; ++i)
                v[i] += r[3 * i + column] / static_cast<double>(rotations.size());
        for (int b = 0; b < dim; ++b)
        {
            const double along = v[0] * basis[b][0] + v[1] * basis[b][1] + v[2] * basis[b][2];
            for (int i = 0; i < 3; ++i)
                v[i] -= along * basis[b][i];
        }
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (length < 1e-9)
            continue;
        for (int i = 0; i < 3; ++i)
            basis[dim][i] = v[i] / length;
        ++dim;
    }
    switch (dim)
    {
    case 0:  // a point
        for (int i = 0; i < 3; ++i)
            if (std::fabs(toMean[i]) > halfWidth[i] + kSlack)
                return false;
        return true;
    case 1:  // a line: the stretches of it within each pair of faces must overlap
    {
        double low = -HUGE_VAL, high = HUGE_VAL;
        for (int i = 0; i < 3; ++i)
        {
            const double v = basis[0][i];
            if (std::fabs(v) < 1e-12)
            {
                if (std::fabs(toMean[i]) > halfWidth[i] + kSlack)
                    return false;
                continue;
            }
            const double a = (-halfWidth[i] - kSlack - toMean[i]) / v, b = (halfWidth[i] + kSlack - toMean[i]) / v;
            low = std::max(low, std::min(a, b));
            high = std::min(high, std::max(a, b));
        }
        return low <= high;
    }
    case 2:  // a plane: its normal's reach over the box must cover the plane's offset
    {
        const double n[3] = {basis[0][1] * basis[1][2] - basis[0][2] * basis[1][1],
                             basis[0][2] * basis[1][0] - basis[0][0] * basis[1][2],
                             basis[0][0] * basis[1][1] - basis[0][1] * basis[1][0]};
        double reach = 0.0;
        for (int i = 0; i < 3; ++i)
            reach += std::fabs(n[i]) * (halfWidth[i] + kSlack);
        return std::fabs(n[0] * toMean[0] + n[1] * toMean[1] + n[2] * toMean[2]) <= reach;
    }
    default:
        return true;
    }
}

// Where one operator puts a point, as the step from the point to the nearest whole-cell copy of its
// image, and that step's squared length in Å².
struct ImageStep
{
    double step[3];
    double squared;

    bool WithinFractionalTolerance() const
    {
        return std::fabs(step[0]) < kPositionTolerance && std::fabs(step[1]) < kPositionTolerance &&
               std::fabs(step[2]) < kPositionTolerance;
    }
};

// The expansion's operators as a group modulo whole cells. Products are found as they are asked for
// and kept, from any worker: most sites need none, a site on a special position a few rows.
class COperatorGroup
{
public:
    explicit COperatorGroup(std::vector<CSymmetryOperator> ops) : m_ops(std::move(ops))
    {
        const std::size_t n = m_ops.size();
        m_rotations.reserve(n);
        for (const auto& op : m_ops)
            m_rotations.push_back(IntegerRotation(op));
        static constexpr QLRotation kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (std::size_t k = 0; k < n && m_identity < 0; ++k)
            if (m_rotations[k] == kIdentity && WithinTolerance(Translation(k), {0.0, 0.0, 0.0}))
                m_identity = static_cast<int>(k);
        // Entries of a space group's rotations are small; a list with others (a damaged file's) is no
        // group, and its products are never formed.
        const bool small = std::all_of(m_rotations.begin(), m_rotations.end(), [](const QLRotation& r) {
            return std::all_of(r.begin(), r.end(), [](int e) { return e >= -kLargestEntry && e <= kLargestEntry; });
        });
        if (m_identity < 0 || n > kLargestGroup || !small)
            return;
        for (std::size_t k = 0; k < n; ++k)
            m_byRotation[m_rotations[k]].push_back(k);
        m_products = std::make_unique<std::atomic<int>[]>(n * n);
        for (std::size_t k = 0; k < n * n; ++k)
            m_products[k].store(kUnknown, std::memory_order_relaxed);
    }

    std::size_t Size() const { return m_ops.size(); }
    // A list whose products Generate may form.
    bool IsGroupCandidate() const { return static_cast<bool>(m_products); }
    bool HasIdentity() const { return m_identity >= 0; }
    // SIZE_MAX for a list without the identity.
    std::size_t Identity() const { return m_identity >= 0 ? static_cast<std::size_t>(m_identity) : SIZE_MAX; }
    const QLRotation& Rotation(std::size_t k) const { return m_rotations[k]; }

    // Where operator k puts the point p (coordinates with the origin shift added).
    ImageStep StepOf(std::size_t k, const double p[3], const double g[9]) const
    {
        ImageStep s;
        double image[3];
        m_ops[k].Apply(p, image);
        for (int c = 0; c < 3; ++c)
        {
            const double diff = image[c] - p[c];
            s.step[c] = diff - std::round(diff);
        }
        s.squared = SquaredLength(s.step, g);
        return s;
    }

    void Apply(std::size_t k, const double p[3], double out[3]) const { m_ops[k].Apply(p, out); }

    // The members of the group the generators make, the identity first; false when the operators
    // are no group (a file's list that lacks a product), members then being undefined.
    bool Generate(const std::vector<std::size_t>& generators, std::vector<std::size_t>& members,
                  std::vector<char>& isMember) const
    {
        if (!m_products)
            return false;
        members.assign(1, Identity());
        isMember.assign(m_ops.size(), 0);
        isMember[Identity()] = 1;
        for (std::size_t i = 0; i < members.size(); ++i)
            for (std::size_t g : generators)
            {
                const int product = ProductOrNone(members[i], g);
                if (product < 0)
                    return false;
                if (!isMember[static_cast<std::size_t>(product)])
                {
                    isMember[static_cast<std::size_t>(product)] = 1;
                    members.push_back(static_cast<std::size_t>(product));
                }
            }
        return true;
    }

    // Index of ops[a]∘ops[b], where HasProduct says the list holds it.
    std::size_t Product(std::size_t a, std::size_t b) const { return static_cast<std::size_t>(ProductOrNone(a, b)); }
    bool HasProduct(std::size_t a, std::size_t b) const { return m_products && ProductOrNone(a, b) >= 0; }

private:
    static constexpr int kUnknown = -2;

    QLPosition Translation(std::size_t k) const
    {
        return {m_ops[k].m_translation[0], m_ops[k].m_translation[1], m_ops[k].m_translation[2]};
    }

    // -1 where the list lacks the product.
    int ProductOrNone(std::size_t a, std::size_t b) const
    {
        std::atomic<int>& known = m_products[a * m_ops.size() + b];
        int product = known.load(std::memory_order_relaxed);
        if (product != kUnknown)
            return product;
        const QLRotation r = RotationProduct(m_rotations[a], m_rotations[b]);
        QLPosition t = Translation(a);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                t[i] += m_rotations[a][3 * i + j] * m_ops[b].m_translation[j];
        product = -1;
        const auto alike = m_byRotation.find(r);
        if (alike != m_byRotation.end())
            for (std::size_t k : alike->second)
                if (WithinTolerance(Translation(k), t))
                {
                    product = static_cast<int>(k);
                    break;
                }
        known.store(product, std::memory_order_relaxed);
        return product;
    }

    std::vector<CSymmetryOperator> m_ops;
    std::vector<QLRotation> m_rotations;
    int m_identity = -1;
    std::map<QLRotation, std::vector<std::size_t>> m_byRotation;
    // n × n: the index of each product, -1 where the list lacks it, kUnknown until asked for.
    std::unique_ptr<std::atomic<int>[]> m_products;
};

// The mean of p's images under the members (each taken beside p), and whether every member leaves
// that mean in place.
bool MeanOverMembers(const COperatorGroup& group, const std::vector<std::size_t>& members, const double p[3],
                     const double g[9], double mean[3])
{
    std::copy(p, p + 3, mean);
    if (members.size() < 2)
        return true;
    double sum[3] = {0.0, 0.0, 0.0};
    for (std::size_t h : members)
    {
        const ImageStep s = group.StepOf(h, p, g);
        for (int c = 0; c < 3; ++c)
            sum[c] += s.step[c];
    }
    for (int c = 0; c < 3; ++c)
        mean[c] = p[c] + sum[c] / static_cast<double>(members.size());
    for (std::size_t h : members)
    {
        const ImageStep s = group.StepOf(h, mean, g);
        for (double step : s.step)
            if (!(std::fabs(step) < kFixedPointTolerance))
                return false;
    }
    return true;
}

// Whether the site p may stand, within the rounding of its coordinates, where operator k leaves a
// point in place: k moved by the whole cells that bring its image of p beside p, its fixed points
// found through the mean over its powers (none when a power of it moves every point, as a screw does).
bool RoundingPutsOnFixedPoints(const COperatorGroup& group, std::size_t k, const double p[3],
                               const std::array<float, 3>& rounding)
{
    if (!group.IsGroupCandidate())
        return false;
    double image[3], cells[3];
    group.Apply(k, p, image);
    for (int c = 0; c < 3; ++c)
        cells[c] = -std::round(image[c] - p[c]);
    std::vector<QLRotation> powers;
    QLRotation power = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const QLRotation& r = group.Rotation(k);
    double q[3] = {p[0], p[1], p[2]}, sum[3] = {0.0, 0.0, 0.0};
    for (int order = 1; order <= 6; ++order)
    {
        powers.push_back(power);
        for (int c = 0; c < 3; ++c)
            sum[c] += q[c] - p[c];
        group.Apply(k, q, image);
        for (int c = 0; c < 3; ++c)
            q[c] = image[c] + cells[c];
        power = RotationProduct(r, power);
        if (std::fabs(q[0] - p[0]) < kFixedPointTolerance && std::fabs(q[1] - p[1]) < kFixedPointTolerance &&
            std::fabs(q[2] - p[2]) < kFixedPointTolerance)
        {
            const double toMean[3] = {sum[0] / order, sum[1] / order, sum[2] / order};
            const double halfWidth[3] = {rounding[0], rounding[1], rounding[2]};
            return BoxMeetsFixedSpace(powers, toMean, halfWidth);
        }
    }
    return false;
}
}

std::vector<CQLCrystal::JoinedSite> CQLCrystal::ExpandSitesBySymmetry()
{
    std::vector<CSymmetryOperator> listed;
    GetFullOperatorList(listed);
    // A list that names the centring operators and a centred symbol as well gives every operator
    // again with a whole-cell shift: the same images, so one of each is kept.
    std::vector<CSymmetryOperator> ops;
    std::vector<QLRotation> opRotations;
    ops.reserve(listed.size());
    opRotations.reserve(listed.size());
    for (const auto& op : listed)
    {
        const QLRotation rotation = IntegerRotation(op);
        const QLPosition shift = {op.m_translation[0], op.m_translation[1], op.m_translation[2]};
        bool known = false;
        for (std::size_t k = 0; k < ops.size() && !known; ++k)
            known = opRotations[k] == rotation &&
                    WithinTolerance({ops[k].m_translation[0], ops[k].m_translation[1], ops[k].m_translation[2]}, shift);
        if (known)
            continue;
        ops.push_back(op);
        opRotations.push_back(rotation);
    }
    const COperatorGroup group(std::move(ops));
    const std::size_t n = group.Size();
    const auto& s = m_originShift;
    // The cell's metric from its edges and angles, which the reader has just set.
    const double ca = std::cos(m_alpha * kDegToRad), cb = std::cos(m_beta * kDegToRad),
                 cg = std::cos(m_gamma * kDegToRad);
    const double metric[9] = {m_a * m_a,      m_a * m_b * cg, m_a * m_c * cb, m_a * m_b * cg, m_b * m_b,
                              m_b * m_c * ca, m_a * m_c * cb, m_b * m_c * ca, m_c * m_c};
    // Per site: joined farther than its decimals explain (1), and then also overfull (2); each
    // written by its own worker, with the distance of the farthest joined image.
    std::vector<char> joined(m_sites.size(), 0);
    std::vector<double> spread(m_sites.size(), 0.0);
    // Each site's images are its own: the sites are spread over the worker team.
    const bool parallel = m_sites.size() * n > kParallelSiteImages;
    qlw::ParallelFor(static_cast<long>(m_sites.size()), 1, parallel, [&](long begin, long end) {
        // Working lists of one site, kept for the next: a large structure has hundreds of thousands.
        std::vector<ImageStep> steps(n);
        std::vector<std::size_t> generators, nearAtSpecial, members, joinedMembers;
        std::vector<char> isMember, isJoinedMember, covered;
        std::vector<QLRotation> rotations;
        for (long index = begin; index < end; ++index)
        {
            const std::size_t i = static_cast<std::size_t>(index);
            CQLSite& site = m_sites[i];
            site.m_x = WrapCoordinate(site.m_x);
            site.m_y = WrapCoordinate(site.m_y);
            site.m_z = WrapCoordinate(site.m_z);
            const double p[3] = {site.m_x + s[0], site.m_y + s[1], site.m_z + s[2]};
            site.m_positions.clear();
            site.m_imageRotations.clear();
            site.m_positionRotations.clear();

            // Which images are the site itself: those the fractional tolerance cannot tell from it,
            // those rounding of its coordinates explains (at least kSameAtomDistance, less than
            // kDistinctAtomDistance), and, where the images within kOverlapDistance hold more than one
            // atom between them, all of those.
            std::size_t exact = 0, near = 0;
            generators.clear();
            for (std::size_t k = 0; k < n; ++k)
            {
                const ImageStep& step = steps[k] = group.StepOf(k, p, metric);
                const bool same = step.WithinFractionalTolerance();
                exact += same;
                near += same || step.squared < kOverlapDistance * kOverlapDistance;
                if (k == group.Identity())
                    continue;
                if (same || step.squared < kSameAtomDistance * kSameAtomDistance ||
                    (step.squared < kDistinctAtomDistance * kDistinctAtomDistance &&
                     RoundingPutsOnFixedPoints(group, k, p, site.m_rounding)))
                    generators.push_back(k);
            }
            const double occupancy = site.TotalOccupancy();
            const auto holdsMore = [occupancy](std::size_t images, std::size_t atEach) {
                return occupancy * static_cast<double>(images) / static_cast<double>(std::max<std::size_t>(atEach, 1)) >
                       1.0 + kOccupancyRounding;
            };
            bool overfull = holdsMore(near, exact);
            if (overfull)
            {
                generators.clear();
                for (std::size_t k = 0; k < n; ++k)
                    if (k != group.Identity() &&
                        (steps[k].WithinFractionalTolerance() || steps[k].squared < kOverlapDistance * kOverlapDistance))
                        generators.push_back(k);
            }

            // The site-symmetry group, the special position as the site's mean over it, and one
            // position per coset. A list of operators that is no group, or whose joined members fix no
            // point together, keeps the images that the joined operators give as one.
            double special[3];
            bool asGroup =
                group.Generate(generators, members, isMember) && MeanOverMembers(group, members, p, metric, special);
            // At the special position the site may come closer to other images of its own: those join
            // too while they hold more than one atom between them. Until they do, the generators stay
            // those joined, for the list that proves no group below.
            while (asGroup && members.size() > 1 && occupancy > 0.0)
            {
                nearAtSpecial.clear();
                bool more = false;
                for (std::size_t k = 0; k < n; ++k)
                {
                    if (k == group.Identity())
                        continue;
                    const ImageStep step = group.StepOf(k, special, metric);
                    if (step.WithinFractionalTolerance() || step.squared < kOverlapDistance * kOverlapDistance)
                    {
                        nearAtSpecial.push_back(k);
                        more = more || !isMember[k];
                    }
                }
                double wider[3];
                if (!more || !holdsMore(nearAtSpecial.size() + 1, members.size()) ||
                    !group.Generate(nearAtSpecial, joinedMembers, isJoinedMember) ||
                    !MeanOverMembers(group, joinedMembers, p, metric, wider))
                    break;
                generators.swap(nearAtSpecial);
                members.swap(joinedMembers);
                isMember.swap(isJoinedMember);
                std::copy(wider, wider + 3, special);
                overfull = true;
            }
            // Cosets need every product of an operator with a member: a damaged list may lack some.
            for (std::size_t k = 0; k < n && asGroup; ++k)
                for (std::size_t h : members)
                    asGroup = asGroup && group.HasProduct(k, h);
            if (!asGroup)
            {
                members.clear();
                if (group.HasIdentity())
                    members.push_back(group.Identity());
                members.insert(members.end(), generators.begin(), generators.end());
                double sum[3] = {0.0, 0.0, 0.0};
                for (std::size_t h : members)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += steps[h].step[c];
                for (int c = 0; c < 3; ++c)
                    special[c] = members.size() > 1 ? p[c] + sum[c] / static_cast<double>(members.size()) : p[c];
            }
            covered.assign(n, 0);
            for (std::size_t k = 0; k < n; ++k)
            {
                if (covered[k])
                    continue;
                double image[3];
                group.Apply(k, special, image);
                const QLPosition pos = {WrapCoordinate(image[0] - s[0]), WrapCoordinate(image[1] - s[1]),
                                        WrapCoordinate(image[2] - s[2])};
                if (asGroup)
                {
                    for (std::size_t h : members)
                        covered[group.Product(k, h)] = 1;
                }
                else if (std::any_of(site.m_positions.begin(), site.m_positions.end(), [&](const QLPosition& known) {
                             if (WithinTolerance(known, pos))
                                 return true;
                             double d[3];
                             for (int c = 0; c < 3; ++c)
                                 d[c] = pos[c] - known[c] - std::round(pos[c] - known[c]);
                             return SquaredLength(d, metric) < kSameAtomDistance * kSameAtomDistance;
                         }))
                    continue;
                site.m_positions.push_back(pos);
                const QLRotation& rotation = group.Rotation(k);
                auto seen = std::find(site.m_imageRotations.begin(), site.m_imageRotations.end(), rotation);
                if (seen == site.m_imageRotations.end())
                    seen = site.m_imageRotations.insert(seen, rotation);
                site.m_positionRotations.push_back(static_cast<std::uint16_t>(seen - site.m_imageRotations.begin()));
            }

            // Joins are explained where the decimals of the coordinates let the site stand on the
            // special position (0.333 for 1/3); the others are said.
            bool moved = false;
            double farthest = 0.0;
            for (std::size_t h : members)
                if (!steps[h].WithinFractionalTolerance())
                {
                    moved = true;
                    farthest = std::max(farthest, steps[h].squared);
                }
            bool explained = !moved;
            if (moved && asGroup)
            {
                rotations.clear();
                for (std::size_t h : members)
                    rotations.push_back(group.Rotation(h));
                const double toMean[3] = {special[0] - p[0], special[1] - p[1], special[2] - p[2]};
                const double halfWidth[3] = {site.m_rounding[0], site.m_rounding[1], site.m_rounding[2]};
                explained = BoxMeetsFixedSpace(rotations, toMean, halfWidth);
            }
            if (!explained)
            {
                joined[i] = overfull ? 2 : 1;
                spread[i] = std::sqrt(farthest);
            }
            // The site itself moves to the special position, so that a crystal written or edited
            // from here finds its images together without the decimals the file gave.
            if (moved)
            {
                site.m_x = WrapCoordinate(special[0] - s[0]);
                site.m_y = WrapCoordinate(special[1] - s[1]);
                site.m_z = WrapCoordinate(special[2] - s[2]);
            }

            // Likewise a tensor given to a few decimals need not obey the site symmetry exactly (U22 =
            // 2 U12 on a two-fold axis along a): it becomes its mean over the site symmetry, so that
            // every operator reaching an image gives that image the same tensor.
            auto* aniso = members.size() > 1 ? dynamic_cast<CQLAnisoThermalEllipsoid*>(site.m_displacement.get())
                                             : nullptr;
            if (aniso)
            {
                double mean[9] = {};
                for (std::size_t h : members)
                {
                    CQLAnisoThermalEllipsoid image(*aniso);
                    image.Rotate(group.Rotation(h));
                    for (int e = 0; e < 9; ++e)
                        mean[e] += image.m_beta[e] / static_cast<double>(members.size());
                }
                std::copy(std::begin(mean), std::end(mean), std::begin(aniso->m_beta));
            }
        }
    });
    std::vector<JoinedSite> joinedSites;
    for (std::size_t i = 0; i < joined.size(); ++i)
        if (joined[i])
            joinedSites.push_back({i, joined[i] == 2, spread[i]});
    return joinedSites;
}
