/*
 * Builds an SVG document as one string, appending elements in drawing order, so that later ones
 * paint over earlier ones. svg first scans the series for the value range, widens it to round
 * ticks and sets up the two mappings from category index and value to pixels. It then writes the
 * frame, axes and labels, each series with its legend entry, and last the legend title and the
 * notes. The other functions supply colours and words for figures; nothing is kept between calls.
 */
#include "formats/svg_figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrune::figure {

namespace {

// Income groups 1..5, the colour-blind-safe palette of every figure (the
// Python report's too).
constexpr const char* kIncomeColours[] = {"#0072b2", "#e69f00", "#009e73", "#cc79a7", "#56b4e9"};
constexpr const char* kThirds[] = {"bottom third", "middle third", "top third"};
constexpr const char* kFifths[] = {"bottom fifth", "second fifth", "middle fifth", "fourth fifth", "top fifth"};

// In pixels. The right margin of 290 holds the legend; what is left for the plot is 860 - 90 - 290
// = 480 wide and 500 - 50 - 64 = 386 high.
constexpr double kWidth = 860, kHeight = 500, kLeft = 90, kRight = 290, kTop = 50, kBottom = 64;

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::string tick(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// A bare < or & in a title or label would break the markup. Each input character is looked at
// once, so the & of an entity just added is not escaped again.
std::string escaped(const std::string& s) {
    std::string e;
    for (char c : s) {
        if (c == '<') e += "&lt;";
        else if (c == '>') e += "&gt;";
        else if (c == '&') e += "&amp;";
        else if (c == '"') e += "&quot;";
        else e += c;
    }
    return e;
}

// The words of a wealth name ("CashOnHand": "cash on hand").
std::string lowerWords(const std::string& name) {
    std::string w;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (std::isupper(static_cast<unsigned char>(c))) {
            if (i > 0) w += ' ';
            w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            w += c;
        }
    }
    return w;
}

// A marker at (x, y): filled, or (hollow) a larger ring with nothing
// inside, so that a filled marker under it stays in sight.
std::string markerAt(Marker m, double x, double y, const std::string& colour, bool hollow) {
    const double r = hollow ? 5.5 : 3.5;
    const std::string paint = "fill=\"" + (hollow ? std::string("none") : colour) + "\" stroke=\"" + colour +
                              "\" stroke-width=\"1.5\"";
    switch (m) {
        case Marker::square:
            return "<rect x=\"" + num(x - r) + "\" y=\"" + num(y - r) + "\" width=\"" + num(2 * r) + "\" height=\"" +
                   num(2 * r) + "\" " + paint + "/>\n";
        case Marker::triangle:
            return "<polygon points=\"" + num(x) + "," + num(y - 1.3 * r) + " " + num(x - 1.15 * r) + "," +
                   num(y + r) + " " + num(x + 1.15 * r) + "," + num(y + r) + "\" " + paint + "/>\n";
        case Marker::diamond:
            return "<polygon points=\"" + num(x) + "," + num(y - 1.3 * r) + " " + num(x - 1.3 * r) + "," + num(y) +
                   " " + num(x) + "," + num(y + 1.3 * r) + " " + num(x + 1.3 * r) + "," + num(y) + "\" " + paint +
                   "/>\n";
        case Marker::circle: break;
    }
    return "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(r) + "\" " + paint + "/>\n";
}

}  // namespace

// Groups past the palette wrap round: group 6 gives 5 % 5 = 0, the first colour. The remainder
// keeps the sign of the dividend, so n is added for groups below 1: group 0 gives -1, then 4, the
// last colour.
const char* incomeGroupColour(int group) {
    const int n = static_cast<int>(sizeof kIncomeColours / sizeof kIncomeColours[0]);
    return kIncomeColours[((group - 1) % n + n) % n];
}

// Only 3 and 5 groups have names. Any other count, or a group out of range, falls back to its
// number, and the range test keeps the index inside the table.
std::string incomeGroupLabel(int group, int groups) {
    if (groups == 3 && group >= 1 && group <= 3) return kThirds[group - 1];
    if (groups == 5 && group >= 1 && group <= 5) return kFifths[group - 1];
    return "income group " + std::to_string(group);
}

