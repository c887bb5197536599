#include "numerics/moments.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <random>
#include <tuple>

#include "base/errors.h"

namespace kestrune {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

int ageGroupOf(int age) {
    const int r = ((age % kAgeGroupWidth) + kAgeGroupWidth) % kAgeGroupWidth;
    return age - r;
}

// The cells of the covered people, fixed once: which cell each person-period
// and each person's all-ages row belong to.
// Key (cohort, 0 for age cells / 1 for all ages, ageFrom, group) sorts in table order.
using CellKey = std::tuple<int, int, int, int>;

struct CellLayout {
    std::vector<int> people;        // covered people, in input order
    std::vector<MomentCell> cells;  // in table order, counts and values empty
    std::vector<int> periodCell;    // per person-period (all people): cell index, -1 for people left out
    std::vector<int> allCell;       // per person: the cell over all ages, -1 for people left out
    // A covered person's cells without their income group, so that a draw can
    // place them in another: a slot per (cohort, age group or all ages), the
    // cell of slot s in group g at slotCell[s * incomeGroups + g - 1] (-1:
    // the table has none).
    int incomeGroups = 0;
    std::vector<int> slotCell;
    std::vector<int> periodSlot;  // per person-period, -1 unobserved or left out
    std::vector<int> allSlot;     // per person, -1 left out
};

// Person p's cells in the layout for income group g: the all-ages cell and
// each observed period's, -1 where the layout has no such cell.
void placePerson(CellLayout& layout, int periods, int p, int g) {
    const auto cellOf = [&](int slot) { return layout.slotCell[static_cast<std::size_t>(slot) * layout.incomeGroups + g - 1]; };
    layout.allCell[p] = cellOf(layout.allSlot[p]);
    for (int k = 0; k < periods; ++k) {
        const std::size_t j = static_cast<std::size_t>(p) * periods + k;
        if (layout.periodSlot[j] >= 0) layout.periodCell[j] = cellOf(layout.periodSlot[j]);
    }
}

CellLayout layoutCells(const MomentSample& sample, const MomentGroups& groups) {
    const std::vector<int> group = incomeGroupOfPeople(sample, groups);
    const std::vector<int> cohort = cohortOfPeople(sample, groups);
    const int n = sample.people(), periods = sample.numPeriods;
    std::map<CellKey, int> index;
    const bool everyPeriod = sample.observed.empty();
    const auto observed = [&](int p, int k) {
        return everyPeriod || sample.observed[static_cast<std::size_t>(p) * periods + k] != 0;
    };
    for (int p = 0; p < n; ++p) {
        if (group[p] == 0) continue;
        index.emplace(CellKey{cohort[p], 1, kAllAges, group[p]}, 0);
        for (int k = 0; k < periods; ++k)
            if (observed(p, k))
                index.emplace(CellKey{cohort[p], 0, ageGroupOf(sample.firstAge[p] + sample.firstRow + k), group[p]}, 0);
    }
    CellLayout layout;
    for (auto& [key, i] : index) {
        i = static_cast<int>(layout.cells.size());
        MomentCell c;
        c.cohort = groups.cohorts.empty() ? -1 : std::get<0>(key);
        c.ageFrom = std::get<2>(key);
        c.incomeGroup = std::get<3>(key);
        layout.cells.push_back(c);
    }
    // The slots: (cohort, 0 / 1, ageFrom) of every covered person-period and all-ages row.
    using SlotKey = std::tuple<int, int, int>;
    std::map<SlotKey, int> slots;
    const auto slotOf = [&](const SlotKey& key) {
        return slots.emplace(key, static_cast<int>(slots.size())).first->second;
    };
    layout.periodSlot.assign(static_cast<std::size_t>(n) * periods, -1);
    layout.allSlot.assign(n, -1);
    for (int p = 0; p < n; ++p) {
        if (group[p] == 0) continue;
        layout.allSlot[p] = slotOf(SlotKey{cohort[p], 1, kAllAges});
        for (int k = 0; k < periods; ++k)
            if (observed(p, k))
                layout.periodSlot[static_cast<std::size_t>(p) * periods + k] =
                    slotOf(SlotKey{cohort[p], 0, ageGroupOf(sample.firstAge[p] + sample.firstRow + k)});
    }
    layout.incomeGroups = groups.incomeGroups;
    layout.slotCell.assign(slots.size() * static_cast<std::size_t>(groups.incomeGroups), -1);
    for (const auto& [key, slot] : slots)
        for (int g = 1; g <= groups.incomeGroups; ++g) {
            const auto it = index.find(CellKey{std::get<0>(key), std::get<1>(key), std::get<2>(key), g});
            if (it != index.end()) layout.slotCell[static_cast<std::size_t>(slot) * groups.incomeGroups + g - 1] = it->second;
        }
    layout.periodCell.assign(static_cast<std::size_t>(n) * periods, -1);
    layout.allCell.assign(n, -1);
    for (int p = 0; p < n; ++p) {
        if (group[p] == 0) continue;
        layout.people.push_back(p);
        placePerson(layout, periods, p, group[p]);
    }
    return layout;
}

// Running sums of one cell, and its living wealth values for the median.
// Weighted sums: with every weight 1 they are the plain sums and counts.
struct CellSums {
    long long personPeriods = 0, living = 0;
    std::array<long long, kMomentFamilies> count{};
    std::array<double, kMomentFamilies> weight{}, sum{};  // shareAlive: weight of person-periods, of living ones
    std::vector<double> wealthValues;                      // without weights
    std::vector<std::pair<double, double>> weightedWealth;  // (value, weight) with weights
};

// The usual median: the middle value, or the mean of the two middle values
// for an even count. Reorders `v`.
double median(std::vector<double>& v) {
    if (v.empty()) return kNaN;
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + mid, v.end());
    const double upper = v[mid];
    if (v.size() % 2) return upper;
    const double lower = *std::max_element(v.begin(), v.begin() + mid);
    return (lower + upper) / 2;
}

