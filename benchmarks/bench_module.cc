// zarnik_bench: the sides that the benchmarks set beside Zarnik_CPU in one process.
#include <glog/logging.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "files.h"
#include "net_contract.h"
#include "net_runner.h"
#include "rss_sampler.h"

namespace py = pybind11;

namespace {

using support::readFile;

// The two serialised nets, read from files once so that loading them is timed from memory.
struct SerialisedNets {
  std::string init;
  std::string predict;
};

py::dict toDict(const bench::Resident& resident) {
  py::dict figures;
  figures["total"] = resident.total;
  figures["anonymous"] = resident.anonymous;
  return figures;
}

py::array_t<float> toArray(const caffe2::Tensor& tensor) {
  const auto sizes = tensor.sizes();
  const std::vector<py::ssize_t> shape(sizes.begin(), sizes.end());
  return py::array_t<float>(shape, tensor.data<float>());
}

// What any binding pays to take an array and hand back a new one of the same size. Reads the
// elements as one C-ordered float32 block, which is what the benchmark passes.
py::array_t<float> bareCopy(py::array& input) {
  const std::vector<py::ssize_t> shape(input.shape(), input.shape() + input.ndim());
  return py::array_t<float>(shape, static_cast<const float*>(input.data()));
}

}  // namespace

PYBIND11_MODULE(zarnik_bench, m) {
  if (std::getenv("GLOG_minloglevel") == nullptr) FLAGS_minloglevel = google::GLOG_ERROR;

  py::class_<SerialisedNets>(m, "SerialisedNets")
      .def(py::init([](const std::string& initPath, const std::string& predictPath) {
             return SerialisedNets{readFile(initPath), readFile(predictPath)};
           }),
           py::arg("init_path"), py::arg("predict_path"));

  // Caffe2 loading the same nets straight from memory, without the model store.
  py::class_<support::NetRunner>(m, "DirectNets")
      .def(py::init([](const SerialisedNets& nets) {
        return std::make_unique<support::NetRunner>(support::parseNet(nets.init, "the init net"),
                                                    support::parseNet(nets.predict, "the predict net"));
      }))
      .def("run", [](support::NetRunner& nets,
                     const py::array_t<float, py::array::c_style | py::array::forcecast>& input) {
        if (static_cast<std::size_t>(input.size()) != internal::kInputCount) {
          throw std::invalid_argument("the input must hold 1 x 3 x 112 x 112 floats");
        }
        return toArray(nets.run(input.data()));
      });

  m.def("bare_copy", &bareCopy);

  m.def("resident", [] { return toDict(bench::residentNow()); });
  py::class_<bench::RssSampler>(m, "RssSampler")
      .def(py::init<>())
      .def("stop", [](bench::RssSampler& sampler) { return toDict(sampler.stop()); });
}
