// Argument checks of the Python layer: every array is checked here, with the GIL held, before
// any native call, so a caller gets TypeError or ValueError naming the argument and the numbers
// and never the library's fatal line. The rules mirror the library's own (include/lumivex.h):
// planes of packed rows, strides that fit 32 bits, outputs that share no byte with another
// plane unless they are exactly the input plane where the library takes frames in place.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumivex_python {

namespace py = pybind11;

// The largest side the module takes, the tool's limit for a frame.
constexpr int64_t kMaxSide = 16384;

// A plane as the library takes it: rows of rowBytes, stride apart (0 = packed).
struct Plane {
  uint8_t* data = nullptr;
  uint32_t rows = 0;
  uint64_t rowBytes = 0;
  uint32_t stride = 0;
  uint8_t* row(uint32_t y) const { return data + uint64_t{y} * (stride ? stride : rowBytes); }
};

// "(480, 640, 3)"
std::string shapeText(const std::vector<int64_t>& shape);
std::string shapeText(const py::array& array);

// `object` as a uint8 ndarray, else TypeError "call: name must be a uint8 numpy array, not ...".
py::array uint8Array(const char* call, const char* name, py::handle object);

// ValueError unless `array` has exactly `shape`.
void checkShape(const char* call, const char* name, const py::array& array,
                const std::vector<int64_t>& shape);

// ValueError unless 0 <= value <= kMaxSide.
uint32_t checkSide(const char* call, const char* name, int64_t value);

// An input plane of `array` (already of the right shape): the array itself when its rows are
// packed pixels with a positive 32-bit stride, else a C-contiguous copy (which `array` becomes,
// so it stays alive for the call).
Plane inputPlane(py::array& array);

// An output plane: ValueError unless `array` is writable with rows of packed pixels and a
// positive stride that fits 32 bits.
Plane outputPlane(const char* call, const char* name, const py::array& array);

// True when a and b are the same plane: same first byte, shape and steps.
bool samePlane(const py::array& a, const py::array& b);

// ValueError when `output` shares a byte with `other`; the same plane is allowed when inPlace.
void checkApart(const char* call, const char* outputName, const py::array& output,
                const char* otherName, const py::array& other, bool inPlace);

// A new C-contiguous uint8 array of `shape`.
py::array newArray(const std::vector<int64_t>& shape);

}  // namespace lumivex_python
