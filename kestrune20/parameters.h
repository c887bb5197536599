// Parameters, switches and simulation dimensions from the parameter vectors,
// and their echo in parameter.txt.
#pragma once


#include "driver/run_frame.h"
#include "driver/run_output.h"

#include "kestrune20/inputs.h"
#include "kestrune20/model.h"

namespace kestrune20 {

// Fills model.par and the library's bequest settings from the vectors (their
// data arrays, read by position). The whole numbers must convert (the input
// reader checks them).
void unpackParameters(Model& model, const double* prefvec, const double* asstvec, const double* medexvec,
                      const double* simvec, const double* agevec, const double* swchvec);

// The same from the loaded parameter vectors.
void unpackParameters(Model& model, const ModelInputs& in);

// parameter.txt: the model's dimensions and the main preference parameters.
void writeParameterFile(const Model& model, const kestrune::RunOutput& output,
                        kestrune::SolverKind solver = kestrune::SolverKind::exact);

}  // namespace kestrune20
