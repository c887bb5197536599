// Every malformed input file stops a run before anything is solved: exit
// status 2, one line on standard error that names the file, and the results
// of an earlier run (output directory and simulated panels) left byte for
// byte as they were. One table of faults is applied to every input file of
// each program in turn.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/matrix_file.h"
#include "tests/common/test_dir.h"
#include "tests/faults/run_program.h"

namespace {

namespace fs = std::filesystem;
using kestrune::testing::readBytes;
using kestrune::testing::readText;
using kestrune::testing::TempDir;
using kestrune::testing::writeBytes;
using namespace faults;

// ---------------------------------------------------------------- programs

// What part of a file the program reads, which decides where a NaN is read.
enum class Reads {
    parameters,   // element 0 is read
    person,       // one value per individual
    panel,        // period 0 of a person alive in periods 0 and 1
    nextPeriod,   // period 1 of that person (zeta transitions; row 0 is not read)
    menHealth,    // period 0 of a man
    womenHealth,  // period 0 of a woman
    returns,      // element 1 (the return of period 1)
};

// The reads field picks the element that the NaN fault overwrites, and needed sets how far the
// file is cut in the fault that leaves too few values.
struct InputFile {
    const char* name;
    Reads reads;
    long long needed;  // values the program reads (0: from the sample size)
};

// The two builder functions below fill these fields by position, so a field moved or inserted here
// must be moved or inserted in both of them.
struct Program {
    const char* name;
    std::string exe;
    // Holds the command without its last argument; runFaultTable appends the target directory to a
    // copy of it.
    std::vector<std::string> generator;  // writes a valid input set into the directory appended
    std::vector<InputFile> inputs;
    std::vector<std::string> outputs;  // text results and logs
    std::vector<std::string> panels;   // simulated panels written into the input directory
};

// These go to the generators as arguments and also fix the layout the tests assume: a panel file
// holds one block of 12 values per period, so person i in period 1 is at 12 + i.
constexpr int kPeople = 12, kPeriods = 2;

// Each count is the number of values the program needs from that file, not a size to be checked
// exactly. job.fmt needs just one, which excludes it from the fault that takes one value away.
Program kestrune45() {
    Program p{"kestrune45",
              KESTRUNE45_EXE,
              {KESTRUNE45_DEMO_EXE, "--sample", std::to_string(kPeople), "--periods", std::to_string(kPeriods)},
              {{"job.fmt", Reads::parameters, 1},         {"prefvec.fmt", Reads::parameters, 6},
               {"asstvec.fmt", Reads::parameters, 4},     {"agevec.fmt", Reads::parameters, 3},
               {"swchvec.fmt", Reads::parameters, 11},    {"simvec.fmt", Reads::parameters, 2},
               {"medexvec.fmt", Reads::parameters, 5},    {"mu_mean.fmt", Reads::parameters, 132},
               {"mu_stdev.fmt", Reads::parameters, 132},  {"mupicoef.fmt", Reads::parameters, 264},
               {"mortprfs.fmt", Reads::parameters, 132},  {"mort_pi.fmt", Reads::parameters, 132},
               {"hsprobs.fmt", Reads::parameters, 132},   {"heal_pi.fmt", Reads::parameters, 132},
               {"yprof.fmt", Reads::parameters, 66},      {"y_pi.fmt", Reads::parameters, 132},
               {"qcoefs.fmt", Reads::parameters, 132},    {"pisim96.fmt", Reads::person, 0},
               {"agesim96.fmt", Reads::person, 0},        {"asim96.fmt", Reads::person, 0},
               {"ztacdfsim96.fmt", Reads::person, 0},     {"healsimh.fmt", Reads::menHealth, 0},
               {"healsimw.fmt", Reads::womenHealth, 0},   {"mstatsim.fmt", Reads::panel, 0},
               {"xicdfsim.fmt", Reads::panel, 0},         {"epscdfsim.fmt", Reads::nextPeriod, 0}},
              {"c_logoutput.txt", "timeStamp.txt", "erroroutput.txt", "parameter.txt", "aA.txt", "incomeA.txt",
               "hsA.txt", "xiA.txt", "xiProbA.txt", "zetaA.txt", "zetaProbM.txt", "imcprof1.txt", "survivalPro1.txt",
               "profheal1.txt", "muM.txt", "qM.txt", "valueF.txt", "consumptionF.txt", "medicalF.txt",
               "outofpocketmedF.txt", "savingsF.txt", "assetsimMat.txt", "consumptionsimMat.txt",
               "totalmedexsimMat.txt", "oopmedexsimMat.txt", "zetaindsimMat.txt", "marstatsimMat.txt", "age96.txt",
               "PI96.txt", "healthsimhMat.txt", "healthsimwMat.txt", "PIMat.txt"},
              {"asstsim.fmt", "cohsim.fmt", "netIncomesim.fmt", "ztaindxsim.fmt", "xiindxsim.fmt", "ztasim.fmt",
               "xisim.fmt", "totmedexsim.fmt", "oopmedexsim.fmt", "Medicaidsim.fmt", "conssim.fmt", "beqsim.fmt",
               "mssim2.fmt", "_qsim.fmt", "_musim.fmt", "transfersim.fmt"}};
    return p;
}

Program kestrune20() {
    Program p{"kestrune20",
              KESTRUNE20_EXE,
              {KESTRUNE20_DEMO_EXE, "--people", std::to_string(kPeople), "--periods", std::to_string(kPeriods)},
              {{"prefvec.fmt", Reads::parameters, 5},     {"asstvec.fmt", Reads::parameters, 5},
               {"agevec.fmt", Reads::parameters, 3},      {"swchvec.fmt", Reads::parameters, 10},
               {"simvec.fmt", Reads::parameters, 2},      {"medexvec.fmt", Reads::parameters, 5},
               {"mnlnmxs.fmt", Reads::parameters, 132},   {"stdlnmxs.fmt", Reads::parameters, 132},
               {"mxpicoef.fmt", Reads::parameters, 264},  {"mortprfs.fmt", Reads::parameters, 132},
               {"mort_pi.fmt", Reads::parameters, 132},   {"hsprobs.fmt", Reads::parameters, 132},
               {"heal_pi.fmt", Reads::parameters, 132},   {"yprof.fmt", Reads::parameters, 66},
               {"y_pi.fmt", Reads::parameters, 132},      {"pisim96.fmt", Reads::person, 0},
               {"agesim96.fmt", Reads::person, 0},        {"cohsim96.fmt", Reads::person, 0},
               {"healsimh.fmt", Reads::menHealth, 0},     {"healsimw.fmt", Reads::womenHealth, 0},
               {"mstatsim.fmt", Reads::panel, 0},         {"ztacdfsim96.fmt", Reads::person, 0},
               {"xicdfsim.fmt", Reads::panel, 0},         {"epscdfsim.fmt", Reads::nextPeriod, 0},
               {"rorshk.fmt", Reads::returns, kPeriods + 1}},
              {"xA.txt", "consumA.txt", "parameter.txt", "imcprof1.txt", "survivalPro1.txt", "profheal1.txt",
               "hcSingleLogMean1.txt", "hcSingleSigma1.txt", "valueF.txt", "consumptionF.txt", "bequestSF.txt",
               "cohsimMat.txt", "consumptionsimMat.txt", "healthcostsimMat.txt", "zetaindsimMat.txt",
               "marstatsimMat.txt", "age96.txt", "PI93.txt", "healthsimhMat.txt", "healthsimwMat.txt", "PIMat.txt"},
              {"cohsim.fmt", "asstsim.fmt", "netIncomesim.fmt", "ztasim.fmt", "ztaindexsim.fmt", "xisim.fmt",
               "xiindexsim.fmt", "Medicaidsim.fmt", "medexsim.fmt", "conssim.fmt", "beqsim.fmt", "mssim2.fmt",
               "transfersim.fmt"}};
    return p;
}

// ---------------------------------------------------------------- the sample

// A man and a woman of the valid set, each simulated and alive in periods 0 and 1.
struct SampleFacts {
    int man = -1, woman = -1;
};

// Looks people up in the generated files rather than assuming positions, and keeps the first match
// of each kind. An index stays -1 when nobody qualifies, which the caller must check before using
// it.
SampleFacts sampleFacts(const std::string& io) {
    const kestrune::Matrix status = kestrune::loadMatrix(io + "/mstatsim.fmt");
    const kestrune::Matrix age = kestrune::loadMatrix(io + "/agesim96.fmt");
    SampleFacts f;
    for (int i = 0; i < kPeople; ++i) {
        const double s0 = status.data[i], s1 = status.data[kPeople + i];
        // An unchanged status of 1 or 2 over both periods is what marks a person as usable; a
        // change, or an age above 95, rules the person out. For person 3 the two statuses are
        // elements 3 and 15.
        if (s1 != s0 || age.data[i] > 95) continue;
        if (s0 == 1 && f.man < 0) f.man = i;
        if (s0 == 2 && f.woman < 0) f.woman = i;
    }
    return f;
}

// For files sized by the sample, one value per person makes 12, and the others make (2 + 1) * 12 =
// 36.
long long neededValues(const InputFile& file) {
    if (file.needed > 0) return file.needed;
    return file.reads == Reads::person ? kPeople : static_cast<long long>(kPeriods + 1) * kPeople;
}

// Flat index (from 0) of an element the program reads.
long long readElement(const InputFile& file, const SampleFacts& f) {
    switch (file.reads) {
        case Reads::parameters: return 0;
        case Reads::person: return f.man;
        // Period 0 is the first block of a panel, so the index within it is simply the person's
        // number, as in a file with one value per person.
        case Reads::panel: return f.man;
        // Skips the whole block of period 0: for man 3 this is element 12 + 3 = 15. A NaN in the
        // first block would go unnoticed, as that block is not read.
        case Reads::nextPeriod: return kPeople + f.man;
        case Reads::menHealth: return f.man;
        case Reads::womenHealth: return f.woman;
        case Reads::returns: return 1;
    }
    // No enumerator gets here; the return gives the function a value on the path after the switch.
    return 0;
}

// ---------------------------------------------------------------- faults

void putWord(Bytes& b, std::size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }

// The edit must leave rows * cols equal to the length of data, since saveMatrix receives only the
// two dimensions and a bare pointer.
void rewriteValues(const std::string& path, const std::function<void(kestrune::Matrix&)>& edit) {
    kestrune::Matrix m = kestrune::loadMatrix(path);
    edit(m);
    kestrune::saveMatrix(path, m.rows, m.cols, m.data.data());
}

struct Fault {
    const char* name;
    const char* reason;  // part of the message, or "" when it depends on the file
    bool everyFile;      // applies to every input file (else to some only)
    // Applies the fault to one file; returns false when it does not apply.
    std::function<bool(const std::string& path, const InputFile&, const SampleFacts&)> apply;
};

const std::vector<Fault>& faults() {
    static const std::vector<Fault> table = {
        {"missing", "file not found", true,
         [](const std::string& p, const InputFile&, const SampleFacts&) { return fs::remove(p); }},
        // Root reads any file whatever its mode, so this case runs only for other users.
        {"not readable", "cannot open", ::geteuid() != 0,
         [](const std::string& p, const InputFile&, const SampleFacts&) {
             if (::geteuid() == 0) return false;
             fs::permissions(p, fs::perms::none);
             return true;
         }},
        {"empty", "file is empty", true,
         [](const std::string& p, const InputFile&, const SampleFacts&) {
             writeBytes(p, {});
             return true;
         }},
        {"shorter than the header", "shorter than the 128-byte matrix header", true,
         [](const std::string& p, const InputFile&, const SampleFacts&) {
             Bytes b = readBytes(p);
             b.resize(100);
             writeBytes(p, b);
             return true;
         }},
        {"negative dimension", "negative dimension", true,
         [](const std::string& p, const InputFile&, const SampleFacts&) {
             Bytes b = readBytes(p);
             putWord(b, 60, 2);
             putWord(b, 128, -3);
             writeBytes(p, b);
             return true;
         }},
        {"rows x cols overflows", "too large", true,
         [](const std::string& p, const InputFile&, const SampleFacts&) {
             Bytes b = readBytes(p);
             putWord(b, 60, 2);
             putWord(b, 128, std::numeric_limits<int32_t>::max());
             putWord(b, 132, std::numeric_limits<int32_t>::max());
             writeBytes(p, b);
             return true;
         }},
        {"fewer doubles than the header promises", "header promises", true,
         [](const std::string& p, const InputFile&, const SampleFacts&) {
             Bytes b = readBytes(p);
             b.resize(b.size() - 5);
             writeBytes(p, b);
             return true;
         }},
        // Not for a file of one value.
        {"fewer values than the program reads", "holds", false,
         [](const std::string& p, const InputFile& file, const SampleFacts&) {
             const long long needed = neededValues(file);
             if (needed < 2) return false;
             rewriteValues(p, [&](kestrune::Matrix& m) {
                 m.data.resize(static_cast<std::size_t>(needed - 1));
                 m.rows = static_cast<int32_t>(needed - 1);
                 m.cols = 1;
             });
             return true;
         }},
        {"a directory", "is a directory", true,
         [](const std::string& p, const InputFile&, const SampleFacts&) {
             fs::remove(p);
             return fs::create_directory(p);
         }},
        {"NaN in an element that is read", "", true,
         [](const std::string& p, const InputFile& file, const SampleFacts& f) {
             rewriteValues(p, [&](kestrune::Matrix& m) {
                 m.data.at(static_cast<std::size_t>(readElement(file, f))) = std::numeric_limits<double>::quiet_NaN();
             });
             return true;
         }},
    };
    return table;
}

// ---------------------------------------------------------------- checks

std::string lower(std::string s) {
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF, and a plain char may be negative.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Writes sentinel results of "an earlier run" into the output directory and
// under the simulated panels' names in the input directory.
void plantSentinels(const Program& p, const std::string& io, const std::string& out) {
    // Each file contains its own name, so the contents differ from file to file and a mix-up
    // between two of them would show as well as an overwrite.
    for (const std::string& name : p.outputs) writeBytes(out + "/" + name, Bytes(name.begin(), name.end()));
    for (const std::string& name : p.panels) {
        const double v = static_cast<double>(name.size());
        // The simulated panels are planted as readable 1 x 1 matrices holding the length of the
        // name, such as 10 for cohsim.fmt.
        kestrune::saveMatrix(io + "/" + name, 1, 1, &v);
    }
}

// Runs the whole table for one program; returns the number of faulty runs.
int runFaultTable(const Program& p) {
    TempDir work;
    const std::string valid = work.file("valid");
    std::vector<std::string> gen = p.generator;
    gen.push_back(valid);
    generate(gen);
    const SampleFacts facts = sampleFacts(valid);
    EXPECT_GE(facts.man, 0) << "the valid set needs a man alive in periods 0 and 1";
    EXPECT_GE(facts.woman, 0) << "the valid set needs a woman alive in periods 0 and 1";
    if (facts.man < 0 || facts.woman < 0) return 0;

    int runs = 0;
    std::set<std::pair<std::string, std::string>> applied;  // (file, fault)
    for (const InputFile& file : p.inputs) {
        for (const Fault& fault : faults()) {
            SCOPED_TRACE(std::string(p.name) + ", " + file.name + ": " + fault.name);
            const std::string io = work.file("io"), out = work.file("out");
            fs::remove_all(io);
            fs::remove_all(out);
            fs::copy(valid, io);
            fs::create_directory(out);
            plantSentinels(p, io, out);
            if (!fault.apply(io + "/" + file.name, file, facts)) continue;
            applied.emplace(file.name, fault.name);
            const Snapshot ioBefore = snapshot(io), outBefore = snapshot(out);

            const RunResult r = runProgram({p.exe, "--iofiles", io, "--output", out, "--threads", "2"});
            ++runs;
            EXPECT_EQ(r.status, 2) << r.err;
            EXPECT_EQ(r.out, "") << "nothing is printed before the solver";
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.err.rfind(std::string(p.name) + ": ", 0), 0u) << r.err;
            EXPECT_TRUE(namesFile(r.err, file.name)) << r.err;
            const std::string reason = *fault.reason ? fault.reason : "nan";
            EXPECT_NE((*fault.reason ? r.err : lower(r.err)).find(reason), std::string::npos) << r.err;
            EXPECT_FALSE(hasSanitizerReport(r.err)) << r.err;
            EXPECT_EQ(differences(outBefore, snapshot(out)), std::vector<std::string>{}) << "output directory";
            EXPECT_EQ(differences(ioBefore, snapshot(io)), std::vector<std::string>{}) << "input directory";
            fs::permissions(io, fs::perms::owner_all, fs::perm_options::add);
            if (fs::exists(io + "/" + file.name))
                fs::permissions(io + "/" + file.name, fs::perms::owner_read | fs::perms::owner_write,
                                fs::perm_options::add);
        }
    }
    // The table ran: every fault meant for every file was applied to each
    // (a file the valid set lacks, or a fault that never applies, shows here).
    EXPECT_FALSE(p.inputs.empty());
    for (const InputFile& file : p.inputs)
        for (const Fault& fault : faults())
            if (fault.everyFile) {
                EXPECT_TRUE(applied.count({file.name, fault.name})) << file.name << ": " << fault.name << " not applied";
            }
    return runs;
}

// With 26 inputs and 10 faults there are 260 pairs; job.fmt cannot lose a value, which leaves 259
// runs, or 233 for root, who skips the unreadable case for each file.
TEST(FaultTable, Kestrune45StopsBeforeTheSolverOnEveryFaultOfEveryInput) {
    const int runs = runFaultTable(kestrune45());
    std::printf("kestrune45: %d faulty input sets, every one stopped before the solver\n", runs);
}

// All 25 inputs need at least two values, so all 10 faults apply and there are 250 runs, or 225
// for root.
TEST(FaultTable, Kestrune20StopsBeforeTheSolverOnEveryFaultOfEveryInput) {
    const int runs = runFaultTable(kestrune20());
    std::printf("kestrune20: %d faulty input sets, every one stopped before the solver\n", runs);
}

}  // namespace
