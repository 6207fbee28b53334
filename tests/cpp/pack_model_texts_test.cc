// Runs the packing tool as the build does and reads its texts back.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Encryption.h"
#include "caffe2/proto/caffe2.pb.h"
#include "files.h"
#include "model_text_form.h"
#include "op_builder.h"

namespace {

namespace fs = std::filesystem;

using support::readFile;

void writeFile(fs::path const& path, std::string const& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // tool is started. Existing content is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A net whose serialised size leaves `remainder` when divided by 3, so that every pad occurs.
std::string serialisedNet(std::size_t floats, std::size_t remainder) {
  std::vector<float> values(floats);
  for (std::size_t i = 0; i < floats; ++i) values[i] = static_cast<float>(i) * 0.25f - 3.0f;
  caffe2::NetDef net;
  support::addGivenTensorFill(net, "w", {static_cast<std::int64_t>(floats)}, values);
  net.add_external_output("w");
  std::string name = "net";
  for (;;) {
    net.set_name(name);
    std::string bytes = net.SerializeAsString();
    if (bytes.size() % 3 == remainder) return bytes;
    name += '_';
  }
}

// Undoes the packing in reverse order: decode the base64, then decipher the bytes in place.
std::string readBack(std::string const& text) {
  std::string bytes = internal::base64_decode(text);
  internal::decrypt(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  return bytes;
}

// Gives each test a fresh directory with good and bad inputs and runs the tool there as a separate
// process. The tool's error output goes to root_, outside work_, so files() lists only inputs,
// texts and leftovers.
class PackModelTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "pack_model_texts_test.XXXXXX").string();
    // A fatal failure here keeps the test body from running without its directory.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    work_ = root_ / "work";
    fs::create_directory(work_);
    writeFile(work_ / "init.pb", serialisedNet(1000, 0));
    writeFile(work_ / "predict.pb", serialisedNet(3, 1));
    writeFile(work_ / "text.pb", "this is not a network\n");
    writeFile(work_ / "empty.pb", "");
    // This is well-formed protobuf data of another message type. It can be parsed as a NetDef, but
    // its content ends up in unknown fields, which the tool must notice.
    caffe2::TensorProto tensor;
    tensor.add_dims(2);
    tensor.set_data_type(caffe2::TensorProto::FLOAT);
    tensor.add_float_data(1.0f);
    tensor.add_float_data(2.0f);
    writeFile(work_ / "tensor.pb", tensor.SerializeAsString());
    fs::create_directory(work_ / "directory.pb");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path at(std::string const& name) const { return work_ / name; }

  // Names come back as a set because directory order is unspecified; a snapshot taken before a run
  // can then be compared with one taken after.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(work_)) names.insert(entry.path().filename().string());
    return names;
  }

  struct Outcome {
    int exitCode;
    std::string errors;
  };

  Outcome pack(std::vector<std::string> const& args) const {
    std::string command = std::string("'") + PACK_MODEL_TEXTS_EXE + "'";
    // Single quotes keep a path with spaces together as one argument; the arguments themselves
    // must not contain a single quote.
    for (auto const& arg : args) command += " '" + arg + "'";
    fs::path const errors = root_ / "stderr.txt";
    command += " 2>'" + errors.string() + "'";
    int const status = std::system(command.c_str());
    // The wait status is turned into an exit code, or -1 if the tool was ended by a signal. The
    // error file is read only after the tool has finished.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(errors)};
  }

  // Shorthand for the usual call: the names are inputs inside work_, and the outputs are always
  // init.txt and predict.txt there.
  Outcome pack(std::string const& init, std::string const& predict) const {
    return pack({at(init), at(predict), at("init.txt"), at("predict.txt")});
  }

  fs::path root_;
  fs::path work_;
};

