// ICC colour profiles as photos carry them, read apart from the decoders so that a fault in
// the profile drops the profile (with a notice), never the picture: a JPEG's "ICC_PROFILE"
// APP2 chunks, numbered 1 to N, and a PNG's zlib-compressed iCCP chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivex_tool {

// The most a JPEG can carry: 255 APP2 chunks of 65519 profile bytes each. Larger profiles are
// dropped from any input, so every profile read can be written in either format.
constexpr size_t kMaxProfileBytes = 255 * 65519;

struct ProfileRead {
  std::vector<uint8_t> profile;  // empty when there is none or it was dropped
  std::string fault;             // why it was dropped, "" when it was not
};

// The profile of a JPEG's APP2 payloads, in file order (payloads not opening with
// "ICC_PROFILE\0" are not profile chunks and are passed over).
ProfileRead assembleJpegProfile(const std::vector<std::vector<uint8_t>>& app2Payloads);

// The profile of the first iCCP chunk before a PNG's image data. Reads only chunk headers and
// that chunk; a damaged file is the decoder's to report.
ProfileRead readPngProfile(const std::vector<uint8_t>& png);

// Why `profile` is not a profile (its header's size is not its length, it lacks the 'acsp'
// signature, it is too short for a tag table, or above kMaxProfileBytes), or "".
std::string profileFault(const std::vector<uint8_t>& profile);

}  // namespace lumivex_tool
