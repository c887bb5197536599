// Life-cycle profiles by age from the estimated coefficient files.
#pragma once

#include "formats/text_writer.h"
#include "kestrune45/inputs.h"
#include "kestrune45/model.h"

namespace kestrune45 {

// The coefficient files, as flat row-major arrays.
struct ProfileCoefficients {
    const double* agevec;
    const double* mu_mean;
    const double* mu_stdev;
    const double* mupicoef;
    const double* qcoefs;
    const double* mortprfs;
    const double* mort_pi;
    const double* hsprobs;
    const double* heal_pi;
    const double* yprof;
    const double* y_pi;
};

// Period count T of agevec.fmt (element 2); it also places the variance
// coefficients in mupicoef.fmt at 4T.
int periodCount(const double* agevec);

// "Incompatible timespans!!! \n" in the error log when T is not 33 (the run
// goes on).
void writeTimespanCheck(const double* agevec, kestrune::TextWriter& errorFile);

// Fills income, survival, health-transition, medical-need moment and
// out-of-pocket-share profiles, then applies the tax, income and mortality
// switches. T must be at least 0 (the input reader checks it).
void buildProfiles(Model& model, const ProfileCoefficients& in);

// The same from the loaded coefficient files.
void buildProfiles(Model& model, const ModelInputs& in);

}  // namespace kestrune45
