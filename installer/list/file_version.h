#pragma once
// Versions of files: a.b.c.d, kept as the two 32-bit halves Windows version resources use
// (major and minor in the high half, build and revision in the low half, high word first).
// A file's version is read from the fixed-info block of a PE version resource, or from an ELF
// note named "KitVersion" that our own binaries carry (version/version_note.h).
//
// Plain functions; any thread.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "version/version_note.h"

namespace kestrin {

struct FileVersion {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;
  uint16_t revision = 0;

  uint32_t High() const { return (uint32_t{major} << 16) | minor; }
  uint32_t Low() const { return (uint32_t{build} << 16) | revision; }
  static FileVersion FromHalves(uint32_t high, uint32_t low) {
    return {static_cast<uint16_t>(high >> 16), static_cast<uint16_t>(high & 0xFFFF),
            static_cast<uint16_t>(low >> 16), static_cast<uint16_t>(low & 0xFFFF)};
  }
  std::string ToString() const;
  auto operator<=>(const FileVersion&) const = default;
};

// "a.b.c.d": split at "." into up to four numbers, missing trailing parts 0; each part read
// leniently (leading blanks, then digits; anything else gives 0).
FileVersion ParseVersionText(std::string_view text);

// The version carried by the file's bytes, or nullopt when it has none.
std::optional<FileVersion> VersionFromBytes(std::string_view bytes);
// Reads the file; nullopt when it cannot be read or carries no version.
std::optional<FileVersion> ReadFileVersion(const std::filesystem::path& file);

// The note's name and type.
using kit::kVersionNoteName;
using kit::kVersionNoteType;

}  // namespace kestrin
