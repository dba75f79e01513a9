#include "list/file_version.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace kestrin {

std::string FileVersion::ToString() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build) + "." +
         std::to_string(revision);
}

FileVersion ParseVersionText(std::string_view text) {
  uint16_t parts[4] = {0, 0, 0, 0};
  size_t start = 0;
  for (int k = 0; k < 4 && start <= text.size(); ++k) {
    size_t end = text.find('.', start);
    std::string_view part =
        text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    size_t i = 0;
    while (i < part.size() && part[i] == ' ') ++i;
    uint32_t value = 0;
    while (i < part.size() && part[i] >= '0' && part[i] <= '9') {
      value = value * 10 + static_cast<uint32_t>(part[i] - '0');
      if (value > 0xFFFF) value = 0xFFFF;  // a word can hold no more
      ++i;
    }
    parts[k] = static_cast<uint16_t>(value);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return {parts[0], parts[1], parts[2], parts[3]};
}

namespace {

struct Reader {
  std::string_view bytes;
  bool big_endian = false;

  bool Has(uint64_t offset, uint64_t size) const {
    return offset <= bytes.size() && size <= bytes.size() - offset;
  }
  uint64_t Get(uint64_t offset, int size) const {
    uint64_t v = 0;
    for (int k = 0; k < size; ++k) {
      const auto b = static_cast<uint8_t>(bytes[offset + k]);
      if (big_endian)
        v = (v << 8) | b;
      else
        v |= uint64_t{b} << (8 * k);
    }
    return v;
  }
};

// Walks the notes of one note section.
std::optional<FileVersion> FindVersionNote(const Reader& r, uint64_t offset, uint64_t size) {
  uint64_t pos = offset;
  const uint64_t end = offset + size;
  while (pos + 12 <= end && r.Has(pos, 12)) {
    const uint64_t namesz = r.Get(pos, 4);
    const uint64_t descsz = r.Get(pos + 4, 4);
    const uint64_t type = r.Get(pos + 8, 4);
    const uint64_t name_at = pos + 12;
    const uint64_t desc_at = name_at + ((namesz + 3) & ~uint64_t{3});
    const uint64_t next = desc_at + ((descsz + 3) & ~uint64_t{3});
    if (next > end || !r.Has(name_at, next - name_at)) return std::nullopt;
    if (namesz == sizeof(kVersionNoteName) && type == kVersionNoteType && descsz == 8 &&
        std::memcmp(r.bytes.data() + name_at, kVersionNoteName, namesz) == 0)
      return FileVersion::FromHalves(static_cast<uint32_t>(r.Get(desc_at, 4)),
                                     static_cast<uint32_t>(r.Get(desc_at + 4, 4)));
    pos = next;
  }
  return std::nullopt;
}

std::optional<FileVersion> ElfVersion(std::string_view bytes) {
  if (bytes.size() < 52) return std::nullopt;
  const bool is64 = bytes[4] == 2;
  if (bytes[4] != 1 && !is64) return std::nullopt;
  Reader r{bytes, bytes[5] == 2};
  const uint64_t shoff = is64 ? r.Get(0x28, 8) : r.Get(0x20, 4);
  const uint64_t shentsize = is64 ? r.Get(0x3A, 2) : r.Get(0x2E, 2);
  const uint64_t shnum = is64 ? r.Get(0x3C, 2) : r.Get(0x30, 2);
  if (shentsize < (is64 ? 64u : 40u)) return std::nullopt;
  constexpr uint32_t kShtNote = 7;
  for (uint64_t i = 0; i < shnum; ++i) {
    const uint64_t sh = shoff + i * shentsize;
    if (!r.Has(sh, shentsize)) return std::nullopt;
    if (r.Get(sh + 4, 4) != kShtNote) continue;
    const uint64_t offset = is64 ? r.Get(sh + 0x18, 8) : r.Get(sh + 0x10, 4);
    const uint64_t size = is64 ? r.Get(sh + 0x20, 8) : r.Get(sh + 0x14, 4);
    if (!r.Has(offset, size)) continue;
    if (auto v = FindVersionNote(r, offset, size)) return v;
  }
  return std::nullopt;
}

// The fixed-info block of a version resource starts with the signature 0xFEEF04BD and the
// structure version 1.0; the file version's two halves follow. Resource data is aligned to
// four bytes, so only aligned positions are looked at.
std::optional<FileVersion> PeVersion(std::string_view bytes) {
  Reader r{bytes, false};
  for (uint64_t pos = 0; pos + 16 <= bytes.size(); pos += 4) {
    if (r.Get(pos, 4) == 0xFEEF04BD && r.Get(pos + 4, 4) == 0x00010000)
      return FileVersion::FromHalves(static_cast<uint32_t>(r.Get(pos + 8, 4)),
                                     static_cast<uint32_t>(r.Get(pos + 12, 4)));
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileVersion> VersionFromBytes(std::string_view bytes) {
  if (bytes.size() >= 4 && bytes.substr(0, 4) ==
                               "\x7F"
                               "ELF")
    return ElfVersion(bytes);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "MZ") return PeVersion(bytes);
  return std::nullopt;
}

std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // In one piece: the kit's binaries are tens of megabytes, too many to take a byte at a time.
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return VersionFromBytes(bytes.view());
}

}  // namespace kestrin
