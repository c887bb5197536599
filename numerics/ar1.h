// Gauss-Hermite quadrature and the Tauchen-Hussey discretisation of an AR(1)
// process z' = mu + rho z + eps, eps ~ N(0, sigma^2).
#pragma once

#include "base/errors.h"

namespace kestrune {

// The error for a shock parameter from an input file that makes
// tauchenHussey invalid: element `element` of `file` (a file name) holds
// `value`, the parameter `what`, which must satisfy `requirement`.
InputValueError ar1ParameterError(const char* file, int element, const char* what, double value,
                                  const char* requirement);

// Fills x[0..n-1] (ascending) and w[0..n-1] for n in {1..8, 10}. Returns
// false (and fills nothing) for any other n.
bool gaussHermite(int n, double* x, double* w);

// What tauchenHussey made of its arguments.
enum class ArStatus {
    regular,     // nodes, P and the stationary distribution computed
    degenerate,  // sigma 0 (or not a number) or rho exactly 1: every node at mu, P the identity
    invalid,     // a count other than 1 .. 8 or 10, rho outside [0, 1) or sigma < 0:
                 // nodes and P left as they were
    noNodes,     // a count of 0 or below with valid rho and sigma: nothing to fill
};

// Discretises the process into n nodes (ascending), the row-major n x n
// transition matrix P and its stationary distribution (first row of P^501).
// Prints nothing: the caller reports an invalid status (each program with its
// own message, ar1InvalidMessage). With rho = 0 every row of P equals row 0.
ArStatus tauchenHussey(int n, double rho, double mu, double sigma, double* nodes, double* P,
                       double* stationary);

// Throws ar1ParameterError(file, element, what, value, requirement) when
// `status` is ArStatus::invalid.
void requireValidShock(ArStatus status, const char* file, int element, const char* what, double value,
                       const char* requirement);

}  // namespace kestrune
