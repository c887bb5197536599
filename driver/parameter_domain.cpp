/*
 * Builds a table of the values each model parameter may take and checks parameter vectors against
 * it. The rows come from the model description and a program's extra rules. One walk over the
 * table finds the first row that applies and is broken, and the public checks differ in which rows
 * they take and in how they report the result. Vectors are reached through a lookup by file name,
 * so one of them can be swapped for a changed copy while the others stay as they are.
 */
#include "driver/parameter_domain.h"

#include <cmath>

#include "numerics/ar1.h"
#include "base/errors.h"
#include "driver/input_reader.h"
#include "driver/run_frame.h"
#include "formats/whole_number.h"

namespace kestrune {

namespace {

double elementOf(const VectorLookup& vectors, const char* file, int element) {
    // A file the lookup does not find reads as 0, just like an element past the end. A left-out
    // element therefore passes nonNegative but fails positive.
    const Matrix* m = vectors(file);
    if (!m || element < 0 || static_cast<std::size_t>(element) >= m->data.size()) return 0;
    return m->data[static_cast<std::size_t>(element)];
}

bool conditionHolds(const std::vector<ParameterDomain>& table, const VectorLookup& vectors,
                    const DomainCondition& c) {
    if (c.test == DomainCondition::Test::always) return true;
    // The condition's parameter is looked up in the same table and vectors as the row it guards.
    // If it has no row, the condition does not hold and the guarded row is skipped.
    const ParameterDomain* other = findParameterDomain(table, c.parameter);
    if (!other) return false;
    const double v = elementOf(vectors, other->file, other->element);
    if (c.test == DomainCondition::Test::atLeast) return v >= c.value;
    // equals compares the int that wholeNumber makes of the value, and a value it cannot convert
    // meets no equals test. atLeast above compares the double itself.
    const std::optional<int> w = wholeNumber(v);
    return w && *w == c.value;
}

// Whether tauchenHussey takes the value (the discretisation's own rule).
bool shockTakes(Domain d, double v) {
    // Tries the value in a two-node discretisation and keeps only the status. The autocorrelation
    // is tried with a deviation of 1 and the deviation with an autocorrelation of 0, so each is
    // judged apart from the other's actual value.
    double nodes[2], trans[4], stationary[2];
    const ArStatus s = d == Domain::shockAutocorrelation ? tauchenHussey(2, v, 0, 1, nodes, trans, stationary)
                                                         : tauchenHussey(2, 0, 0, v, nodes, trans, stationary);
    return std::isfinite(v) && s != ArStatus::invalid;
}

// Why v lies outside the row's domain; nothing when it lies inside. `other`
// is the value of the row's other parameter (sameSign).
std::optional<std::string> violation(const ParameterDomain& row, double v, double other) {
    // This must come before the finite test: unread is the one domain that takes NaN or infinity,
    // and the cases below rely on v being finite.
    if (row.domain == Domain::unread) return std::nullopt;
    if (!std::isfinite(v)) return "is " + nonFiniteName(v) + "; the model reads it and needs a finite number";
    const std::string is = "is " + shortNumber(v);
    switch (row.domain) {
        case Domain::unread:
        case Domain::finite:
            return std::nullopt;
        case Domain::whole:
        case Domain::wholeNonNegative: {
            const std::optional<int> w = wholeNumber(v);
            if (!w) return is + ", not a whole number an int can hold";
            if (row.domain == Domain::wholeNonNegative && *w < 0) return is + "; it must be 0 or more";
            return std::nullopt;
        }
        case Domain::shockAutocorrelation:
        case Domain::shockDeviation:
            if (shockTakes(row.domain, v)) return std::nullopt;
            return is + "; the shock's discretisation needs " + domainRequirement(row);
        case Domain::nonNegative:
            if (v >= 0) return std::nullopt;
            return is + "; it must be " + domainRequirement(row);
        case Domain::positive:
            if (v > 0) return std::nullopt;
            return is + "; it must be " + domainRequirement(row);
        case Domain::sameSign:
            // Only strictly opposite signs fail: -2 against 3 is refused, while 0 on either side
            // passes.
            if (!(v < 0 && other > 0) && !(v > 0 && other < 0)) return std::nullopt;
            return is + " and " + row.other + " is " + shortNumber(other) + "; it must be " + domainRequirement(row);
    }
    return std::nullopt;
}

std::string conditionText(const DomainCondition& c) {
    if (c.test == DomainCondition::Test::always) return "";
    // The leading space lets domainRequirement append this straight to its text.
    return std::string(" when ") + c.parameter + (c.test == DomainCondition::Test::equals ? " is " : " is at least ") +
           shortNumber(c.value);
}

Domain readerDomain(ElementKind kind) {
    switch (kind) {
        case ElementKind::unread: return Domain::unread;
        case ElementKind::finite: return Domain::finite;
        case ElementKind::whole: return Domain::whole;
        case ElementKind::wholeNonNegative: return Domain::wholeNonNegative;
    }
    return Domain::finite;
}

}  // namespace

std::vector<ParameterDomain> domainTable(const ModelDescription& model, const std::vector<DomainRule>& rules,
                                         const std::function<bool(std::string_view file)>& checked) {
    std::vector<ParameterDomain> table;
    for (const InputFileDescription& f : model.inputs) {
        if (f.group != InputGroup::vector || !checked(f.file)) continue;
        for (std::size_t k = 0; k < f.elements.size(); ++k) {
            const ElementDescription& e = f.elements[k];
            const int element = static_cast<int>(k);
            // `alone` is set on a rule but acts on the element: one such rule for a key drops the
            // reader's row, while each rule for that key still adds its own. The keys are compared
            // as string_view because == on two char pointers would compare addresses.
            bool alone = false;
            for (const DomainRule& r : rules) alone = alone || (r.alone && std::string_view(r.key) == e.key);
            // The reader's row goes in before the rules' rows, so when both refuse a value the
            // reader's reason is the one reported, and a lookup by name finds the reader's row
            // first.
            if (!alone)
                table.push_back({f.file, element, e.key, e.meaning, readerDomain(e.kind), {}, CheckedBy::reader});
            for (const DomainRule& r : rules)
                if (std::string_view(r.key) == e.key)
                    table.push_back({f.file, element, e.key, e.meaning, r.domain, r.when, r.checkedBy, r.other});
        }
    }
    return table;
}

std::optional<DomainRefusal> domainRefusal(const std::vector<ParameterDomain>& table, const VectorLookup& vectors) {
    const auto v = firstDomainViolation(table, vectors);
    if (!v) return std::nullopt;
    return DomainRefusal{std::string(stemOf(v->row->file)) + "." + v->row->name, v->reason};
}

std::string domainRequirement(const ParameterDomain& row) {
    std::string text;
    switch (row.domain) {
        case Domain::unread: text = "any value (not read)"; break;
        case Domain::finite: text = "a finite number"; break;
        case Domain::nonNegative: text = "0 or more"; break;
        case Domain::positive: text = "above 0"; break;
        case Domain::whole: text = "a whole number"; break;
        case Domain::wholeNonNegative: text = "a whole number 0 or more"; break;
        case Domain::shockAutocorrelation: text = std::string("0 <= ") + row.name + " < 1"; break;
        case Domain::shockDeviation: text = "a standard deviation of 0 or more"; break;
        case Domain::sameSign: text = std::string("of the sign of ") + row.other; break;
    }
    return text + conditionText(row.when);
}

std::optional<DomainViolation> firstDomainViolation(const std::vector<ParameterDomain>& table,
                                                    const VectorLookup& vectors, std::optional<CheckedBy> only) {
    for (const ParameterDomain& row : table) {
        if (only && row.checkedBy != *only) continue;
        if (!conditionHolds(table, vectors, row.when)) continue;
        const double v = elementOf(vectors, row.file, row.element);
        // A row without `other` gets 0 as the second value. Only sameSign looks at it, and 0
        // passes there.
        const ParameterDomain* other = row.other ? findParameterDomain(table, row.other) : nullptr;
        const double otherValue = other ? elementOf(vectors, other->file, other->element) : 0;
        // The violation points into the table, so the table must outlive it.
        if (auto reason = violation(row, v, otherValue)) return DomainViolation{&row, v, *reason};
    }
    return std::nullopt;
}

void checkRunDomains(const std::vector<ParameterDomain>& table, const VectorLookup& vectors,
                     const std::string& dir) {
    if (const auto v = firstDomainViolation(table, vectors, CheckedBy::domains))
        throw FileError(joinPath(dir, v->row->file), "element " + std::to_string(v->row->element) + " (" +
                                                         v->row->name + ", " + v->row->meaning + ") " + v->reason);
}

void checkAllDomains(const std::vector<ParameterDomain>& table, const VectorLookup& vectors) {
    // The parentheses make a std::string of the space and the reason first; a char pointer and a
    // literal cannot be added.
    if (const auto v = firstDomainViolation(table, vectors)) throw InputError(v->row->name + (" " + v->reason));
}

void setElement(Matrix& vector, int k, double value) {
    // k must be 0 or more. Setting element 5 of a 3-element vector makes it 6 x 1, with 0 in
    // elements 3 and 4, the value elementOf already gives missing elements. A vector that is long
    // enough keeps its shape.
    const std::size_t n = static_cast<std::size_t>(k) + 1;
    if (vector.data.size() < n) {
        vector.data.resize(n, 0.0);
        vector.rows = static_cast<int32_t>(n);
        vector.cols = 1;
    }
    vector.data[static_cast<std::size_t>(k)] = value;
}

const ParameterDomain* findParameterDomain(const std::vector<ParameterDomain>& table, std::string_view name) {
    // The pointer returned is into the table and holds only while the table lives and does not
    // grow.
    for (const ParameterDomain& r : table)
        if (name == r.name) return &r;
    return nullptr;
}

void checkChangedDomains(const std::vector<ParameterDomain>& table, const VectorLookup& vectors, const char* program,
                         std::string_view name, double value) {
    const ParameterDomain* row = findParameterDomain(table, name);
    if (!row) throw InputError(std::string(program) + " has no parameter '" + std::string(name) + "'");
    // The lookup must have a vector for the row's file, since the copy is taken straight through
    // its pointer.
    Matrix changed = *vectors(row->file);
    setElement(changed, row->element, value);
    // Every row is checked, not just the changed one, because another row's condition or sign pair
    // may depend on the new value. The lookup given here hands out the copy for that one file and
    // the caller's vectors for the others.
    checkAllDomains(table, [&](std::string_view file) { return file == row->file ? &changed : vectors(file); });
}

}  // namespace kestrune
