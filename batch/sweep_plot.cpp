/*
 * Draws a sweep's moments as one SVG text, with a panel for each moment family and a line for each
 * income group against the first swept parameter. sweepPlot picks the points that differ only in
 * that parameter, then for each panel collects their finite values, widens the ranges, and maps
 * them to pixels for the ticks, lines and dots. It returns the text and writes no file.
 */
#include "batch/sweep_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "batch/sweep.h"
#include "formats/svg_figure.h"

namespace kestrune {

namespace {

constexpr int kColumns = 3;
constexpr double kPanelWidth = 320, kPanelHeight = 240;
// They leave a plotting area of 320 - 70 - 15 = 235 by 240 - 30 - 45 = 165.
constexpr double kLeft = 70, kRight = 15, kTop = 30, kBottom = 45;  // margins inside a panel
constexpr double kHeader = 50;                                     // title and legend above the panels

// Six significant digits serve both coordinates and tick labels, hiding rounding noise:
// 0.30000000000000004 prints as 0.3.
std::string fmt(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// For text between tags only: quotes pass through unchanged, so the result does not suit an
// attribute value.
std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

// Tick positions at a round step (1, 2 or 5 times a power of ten) over [lo, hi].
std::vector<double> ticks(double lo, double hi) {
    // Needs lo < hi, or the logarithm has no finite result; widen sees to that. Aims at about five
    // intervals: for 0 to 12, raw is 2.4 and power 1, the factors 1 and 2 fall short, and the step
    // becomes 5, giving ticks at 0, 5 and 10.
    const double raw = (hi - lo) / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    std::vector<double> out;
    // Starts at the first multiple of the step not below lo. The small tolerance keeps a last tick
    // that repeated addition has pushed just past hi, and a tick that should be zero is set to
    // exactly 0 so its label is not something like -2.8e-17.
    for (double t = std::ceil(lo / step) * step; t <= hi + step * 1e-9; t += step)
        out.push_back(std::fabs(t) < step * 1e-9 ? 0.0 : t);
    return out;
}

// [lo, hi] with room around the data; a single value gets a band of its own.
void widen(double& lo, double& hi) {
    if (!(lo < hi)) {
        // Five percent of zero would leave no width, hence the fixed 1. A lone 40 becomes 38 to
        // 42, a lone 0 becomes -1 to 1.
        const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.05;
        lo -= pad;
        hi += pad;
        return;
    }
    const double pad = (hi - lo) * 0.05;
    lo -= pad;
    hi += pad;
}

}  // namespace

// points[k] and moments[k] must describe the same point, and each point needs at least one value.
// With no points at all the figure still comes out, its panels marked "no values".
std::string sweepPlot(const std::string& parameter, const std::string& wealthName,
                      const std::vector<SweepPoint>& points, const std::vector<SweepMoments>& moments) {
    // The points on the line: the other parameters at their first values.
    std::vector<std::size_t> used;
    for (std::size_t k = 0; k < points.size(); ++k) {
        bool first = true;
        // Starts at 1 because the first parameter is the x axis and may vary. With values 1, 2 for
        // the first and 10, 20 for the second, the points (1,10) and (2,10) are used and those at
        // 20 are not.
        for (std::size_t i = 1; i < points[k].values.size(); ++i) first = first && points[k].values[i] == points[0].values[i];
        if (first) used.push_back(k);
    }
    int groups = 0;
    for (std::size_t k : used)
        for (const MomentCell& c : moments[k].table.cells) groups = std::max(groups, c.incomeGroup);
    // Higher groups get neither a legend entry nor a line; the cell filter below skips them.
    groups = std::min(groups, 5);

    // Rounds up, so a partly filled last row still gets its height: 7 panels in 3 columns would
    // take 3 rows.
    const int rows = (kMomentFamilies + kColumns - 1) / kColumns;
    const double width = kColumns * kPanelWidth, height = kHeader + rows * kPanelHeight;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      fmt(width) + "\" height=\"" + fmt(height) + "\" viewBox=\"0 0 " + fmt(width) + " " +
                      fmt(height) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    std::string title = "Moments over all ages against " + parameter;
    if (!points.empty() && points[0].values.size() > 1) title += " (other swept parameters at their first values)";
    svg += "<text x=\"10\" y=\"20\" font-size=\"14\">" + escaped(title) + "</text>\n";
    svg += "<text x=\"10\" y=\"40\" font-weight=\"bold\">permanent income</text>\n";
    for (int g = 1; g <= groups; ++g) {
        // Entries start at 125, right of the caption, and sit 115 apart; a fifth begins at 585,
        // well inside the 960 width.
        const double x = 125 + (g - 1) * 115;
        const char* colour = figure::incomeGroupColour(g);
        svg += "<line x1=\"" + fmt(x) + "\" y1=\"36\" x2=\"" + fmt(x + 20) + "\" y2=\"36\" stroke=\"" + colour +
               "\" stroke-width=\"2\"/><circle cx=\"" + fmt(x + 10) + "\" cy=\"36\" r=\"2.5\" fill=\"" + colour +
               "\"/><text x=\"" + fmt(x + 25) + "\" y=\"40\">" +
               escaped(figure::incomeGroupLabel(g, groups <= 3 ? 3 : 5)) + "</text>\n";
    }

    for (int f = 0; f < kMomentFamilies; ++f) {
        // Panels fill row by row. For f = 4 the column is 1 and the row 1, so the corner is at
        // 320, 290.
        const double ox = (f % kColumns) * kPanelWidth, oy = kHeader + (f / kColumns) * kPanelHeight;
        const double plotW = kPanelWidth - kLeft - kRight, plotH = kPanelHeight - kTop - kBottom;
        // lines[g]: (parameter value, moment) of the points that have one.
        std::vector<std::vector<std::pair<double, double>>> lines(groups);
        const figure::FamilyWords words =
            figure::familyWords(momentFamilyName(static_cast<MomentFamily>(f), wealthName));
        // Inverted infinities let the first value set both ends. If no value arrives, xlo stays
        // infinite, which is the test for an empty panel below.
        double xlo = std::numeric_limits<double>::infinity(), xhi = -xlo, ylo = xlo, yhi = -xlo;
        for (std::size_t k : used) {
            // A failed run has no moments to draw, so its point is left out of the lines.
            if (moments[k].status != 0) continue;
            for (const MomentCell& c : moments[k].table.cells) {
                // Keeps the rows over all ages that belong to no single cohort. The group limit
                // also keeps the index into `lines` from running past its end.
                if (c.ageFrom != kAllAges || c.cohort > 0 || c.incomeGroup > groups) continue;
                const double x = points[k].values[0], y = c.value[f] * words.scale;
                // A missing moment is dropped rather than drawn as a gap: the line joins the
                // neighbours on either side.
                if (!std::isfinite(y)) continue;
                lines[c.incomeGroup - 1].push_back({x, y});
                xlo = std::min(xlo, x), xhi = std::max(xhi, x), ylo = std::min(ylo, y), yhi = std::max(yhi, y);
            }
        }
        // The translation lets everything inside the panel use coordinates from its own corner.
        svg += "<g transform=\"translate(" + fmt(ox) + "," + fmt(oy) + ")\">\n";
        svg += "<text x=\"" + fmt(kLeft - 60) + "\" y=\"18\" font-size=\"12\">" + escaped(words.axis) + "</text>\n";
        svg += "<rect x=\"" + fmt(kLeft) + "\" y=\"" + fmt(kTop) + "\" width=\"" + fmt(plotW) + "\" height=\"" +
               fmt(plotH) + "\" fill=\"none\" stroke=\"#888\"/>\n";
        // Infinite bounds would ruin the scales and ticks. The group is closed here because
        // `continue` skips the closing tag at the end of the loop.
        if (!std::isfinite(xlo)) {
            svg += "<text x=\"" + fmt(kLeft + 10) + "\" y=\"" + fmt(kTop + plotH / 2) + "\">no values</text>\n</g>\n";
            continue;
        }
        widen(xlo, xhi);
        // Shares and amounts from zero.
        const bool fromZero = ylo >= 0;
        // Brings zero into the range when all values are positive. fromZero had to be taken first,
        // as this line changes ylo.
        ylo = std::min(ylo, 0.0);
        widen(ylo, yhi);
        // Undoes the padding below zero. Data from 0.2 to 0.8 becomes 0 to 0.8, then -0.04 to
        // 0.84, and ends as 0 to 0.84. When all values are 0, the range ends as 0 to 1, so py
        // still has a height to divide by.
        if (fromZero) ylo = 0;
        auto px = [&](double x) { return kLeft + (x - xlo) / (xhi - xlo) * plotW; };
        // SVG's y grows downwards, so the scale is flipped: ylo lands on the frame's bottom edge
        // at 195 and yhi on its top at 30.
        auto py = [&](double y) { return kTop + plotH - (y - ylo) / (yhi - ylo) * plotH; };
        for (double t : ticks(xlo, xhi))
            svg += "<line x1=\"" + fmt(px(t)) + "\" y1=\"" + fmt(kTop + plotH) + "\" x2=\"" + fmt(px(t)) + "\" y2=\"" +
                   fmt(kTop + plotH + 4) + "\" stroke=\"#888\"/><text x=\"" + fmt(px(t)) + "\" y=\"" +
                   fmt(kTop + plotH + 16) + "\" text-anchor=\"middle\">" + fmt(t) + "</text>\n";
        for (double t : ticks(ylo, yhi))
            svg += "<line x1=\"" + fmt(kLeft - 4) + "\" y1=\"" + fmt(py(t)) + "\" x2=\"" + fmt(kLeft) + "\" y2=\"" +
                   fmt(py(t)) + "\" stroke=\"#888\"/><text x=\"" + fmt(kLeft - 6) + "\" y=\"" + fmt(py(t) + 4) +
                   "\" text-anchor=\"end\">" + fmt(t) + "</text>\n";
        svg += "<text x=\"" + fmt(kLeft + plotW / 2) + "\" y=\"" + fmt(kPanelHeight - 8) +
               "\" text-anchor=\"middle\">" + escaped(parameter) + "</text>\n";
        for (int g = 0; g < groups; ++g) {
            if (lines[g].empty()) continue;
            std::string path;
            // Vertices follow the order of the points, which is the order of the parameter's
            // values in the table, not sorted by x.
            for (const auto& [x, y] : lines[g]) path += (path.empty() ? "" : " ") + fmt(px(x)) + "," + fmt(py(y));
            const std::string colour = figure::incomeGroupColour(g + 1);
            svg += "<polyline fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"1.5\" points=\"" + path + "\"/>\n";
            // The dots mark the runs themselves, and they are all that shows for a group with a
            // single value, since a polyline of one vertex draws nothing.
            for (const auto& [x, y] : lines[g])
                svg += "<circle cx=\"" + fmt(px(x)) + "\" cy=\"" + fmt(py(y)) + "\" r=\"2.5\" fill=\"" + colour +
                       "\"/>\n";
        }
        svg += "</g>\n";
    }
    return svg + "</svg>\n";
}

}  // namespace kestrune
