// kestrune-export on small made-up runs whose every entry is known.
#include <gtest/gtest.h>
#include <hdf5.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "shell/model_registry.h"
#include "formats/matrix_file.h"
#include "test_dir.h"
#include "formats/export/panel_export.h"

using namespace kestrune;
using kestrune::testing::readText;
using kestrune::testing::TempDir;

namespace {

constexpr int kPeople = 3, kPeriods = 2;  // rows 0 .. 2

int runExport(const std::string& args, const std::string& errFile) {
    const std::string cmd = std::string(KESTRUNE_EXPORT_EXE) + " " + args + " >/dev/null 2>" + errFile;
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

void save(const TempDir& dir, const std::string& name, const std::vector<double>& v) {
    saveMatrix(dir.file(name), static_cast<int32_t>(v.size()), 1, v.data());
}

// A finished run: person 0 a man alive throughout, person 1 a woman dead from
// period 1, person 2 of status 3 (not simulated). Panel k holds
// 1000 k + 10 t + i where the program writes, its marker where it marks.
void writeRun(const TempDir& dir, const std::string& program) {
    const int cells = (kPeriods + 1) * kPeople;
    save(dir, "simvec.fmt", {kPeople, kPeriods});
    save(dir, "pisim96.fmt", {0.1, 0.5, 0.9});
    save(dir, "agesim96.fmt", {70, 81.99995, 75});
    const std::vector<double> status = {1, 2, 3, 1, 0, 3, 1, 0, 3};
    save(dir, "mstatsim.fmt", status);
    save(dir, "healsimh.fmt", {0, 1, 0, 1, 1, 1, 1, 0, 0});
    save(dir, "healsimw.fmt", {1, 0.99995, 1, 0, 0, 0, 0, 0, 0});
    const auto& panels = modelDescription(program).panels;
    for (std::size_t k = 0; k < panels.size(); ++k) {
        std::vector<double> v(cells);
        for (int t = 0; t <= kPeriods; ++t)
            for (int i = 0; i < kPeople; ++i) v[t * kPeople + i] = 1000.0 * k + 10 * t + i;
        const double marker = panels[k].missing;
        if (panels[k].kind == PanelKind::Status)
            v = {1, 2, 0, 1, 0, 0, 1, 0, 0};
        else
            for (int t = 0; t < kPeriods; ++t) {
                v[t * kPeople + 2] = marker;  // not simulated: markers in rows 0 .. T - 1
                if (t >= 1) v[t * kPeople + 1] = marker;
            }
        save(dir, panels[k].file, v);
    }
}

std::vector<std::vector<std::string>> csvRows(const exporter::RunPanels& run) {
    std::string text;
    exporter::writeCsv(run, [&](const std::string& s) { text += s; });
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
            fields.push_back(line.substr(start, comma - start));
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

std::size_t columnOf(const std::vector<std::string>& header, const std::string& name) {
    for (std::size_t c = 0; c < header.size(); ++c)
        if (header[c] == name) return c;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

}  // namespace

TEST(KestruneExport, TidyTableOfAKestrune45Run) {
    TempDir dir;
    writeRun(dir, "kestrune45");
    const auto rows = csvRows(exporter::loadRunPanels(dir.path(), runOwner(knownModels(), dir.path())));
    ASSERT_EQ(rows.size(), 1u + kPeople * (kPeriods + 1));  // a header, then a row per individual and period
    const auto& h = rows[0];
    EXPECT_EQ(std::vector<std::string>(h.begin(), h.begin() + 7),
              (std::vector<std::string>{"id", "period", "age", "sex", "permanentIncome", "status", "health"}));
    ASSERT_EQ(h.size(), 7u + 16u);
    EXPECT_EQ(h[7 + 13], "qsim");  // _qsim.fmt, named without its underscore
    // Rows are individual-major: person 1 in period 2 is row 1 + 3 + 2.
    const std::vector<std::string> person1 = rows[1 + 5];
    EXPECT_EQ(std::vector<std::string>(person1.begin(), person1.begin() + 7),
              (std::vector<std::string>{"1", "2", "84", "1", "0.5", "0", ""}));  // age 81.99995 is 82, as the model takes it
    EXPECT_EQ(std::vector<std::string>(rows[1].begin(), rows[1].begin() + 7),
              (std::vector<std::string>{"0", "0", "70", "0", "0.1", "1", "0"}));
    EXPECT_EQ(rows[1 + 3][6], "1") << "a woman's health comes from healsimw, rounded as the model does";

    // One column against its panel, and the markers as empty fields.
    const Matrix oop = loadMatrix(dir.file("oopmedexsim.fmt"));
    const std::size_t c = columnOf(h, "oopmedexsim");
    for (int i = 0; i < kPeople; ++i)
        for (int t = 0; t <= kPeriods; ++t) {
            SCOPED_TRACE("person " + std::to_string(i) + ", period " + std::to_string(t));
            const std::string& field = rows[1 + i * (kPeriods + 1) + t][c];
            const double v = oop.data[t * kPeople + i];
            // Markers, the last row (no decisions there) and people not simulated are empty.
            if (v == -100000 || t == kPeriods)
                EXPECT_EQ(field, "");
            else
                EXPECT_EQ(std::stod(field), v);
        }
    const auto& last = rows[1 + kPeriods];  // person 0, row T: assets and the persistent shock only
    EXPECT_EQ(last[columnOf(h, "asstsim")], "20");
    EXPECT_EQ(last[columnOf(h, "ztaindxsim")], "3020");
    EXPECT_EQ(last[columnOf(h, "conssim")], "");
    EXPECT_EQ(rows[1 + 3 + 1][columnOf(h, "musim")], "");  // -1 marks the need of a dead period
    EXPECT_EQ(rows[1 + 3 + 1][columnOf(h, "cohsim")], "");  // -100000 an amount
    EXPECT_EQ(rows[1 + 7][columnOf(h, "asstsim")], "");  // person 2, row 0: marker
    EXPECT_EQ(rows[1 + 7][3], "");                       // not simulated: no sex
}

TEST(KestruneExport, Kestrune20LeavesTheFirstRowsFlowsEmpty) {
    TempDir dir;
    writeRun(dir, "kestrune20");
    const auto rows = csvRows(exporter::loadRunPanels(dir.path(), runOwner(knownModels(), dir.path())));
    ASSERT_EQ(rows.size(), 1u + kPeople * (kPeriods + 1));
    const auto& h = rows[0];
    ASSERT_EQ(h.size(), 7u + 13u);
    EXPECT_EQ(rows[1][columnOf(h, "medexsim")], "");   // row 0: no medical costs yet
    EXPECT_EQ(rows[1][columnOf(h, "cohsim")], "0");    // the initial cash on hand is there
    EXPECT_EQ(rows[2][columnOf(h, "medexsim")], "8010");
    EXPECT_EQ(rows[2][columnOf(h, "xiindexsim")], "6010");
    EXPECT_EQ(rows[1 + 3 + 1][columnOf(h, "xiindexsim")], "");  // -1 of a dead period
    EXPECT_EQ(rows[1 + 3 + 2][columnOf(h, "xiindexsim")], "6021");  // kestrune20 writes its last row
}

TEST(KestruneExport, Hdf5DatasetsHoldThePanelsWithTheirAttributes) {
    TempDir dir;
    writeRun(dir, "kestrune45");
    ASSERT_EQ(runExport("--iofiles " + dir.path() + " --format hdf5 --output " + dir.file("run.h5"), dir.file("err")), 0)
        << readText(dir.file("err"));
    const hid_t f = H5Fopen(dir.file("run.h5").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(f, 0);
    const hid_t d = H5Dopen2(f, "qsim", H5P_DEFAULT);
    ASSERT_GE(d, 0);
    const hid_t space = H5Dget_space(d);
    hsize_t dims[2] = {0, 0};
    ASSERT_EQ(H5Sget_simple_extent_ndims(space), 2);
    H5Sget_simple_extent_dims(space, dims, nullptr);
    EXPECT_EQ(dims[0], static_cast<hsize_t>(kPeriods + 1));
    EXPECT_EQ(dims[1], static_cast<hsize_t>(kPeople));
    std::vector<double> v((kPeriods + 1) * kPeople);
    H5Dread(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
    EXPECT_EQ(v, loadMatrix(dir.file("_qsim.fmt")).data);  // as the program wrote it, markers included
    double marker = 0;
    const hid_t a = H5Aopen(d, "missing_value", H5P_DEFAULT);
    H5Aread(a, H5T_NATIVE_DOUBLE, &marker);
    EXPECT_EQ(marker, -1);
    H5Aclose(a);
    char program[32] = {};
    const hid_t p = H5Aopen(f, "program", H5P_DEFAULT);
    const hid_t type = H5Aget_type(p);
    H5Aread(p, type, program);
    EXPECT_STREQ(program, "kestrune45");
    H5Tclose(type);
    H5Aclose(p);
    H5Sclose(space);
    H5Dclose(d);
    H5Fclose(f);
}

TEST(KestruneExport, RefusesWhatIsNoFinishedRun) {
    TempDir dir;
    EXPECT_EQ(runExport("--iofiles " + dir.path(), dir.file("err")), 2);
    EXPECT_EQ(readText(dir.file("err")),
              "kestrune-export: " + dir.path() + ": holds no finished run (neither _musim.fmt nor medexsim.fmt)\n");
    writeRun(dir, "kestrune20");
    EXPECT_EQ(runExport("--iofiles " + dir.path() + " --format hdf5", dir.file("err")), 2);
    EXPECT_EQ(readText(dir.file("err")), "kestrune-export: --format hdf5 needs --output FILE\n");
    std::remove(dir.file("conssim.fmt").c_str());
    EXPECT_EQ(runExport("--iofiles " + dir.path() + " --output " + dir.file("out.csv"), dir.file("err")), 2);
    EXPECT_EQ(readText(dir.file("err")), "kestrune-export: " + dir.file("conssim.fmt") + ": file not found\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.csv")));
}
