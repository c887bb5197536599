// SHA-256 against the standard test vectors, the JSON writer's text, and a
// manifest's digests and record.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/errors.h"
#include "formats/json_reader.h"
#include "formats/json_writer.h"
#include "driver/manifest.h"
#include "driver/run_steps.h"
#include "formats/sha256.h"
#include "base/version.h"
#include "tests/common/test_dir.h"

using namespace kestrune;
using kestrune::testing::TempDir;

TEST(Sha256, StandardVectors) {
    const struct {
        std::string message, digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // lengths at the padding's edges: 55, 56 and 64 bytes
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    // Each message is digested in one call and again through update, so the result cannot depend
    // on how the bytes are cut up.
    for (const auto& c : cases) {
        EXPECT_EQ(sha256Hex(c.message), c.digest) << c.message.size() << " bytes";
        // The same bytes given in uneven pieces.
        Sha256 s;
        // Pieces run 1, 4, 13, 40, 24, 73 and so on, ending at changing places within the 64-byte
        // blocks. The + 1 keeps a piece from being empty, which would stall the loop; the step
        // advances by the old piece before the new one is computed, and substr shortens the last
        // one.
        for (std::size_t at = 0, piece = 1; at < c.message.size(); at += piece, piece = piece * 3 % 97 + 1)
            s.update(std::string_view(c.message).substr(at, piece));
        EXPECT_EQ(s.hexDigest(), c.digest) << c.message.size() << " bytes in pieces";
    }
}

TEST(Sha256, FilesAndMissingFiles) {
    TempDir dir;
    std::string bytes;
    // 7 and 256 share no factor, so the pattern runs through all 256 byte values, zero included. A
    // reader that stopped at a zero byte or changed line ends would give another digest.
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7 % 256);
    kestrune::testing::writeText(dir.file("a.fmt"), bytes);
    kestrune::testing::writeText(dir.file("b.fmt"), "abc");
    EXPECT_EQ(sha256File(dir.file("a.fmt")), sha256Hex(bytes));
    // Asked for directly, a missing file is an error; in the list below it is only skipped.
    EXPECT_THROW(sha256File(dir.file("none.fmt")), FileError);
    // Files that are not there are left out; the order is the list's.
    const std::vector<FileDigest> d = digestFiles(dir.path(), {"b.fmt", "none.fmt", "a.fmt"});
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].file, "b.fmt");
    EXPECT_EQ(d[0].sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(d[1].file, "a.fmt");
}

TEST(JsonWriter, NestedValuesEscapesAndNonFiniteNumbers) {
    JsonWriter w;
    w.beginObject();
    w.member("name", std::string("a \"quoted\"\\ path\n\x01"));
    w.member("count", 3);
    w.member("beta", 0.95);
    w.member("tiny", 1e-300);
    // JSON has no NaN, so the writer puts null in its place.
    w.member("nan", std::numeric_limits<double>::quiet_NaN());
    w.member("on", true);
    w.key("empty").beginArray().endArray();
    w.key("list").beginArray().value(1).beginObject().member("x", -0.5).endObject().endArray();
    w.endObject();
    EXPECT_EQ(w.text(),
              "{\n"
              "  \"name\": \"a \\\"quoted\\\"\\\\ path\\n\\u0001\",\n"
              "  \"count\": 3,\n"
              "  \"beta\": 0.95,\n"
              "  \"tiny\": 1e-300,\n"
              "  \"nan\": null,\n"
              "  \"on\": true,\n"
              "  \"empty\": [],\n"
              "  \"list\": [\n"
              "    1,\n"
              "    {\n"
              "      \"x\": -0.5\n"
              "    }\n"
              "  ]\n"
              "}\n");
    JsonWriter bad;
    // A key must be followed by its value, so a second key straight after the first is a
    // logic_error.
    bad.beginObject().key("a");
    EXPECT_THROW(bad.key("b"), std::logic_error);
}

