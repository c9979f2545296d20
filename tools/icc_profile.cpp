/*
 * Pulls an embedded ICC profile out of JPEG APP2 payloads or the bytes of a PNG, and reports why
 * one had to be dropped. The JPEG path sorts numbered chunks into slots and joins them; the PNG
 * path walks the chunk list and inflates the compressed data. A joined or inflated profile then
 * goes through checked(), which applies profileFault(). An empty profile with an empty fault means
 * none was found, while a non-empty fault comes with an empty profile.
 */
#include "icc_profile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace lumivex_tool {
namespace {

constexpr char kJpegTag[] = "ICC_PROFILE";  // and its NUL: 12 bytes, then number and count
constexpr size_t kJpegTagBytes = sizeof kJpegTag;
constexpr size_t kProfileHeaderBytes = 128;  // then the tag count

// Widening the first three bytes to uint32_t keeps the shifts out of signed int, which a top byte
// of 0x80 or more would overflow. The bytes 00 00 02 0C give 524.
uint32_t big32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

ProfileRead dropped(const std::string& fault) { return {{}, fault}; }

ProfileRead checked(std::vector<uint8_t> profile) {
  const std::string fault = profileFault(profile);
  if (!fault.empty()) return dropped(fault);
  return {std::move(profile), ""};
}

// Inflates a zlib stream, giving up past `limit` bytes; false when the stream is damaged.
bool inflateBounded(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out,
                    bool& overLimit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  uint8_t buffer[1 << 15];
  int result = Z_OK;
  overLimit = false;
  while (result == Z_OK) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    const size_t got = sizeof buffer - stream.avail_out;
    // Tested before the append, so `out` never grows past `limit`; the excess stays in the
    // 32768-byte buffer.
    if (out.size() + got > limit) {
      overLimit = true;
      break;
    }
    out.insert(out.end(), buffer, buffer + got);
  }
  inflateEnd(&stream);
  // Input that stops early makes inflate() return Z_BUF_ERROR, which ends the loop short of
  // Z_STREAM_END and so counts as damaged.
  return result == Z_STREAM_END && !overLimit;
}

}  // namespace

std::string profileFault(const std::vector<uint8_t>& profile) {
  if (profile.size() > kMaxProfileBytes) {
    return "it is larger than " + std::to_string(kMaxProfileBytes) + " bytes";
  }
  // This has to come before the reads below: they touch bytes 0-3 and 36-39, which a profile of at
  // least 132 bytes has.
  if (profile.size() < kProfileHeaderBytes + 4) {
    return "it is " + std::to_string(profile.size()) + " bytes, too short for a profile";
  }
  if (big32(profile.data()) != profile.size()) {
    return "its header gives " + std::to_string(big32(profile.data())) + " bytes but it holds " +
           std::to_string(profile.size());
  }
  if (std::memcmp(profile.data() + 36, "acsp", 4) != 0) return "it lacks the 'acsp' signature";
  return "";
}

ProfileRead assembleJpegProfile(const std::vector<std::vector<uint8_t>>& app2Payloads) {
  std::vector<const std::vector<uint8_t>*> chunks;  // by number - 1
  uint32_t count = 0;
  for (const std::vector<uint8_t>& payload : app2Payloads) {
    if (payload.size() < kJpegTagBytes ||
        std::memcmp(payload.data(), kJpegTag, kJpegTagBytes) != 0) {
      continue;
    }
    if (payload.size() < kJpegTagBytes + 2) return dropped("a chunk is cut short");
    const uint32_t number = payload[kJpegTagBytes], total = payload[kJpegTagBytes + 1];
    if (count == 0) {
      count = total;
      chunks.assign(count, nullptr);
    }
    if (total != count) return dropped("its chunks disagree on their count");
    // A first chunk with a total of 0 is dropped here whatever its number, so count is still 0
    // after the loop only when no profile chunk was seen.
    if (number == 0 || number > count) {
      return dropped("a chunk is numbered " + std::to_string(number) + " of " +
                     std::to_string(count));
    }
    if (chunks[number - 1] != nullptr) {
      return dropped("chunk " + std::to_string(number) + " appears twice");
    }
    chunks[number - 1] = &payload;
  }
  if (count == 0) return {};  // no profile chunk
  std::vector<uint8_t> profile;
  for (uint32_t i = 0; i < count; ++i) {
    if (chunks[i] == nullptr) {
      return dropped("chunk " + std::to_string(i + 1) + " of " + std::to_string(count) +
                     " is missing");
    }
    profile.insert(profile.end(), chunks[i]->begin() + kJpegTagBytes + 2, chunks[i]->end());
  }
  return checked(std::move(profile));
}

ProfileRead readPngProfile(const std::vector<uint8_t>& png) {
  size_t at = 8;  // after the signature
  while (at + 12 <= png.size()) {
    const uint32_t length = big32(png.data() + at);
    const char* type = reinterpret_cast<const char*>(png.data() + at + 4);
    // The loop condition keeps this subtraction from wrapping below zero.
    if (length > png.size() - at - 12) return {};  // cut short: the decoder says so
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return {};
    if (std::memcmp(type, "iCCP", 4) == 0) {
      // A name of 1-79 bytes, its NUL, compression method 0, then the zlib stream.
      const uint8_t* data = png.data() + at + 8;
      const void* nul = std::memchr(data, 0, std::min<size_t>(length, 80));
      if (nul == nullptr) return dropped("its chunk has no name");
      const size_t nameBytes = static_cast<const uint8_t*>(nul) - data;
      // A 3-byte name has its NUL at offset 3, the method at 4 and the stream from 5. The length
      // test comes first so that the method byte is known to lie inside the chunk.
      if (nameBytes == 0 || nameBytes + 2 > length || data[nameBytes + 1] != 0) {
        return dropped("its chunk's name or compression method is invalid");
      }
      std::vector<uint8_t> profile;
      bool overLimit = false;
      if (!inflateBounded(data + nameBytes + 2, length - nameBytes - 2, kMaxProfileBytes, profile,
                          overLimit)) {
        return dropped(overLimit
                           ? "it is larger than " + std::to_string(kMaxProfileBytes) + " bytes"
                           : "its compressed data is damaged");
      }
      return checked(std::move(profile));
    }
    // Length, type and CRC take 12 bytes besides the data: from an IHDR of 13 bytes at offset 8
    // the walk moves on to 33.
    at += 12 + size_t{length};
  }
  return {};
}

}  // namespace lumivex_tool
