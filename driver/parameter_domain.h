// The values a model parameter may take: where the model's arithmetic is
// defined and carries no NaN into a table. Each program lists its
// parameters' domains in one table (its parameter_domains.h), which the
// programs, kestrune-inputs, the Python package and the estimator all check.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/input_reader.h"
#include "formats/matrix_file.h"
#include "formats/model_description.h"

namespace kestrune {

enum class Domain {
    unread,            // not read by the model: any value, NaN included
    finite,            // any finite number
    nonNegative,       // a finite number, 0 or more
    positive,          // a finite number above 0
    whole,             // a whole number an int holds (floor of v + 0.0001), any sign
    wholeNonNegative,  // the same, 0 or more
    shockAutocorrelation,  // the AR(1) discretisation's autocorrelation (0 <= rho < 1, or exactly 1)
    shockDeviation,        // the AR(1) discretisation's standard deviation (0 or more)
    sameSign,              // finite, and 0 or of the sign of the parameter `other` (when that is not 0)
};

// A domain that applies only while another parameter of the set passes a test.
struct DomainCondition {
    enum class Test { always, equals, atLeast };
    Test test = Test::always;
    const char* parameter = nullptr;  // its name, as in the domain table
    double value = 0;                 // equals: the whole number it stands for; atLeast: the bound
};

// Who refuses a value outside the domain in the programs: the domain check,
// or the earlier checks of the input reader (finite numbers, whole numbers,
// sizes) and of the shock discretisation, whose messages stay as they are.
// kestrune-inputs and Python check every row.
enum class CheckedBy { domains, reader, shocks };

// One row of a program's table: element `element` of `file`.
struct ParameterDomain {
    const char* file;     // "medexvec.fmt"
    int element;
    const char* name;     // the parameter's name in the TOML files and in Python ("sigma_xi_sq")
    const char* meaning;  // "the variance of the transitory medical shock"
    Domain domain;
    DomainCondition when = {};
    CheckedBy checkedBy = CheckedBy::domains;
    const char* other = nullptr;  // sameSign: the other parameter's name
};

// The parameter vector read from `file` ("prefvec.fmt"), or nullptr.
using VectorLookup = std::function<const Matrix*(std::string_view file)>;

// A value outside its domain: the row, the value, and why ("is -0.35; it
// must be 0 or more").
struct DomainViolation {
    const ParameterDomain* row;
    double value;
    std::string reason;
};

// The first row of `table` (in table order) whose value lies outside its
// domain, among the rows checked by `only` (nullopt: every row). An element
// beyond its vector's length counts as 0 (the unread elements that may be
// left out).
std::optional<DomainViolation> firstDomainViolation(const std::vector<ParameterDomain>& table,
                                                    const VectorLookup& vectors,
                                                    std::optional<CheckedBy> only = std::nullopt);

// A program's own check before the solve: the rows checked by
// CheckedBy::domains. Throws FileError for the file in `dir`: "element 3
// (sigma_xi_sq, the variance of the transitory medical shock) is -0.35; it
// must be 0 or more".
void checkRunDomains(const std::vector<ParameterDomain>& table, const VectorLookup& vectors,
                     const std::string& dir);

// Every row; throws InputError "sigma_xi_sq is -0.35; it must be 0 or more".
void checkAllDomains(const std::vector<ParameterDomain>& table, const VectorLookup& vectors);

// A domain beyond what the reader accepts of an element (the model
// description's element kinds): K0 at least 0, rhoHC one the discretisation
// takes while its switch is on. `alone`: the row stands in for the reader's.
struct DomainRule {
    const char* key;
    Domain domain;
    DomainCondition when = {};
    CheckedBy checkedBy = CheckedBy::domains;
    const char* other = nullptr;
    bool alone = false;
};

// A program's table: for every element of the described parameter vectors
// that `checked` holds (by file), in file order, the reader's row (the
// element's kind) followed by the element's rules.
std::vector<ParameterDomain> domainTable(const ModelDescription& model, const std::vector<DomainRule>& rules,
                                         const std::function<bool(std::string_view file)>& checked);

// The first value outside its domain among every row, keyed as the TOML
// files name it ("medexvec.sigma_xi_sq"), with the reason.
std::optional<DomainRefusal> domainRefusal(const std::vector<ParameterDomain>& table, const VectorLookup& vectors);

// The first row of the named parameter, or nullptr.
const ParameterDomain* findParameterDomain(const std::vector<ParameterDomain>& table, std::string_view name);

// Sets element k of a parameter vector, making a short vector (a column)
// long enough.
void setElement(Matrix& vector, int k, double value);

// The parameter vectors of a program's inputs record, each found by its file
// name in the program's table of input files.
template <class Inputs, std::size_t N>
VectorLookup vectorsOf(const InputTable<Inputs, N>& files, const Inputs& in) {
    // findInput only finds the member; nothing is changed.
    return [&files, &in](std::string_view file) -> const Matrix* {
        return findInput(files, const_cast<Inputs&>(in), file);
    };
}

// checkAllDomains of the vectors with the named parameter set to `value`
// (the vectors themselves unchanged); a name without a row throws
// InputError "<program> has no parameter 'NAME'".
void checkChangedDomains(const std::vector<ParameterDomain>& table, const VectorLookup& vectors, const char* program,
                         std::string_view name, double value);

// The requirement of a domain in words ("0 or more").
std::string domainRequirement(const ParameterDomain& row);

}  // namespace kestrune