TEST_F(PackModelTexts, AGoodPairReadsBackByteForByteWithEveryPad) {
  // Serialised lengths leaving 0, 1 and 2 give no pad, "==" and "=".
  for (std::size_t remainder : {0U, 1U, 2U}) {
    std::string const init = serialisedNet(20000 + remainder, remainder);
    // The second net takes the next remainder, so one run packs two different pad lengths and,
    // over the loop, each output file meets all three.
    std::string const predict = serialisedNet(5, (remainder + 1) % 3);
    writeFile(at("init.pb"), init);
    writeFile(at("predict.pb"), predict);
    Outcome const outcome = pack("init.pb", "predict.pb");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    for (auto const& [textFile, net] : {std::pair{"init.txt", init}, std::pair{"predict.txt", predict}}) {
      std::string const text = readFile(at(textFile));
      // For remainders 0, 1 and 2 the formula gives 0, 2 and 1 pads. If the text is malformed,
      // padsOf returns nothing, which equals no number, so the check fails.
      EXPECT_EQ(model_text_form::padsOf(text), (3 - net.size() % 3) % 3) << textFile;
      EXPECT_TRUE(readBack(text) == net) << textFile << " does not read back as the packed net";
    }
  }
  // Replaced in place, with no temporary left over.
  EXPECT_EQ(files(), (std::set<std::string>{"directory.pb", "empty.pb", "init.pb", "init.txt", "predict.pb",
                                            "predict.txt", "tensor.pb", "text.pb"}));
}

TEST_F(PackModelTexts, BadInputFailsClearlyAndWritesNothing) {
  // `culprit` is the file the message must name, and `reason` is a part of the text that must
  // explain the failure.
  struct Case {
    char const* init;
    char const* predict;
    char const* culprit;
    char const* reason;
  };
  Case const cases[] = {
      {"missing.pb", "predict.pb", "missing.pb", "No such file or directory"},
      {"init.pb", "missing.pb", "missing.pb", "No such file or directory"},
      {"directory.pb", "predict.pb", "directory.pb", "cannot read"},
      {"text.pb", "predict.pb", "text.pb", "does not parse as one"},
      {"init.pb", "tensor.pb", "tensor.pb", "fields that NetDef does not have"},
      {"empty.pb", "predict.pb", "empty.pb", "the file is empty"},
  };
  // The snapshot holds no text files yet, so a text written for the good half of a pair would show
  // up as a difference.
  std::set<std::string> const before = files();
  for (auto const& c : cases) {
    Outcome const outcome = pack(c.init, c.predict);
    EXPECT_EQ(outcome.exitCode, 1) << c.culprit;
    EXPECT_NE(outcome.errors.find("pack_model_texts: "), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find(at(c.culprit).string()), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find(c.reason), std::string::npos) << outcome.errors;
    // Checked after each case, so a leftover is reported with the case that caused it.
    EXPECT_EQ(files(), before) << c.culprit;
  }
}

TEST_F(PackModelTexts, AFailureLeavesEarlierTextsAsTheyWere) {
  // Recognisable old contents make it possible to tell an untouched output from one that was
  // rewritten.
  writeFile(at("init.txt"), "old init");
  writeFile(at("predict.txt"), "old predict");
  std::set<std::string> const before = files();
  // Here the second input is bad, so the run must fail without replacing either text.
  EXPECT_EQ(pack("init.pb", "text.pb").exitCode, 1);
  // The second output cannot be created: the first, already written, must not appear either.
  Outcome const outcome = pack({at("init.pb"), at("predict.pb"), at("init.txt"), at("no_dir/predict.txt")});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_NE(outcome.errors.find("no_dir/predict.txt"), std::string::npos) << outcome.errors;
  EXPECT_EQ(readFile(at("init.txt")), "old init");
  EXPECT_EQ(readFile(at("predict.txt")), "old predict");
  // Equal sets also rule out a half-finished file under some other name.
  EXPECT_EQ(files(), before) << "a temporary file was left behind";
}

TEST_F(PackModelTexts, WrongArgumentCountShowsUsage) {
  Outcome const outcome = pack({at("init.pb"), at("predict.pb"), at("init.txt")});
  // Exit code 2 marks a wrong call, while bad input files give 1; one output path is left out
  // here.
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_NE(outcome.errors.find("usage: pack_model_texts"), std::string::npos) << outcome.errors;
}

}  // namespace
