// The Python module Zarnik_CPU: its entry point, its exception type and the class Predictor.
#include <Python.h>
#include <c10/util/Exception.h>
#include <glog/logging.h>
#include <pybind11/pybind11.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "Predictor.h"
#include "version_check.h"

#define ZARNIK_STRINGIFY2(x) #x
#define ZARNIK_STRINGIFY(x) ZARNIK_STRINGIFY2(x)
#define ZARNIK_PYTHON_VERSION ZARNIK_STRINGIFY(PY_MAJOR_VERSION) "." ZARNIK_STRINGIFY(PY_MINOR_VERSION)

namespace py = pybind11;

namespace {

// Without the library's global initialisation glog would print its INFO and WARNING lines;
// only errors are meant to reach standard error. A user's own GLOG_minloglevel wins.
const bool quietLibraryLog = [] {
  if (std::getenv("GLOG_minloglevel") == nullptr) {
    FLAGS_minloglevel = google::GLOG_ERROR;
  }
  return true;
}();

// The bound methods take the instance as a plain object: pybind11 would hand an instance whose
// __init__ never succeeded to a C++ method as uninitialised storage, so the holder is checked
// here and such an instance is refused like any other wrong argument.
nq::Predictor& ready(const py::handle& self) {
  if (!py::isinstance<nq::Predictor>(self)) {
    throw py::type_error("expected a Zarnik_CPU.Predictor instance");
  }
  auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
  auto held = instance->get_value_and_holder(py::detail::get_type_info(typeid(nq::Predictor)));
  if (!held.holder_constructed()) {
    throw py::type_error("Zarnik_CPU.Predictor instance is not initialised");
  }
  return *held.holder<std::unique_ptr<nq::Predictor>>();
}

void pybind11_init_Zarnik_CPU(py::module_& m) {
  static py::exception<nq::Exception> ex(m, "nqException", PyExc_Exception);

  // The library's errors carry a C++ backtrace in what(); Python shows the message alone.
  py::register_exception_translator([](std::exception_ptr p) {
    if (!p) return;
    try {
      std::rethrow_exception(p);
    } catch (const c10::Error& e) {
      PyErr_SetString(PyExc_RuntimeError, e.what_without_backtrace());
    }
  });
  // Registered last so that it stands first: an nq::Exception always becomes nqException.
  auto exceptionTranslator = [](std::exception_ptr p) {
    if (!p) return;
    try {
      std::rethrow_exception(p);
    } catch (const nq::Exception& e) {
      ex(e.what());
    }
  };
  py::register_exception_translator(exceptionTranslator);

  py::options options;
  options.disable_function_signatures();
  // Each member's doc text is its signature line alone (pybind11 copies these texts).
  const std::string cls = py::str(m.attr("__name__")).cast<std::string>() + ".Predictor";
  const std::string initDoc = "__init__(self: " + cls + ", gpu: int = -1) -> None\n";
  const std::string submitDoc = "submit(self: " + cls + ", arg0: array) -> numpy.ndarray[float32]\n";
  const std::string reprDoc = "__repr__(self: " + cls + ") -> str\n";
  py::class_<nq::Predictor>(m, "Predictor")
      .def(py::init<int const&>(), py::arg("gpu") = -1,
           initDoc.c_str())
      .def(
          "submit",
          [](const py::object& self, py::array& input) { return ready(self).submit(input); },
          submitDoc.c_str())
      .def(
          "__repr__",
          [](const py::object& self) {
            ready(self);
            return "<Zarnik.Predictor>";
          },
          reprDoc.c_str());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_Zarnik_CPU() {
  const char* compiled = ZARNIK_PYTHON_VERSION;
  const char* running = Py_GetVersion();
  if (!internal::versionMatches(compiled, running)) {
    PyErr_Format(PyExc_ImportError,
                 "Python version mismatch: module was compiled for Python %s, but the interpreter "
                 "version is incompatible: %s.",
                 compiled, running);
    return nullptr;
  }
  static PyModuleDef definition{};
  py::module_ m;
  try {
    m = py::module_::create_extension_module("Zarnik_CPU", nullptr, &definition);
  } catch (py::error_already_set& e) {
    // The interpreter could not make the module object; its own error stands.
    e.restore();
    return nullptr;
  }
  // pybind11 hands the new module back as a borrowed handle, on top of the reference that
  // PyModule_Create made: from here on `m` holds the only one, which the import takes on
  // success and which frees the module on failure.
  m.dec_ref();
  try {
    pybind11_init_Zarnik_CPU(m);
    return m.release().ptr();
  } catch (py::error_already_set& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
  }
  return nullptr;
}