// What the writer writes reads back value for value; text that is no JSON
// is refused with its line.
TEST(JsonReader, ReadsBackTheWritersTextAndRefusesOther) {
    JsonWriter w;
    w.beginObject();
    w.member("name", std::string("a \"quoted\"\\ path\n\x01 caf\xc3\xa9"));
    // The sum is 0.30000000000000004, which takes 17 significant digits to read back as the same
    // double; a writer that rounded to 0.3 would fail the exact comparison below.
    w.member("beta", 0.1 + 0.2);
    w.member("nan", std::numeric_limits<double>::quiet_NaN());
    w.member("on", false);
    w.key("list").beginArray().value(1).beginObject().member("x", -0.5).endObject().endArray();
    w.endObject();
    const JsonValue v = parseJson(w.text(), "m.json");
    ASSERT_EQ(v.kind, JsonValue::Kind::object);
    EXPECT_EQ(v.member("name")->text, "a \"quoted\"\\ path\n\x01 caf\xc3\xa9");
    EXPECT_EQ(v.member("beta")->number, 0.1 + 0.2);
    // NaN is the one value here that does not come back as itself: it was written as null.
    EXPECT_EQ(v.member("nan")->kind, JsonValue::Kind::null);
    EXPECT_EQ(v.member("on")->kind, JsonValue::Kind::boolean);
    const JsonValue& list = *v.member("list");
    ASSERT_EQ(list.elements.size(), 2u);
    EXPECT_EQ(list.elements[1].member("x")->number, -0.5);
    // member returns a null pointer for a name that is not there, so the dereferences above rely
    // on their names having been read.
    EXPECT_EQ(v.member("missing"), nullptr);
    // In turn: a missing colon on the second line, an array left open, a cut-off literal, a string
    // left open, and a second value after the first.
    for (const char* bad : {"{\"a\": 1,\n\"b\" 2}", "[1, 2", "{\"a\": tru}", "\"open", "{} {}"}) {
        try {
            parseJson(bad, "m.json");
            ADD_FAILURE() << "accepted: " << bad;
        } catch (const FileError& e) {
            // rfind with position 0 can match only at the start, so this tests that the message
            // begins with the file name and a line.
            EXPECT_EQ(std::string(e.what()).rfind("m.json: line ", 0), 0u) << e.what();
        }
    }
}

TEST(Manifest, RecordOfARunIsWrittenWithItsFiles) {
    TempDir io, out;
    kestrune::testing::writeText(io.file("prefvec.fmt"), "abc");
    char arg0[] = "kestrune45", arg1[] = "--manifest";
    // Laid out as main receives it, with a null pointer after the last argument; the count passed
    // below is 2 and leaves that pointer out.
    char* argv[] = {arg0, arg1, nullptr};
    RunOptions options;
    options.iofilesPath = io.path();
    options.outputPath = out.path();
    options.manifest = true;
    // Only prefvec.fmt was written to the input directory, so agevec.fmt is left out and one input
    // is recorded.
    const Manifest m = startRunManifest("kestrune45", options, 2, argv, {"prefvec.fmt", "agevec.fmt"}, 1);
    EXPECT_EQ(m.version, version());
    ASSERT_EQ(m.inputs.size(), 1u);
    EXPECT_EQ(m.arguments, std::vector<std::string>{"--manifest"});
    // ISO 8601 in UTC with milliseconds.
    EXPECT_EQ(m.started.size(), 24u);
    // The 24 characters are 10 for the date, the T, 12 for hh:mm:ss.mmm and the Z.
    EXPECT_EQ(m.started[10], 'T');
    EXPECT_EQ(m.started.back(), 'Z');

    const ExtraText record = manifestRecord(m);
    EXPECT_EQ(record.name, "manifest.json");
    const std::string text = record.content();
    // Fragments are looked for instead of the whole text, since a manifest carries a start time
    // that differs from run to run. The digest is that of the three bytes "abc" written above.
    for (const std::string& part :
         {std::string("\"program\": \"kestrune45\""), std::string("\"solver\": \"exact\""),
          std::string("\"sha256\": \"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\""),
          std::string("\"exit_status\": 0"), std::string("\"manifest\": true"), std::string("\"ranks\": 1")})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

    // Staged with a run's files: nothing under the real name until the commit.
    RunOutput output(out.path(), "", RunOutput::Staged{false});
    // The output is told the names first, the manifest's added to the run's own, then the text is
    // written, then committed. a.txt is announced but not written here, and the commit must still
    // bring manifest.json out.
    output.prepare(withExtraText({"a.txt"}, record), {});
    writeExtraText(output, record);
    EXPECT_FALSE(std::filesystem::exists(out.file("manifest.json")));
    output.commit();
    EXPECT_TRUE(std::filesystem::exists(out.file("manifest.json")));
}
