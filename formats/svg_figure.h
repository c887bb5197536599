// The figures every tool draws as SVG (the estimator's fit plots, the
// counterfactual's, the sweep's), drawn alike: one colour and one label per
// income group everywhere, titles and axis labels in words with units,
// shares and amounts from zero, every point marked so that no line hides
// under another unseen.
#pragma once

#include <string>
#include <vector>

namespace kestrune::figure {

// Income group g (1 the lowest) of `groups` (3 or 5): its colour and its
// label in a legend headed "permanent income" ("bottom third", "top fifth").
const char* incomeGroupColour(int group);
std::string incomeGroupLabel(int group, int groups);

// A moment family in words: the axis label with its unit, the title's
// phrase, and the factor its values are drawn at (100 for a share drawn in
// percent). Unknown families keep their name and factor 1.
struct FamilyWords {
    std::string axis;    // "median assets (dollars)"
    std::string title;   // "median assets of the living"
    double scale = 1;
};
FamilyWords familyWords(const std::string& family);

enum class Marker { circle, square, triangle, diamond };

struct Series {
    std::string label;
    std::string colour;
    bool line = true;     // a line through the points (else the points alone)
    bool dashed = false;
    bool hollow = false;  // larger rings: a marker under them stays in sight
    Marker marker = Marker::circle;
    std::vector<double> y;     // one a category (NaN: none there)
    std::vector<double> half;  // an interval's half width about y; empty: none
};

struct Figure {
    std::string title;
    std::string xLabel, yLabel;
    std::vector<std::string> categories;  // the horizontal axis, in order
    std::vector<Series> series;
    std::string legendTitle;              // above the legend's series ("permanent income")
    std::vector<std::string> notes;       // legend lines without a mark, below the series
    bool nonNegative = false;             // intervals drawn down to zero at most (shares, amounts)
};

// The figure as an SVG document. The vertical axis always holds zero.
std::string svg(const Figure& f);

}  // namespace kestrune::figure
