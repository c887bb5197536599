/*
 * Groups moments by the family in their names and draws one SVG figure for each. A name is split
 * into its parts, layoutOf turns a family's names into sorted age groups and series with an index
 * table, and along uses that table to pull any vector of values into plotting order. The index
 * table holds positions in the name list it was built from, so every value vector given with it
 * must be parallel to that list.
 */
#include "estimate/moment_plots.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "formats/svg_figure.h"

namespace kestrune::estimate {

namespace {

// A moment name split: family, cohort ("" without), age group and income group.
struct MomentName {
    std::string family, cohort, ageGroup;
    int group = 0;
};

// The number of colon-separated parts decides their meaning: "f:70:2" is age group "70" and income
// group 2, "f:c:70:2" adds the cohort "c", and "f:all" has an age group only, leaving group 0.
// Parts after the fourth are ignored.
MomentName split(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = name.find(':', from)) != std::string::npos; from = at + 1)
        parts.push_back(name.substr(from, at - from));
    parts.push_back(name.substr(from));
    MomentName n;
    n.family = parts[0];
    if (parts.size() == 3) {
        n.ageGroup = parts[1];
        n.group = std::atoi(parts[2].c_str());
    } else if (parts.size() >= 4) {
        n.cohort = parts[1];
        n.ageGroup = parts[2];
        n.group = std::atoi(parts[3].c_str());
    } else {
        n.ageGroup = parts.size() > 1 ? parts[1] : "";
    }
    return n;
}

std::string fileOf(const std::string& prefix, const std::string& family) {
    std::string f;
    // The cast is needed because std::isalnum is undefined for negative char values. Only the
    // family is rewritten: "a/b" under "fit_" gives "fit_a_b.svg", while the prefix is used as it
    // stands.
    for (char c : family) f += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return prefix + f + ".svg";
}

// The values of one moment family laid out for a figure: its age groups in
// order of age, its series (cohort, then income group, each in order), and
// for each series the moment's index at each age group (-1: none).
struct Layout {
    std::vector<std::string> ages;
    std::vector<std::pair<std::string, int>> series;  // (cohort, income group)
    std::vector<std::vector<long>> index;
    int groups = 3;
};

// Works in two passes: the first collects the distinct age groups and series, the second fills the
// index table. The sorts must stand between them, as the table's rows and columns are positions in
// the sorted lists.
Layout layoutOf(const std::string& family, const std::vector<std::string>& names) {
    Layout l;
    std::vector<MomentName> parsed;
    for (const std::string& n : names) parsed.push_back(split(n));
    for (const MomentName& n : parsed) {
        if (n.family != family || n.ageGroup == "all") continue;
        if (std::find(l.ages.begin(), l.ages.end(), n.ageGroup) == l.ages.end()) l.ages.push_back(n.ageGroup);
        const std::pair<std::string, int> key{n.cohort, n.group};
        if (std::find(l.series.begin(), l.series.end(), key) == l.series.end()) l.series.push_back(key);
        // One income group above 3 marks the whole layout as having five groups, which seriesOf
        // passes on for the labels.
        if (n.group > 3) l.groups = 5;
    }
    // Compares the leading numbers and not the text, so "95" comes before "100"; std::atoi stops
    // at the first character that is not a digit, so "70-74" sorts as 70.
    std::sort(l.ages.begin(), l.ages.end(),
              [](const std::string& a, const std::string& b) { return std::atoi(a.c_str()) < std::atoi(b.c_str()); });
    // Pairs compare by cohort text first and income group second; series without a cohort come
    // first, as the empty string is the smallest.
    std::sort(l.series.begin(), l.series.end());
    l.index.assign(l.series.size(), std::vector<long>(l.ages.size(), -1));
    for (std::size_t j = 0; j < parsed.size(); ++j) {
        const MomentName& n = parsed[j];
        if (n.family != family || n.ageGroup == "all") continue;
        const auto s = std::find(l.series.begin(), l.series.end(), std::make_pair(n.cohort, n.group)) - l.series.begin();
        const auto a = std::find(l.ages.begin(), l.ages.end(), n.ageGroup) - l.ages.begin();
        // j counts over all the names given, not just this family's, so it addresses the caller's
        // value vectors directly. If a name occurs twice, the later one wins.
        l.index[static_cast<std::size_t>(s)][static_cast<std::size_t>(a)] = static_cast<long>(j);
    }
    return l;
}

std::vector<std::string> familiesOf(const std::vector<std::string>& names) {
    std::vector<std::string> families;
    for (const std::string& n : names) {
        const std::string f = split(n).family;
        if (std::find(families.begin(), families.end(), f) == families.end()) families.push_back(f);
    }
    return families;
}

// One series of the layout: label, colour by income group, marker by cohort.
figure::Series seriesOf(const Layout& l, std::size_t s, const std::vector<std::string>& cohorts) {
    figure::Series r;
    const auto& [cohort, group] = l.series[s];
    r.label = (cohort.empty() ? "" : "cohort " + cohort + ", ") + figure::incomeGroupLabel(group, l.groups);
    r.colour = figure::incomeGroupColour(group);
    // The cohort's place in the list picks the marker, and a fifth cohort starts again with the
    // first of the four.
    const auto c = std::find(cohorts.begin(), cohorts.end(), cohort) - cohorts.begin();
    r.marker = static_cast<figure::Marker>(c % 4);
    return r;
}