FamilyWords familyWords(const std::string& family) {
    if (family == "shareAlive") return {"share alive (percent)", "share alive", 100};
    if (family == "shareOnFloor")
        return {"share on the means-tested floor (percent)", "share of the living on the means-tested floor", 100};
    if (family == "meanConsumption")
        return {"mean consumption (dollars per year)", "mean consumption of the living", 1};
    if (family == "meanOopMedical")
        return {"mean out-of-pocket medical spending (dollars per year)",
                "mean out-of-pocket medical spending of the living", 1};
    if (family == "meanTotalMedical")
        return {"mean total medical spending (dollars per year)", "mean total medical spending of the living", 1};
    // Splits the family into statistic and wealth name: "medianCashOnHand" gives "median cash on
    // hand (dollars)". The exact names above must be tested first, since "meanConsumption" also
    // starts with "mean". The size test leaves a bare "mean" to the fallback.
    for (const char* stat : {"median", "mean"}) {
        const std::string s = stat;
        if (family.rfind(s, 0) == 0 && family.size() > s.size()) {
            const std::string wealth = lowerWords(family.substr(s.size()));
            return {s + " " + wealth + " (dollars)", s + " " + wealth + " of the living", 1};
        }
    }
    return {family, family, 1};
}

std::string svg(const Figure& f) {
    double lo = 0, hi = 0;  // zero always on the axis
    for (const Series& s : f.series)
        for (std::size_t i = 0; i < s.y.size(); ++i) {
            const double half = i < s.half.size() && std::isfinite(s.half[i]) ? s.half[i] : 0;
            const double low = f.nonNegative ? std::max(0.0, s.y[i] - half) : s.y[i] - half;
            for (double v : {low, s.y[i] + half})
                if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
        }
    // With no finite value, or only zeros, the range is empty; a height of 1 keeps the logarithm
    // and the division in y defined.
    if (hi == lo) hi = lo + 1;
    // Ticks at a round step (1, 2 or 5 times a power of ten), the axis from
    // the tick at or below the lowest value to the tick at or above the highest.
    const double raw = (hi - lo) / 5;
    // With values from 0 to 87, raw is 17.4, power 10 and the ratio 1.74, so step is 20 and the
    // axis ends at ceil(4.35) * 20 = 100, with six ticks.
    const double power = std::pow(10, std::floor(std::log10(raw)));
    const double step = raw / power <= 1 ? power : raw / power <= 2 ? 2 * power : raw / power <= 5 ? 5 * power
                                                                                                  : 10 * power;
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
    const double n = static_cast<double>(std::max<std::size_t>(1, f.categories.size()));
    // Each category sits in the middle of its slot: 4 categories in 480 pixels have slots of 120,
    // and the first point is at 90 + 60 = 150.
    const auto x = [&](std::size_t a) { return kLeft + plotW * (static_cast<double>(a) + 0.5) / n; };
    const auto y = [&](double v) { return kTop + plotH * (hi - v) / (hi - lo); };

    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
                    num(kHeight) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    s += "<text x=\"" + num(kLeft) + "\" y=\"28\" font-size=\"15\">" + escaped(f.title) + "</text>\n";
    s += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" + num(plotW) + "\" height=\"" +
         num(plotH) + "\" fill=\"none\" stroke=\"black\"/>\n";
    // The range is a whole number of steps only up to rounding error; lround finds that number,
    // where a plain cast could lose the last tick.
    const int ticks = static_cast<int>(std::lround((hi - lo) / step));
    for (int i = 0; i <= ticks; ++i) {
        const double v = lo + step * i;
        s += "<line x1=\"" + num(kLeft - 4) + "\" x2=\"" + num(kLeft) + "\" y1=\"" + num(y(v)) + "\" y2=\"" +
             num(y(v)) + "\" stroke=\"black\"/>\n";
        if (v == 0 && lo < 0)
            s += "<line x1=\"" + num(kLeft) + "\" x2=\"" + num(kLeft + plotW) + "\" y1=\"" + num(y(0)) + "\" y2=\"" +
                 num(y(0)) + "\" stroke=\"#999999\"/>\n";
        // A tick that misses zero by a rounding error is labelled 0, not with a tiny number in
        // exponent form.
        s += "<text x=\"" + num(kLeft - 8) + "\" y=\"" + num(y(v) + 4) + "\" text-anchor=\"end\">" +
             tick(std::fabs(v) < step * 1e-9 ? 0 : v) + "</text>\n";
    }
    for (std::size_t a = 0; a < f.categories.size(); ++a)
        s += "<text x=\"" + num(x(a)) + "\" y=\"" + num(kTop + plotH + 18) + "\" text-anchor=\"middle\">" +
             escaped(f.categories[a]) + "</text>\n";
    s += "<text x=\"" + num(kLeft + plotW / 2) + "\" y=\"" + num(kHeight - 16) + "\" text-anchor=\"middle\">" +
         escaped(f.xLabel) + "</text>\n";
    s += "<text transform=\"translate(18," + num(kTop + plotH / 2) + ") rotate(-90)\" text-anchor=\"middle\">" +
         escaped(f.yLabel) + "</text>\n";
    for (std::size_t k = 0; k < f.series.size(); ++k) {
        const Series& r = f.series[k];
        // This closes the stroke attribute and opens the next one, whose closing quote comes from
        // the text after it, so it must stand right behind the colour.
        const std::string dash = r.dashed ? "\" stroke-dasharray=\"7,4" : "";
        // A line through consecutive points; a gap where a category has none.
        std::string line;
        // Writes the points gathered so far as one polyline and starts afresh; it runs at each gap
        // and once after the last point. Values 3, 4, NaN, 5 give a polyline of two points and one
        // of a single point, which only its marker shows.
        auto flush = [&] {
            if (!line.empty() && r.line)
                s += "<polyline fill=\"none\" stroke=\"" + r.colour + dash + "\" stroke-width=\"2\" points=\"" +
                     line + "\"/>\n";
            line.clear();
        };
        for (std::size_t a = 0; a < r.y.size(); ++a) {
            if (!std::isfinite(r.y[a])) {
                flush();
                continue;
            }
            line += (line.empty() ? "" : " ") + num(x(a)) + "," + num(y(r.y[a]));
        }
        flush();
        // A second pass, so that the intervals and markers of a series lie on top of its line.
        for (std::size_t a = 0; a < r.y.size(); ++a) {
            if (!std::isfinite(r.y[a])) continue;
            if (a < r.half.size() && std::isfinite(r.half[a]))
                s += "<line x1=\"" + num(x(a)) + "\" x2=\"" + num(x(a)) + "\" y1=\"" +
                     num(y(f.nonNegative ? std::max(0.0, r.y[a] - r.half[a]) : r.y[a] - r.half[a])) +
                     "\" y2=\"" + num(y(r.y[a] + r.half[a])) + "\" stroke=\"" + r.colour + "\"/>\n";
            s += markerAt(r.marker, x(a), y(r.y[a]), r.colour, r.hollow);
        }
        // Rows are 18 pixels apart, and the first is left free for the legend title when there is
        // one.
        const double ly = kTop + 10 + 18 * static_cast<double>(k + (f.legendTitle.empty() ? 0 : 1));
        const double lx = kWidth - kRight + 16;
        if (r.line)
            s += "<line x1=\"" + num(lx) + "\" x2=\"" + num(lx + 24) + "\" y1=\"" + num(ly) + "\" y2=\"" +
                 num(ly) + "\" stroke=\"" + r.colour + dash + "\" stroke-width=\"2\"/>\n";
        s += markerAt(r.marker, lx + 12, ly, r.colour, r.hollow);
        s += "<text x=\"" + num(lx + 30) + "\" y=\"" + num(ly + 4) + "\">" + escaped(r.label) + "</text>\n";
    }
    if (!f.legendTitle.empty())
        s += "<text x=\"" + num(kWidth - kRight + 16) + "\" y=\"" + num(kTop + 14) + "\" font-weight=\"bold\">" +
             escaped(f.legendTitle) + "</text>\n";
    // Rows already taken; the notes carry on below them with 6 extra pixels. Two series and a
    // title make 3, so the first note is at 50 + 14 + 54 + 6 = 124.
    const std::size_t lines = f.series.size() + (f.legendTitle.empty() ? 0 : 1);
    for (std::size_t i = 0; i < f.notes.size(); ++i)
        s += "<text x=\"" + num(kWidth - kRight + 16) + "\" y=\"" +
             num(kTop + 14 + 18 * static_cast<double>(lines + i) + 6) + "\">" + escaped(f.notes[i]) + "</text>\n";
    return s + "</svg>\n";
}

}  // namespace kestrune::figure
