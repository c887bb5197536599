/*
 * Draws one SVG per moment family, comparing data with fit over age groups. Moment names are the
 * only source of structure: each is split into family, series and age group, targets of one family
 * are gathered into series of points, and the points are rendered as text on an axis scaled to fit
 * them. File names come from the same split, so the list of files can be had before any fit
 * exists.
 */
#include "estimate/moment_plots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace kestrune::estimate {

namespace {

// A moment name split: family, the series it belongs to (cohort and income
// group) and its age group.
struct MomentName {
    std::string family, series, ageGroup;
};

MomentName split(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Each pass cuts one part before a colon; the rest is added after the loop, so there is at
    // least one part and parts[0] exists even for an empty name.
    for (std::size_t at; (at = name.find(':', from)) != std::string::npos; from = at + 1)
        parts.push_back(name.substr(from, at - from));
    parts.push_back(name.substr(from));
    MomentName n;
    n.family = parts[0];
    // "f:2:1" gives age group 2 in series "income group 1"; "f:c:2:1" gives the same age group in
    // series "cohort c, income group 1".
    if (parts.size() == 3) {
        n.ageGroup = parts[1];
        n.series = "income group " + parts[2];
    } else if (parts.size() >= 4) {
        n.ageGroup = parts[2];
        n.series = "cohort " + parts[1] + ", income group " + parts[3];
    } else {
        n.ageGroup = parts.size() > 1 ? parts[1] : "";
        n.series = "all";
    }
    return n;
}

std::string fileOf(const std::string& family) {
    std::string f;
    // The cast matters: isalnum is undefined for a negative char, which a non-ASCII byte can be. A
    // family "a-b" becomes fit_a_b.svg.
    for (char c : family) f += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return "fit_" + f + ".svg";
}

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string label(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Enough for text between tags, the only place it is used; quotes are not escaped, so do not use
// it for attribute values.
std::string escaped(const std::string& s) {
    std::string e;
    for (char c : s) {
        if (c == '<') e += "&lt;";
        else if (c == '>') e += "&gt;";
        else if (c == '&') e += "&amp;";
        else e += c;
    }
    return e;
}

constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e",
                                    "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};
// Leaves a plot area of 480 by 360; the wide right margin holds the legend.
constexpr double kWidth = 760, kHeight = 460, kLeft = 80, kRight = 200, kTop = 40, kBottom = 60;

// `age` is an index into the family's list of age groups, and `half` is half the width of the
// data's interval.
struct Point {
    std::size_t age;
    double data, half, fitted;
};

std::string plotOf(const std::string& family, const std::vector<std::string>& ages,
                   const std::vector<std::pair<std::string, std::vector<Point>>>& series) {
    // Starts inverted so that the first finite value sets both ends; if there is none, lo stays
    // above hi and the axis falls back to 0 to 1.
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const auto& [name, points] : series)
        for (const Point& p : points)
            for (double v : {p.data - p.half, p.data + p.half, p.fitted})
                if (std::isfinite(v)) {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
    if (!(lo <= hi)) lo = 0, hi = 1;
    // Equal ends would make the raw step 0 and its logarithm infinite.
    if (hi == lo) lo -= 0.5, hi += 0.5;
    // Ticks at a round step (1, 2 or 5 times a power of ten), the axis from
    // the tick below the lowest value to the tick above the highest.
    const double raw = (hi - lo) / 5;
    // For values from 0.3 to 4.1, raw is 0.76 and power 0.1; the ratio 7.6 exceeds 5, so the step
    // is 1, the axis runs from 0 to 5 and there are 5 intervals.
    const double power = std::pow(10, std::floor(std::log10(raw)));
    const double step = raw / power <= 1 ? power : raw / power <= 2 ? 2 * power : raw / power <= 5 ? 5 * power
                                                                                                  : 10 * power;
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
    // The half centres each age group in its slot: three groups fall at 160, 320 and 480.
    const auto x = [&](std::size_t a) { return kLeft + plotW * (a + 0.5) / static_cast<double>(ages.size()); };
    // SVG's y grows downwards, so hi maps to the top edge at 40 and lo to the bottom at 400.
    const auto y = [&](double v) { return kTop + plotH * (hi - v) / (hi - lo); };

    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
                    num(kHeight) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    s += "<text x=\"" + num(kLeft) + "\" y=\"24\" font-size=\"15\">" + escaped(family) +
         ": data (points, 95% intervals) and fit (lines)</text>\n";
    s += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" + num(plotW) + "\" height=\"" +
         num(plotH) + "\" fill=\"none\" stroke=\"black\"/>\n";
    // Rounded, not truncated, since a quotient such as 4.9999999 would lose the top tick.
    const int ticks = static_cast<int>(std::lround((hi - lo) / step));
    for (int i = 0; i <= ticks; ++i) {
        const double v = lo + step * i;
        s += "<line x1=\"" + num(kLeft - 4) + "\" x2=\"" + num(kLeft) + "\" y1=\"" + num(y(v)) + "\" y2=\"" +
             num(y(v)) + "\" stroke=\"black\"/>\n";
        s += "<text x=\"" + num(kLeft - 8) + "\" y=\"" + num(y(v) + 4) + "\" text-anchor=\"end\">" + label(v) +
             "</text>\n";
    }
    for (std::size_t a = 0; a < ages.size(); ++a)
        s += "<text x=\"" + num(x(a)) + "\" y=\"" + num(kTop + plotH + 18) + "\" text-anchor=\"middle\">" +
             escaped(ages[a]) + "</text>\n";
    s += "<text x=\"" + num(kLeft + plotW / 2) + "\" y=\"" + num(kHeight - 16) +
         "\" text-anchor=\"middle\">age group</text>\n";
    for (std::size_t k = 0; k < series.size(); ++k) {
        // Colours repeat from the eleventh series on.
        const char* colour = kColours[k % (sizeof kColours / sizeof kColours[0])];
        const auto& points = series[k].second;
        // Points are joined in the order the targets list them, not sorted by age; one without a
        // finite fit is left out and the line joins its neighbours directly.
        std::string line;
        for (const Point& p : points)
            if (std::isfinite(p.fitted)) line += num(x(p.age)) + "," + num(y(p.fitted)) + " ";
        s += "<polyline fill=\"none\" stroke=\"" + std::string(colour) + "\" stroke-width=\"2\" points=\"" + line +
             "\"/>\n";
        for (const Point& p : points) {
            s += "<line x1=\"" + num(x(p.age)) + "\" x2=\"" + num(x(p.age)) + "\" y1=\"" + num(y(p.data - p.half)) +
                 "\" y2=\"" + num(y(p.data + p.half)) + "\" stroke=\"" + colour + "\"/>\n";
            s += "<circle cx=\"" + num(x(p.age)) + "\" cy=\"" + num(y(p.data)) + "\" r=\"3.5\" fill=\"" + colour +
                 "\"/>\n";
        }
        // Legend rows are 18 apart from y = 50, one for each series, in the order of the lines.
        const double ly = kTop + 10 + 18 * static_cast<double>(k);
        s += "<line x1=\"" + num(kWidth - kRight + 16) + "\" x2=\"" + num(kWidth - kRight + 40) + "\" y1=\"" +
             num(ly) + "\" y2=\"" + num(ly) + "\" stroke=\"" + colour + "\" stroke-width=\"2\"/>\n";
        s += "<text x=\"" + num(kWidth - kRight + 46) + "\" y=\"" + num(ly + 4) + "\">" + escaped(series[k].first) +
             "</text>\n";
    }
    return s + "</svg>\n";
}

}  // namespace

// Lists files in order of first appearance, as momentPlots does. Names with age group "all" count
// too, since their family still gets a file.
std::vector<std::string> plotFileNames(const std::vector<std::string>& momentNames) {
    std::vector<std::string> files;
    for (const std::string& n : momentNames) {
        const std::string f = fileOf(split(n).family);
        if (std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
    }
    return files;
}

// `fitted` runs parallel to targets.names, data and variances, so it needs a value for each target
// in the same order.
std::vector<MomentPlot> momentPlots(const MomentTargets& targets, const std::vector<double>& fitted) {
    std::vector<std::string> families;
    for (const std::string& n : targets.names) {
        const std::string f = split(n).family;
        if (std::find(families.begin(), families.end(), f) == families.end()) families.push_back(f);
    }
    std::vector<MomentPlot> plots;
    for (const std::string& family : families) {
        std::vector<std::string> ages;
        std::vector<std::pair<std::string, std::vector<Point>>> series;
        for (std::size_t j = 0; j < targets.names.size(); ++j) {
            const MomentName n = split(targets.names[j]);
            // The moment over all ages is no point of a profile by age.
            if (n.family != family || n.ageGroup == "all") continue;
            // The age list is shared by the family's series, so an index means the same place on
            // the axis in each, even where a series lacks some ages. Groups keep the order in
            // which they first appear.
            auto a = std::find(ages.begin(), ages.end(), n.ageGroup);
            // insert may move the storage, so its returned iterator replaces the old one; the
            // index taken from it below depends on that.
            if (a == ages.end()) a = ages.insert(ages.end(), n.ageGroup);
            auto it = std::find_if(series.begin(), series.end(), [&](const auto& s) { return s.first == n.series; });
            if (it == series.end()) it = series.insert(series.end(), {n.series, {}});
            // 1.96 standard deviations each side make a 95% interval under normality: a variance
            // of 4 gives a half-width of 3.92.
            it->second.push_back({static_cast<std::size_t>(a - ages.begin()), targets.data[j],
                                  1.96 * std::sqrt(targets.variances[j]), fitted[j]});
        }
        // A family with only "all" moments arrives here without ages or series and yields an empty
        // frame, which keeps the files in step with plotFileNames.
        plots.push_back({fileOf(family), plotOf(family, ages, series)});
    }
    return plots;
}

}  // namespace kestrune::estimate