// The median of the values each repeated by its weight: the mean of the
// first value whose cumulative weight reaches half the total and the first
// that passes it (for whole weights, the usual median of the repeated
// values). Reorders `v`.
double weightedMedian(std::vector<std::pair<double, double>>& v) {
    double total = 0;
    for (const auto& [x, w] : v) total += w;
    if (v.empty() || !(total > 0)) return kNaN;
    std::sort(v.begin(), v.end());
    const double half = total / 2;
    double cumulative = 0;
    std::size_t lower = v.size(), k = 0;
    for (; k < v.size(); ++k) {
        cumulative += v[k].second;
        if (lower == v.size() && cumulative >= half) lower = k;
        if (cumulative > half) break;
    }
    const std::size_t upper = std::min(k, v.size() - 1);
    if (lower == v.size()) lower = upper;
    return lower == upper ? v[upper].first : (v[lower].first + v[upper].first) / 2;
}

// The cells' moments over the people `draw` (indices into the sample, in the
// order their sums run), into cells (whose keys are the layout's).
void fillCells(const MomentSample& sample, const CellLayout& layout, const std::vector<int>& draw,
               std::vector<CellSums>& sums, std::vector<MomentCell>& cells) {
    sums.resize(layout.cells.size());
    for (CellSums& s : sums) {
        s.personPeriods = s.living = 0;
        s.count.fill(0);
        s.weight.fill(0);
        s.sum.fill(0);
        s.wealthValues.clear();
        s.weightedWealth.clear();
    }
    const int periods = sample.numPeriods;
    const bool weighted = !sample.weight.empty(), floorAlways = sample.floorKnown.empty();
    CellSums none;  // the sums of a cell the table lacks, thrown away
    for (int p : draw) {
        CellSums& all = layout.allCell[p] >= 0 ? sums[layout.allCell[p]] : none;
        const double w = weighted ? sample.weight[p] : 1.0;
        for (int k = 0; k < periods; ++k) {
            const std::size_t j = static_cast<std::size_t>(p) * periods + k;
            if (layout.periodCell[j] < 0) continue;  // a year the panel does not hold
            const double money[] = {sample.wealth[j], sample.wealth[j], sample.consumption[j], sample.oopMedical[j],
                                    sample.totalMedical[j]};
            for (CellSums* s : {&sums[layout.periodCell[j]], &all}) {
                ++s->personPeriods;
                s->weight[kShareAlive] += w;
                if (!sample.alive[j]) continue;
                ++s->living;
                s->sum[kShareAlive] += w;
                for (int f = kMedianWealth; f <= kMeanTotalMedical; ++f) {
                    const double x = money[f - kMedianWealth];
                    if (std::isnan(x)) continue;
                    ++s->count[f];
                    s->weight[f] += w;
                    if (f != kMedianWealth) s->sum[f] += w * x;
                }
                if (!std::isnan(sample.wealth[j])) {
                    if (weighted)
                        s->weightedWealth.emplace_back(sample.wealth[j], w);
                    else
                        s->wealthValues.push_back(sample.wealth[j]);
                }
                if (floorAlways || sample.floorKnown[j]) {
                    ++s->count[kShareOnFloor];
                    s->weight[kShareOnFloor] += w;
                    if (sample.onFloor[j]) s->sum[kShareOnFloor] += w;
                }
            }
        }
    }
    cells = layout.cells;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        CellSums& s = sums[c];
        MomentCell& m = cells[c];
        m.personPeriods = s.personPeriods;
        m.livingPersonPeriods = s.living;
        m.count = s.count;
        m.count[kShareAlive] = s.personPeriods;
        for (int f = 0; f < kMomentFamilies; ++f)
            m.value[f] = s.count[f] > 0 && s.weight[f] > 0 ? s.sum[f] / s.weight[f] : kNaN;
        m.value[kShareAlive] = s.personPeriods && s.weight[kShareAlive] > 0 ? s.sum[kShareAlive] / s.weight[kShareAlive] : kNaN;
        m.value[kMedianWealth] = weighted ? weightedMedian(s.weightedWealth) : median(s.wealthValues);
    }
}

