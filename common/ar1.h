// Gauss-Hermite quadrature and the Tauchen-Hussey discretisation of an AR(1)
// process z' = mu + rho z + eps, eps ~ N(0, sigma^2).
#pragma once

namespace kestrune {

// The two programs print the invalid-argument message in slightly different
// wording; each passes its own variant.
enum class ArMessage { kestrune45, kestrune20 };

// The message text of each variant (without any other output).
const char* ar1InvalidMessage(ArMessage variant);

// Fills x[0..n-1] (ascending) and w[0..n-1] for n in {1..8, 10}. Returns
// false (and fills nothing) for any other n.
bool gaussHermite(int n, double* x, double* w);

// Discretises the process into n nodes (ascending), the row-major n x n
// transition matrix P and its stationary distribution (first row of P^501).
// Invalid arguments print the variant's message on standard output and leave
// nodes and P as they were. With rho = 0 every row of P equals row 0.
void tauchenHussey(int n, double rho, double mu, double sigma, double* nodes, double* P,
                   double* stationary, ArMessage variant);

}  // namespace kestrune
