/*
 * Turns numpy arrays handed in from Python into Plane values, raw pointers with row sizes and
 * strides for a native call, and raises Python errors for what does not fit. Type and shape are
 * checked first, because the plane functions read shape(0) without testing the number of
 * dimensions. Both plane functions rest on packedRows: an input that fails it is copied, an output
 * is refused. A Plane holds no reference, so its array must outlive it.
 */
#include "array_checks.h"

#include <cstdint>

namespace lumivex_python {

std::string shapeText(const std::vector<int64_t>& shape) {
  std::string text = "(";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (i) text += ", ";
    text += std::to_string(shape[i]);
  }
  // Follows Python's way of printing a tuple: one dimension gives (5,), two give (4, 5) and none
  // gives ().
  return text + (shape.size() == 1 ? ",)" : ")");
}

std::string shapeText(const py::array& array) {
  return shapeText(std::vector<int64_t>(array.shape(), array.shape() + array.ndim()));
}

py::array uint8Array(const char* call, const char* name, py::handle object) {
  if (!py::isinstance<py::array>(object)) {
    throw py::type_error(std::string(call) + ": " + name + " must be a uint8 numpy array, not " +
                         std::string(py::str(py::type::handle_of(object).attr("__name__"))));
  }
  // Borrows the same object without converting or copying it, so writes through the result land in
  // the caller's memory.
  py::array array = py::reinterpret_borrow<py::array>(object);
  if (!array.dtype().is(py::dtype::of<uint8_t>())) {
    throw py::type_error(std::string(call) + ": " + name + " must be a uint8 array, not " +
                         std::string(py::str(array.dtype())));
  }
  return array;
}

void checkShape(const char* call, const char* name, const py::array& array,
                const std::vector<int64_t>& shape) {
  bool same = array.ndim() == static_cast<py::ssize_t>(shape.size());
  // Testing same first means no shape(i) is read when the dimension counts differ.
  for (size_t i = 0; same && i < shape.size(); ++i) same = array.shape(i) == shape[i];
  if (!same) {
    throw py::value_error(std::string(call) + ": " + name + " has shape " + shapeText(array) +
                          "; the frame needs " + shapeText(shape));
  }
}

uint32_t checkSide(const char* call, const char* name, int64_t value) {
  // The test comes before narrowing: -1 would otherwise turn into 4294967295. Zero passes.
  if (value < 0 || value > kMaxSide) {
    throw py::value_error(std::string(call) + ": " + name + " " + std::to_string(value) +
                          " is outside 0 to " + std::to_string(kMaxSide));
  }
  return static_cast<uint32_t>(value);
}

namespace {

// Rows of packed pixels: every dimension after the first is contiguous (a dimension of one
// element may have any step), and the row step is positive, at least a row and 32-bit.
bool packedRows(const py::array& array, uint64_t& rowBytes, uint32_t& stride) {
  // For shape (480, 640, 3) inner goes 1, 3, 1920: the steps must be 1 and then 3, and a row has
  // 1920 bytes.
  int64_t inner = 1;
  for (py::ssize_t d = array.ndim() - 1; d >= 1; --d) {
    if (array.shape(d) > 1 && array.strides(d) != inner) return false;
    inner *= array.shape(d);
  }
  rowBytes = static_cast<uint64_t>(inner);
  stride = 0;
  // With one row at most, or empty rows, the row step addresses nothing, so it is not tested and
  // stride stays 0.
  if (array.shape(0) <= 1 || inner == 0) return true;
  const int64_t step = array.strides(0);
  // This turns away flipped rows (negative step) and broadcast rows (step 0) too.
  if (step < inner || step > int64_t{UINT32_MAX}) return false;
  stride = static_cast<uint32_t>(step);
  return true;
}

Plane planeOf(const py::array& array, uint64_t rowBytes, uint32_t stride) {
  Plane plane;
  plane.data = static_cast<uint8_t*>(const_cast<void*>(array.data()));
  plane.rows = static_cast<uint32_t>(array.shape(0));
  plane.rowBytes = rowBytes;
  plane.stride = stride;
  return plane;
}

}  // namespace

Plane inputPlane(py::array& array) {
  uint64_t rowBytes = 0;
  uint32_t stride = 0;
  if (!packedRows(array, rowBytes, stride)) {
    // Assigning to the caller's variable keeps the copy's buffer alive; the second packedRows call
    // then fills in the copy's own layout.
    array = py::module_::import("numpy").attr("ascontiguousarray")(array);
    packedRows(array, rowBytes, stride);
  }
  return planeOf(array, rowBytes, stride);
}

Plane outputPlane(const char* call, const char* name, const py::array& array) {
  if (!array.writeable()) {
    throw py::value_error(std::string(call) + ": " + name + " is not writable");
  }
  uint64_t rowBytes = 0;
  uint32_t stride = 0;
  // No copy is made here, since the result would then miss the caller's memory.
  if (!packedRows(array, rowBytes, stride)) {
    int64_t rowBytesWanted = 1;
    for (py::ssize_t d = 1; d < array.ndim(); ++d) rowBytesWanted *= array.shape(d);
    std::string steps;
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
      steps += (d ? ", " : "") + std::to_string(array.strides(d));
    }
    throw py::value_error(std::string(call) + ": " + name + " of shape " + shapeText(array) +
                          " has strides (" + steps + "); an output needs rows of " +
                          std::to_string(rowBytesWanted) +
                          " contiguous bytes at least a row and at most 4294967295 bytes apart");
  }
  return planeOf(array, rowBytes, stride);
}

bool samePlane(const py::array& a, const py::array& b) {
  if (a.data() != b.data() || a.ndim() != b.ndim()) return false;
  for (py::ssize_t d = 0; d < a.ndim(); ++d) {
    if (a.shape(d) != b.shape(d)) return false;
    // Steps of one-element dimensions are skipped, as they move no address.
    if (a.shape(d) > 1 && a.strides(d) != b.strides(d)) return false;
  }
  return true;
}

void checkApart(const char* call, const char* outputName, const py::array& output,
                const char* otherName, const py::array& other, bool inPlace) {
  if (output.size() == 0 || other.size() == 0) return;
  if (samePlane(output, other)) {
    if (inPlace) return;
    throw py::value_error(std::string(call) + ": " + outputName + " is " + otherName +
                          "; this call cannot write in place");
  }
  // Kept for the process's life: destroying it after the interpreter has gone would crash.
  static const py::object* sharesMemory =
      new py::object(py::module_::import("numpy").attr("shares_memory"));
  // shares_memory is exact: the left and right halves of one image interleave in memory but share
  // no byte, so they pass.
  if ((*sharesMemory)(output, other).cast<bool>()) {
    throw py::value_error(
        std::string(call) + ": " + outputName + " overlaps " + otherName +
        (inPlace ? " without being the same array (same start, shape and strides)" : ""));
  }
}

py::array newArray(const std::vector<int64_t>& shape) {
  // The bytes are uninitialised, so the caller must fill the whole array.
  return py::array(py::dtype::of<uint8_t>(), std::vector<py::ssize_t>(shape.begin(), shape.end()));
}

}  // namespace lumivex_python
