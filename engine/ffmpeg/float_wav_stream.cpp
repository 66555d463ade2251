/*
 * Parses a RIFF/WAVE header from a pipe, then hands out the float samples behind it in blocks of
 * whole frames. read_header must succeed first: it sets the frame size and sizes the byte buffer
 * that read_samples relies on. Bytes of a frame cut off by one read stay in that buffer and are
 * completed by the next.
 */
#include "engine/ffmpeg/float_wav_stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tonquel {
namespace {

// Samples are taken over as the bytes stand, which WAV and both systems the program runs on
// order alike.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint16_t kFloatFormat = 3;
constexpr std::uint16_t kExtensibleFormat = 0xFFFE;
constexpr std::size_t kReadSize = 65536;
// A header larger than this is no header ffmpeg writes.
constexpr std::uint32_t kLargestSkippedChunk = 1 << 20;

// Going through unsigned char keeps a byte of 0x80 or more from sign-extending over the higher
// bits. The bytes 44 AC 00 00 give 0xAC44, which is 44100.
std::uint32_t little_endian(const char* bytes, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return value;
}

}  // namespace

bool FloatWavStream::read_exact(char* data, std::size_t size) {
  while (size > 0) {
    const long count = pipe_.read_some(data, size);
    if (count <= 0) return false;
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

bool FloatWavStream::skip(std::size_t size) {
  std::array<char, 4096> ignored;
  while (size > 0) {
    const std::size_t part = std::min(size, ignored.size());
    if (!read_exact(ignored.data(), part)) return false;
    size -= part;
  }
  return true;
}

std::optional<WavFormat> FloatWavStream::read_header() {
  std::array<char, 12> riff;
  if (!read_exact(riff.data(), riff.size())) return std::nullopt;
  if (std::string_view(riff.data(), 4) != "RIFF" || std::string_view(riff.data() + 8, 4) != "WAVE") return std::nullopt;
  std::optional<WavFormat> format;
  for (;;) {
    std::array<char, 8> chunk;
    if (!read_exact(chunk.data(), chunk.size())) return std::nullopt;
    const std::string_view id(chunk.data(), 4);
    const std::uint32_t size = little_endian(chunk.data() + 4, 4);
    // The size of the data chunk is ignored, and the pipe now stands at the first sample.
    if (id == "data") break;
    if (size > kLargestSkippedChunk) return std::nullopt;
    std::vector<char> body(size + size % 2);  // chunks are padded to an even size
    if (!read_exact(body.data(), body.size())) return std::nullopt;
    // Other chunks are already consumed by now, so the loop goes on at the next chunk header.
    if (id != "fmt " || size < 16) continue;
    std::uint16_t tag = static_cast<std::uint16_t>(little_endian(body.data(), 2));
    // The extensible form names the real format in the first bytes of its sub-format.
    if (tag == kExtensibleFormat && size >= 26) tag = static_cast<std::uint16_t>(little_endian(body.data() + 24, 2));
    const auto channels = static_cast<int>(little_endian(body.data() + 2, 2));
    const auto rate = static_cast<int>(little_endian(body.data() + 4, 4));
    const auto bits = little_endian(body.data() + 14, 2);
    // A rate above 2147483647 has turned negative in the cast to int and is refused here too.
    if (tag != kFloatFormat || bits != 32 || channels < 1 || rate < 1) return std::nullopt;
    // The tag is read again from the body because the variable may by now hold the sub-format's
    // value.
    const std::uint32_t mask = size >= 24 && little_endian(body.data(), 2) == kExtensibleFormat
                                   ? little_endian(body.data() + 20, 4)
                                   : 0;
    format = WavFormat{rate, channels, mask};
  }
  if (!format) return std::nullopt;
  frame_bytes_ = sizeof(float) * static_cast<std::size_t>(format->channels);
  // held_ stays below one frame, so a full read behind the held bytes always fits.
  bytes_.resize(kReadSize + frame_bytes_);
  return format;
}

std::span<const float> FloatWavStream::read_samples() {
  if (frame_bytes_ == 0) return {};
  for (;;) {
    const long count = pipe_.read_some(bytes_.data() + held_, kReadSize);
    if (count <= 0) return {};
    const std::size_t available = held_ + static_cast<std::size_t>(count);
    const std::size_t whole = available - available % frame_bytes_;
    held_ = available - whole;
    // An empty span would mean the end of the stream, so a read that completes no frame must be
    // followed by another. With 8-byte stereo frames, 5 bytes are held; 6 more make 11, of which 8
    // are returned and 3 held.
    if (whole == 0) continue;
    samples_.resize(whole / sizeof(float));
    std::memcpy(samples_.data(), bytes_.data(), whole);
    std::memmove(bytes_.data(), bytes_.data() + whole, held_);
    return samples_;
  }
}

}  // namespace tonquel
