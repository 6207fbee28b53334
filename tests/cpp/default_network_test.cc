// The default network's nets keep the blob contract the module relies on, in each form, and
// the generator writes the same bytes on every run.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fast_form.h"
#include "files.h"
#include "network.h"
#include "plain_form.h"

namespace {

namespace dn = default_network;
namespace fs = std::filesystem;

// These are compared with the plain integer that device_option().device_type() returns.
constexpr int kProtoCpu = 0;
constexpr int kProtoIdeep = 5;

// Built on first use and then shared by the tests, so each form is derived from the same weights
// and the references stay valid until exit.
const dn::Network& network() {
  static const dn::Network net = dn::make_network();
  return net;
}

// `make` is a function so that listing the cases builds no nets. `op_types` is the set of
// permitted operators; a type in it need not occur.
struct FormCase {
  const char* name;
  std::function<dn::NetPair()> make;
  int device;
  std::set<std::string> op_types;
};

// A form takes a second and 170 MB to build; keep the latest one only.
const dn::NetPair& nets_of(const FormCase& form) {
  // The cache is keyed by name alone, so form names must differ. A call for another form destroys
  // the pair returned earlier, so no reference may be kept across such a call.
  static std::string built;
  static std::unique_ptr<dn::NetPair> nets;
  if (built != form.name) {
    // The old pair is freed before the new one is made, so that two forms are not held in memory
    // at once.
    nets.reset();
    nets = std::make_unique<dn::NetPair>(form.make());
    built = form.name;
  }
  return *nets;
}

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const FormCase& form, std::ostream* os) { *os << form.name; }

class DefaultNetworkForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(DefaultNetworkForm, KeepsTheBlobContract) {
  // Both calls ask for the same form, so the second returns the cached pair and `init` stays
  // valid.
  const caffe2::NetDef& init = nets_of(GetParam()).init;
  const caffe2::NetDef& predict = nets_of(GetParam()).predict;

  // The init net creates the input blob, a CPU tensor of the module's input shape.
  const caffe2::OperatorDef& input = init.op(0);
  ASSERT_EQ(input.output(0), "1");
  EXPECT_EQ(input.device_option().device_type(), kProtoCpu);
  ASSERT_EQ(input.arg(0).name(), "shape");
  EXPECT_EQ(std::vector<std::int64_t>(input.arg(0).ints().begin(), input.arg(0).ints().end()),
            (std::vector<std::int64_t>{1, 3, 112, 112}));

  // The predict net names exactly what the init net leaves, reads nothing before it exists,
  // and leaves no parameter unused.
  std::set<std::string> left_by_init;
  for (const caffe2::OperatorDef& op : init.op()) {
    left_by_init.insert(op.output().begin(), op.output().end());
  }
  const std::set<std::string> external(predict.external_input().begin(),
                                       predict.external_input().end());
  EXPECT_EQ(external, left_by_init);
  // The set folds repeated names, so equal sizes show that no external input is listed twice.
  EXPECT_EQ(static_cast<std::size_t>(predict.external_input_size()), external.size());
  std::set<std::string> available = external;
  std::set<std::string> read;
  for (const caffe2::OperatorDef& op : predict.op()) {
    for (const std::string& in : op.input()) {
      EXPECT_TRUE(available.count(in)) << op.type() << " reads " << in << " before it exists";
      read.insert(in);
    }
    // Outputs are added only after the operator's own inputs were checked. An operator may
    // therefore overwrite a blob that already exists, but cannot count its own new output as an
    // input.
    available.insert(op.output().begin(), op.output().end());
  }
  // Sets count an in-place blob once. With 3 external blobs and 2 new ones, 5 names are available
  // and 4 must be read; the one left over is the network's output.
  EXPECT_EQ(read.size(), available.size() - 1) << "only blob 324 should be left unread";
  for (const std::string& blob : external) EXPECT_TRUE(read.count(blob)) << blob << " unused";

  ASSERT_GT(predict.op_size(), 0);
  EXPECT_EQ(predict.op(predict.op_size() - 1).output(0), "324");
  ASSERT_EQ(predict.external_output_size(), 1);
  EXPECT_EQ(predict.external_output(0), "324");
  EXPECT_FALSE(predict.name().empty());
  EXPECT_EQ(predict.type(), "simple");
  // The net-level device is CPU in every form; operators that run elsewhere carry their own device
  // option.
  EXPECT_EQ(predict.device_option().device_type(), kProtoCpu);
  EXPECT_EQ(init.device_option().device_type(), kProtoCpu);
}

TEST_P(DefaultNetworkForm, RunsOnItsOwnOperatorsAndDevice) {
  const dn::NetPair& nets = nets_of(GetParam());
  const int device = GetParam().device;
  // Operator 0 is left out because it creates the input blob, which stays on the CPU in every
  // form.
  for (int i = 1; i < nets.init.op_size(); ++i) {
    EXPECT_EQ(nets.init.op(i).device_option().device_type(), device) << nets.init.op(i).output(0);
  }
  int fused_sums = 0;
  for (const caffe2::OperatorDef& op : nets.predict.op()) {
    EXPECT_TRUE(GetParam().op_types.count(op.type())) << op.type();
    EXPECT_EQ(op.device_option().device_type(), device) << op.type();
    if (op.type() == "ConvFusion") {
      // Conv + sum is only correct in place over the summand.
      ++fused_sums;
      // Fatal, because input(3) below needs a fourth input. That input is the summand, and the
      // output must have the same name for the sum to be accumulated into it.
      ASSERT_EQ(op.input_size(), 4);
      EXPECT_EQ(op.output(0), op.input(3));
      bool conv_sum = false;
      for (const caffe2::Argument& arg : op.arg()) {
        // The arguments are scanned because their order is not part of the contract.
        conv_sum = conv_sum || (arg.name() == "fusion_type" && arg.i() == 2);
      }
      EXPECT_TRUE(conv_sum);
    }
  }
  if (device == kProtoIdeep) {
    EXPECT_EQ(fused_sums, 16);
    // The caller fills and reads CPU tensors, so an IDEEP form has to begin by copying blob 1 in
    // and end by copying the result out.
    EXPECT_EQ(nets.predict.op(0).type(), "CopyCPUToIDEEP");
    EXPECT_EQ(nets.predict.op(0).input(0), "1");
    EXPECT_EQ(nets.predict.op(nets.predict.op_size() - 1).type(), "CopyIDEEPToCPU");
  }
}

