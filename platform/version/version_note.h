#pragma once
// The kit's version inside its own binaries: an ELF note "KitVersion" whose descriptor is the
// version's high and low 32-bit half (major.minor, build.revision), in the machine's byte
// order. The installer reads it back to compare versions of files it installs. Every binary
// of the build gets it from the CMake function kit_version_note(); a binary that expands the
// macro itself must not also use that function.

#include <cstdint>

namespace kit {

inline constexpr char kVersionNoteName[] = "KitVersion";
inline constexpr uint32_t kVersionNoteType = 1;

}  // namespace kit

// Embeds the note with version a.b.c.d into the binary that expands it (once per binary).
#define KIT_VERSION_NOTE(a, b, c, d)                                 \
  extern "C" {                                                       \
  struct KitVersionNote {                                            \
    uint32_t namesz, descsz, type;                                   \
    char name[12];                                                   \
    uint32_t high, low;                                              \
  };                                                                 \
  __attribute__((section(".note.kit.version"), used, aligned(4)))    \
  const KitVersionNote kit_version_note = {                          \
      11, 8, 1, "KitVersion", ((a) << 16) | (b), ((c) << 16) | (d)}; \
  }