void checkSample(const MomentSample& s) {
    const std::size_t n = s.permanentIncome.size(), cells = n * static_cast<std::size_t>(std::max(s.numPeriods, 0));
    const bool ok = s.numPeriods >= 0 && s.firstAge.size() == n && s.simulated.size() == n && s.alive.size() == cells &&
                    s.onFloor.size() == cells && s.wealth.size() == cells && s.consumption.size() == cells &&
                    s.oopMedical.size() == cells && s.totalMedical.size() == cells &&
                    (s.observed.empty() || s.observed.size() == cells) && (s.weight.empty() || s.weight.size() == n) &&
                    (s.floorKnown.empty() || s.floorKnown.size() == cells);
    if (!ok) throw InputError("moment sample: the per-person and per-person-period arrays differ in size");
}

// A generator's seed for bootstrap draw b (splitmix64 of seed and b), so that
// neighbouring draws start far apart.
std::uint64_t drawSeed(std::uint64_t seed, std::uint64_t b) {
    std::uint64_t z = seed + (b + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform on [0, n) from the generator's raw output (rejection, no modulo
// bias; the standard's distributions are not the same on every library).
std::size_t uniformIndex(std::mt19937_64& gen, std::size_t n) {
    const std::uint64_t range = n, limit = std::numeric_limits<std::uint64_t>::max() -
                                           std::numeric_limits<std::uint64_t>::max() % range;
    std::uint64_t r;
    do r = gen();
    while (r >= limit);
    return static_cast<std::size_t>(r % range);
}

}  // namespace

std::string momentFamilyName(MomentFamily family, const std::string& wealthName) {
    switch (family) {
        case kShareAlive: return "shareAlive";
        case kMedianWealth: return "median" + wealthName;
        case kMeanWealth: return "mean" + wealthName;
        case kMeanConsumption: return "meanConsumption";
        case kMeanOopMedical: return "meanOopMedical";
        case kMeanTotalMedical: return "meanTotalMedical";
        case kShareOnFloor: return "shareOnFloor";
    }
    return {};
}

std::string incomeGroupColumn(const MomentGroups& groups) { return groups.incomeGroups == 5 ? "quintile" : "tercile"; }

std::string ageGroupLabel(int ageFrom) {
    if (ageFrom == kAllAges) return "all";
    return std::to_string(ageFrom) + "-" + std::to_string(ageFrom + kAgeGroupWidth - 1);
}

std::string cohortLabel(const std::pair<int, int>& band) {
    return std::to_string(band.first) + "-" + std::to_string(band.second);
}

void checkMomentGroups(const MomentGroups& groups) {
    if (groups.incomeGroups != 3 && groups.incomeGroups != 5)
        throw InputError("income groups: " + std::to_string(groups.incomeGroups) +
                         "; the moments take 3 (terciles) or 5 (quintiles)");
    std::vector<std::pair<int, int>> bands = groups.cohorts;
    for (const auto& b : bands)
        if (b.first > b.second)
            throw InputError("cohort [" + std::to_string(b.first) + ", " + std::to_string(b.second) +
                             "]: its first age is above its last");
    std::sort(bands.begin(), bands.end());
    for (std::size_t k = 1; k < bands.size(); ++k)
        if (bands[k].first <= bands[k - 1].second)
            throw InputError("cohorts " + cohortLabel(bands[k - 1]) + " and " + cohortLabel(bands[k]) +
                             " overlap; a person belongs to one cohort");
}

std::vector<int> cohortOfPeople(const MomentSample& sample, const MomentGroups& groups) {
    std::vector<int> cohort(sample.people(), groups.cohorts.empty() ? 0 : -1);
    if (groups.cohorts.empty()) return cohort;
    for (int p = 0; p < sample.people(); ++p)
        for (std::size_t c = 0; c < groups.cohorts.size(); ++c)
            if (sample.firstAge[p] >= groups.cohorts[c].first && sample.firstAge[p] <= groups.cohorts[c].second)
                cohort[p] = static_cast<int>(c);
    return cohort;
}

namespace {

// The value at position x of the sorted values each repeated by its weight:
// the first whose cumulative weight passes x (the last beyond the total).
double atRepeatedPosition(const std::vector<std::pair<double, double>>& sorted, const std::vector<double>& cumulative,
                          double x) {
    const auto it = std::upper_bound(cumulative.begin(), cumulative.end(), x);
    const std::size_t k = std::min(static_cast<std::size_t>(it - cumulative.begin()), sorted.size() - 1);
    return sorted[k].first;
}

// The n - 1 edges of n income groups over (value, weight) pairs, the values
// each repeated by its weight (sorts `people`): numpy's linear quantiles at
// q = k * (1 / n), as np.linspace makes them, of the repeated list: virtual
// index h = (N - 1) q with N the total weight, then a + (b - a) g, or
// b - (b - a)(1 - g) for g >= 1/2 (with weights 1, the plain quantiles).
std::vector<double> repeatedEdges(std::vector<std::pair<double, double>>& people, int n) {
    std::vector<double> edges;
    if (people.empty()) return edges;
    std::sort(people.begin(), people.end());
    std::vector<double> cumulative;
    double total = 0;
    for (const auto& [x, w] : people) cumulative.push_back(total += w);
    const double last = std::max(total - 1, 0.0), step = 1.0 / n;
    for (int k = 1; k < n; ++k) {
        const double h = last * (k * step);
        const double lo = std::floor(h), gamma = h - lo;
        const double a = atRepeatedPosition(people, cumulative, lo);
        const double b = atRepeatedPosition(people, cumulative, std::min(lo + 1, last));
        const double d = b - a;
        edges.push_back(gamma >= 0.5 ? b - d * (1 - gamma) : a + d * gamma);
    }
    return edges;
}

int groupBelowEdges(double value, const std::vector<double>& edges) {
    int g = 1;
    for (double e : edges) g += value > e ? 1 : 0;
    return g;
}

}  // namespace

std::vector<int> incomeGroupOfPeople(const MomentSample& sample, const MomentGroups& groups) {
    checkMomentGroups(groups);
    const std::vector<int> cohort = cohortOfPeople(sample, groups);
    std::vector<std::pair<double, double>> people;  // (pisim96, weight; 1 without weights)
    for (int p = 0; p < sample.people(); ++p)
        if (sample.simulated[p] && cohort[p] >= 0)
            people.emplace_back(sample.permanentIncome[p], sample.weight.empty() ? 1.0 : sample.weight[p]);
    std::vector<int> group(sample.people(), 0);
    if (people.empty()) return group;
    const std::vector<double> edges = repeatedEdges(people, groups.incomeGroups);
    for (int p = 0; p < sample.people(); ++p) {
        if (!sample.simulated[p] || cohort[p] < 0) continue;
        group[p] = groupBelowEdges(sample.permanentIncome[p], edges);
    }
    return group;
}

MomentTable computeMoments(const MomentSample& sample, const MomentGroups& groups) {
    checkSample(sample);
    const CellLayout layout = layoutCells(sample, groups);
    MomentTable table;
    table.wealthName = sample.wealthName;
    table.groups = groups;
    std::vector<CellSums> sums;
    fillCells(sample, layout, layout.people, sums, table.cells);
    return table;
}

NamedMoments namedMoments(const MomentTable& table) {
    NamedMoments out;
    for (int f = 0; f < kMomentFamilies; ++f) {
        const std::string family = momentFamilyName(static_cast<MomentFamily>(f), table.wealthName);
        for (const MomentCell& c : table.cells) {
            std::string name = family + ":";
            if (c.cohort >= 0) name += cohortLabel(table.groups.cohorts[c.cohort]) + ":";
            name += ageGroupLabel(c.ageFrom) + ":" + std::to_string(c.incomeGroup);
            out.names.push_back(std::move(name));
            out.values.push_back(c.value[f]);
            out.cells.push_back(c.count[f]);
        }
    }
    return out;
}

MomentDraws momentBootstrapDraws(const MomentSample& sample, const MomentGroups& groups,
                                 const BootstrapSettings& settings) {
    checkSample(sample);
    if (settings.draws < 2) throw InputError("bootstrap: " + std::to_string(settings.draws) + " draws; it needs 2 or more");
    const CellLayout layout = layoutCells(sample, groups);
    const std::size_t cellCount = layout.cells.size(), moments = cellCount * kMomentFamilies;
    const int draws = settings.draws;
    MomentDraws out;
    out.draws = draws;
    out.moments = static_cast<int>(moments);
    out.values.assign(static_cast<std::size_t>(draws) * moments, kNaN);
    std::vector<double>& values = out.values;
    const std::size_t people = layout.people.size();
    std::exception_ptr failure;
    const int threads = settings.threads > 0 ? settings.threads : omp_get_max_threads();
    if (people > 0) {
#pragma omp parallel num_threads(threads)
        {
            std::vector<int> draw(people);
            std::vector<CellSums> sums;
            std::vector<MomentCell> cells;
            CellLayout own;  // the layout with each drawn person in the draw's income group
            std::vector<int> times;
            std::vector<std::pair<double, double>> incomes;
#pragma omp for schedule(static)
            for (int b = 0; b < draws; ++b) {
                try {
                    if (own.cells.empty()) own = layout, times.assign(static_cast<std::size_t>(sample.people()), 0);
                    std::mt19937_64 gen(drawSeed(settings.seed, static_cast<std::uint64_t>(b)));
                    for (std::size_t k = 0; k < people; ++k) draw[k] = layout.people[uniformIndex(gen, people)];
                    // The income groups are quantiles of the sample: drawn again
                    // over the draw's people (each counted as often as drawn,
                    // times their weight), so that the moments' covariance holds
                    // the groups' own sampling.
                    for (int p : draw) ++times[p];
                    incomes.clear();
                    for (int p : layout.people)
                        if (times[p] > 0)
                            incomes.emplace_back(sample.permanentIncome[p],
                                                 times[p] * (sample.weight.empty() ? 1.0 : sample.weight[p]));
                    const std::vector<double> edges = repeatedEdges(incomes, groups.incomeGroups);
                    for (int p : layout.people)
                        if (times[p] > 0) {
                            placePerson(own, sample.numPeriods, p, groupBelowEdges(sample.permanentIncome[p], edges));
                            times[p] = 0;
                        }
                    fillCells(sample, own, draw, sums, cells);
                    double* row = values.data() + static_cast<std::size_t>(b) * moments;
                    for (int f = 0; f < kMomentFamilies; ++f)
                        for (std::size_t c = 0; c < cellCount; ++c) row[f * cellCount + c] = cells[c].value[f];
                } catch (...) {
#pragma omp critical(moment_bootstrap_failure)
                    if (!failure) failure = std::current_exception();
                }
            }
        }
    }
    if (failure) std::rethrow_exception(failure);
    return out;
}

Matrix drawCovariance(const MomentDraws& d, const std::vector<int>& columns) {
    const int n = static_cast<int>(columns.size());
    const std::size_t stride = static_cast<std::size_t>(d.moments);
    auto at = [&](int b, int column) { return d.values[static_cast<std::size_t>(b) * stride + columns[column]]; };
    Matrix cov;
    cov.rows = cov.cols = n;
    cov.data.assign(static_cast<std::size_t>(n) * n, kNaN);
    // Each pair over the draws where both moments have a value; the means are
    // those of the pair's draws, so the diagonal is each moment's variance.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double si = 0, sj = 0;
            long long count = 0;
            for (int b = 0; b < d.draws; ++b) {
                const double u = at(b, i), v = at(b, j);
                if (std::isnan(u) || std::isnan(v)) continue;
                si += u;
                sj += v;
                ++count;
            }
            if (count < 2) continue;
            const double mi = si / static_cast<double>(count), mj = sj / static_cast<double>(count);
            double products = 0;
            for (int b = 0; b < d.draws; ++b) {
                const double u = at(b, i), v = at(b, j);
                if (std::isnan(u) || std::isnan(v)) continue;
                products += (u - mi) * (v - mj);
            }
            const double c = products / static_cast<double>(count - 1);
            cov.data[static_cast<std::size_t>(i) * n + j] = c;
            cov.data[static_cast<std::size_t>(j) * n + i] = c;
        }
    return cov;
}

std::vector<double> drawVariances(const MomentDraws& d) {
    std::vector<double> variance(static_cast<std::size_t>(d.moments), kNaN);
    for (int m = 0; m < d.moments; ++m) variance[m] = drawCovariance(d, {m}).data[0];
    return variance;
}

std::string momentDropReason(double value, double variance, long long cells, long long minCell) {
    if (cells < minCell)
        return std::to_string(cells) + " living person-periods, fewer than min_cell = " + std::to_string(minCell);
    if (std::isnan(value)) return "no value (nobody living in the cell)";
    if (std::isnan(variance)) return "no variance (fewer than two bootstrap draws give the cell a value)";
    if (variance == 0) return "variance 0 (every draw gives the same value), so it carries no weight";
    return {};
}

std::vector<double> momentVariances(const MomentSample& sample, const MomentGroups& groups,
                                    const BootstrapSettings& settings) {
    return drawVariances(momentBootstrapDraws(sample, groups, settings));
}

}  // namespace kestrune
