// The estimator's figures: an income group keeps its colour and label from
// one plot to the next, whichever groups a plot lacks and in whatever order
// the moments come; shares and amounts are drawn from zero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "estimate/moment_plots.h"
#include "formats/svg_figure.h"

namespace kestrune::estimate {
namespace {

// The colour of the legend entry whose text is `label`: the stroke of the
// legend line just before it.
std::string legendColour(const std::string& svg, const std::string& label) {
    const std::size_t text = svg.find(">" + label + "</text>");
    if (text == std::string::npos) return "";
    const std::size_t stroke = svg.rfind("stroke=\"", text);
    return svg.substr(stroke + 8, 7);
}

TEST(Plots, AnIncomeGroupLooksTheSameInEveryPlot) {
    // medianAssets has every group; shareOnFloor lacks group 2 (dropped) and
    // lists group 3 first.
    MomentTargets t;
    t.names = {"medianAssets:70-74:1", "medianAssets:70-74:2", "medianAssets:70-74:3", "shareOnFloor:75-79:3",
               "shareOnFloor:70-74:3", "shareOnFloor:70-74:1"};
    t.data = {100, 200, 300, 0.2, 0.1, 0.3};
    t.variances = {4, 4, 4, 0.0001, 0.0001, 0.0001};
    const std::vector<MomentPlot> fit = momentPlots(t, t.data);
    const std::vector<MomentPlot> policy = policyPlots("floor-20", t.names, t.data, t.data);
    ASSERT_EQ(fit.size(), 2u);
    ASSERT_EQ(policy.size(), 2u);
    EXPECT_EQ(fit[1].file, "fit_shareOnFloor.svg");
    EXPECT_EQ(policy[1].file, "floor-20_shareOnFloor.svg");
    const std::string top = legendColour(fit[0].svg, "top third, data");
    ASSERT_FALSE(top.empty());
    EXPECT_NE(top, legendColour(fit[0].svg, "middle third, data"));
    EXPECT_EQ(legendColour(fit[1].svg, "top third, data"), top);
    EXPECT_EQ(legendColour(policy[0].svg, "top third, floor-20"), top);
    EXPECT_EQ(legendColour(policy[1].svg, "top third, baseline"), top);
    for (const MomentPlot& p : {fit[1], policy[1]}) {
        // The legend in the groups' order, the ages in theirs.
        EXPECT_LT(p.svg.find(">bottom third"), p.svg.find(">top third")) << p.file;
        EXPECT_LT(p.svg.find(">70-74</text>"), p.svg.find(">75-79</text>")) << p.file;
        // A share in percent on an axis from zero, its title in words.
        EXPECT_NE(p.svg.find(">share on the means-tested floor (percent)</text>"), std::string::npos) << p.file;
        EXPECT_NE(p.svg.find("text-anchor=\"end\">0</text>"), std::string::npos) << p.file;
        EXPECT_EQ(p.svg.find("text-anchor=\"end\">-"), std::string::npos) << p.file;
    }
}

}  // namespace
}  // namespace kestrune::estimate
