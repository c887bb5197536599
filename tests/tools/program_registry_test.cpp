// The program registry: every entry agrees with its program's description,
// fills its own inputs record by file name, and an unknown name is refused
// naming every program.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <stdexcept>
#include <string>

#include "base/errors.h"
#include "shell/program_registry.h"

namespace {

using namespace kestrune;

TEST(ProgramRegistry, EntriesAgreeWithTheirDescriptions) {
    ASSERT_FALSE(programs().empty());
    for (const ProgramEntry* p : programs()) {
        EXPECT_STREQ(p->name(), p->description.program);
        EXPECT_EQ(&programEntry(p->name()), p);
        EXPECT_EQ(&modelDescription(p->name()), &p->description);
        EXPECT_EQ(p->info.inputFiles, inputFileNames(p->description)) << p->name();
        EXPECT_FALSE(p->parameterDomains.empty()) << p->name();
        EXPECT_FALSE(p->solvers.empty()) << p->name();
        // The status panel the moments read is one of the program's panels.
        bool statusPanel = false;
        for (const PanelDescription& panel : p->description.panels)
            statusPanel = statusPanel || p->momentPanelFiles.status == panel.file;
        EXPECT_TRUE(statusPanel) << p->name();
    }
}

// Each input file is its own member of the record: a value written through
// one file's matrix is read back through that file alone.
TEST(ProgramRegistry, EachInputFileHasItsOwnMember) {
    for (const ProgramEntry* p : programs()) {
        ProgramInputs in = p->emptyInputs();
        const auto& files = p->description.inputs;
        for (std::size_t k = 0; k < files.size(); ++k) {
            Matrix* m = p->inputMatrix(in, files[k].file);
            ASSERT_NE(m, nullptr) << p->name() << " " << files[k].file;
            *m = Matrix{1, 1, {static_cast<double>(k)}};
        }
        std::set<const Matrix*> members;
        for (std::size_t k = 0; k < files.size(); ++k) {
            const Matrix* m = p->inputMatrix(in, files[k].file);
            members.insert(m);
            EXPECT_EQ(m->data, std::vector<double>{static_cast<double>(k)}) << p->name() << " " << files[k].file;
        }
        EXPECT_EQ(members.size(), files.size()) << p->name();
        EXPECT_EQ(p->inputMatrix(in, "no_such_file.fmt"), nullptr) << p->name();
        EXPECT_EQ(&p->statuses(in), p->inputMatrix(in, "mstatsim.fmt")) << p->name();
    }
}

// A program's tables pair each member with its file by the file's name: rows
// in any order come out in the description's order, and a row missing, named
// twice or unknown to the description is refused (at compile time for the
// programs' own tables).
TEST(ProgramRegistry, TablesPairRowsByFileName) {
    struct Row {
        const char* file;
        int member;
    };
    struct Described {
        const char* file;
    };
    const Described described[] = {{"a.fmt"}, {"b.fmt"}, {"c.fmt"}};
    const std::span<const Described> d(described);
    const Row shuffled[] = {{"c.fmt", 3}, {"a.fmt", 1}, {"b.fmt", 2}};
    const auto table = pairByFile(shuffled, d);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_STREQ(table[k].file, described[k].file);
        EXPECT_EQ(table[k].member, static_cast<int>(k) + 1);
    }
    const Row missing[] = {{"a.fmt", 1}, {"b.fmt", 2}, {"d.fmt", 3}};
    const Row twice[] = {{"a.fmt", 1}, {"b.fmt", 2}, {"b.fmt", 3}};
    const Row fewer[] = {{"a.fmt", 1}, {"b.fmt", 2}};
    EXPECT_THROW(pairByFile(missing, d), std::logic_error);
    EXPECT_THROW(pairByFile(twice, d), std::logic_error);
    EXPECT_THROW(pairByFile(fewer, d), std::logic_error);
}

TEST(ProgramRegistry, UnknownNamesAreRefusedNamingEveryProgram) {
    EXPECT_EQ(programNameList(), "kestrune45 or kestrune20");
    EXPECT_EQ(programNameList("'"), "'kestrune45' or 'kestrune20'");
    for (const char* name : {"kestrune99", "", "Kestrune45", "kestrune45 "}) {
        EXPECT_EQ(findProgram(name), nullptr) << name;
        try {
            programEntry(name);
            ADD_FAILURE() << name << " was taken";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "program \"" + std::string(name) + "\" is neither kestrune45 nor kestrune20");
        }
    }
}

}  // namespace