// Both fast variants run on IDEEP and differ in how PRelu is done: one permits Relu and Sum
// operators, the other PRelu itself. The last argument makes the form's name the suffix of the
// test name.
INSTANTIATE_TEST_SUITE_P(
    Forms, DefaultNetworkForm,
    ::testing::Values(
        FormCase{"fast", [] { return dn::fast_nets(network()); }, kProtoIdeep,
                 {"CopyCPUToIDEEP", "Conv", "ConvFusion", "SpatialBN", "Relu", "Sum", "Squeeze",
                  "CopyIDEEPToCPU"}},
        FormCase{"fast_prelu_fallback",
                 [] { return dn::fast_nets(network(), dn::PreluVariant::kFallback); }, kProtoIdeep,
                 {"CopyCPUToIDEEP", "Conv", "ConvFusion", "SpatialBN", "PRelu", "Squeeze",
                  "CopyIDEEPToCPU"}},
        FormCase{"plain", [] { return dn::plain_nets(network()); }, kProtoCpu,
                 {"Conv", "SpatialBN", "PRelu", "Sum", "Flatten", "FC"}}),
    [](const ::testing::TestParamInfo<FormCase>& test) { return std::string(test.param.name); });

TEST(DefaultNetwork, HasTheSizeOfTheRealNetwork) {
  const std::size_t parameters = dn::parameter_count(network());
  EXPECT_GT(parameters, 33'500'000U);
  EXPECT_LT(parameters, 35'000'000U);
  std::size_t in_twin = 0;
  // The loop binds to a member of the temporary form, which keeps the whole form alive until the
  // loop ends.
  for (const dn::NamedTensor& t : dn::build_plain_form(network()).parameters) {
    in_twin += t.values.size();
  }
  EXPECT_EQ(in_twin, parameters);

  // The module embeds the init net as base64 text.
  const std::size_t text_chars = (dn::fast_nets(network()).init.ByteSizeLong() + 2) / 3 * 4;
  // Base64 writes 4 characters for each 3 bytes, rounded up: 10 bytes give (10 + 2) / 3 * 4 = 16.
  // A net of 170 MB gives about 227 million characters, inside these bounds.
  EXPECT_GT(text_chars, 150'000'000U);
  EXPECT_LT(text_chars, 250'000'000U);
}

// --- the command -------------------------------------------------------------------------

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "default_network_test_XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so it needs a writable buffer, and
    // the path is taken from `pattern` only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // A copy would remove the same directory a second time, and while the other object still used
  // it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    // The error_code overload reports failure without throwing, which matters in a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

int run_command(const std::string& args) {
  // The shell splits `args` at spaces, so one string can carry several options.
  const std::string command = std::string(MAKE_DEFAULT_NETWORK) + " " + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  // system returns a wait status, not the exit code. A command ended by a signal gives -1, which
  // no test expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MakeDefaultNetwork, WritesTheSameBytesOnEveryRun) {
  const ScratchDir scratch;
  const fs::path a = scratch.path() / "a";
  const fs::path b = scratch.path() / "b";
  ASSERT_EQ(run_command("--out-dir " + a.string() + " --twin " + (a / "twin.bin").string()), 0);
  ASSERT_EQ(run_command("--twin " + (b / "twin.bin").string() + " --form fast --out-dir " +
                        b.string()),
            0);
  for (const char* file : {"init_net.pb", "predict_net.pb", "twin.bin"}) {
    const std::string first = support::readFile(a / file);
    EXPECT_GT(first.size(), 0U) << file;
    EXPECT_TRUE(first == support::readFile(b / file)) << file << " differs between runs";
  }
  // Nothing else is left behind: the temporary files were renamed into place.
  EXPECT_EQ(std::distance(fs::directory_iterator(a), fs::directory_iterator()), 3);

  caffe2::NetDef predict;
  ASSERT_TRUE(predict.ParseFromString(support::readFile(a / "predict_net.pb")));
  EXPECT_EQ(predict.SerializeAsString(), dn::fast_nets(network()).predict.SerializeAsString());
}

TEST(MakeDefaultNetwork, RefusesBadArguments) {
  const ScratchDir scratch;
  const std::string out = " --out-dir " + scratch.path().string();
  // In turn: no arguments, an option without its value, an unknown form, an unknown option, and a
  // twin without an output directory. Each must end with exit code 2.
  for (const std::string& args :
       {std::string(), std::string("--form"), "--form slow" + out, "--colour red" + out,
        std::string("--twin x.bin")}) {
    EXPECT_EQ(run_command(args), 2) << args;
  }
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

}  // namespace