std::vector<std::string> cohortsOf(const Layout& l) {
    std::vector<std::string> c;
    for (const auto& [cohort, group] : l.series)
        if (std::find(c.begin(), c.end(), cohort) == c.end()) c.push_back(cohort);
    return c;
}

// The values of `values` along a series, scaled (NaN where none).
std::vector<double> along(const std::vector<long>& index, const std::vector<double>& values, double scale,
                          const std::function<double(double)>& f = {}) {
    std::vector<double> out;
    for (long j : index) {
        // The sign is tested before the cast, since -1 as an unsigned index would lie far out of
        // range.
        const double v = j < 0 ? std::nan("") : values[static_cast<std::size_t>(j)];
        // The scale is applied after f, so an interval is scaled as a standard deviation and not
        // as a variance: variance 4 at scale 0.001 gives 1.96 * 2 * 0.001 = 0.00392. A NaN stays
        // NaN through the square root.
        out.push_back((f ? f(v) : v) * scale);
    }
    return out;
}

constexpr const char* kAgeAxis = "age group (years)";
constexpr const char* kLegendTitle = "permanent income";

}  // namespace

std::vector<std::string> plotFileNames(const std::vector<std::string>& momentNames, const std::string& prefix) {
    std::vector<std::string> files;
    for (const std::string& f : familiesOf(momentNames)) files.push_back(fileOf(prefix, f));
    return files;
}

// `fitted` must be parallel to targets.names, because the same indices address the data, the
// variances and the fit.
std::vector<MomentPlot> momentPlots(const MomentTargets& targets, const std::vector<double>& fitted) {
    std::vector<MomentPlot> plots;
    // No family is skipped here, even one with only "all" moments, so the files are those
    // plotFileNames lists with its default prefix.
    for (const std::string& family : familiesOf(targets.names)) {
        const Layout l = layoutOf(family, targets.names);
        const figure::FamilyWords words = figure::familyWords(family);
        figure::Figure fig;
        fig.title = "Fit of the " + words.title + " by age";
        fig.xLabel = kAgeAxis;
        fig.yLabel = words.axis;
        fig.categories = l.ages;
        fig.legendTitle = kLegendTitle;
        fig.notes = {"dots: data, with 95% intervals", "rings and lines: fitted"};
        fig.nonNegative = true;
        const std::vector<std::string> cohorts = cohortsOf(l);
        for (std::size_t s = 0; s < l.series.size(); ++s) {
            figure::Series r = seriesOf(l, s, cohorts);
            r.y = along(l.index[s], targets.data, words.scale);
            // Half the width of the 95 percent interval, drawn on either side of the data value.
            r.half = along(l.index[s], targets.variances, words.scale, [](double v) { return 1.96 * std::sqrt(v); });
            // The data as dots, the fit as rings on a line.
            figure::Series fit = r;
            fit.y = along(l.index[s], fitted, words.scale);
            // The copy brought the data's intervals with it; the fitted values have none.
            fit.half.clear();
            fit.label = r.label + ", fitted";
            fit.hollow = true;
            // Added only after the fit has taken its label from r.label, which would otherwise
            // read "..., data, fitted".
            r.label += ", data";
            r.line = false;
            r.hollow = false;
            fig.series.push_back(std::move(r));
            fig.series.push_back(std::move(fit));
        }
        plots.push_back({fileOf("fit_", family), figure::svg(fig)});
    }
    return plots;
}

std::vector<MomentPlot> policyPlots(const std::string& policy, const std::vector<std::string>& names,
                                    const std::vector<double>& baseline, const std::vector<double>& policyValues) {
    std::vector<MomentPlot> plots;
    // Only the moments with both values: an age group with none is no category.
    std::vector<std::string> shown;
    // Both are parallel to `shown`, not to `names`, as the layouts below are built from `shown`.
    std::vector<double> base, alt;
    for (std::size_t j = 0; j < names.size(); ++j)
        if (std::isfinite(baseline[j]) && std::isfinite(policyValues[j])) {
            shown.push_back(names[j]);
            base.push_back(baseline[j]);
            alt.push_back(policyValues[j]);
        }
    for (const std::string& family : familiesOf(shown)) {
        const Layout l = layoutOf(family, shown);
        // A family may have only "all" moments left after the filter, which gives no age group to
        // plot.
        if (l.ages.empty()) continue;
        const figure::FamilyWords words = figure::familyWords(family);
        figure::Figure fig;
        fig.title = "Policy " + policy + ": " + words.title + " by age";
        fig.xLabel = kAgeAxis;
        fig.yLabel = words.axis;
        fig.categories = l.ages;
        fig.legendTitle = kLegendTitle;
        fig.notes = {"dots and solid lines: baseline", "rings and dashed lines: " + policy};
        fig.nonNegative = true;
        const std::vector<std::string> cohorts = cohortsOf(l);
        for (std::size_t s = 0; s < l.series.size(); ++s) {
            // The baseline first, the policy's rings drawn over its dots.
            figure::Series before = seriesOf(l, s, cohorts);
            before.y = along(l.index[s], base, words.scale);
            before.label += ", baseline";
            // Built afresh from the same series index, so baseline and policy share colour and
            // marker and differ in line, dots and label.
            figure::Series after = seriesOf(l, s, cohorts);
            after.y = along(l.index[s], alt, words.scale);
            after.dashed = true;
            after.hollow = true;
            after.label += ", " + policy;
            fig.series.push_back(std::move(before));
            fig.series.push_back(std::move(after));
        }
        plots.push_back({fileOf(policy + "_", family), figure::svg(fig)});
    }
    return plots;
}

}  // namespace kestrune::estimate
