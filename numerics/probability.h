// Transforms of two-period logits into one-period probabilities.
#pragma once

namespace kestrune {

double logistic(double x);      // exp(x) / (exp(x) + 1)
double sqrtLogistic(double x);  // sqrt(exp(x) / (exp(x) + 1))

struct HealthStay {
    double a;  // one-period probability of staying in health state 0
    double b;  // one-period probability of staying in health state 1
};

// x: two-period probability of staying in state 1; y: of staying in state 0.
HealthStay annualHealthTransition(double x, double y);

}  // namespace kestrune
