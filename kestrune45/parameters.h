// Parameters and switches: unpacking the parameter vectors, the parameter
// log and the parameter echo file.
#pragma once

#include <string>

#include "driver/run_frame.h"
#include "driver/run_output.h"
#include "formats/text_writer.h"
#include "kestrune45/inputs.h"
#include "kestrune45/model.h"

namespace kestrune45 {

// Truncation toward zero; a value with no int representation (not a number,
// or beyond the int range) becomes INT_MIN, as a stored whole number does
// (kestrune::storedInt), so that it matches no switch value.
int truncToInt(double v);

// Fills model.par and the bequest settings from the six parameter vectors
// (each read by position). Calls getUtility once, which throws RunExit when
// nu or omega is 0. Returns 1.
int unpackParameters(Model& model, const double* prefvec, const double* asstvec, const double* medexvec,
                     const double* simvec, const double* agevec, const double* swchvec);

// The same from the loaded parameter vectors.
int unpackParameters(Model& model, const ModelInputs& in);

// The parameter log (c_logoutput.txt's first part).
void writeParameterLog(const Model& model, kestrune::TextWriter& logFile);

// parameter.txt: the dimensions and the main parameters, and a last line
// naming the solver when it is not the default.
void writeParameterEcho(const Model& model, const kestrune::RunOutput& output,
                        kestrune::SolverKind solver = kestrune::SolverKind::exact);

}  // namespace kestrune45
