// make_default_network --out-dir <dir> [--form fast|plain] [--twin <file>]
//                      [--prelu composed|fallback]
// Writes <dir>/init_net.pb and <dir>/predict_net.pb, and with --twin the same weights for
// torch_twin.py. --prelu picks the fast form's PReLU (for measuring; composed by default).
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fast_form.h"
#include "files.h"
#include "network.h"
#include "plain_form.h"
#include "twin_file.h"

namespace {

namespace dn = default_network;

// The defaults stand for a run with only --out-dir: the fast form with composed PReLU and no twin.
// An empty out_dir means the flag was not given, which parse rejects.
struct Options {
  std::filesystem::path out_dir;
  bool plain = false;
  dn::PreluVariant prelu = dn::PreluVariant::kComposed;
  std::optional<std::filesystem::path> twin;
};

constexpr const char* kUsage =
    "usage: make_default_network --out-dir <dir> [--form fast|plain] [--twin <file>] "
    "[--prelu composed|fallback]\n";

// Returns nothing (after printing why) when the arguments are not usable.
std::optional<Options> parse(const std::vector<std::string_view>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    // Flags and values come strictly in pairs, so a flag in last place has no value and is refused
    // before its name is even looked at.
    if (i + 1 == args.size()) {
      std::cerr << "make_default_network: " << flag << " needs a value\n" << kUsage;
      return std::nullopt;
    }
    // This extra increment steps over the value; the loop's own then lands on the next flag. A
    // flag given twice keeps its last value.
    const std::string_view value = args[++i];
    if (flag == "--out-dir") {
      options.out_dir = std::string(value);
    } else if (flag == "--twin") {
      options.twin = std::string(value);
    } else if (flag == "--form" && (value == "fast" || value == "plain")) {
      // The condition above has already limited value to two words, so anything but "plain" here
      // is "fast". Other values fall through to the bad argument branch, just as unknown flags do.
      options.plain = value == "plain";
    } else if (flag == "--prelu" && (value == "composed" || value == "fallback")) {
      options.prelu = value == "composed" ? dn::PreluVariant::kComposed : dn::PreluVariant::kFallback;
    } else {
      std::cerr << "make_default_network: bad argument " << flag << " " << value << "\n" << kUsage;
      return std::nullopt;
    }
  }
  if (options.out_dir.empty()) {
    std::cerr << kUsage;
    return std::nullopt;
  }
  return options;
}

// Serialises the whole net in memory before the file is touched, so a net that cannot be
// serialised throws without replacing an existing file.
void write_net(const std::filesystem::path& path, const caffe2::NetDef& net) {
  std::string bytes;
  if (!net.SerializeToString(&bytes)) throw std::runtime_error("cannot serialise " + net.name());
  support::writeFileAtomically(path, {bytes});
  std::cout << path.string() << ": " << bytes.size() << " bytes\n";
}

void run(const Options& options) {
  const dn::Network network = dn::make_network();
  std::cout << "default network: " << dn::parameter_count(network) << " parameters\n";
  std::filesystem::create_directories(options.out_dir);
  {
    // The inner block destroys both nets, with their copies of the weights, before the twin's
    // parameters are built.
    const dn::NetPair nets =
        options.plain ? dn::plain_nets(network) : dn::fast_nets(network, options.prelu);
    write_net(options.out_dir / "init_net.pb", nets.init);
    write_net(options.out_dir / "predict_net.pb", nets.predict);
  }
  if (options.twin) {
    // The twin takes the plain form's parameters even when the fast nets were written, because
    // folding merges the normalisations into the convolutions and leaves tensors under other
    // names.
    dn::write_twin_file(*options.twin, dn::build_plain_form(network).parameters);
    std::cout << options.twin->string() << ": twin written\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  // Exit status 2 means unusable arguments, which parse has already reported; 1 means that
  // building or writing threw.
  const std::optional<Options> options = parse(args);
  if (!options) return 2;
  try {
    run(*options);
  } catch (const std::exception& e) {
    std::cerr << "make_default_network: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
