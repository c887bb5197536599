/*
 * Checks that CSV text written by the number and field formatters comes back unchanged through the
 * readers. Numbers are compared by bits, apart from NaN, which is written as an empty field; text
 * fields travel through a temporary file and the table reader.
 */
#include "formats/csv_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "formats/csv_table.h"
#include "test_dir.h"

namespace {

using namespace kestrune;

TEST(CsvWriter, NumbersInTheShortestFormThatReadsBack) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        const char* text;
    } cases[] = {{0.1 + 0.2, "0.30000000000000004"}, {0.1, "0.1"}, {1e-05, "1e-05"}, {100, "100"}, {1e16, "1e+16"},
                 {123456789.00000012, "123456789.00000012"}, {-2.5, "-2.5"}, {0.0, "0"}, {-0.0, "-0"},
                 {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"}, {inf, "inf"},
                 {-inf, "-inf"}, {std::nan(""), ""}, {-std::nan(""), ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(csvNumber(c.v), c.text) << c.text;
        std::string out = "x,";
        appendCsvNumber(out, c.v);
        EXPECT_EQ(out, std::string("x,") + c.text);
        // The empty text of NaN would make strtod return 0, so there is nothing to compare.
        if (std::isnan(c.v)) continue;
        const double back = std::strtod(c.text, nullptr);  // the same bits, the sign of zero too
        EXPECT_EQ(std::memcmp(&back, &c.v, sizeof back), 0) << c.text;
    }
}

TEST(CsvWriter, FieldsQuotedOnlyWhereTheyMustBeAndReadBackByTheTableReader) {
    // Commas, quotes and carriage returns force quoting, and an inner quote is doubled; colons and
    // hyphens alone do not.
    const struct {
        const char* field;
        const char* text;
    } cases[] = {{"plain", "plain"},        {"", ""},
                 {"a,b", "\"a,b\""},        {"say \"hi\"", "\"say \"\"hi\"\"\""},
                 {"cr\rhere", "\"cr\rhere\""}, {"medianAssets:70-74:1", "medianAssets:70-74:1"}};
    std::vector<std::string> header, row;
    for (const auto& c : cases) {
        EXPECT_EQ(csvField(c.field), c.text) << c.field;
        header.push_back("c" + std::to_string(header.size()));
        row.push_back(c.field);
    }
    // A NaN in last place leaves the line ending in a comma, which still marks a fourth, empty
    // field.
    EXPECT_EQ(csvLine({"a,b", "c", csvNumber(0.5), csvNumber(std::nan(""))}), "\"a,b\",c,0.5,\n");
    const kestrune::testing::TempDir dir;
    kestrune::testing::writeText(dir.file("t.csv"), csvLine(header) + csvLine(row));
    const CsvTable t = readCsvTable(dir.file("t.csv"));
    // A single row shows that the carriage return inside quotes did not end the record.
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.header, header);
    EXPECT_EQ(t.rows[0], row);
}

// What the writer gives, the number reader takes back: NaN as the empty
// field only where the reader allows a missing value.
TEST(CsvWriter, NumberFieldsReadBackWhatTheWriterGives) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double v : {0.1 + 0.2, 1e-05, -0.0, 5e-324, inf, -inf, std::nan("")}) {
        double back = 0;
        ASSERT_TRUE(csvNumberField(csvNumber(v), back, true)) << csvNumber(v);
        // memcmp tells -0 from 0; NaN is tested by kind, since its bits cannot be recovered from
        // an empty field.
        EXPECT_TRUE(std::isnan(v) ? std::isnan(back) : std::memcmp(&back, &v, sizeof v) == 0) << csvNumber(v);
    }
    double v = 0;
    EXPECT_FALSE(csvNumberField("", v, false));
    // A missing value is allowed here, yet these are refused: the whole field must be a number, so
    // a valid start such as the 1 in 1x is not enough.
    for (const char* bad : {" 1", "1 ", "1x", "x", "1,2"}) EXPECT_FALSE(csvNumberField(bad, v, true)) << bad;
}

}  // namespace
