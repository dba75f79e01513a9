#include "media/codec/codec_manager.h"

#include <algorithm>

#include "media/codec/ffmpeg_codec_driver.h"
#include "media/codec/four_cc.h"

namespace video {

CodecManager& CodecManager::Instance() {
  static CodecManager manager;
  return manager;
}

CodecManager::CodecManager() {
  drivers_.push_back(std::make_shared<FfmpegCodecDriver>());
}

void CodecManager::Install(std::shared_ptr<CodecDriver> driver) {
  std::lock_guard lock(mutex_);
  drivers_.insert(drivers_.begin(), std::move(driver));
}

void CodecManager::Remove(const CodecDriver* driver) {
  std::lock_guard lock(mutex_);
  std::erase_if(drivers_, [&](const auto& d) { return d.get() == driver; });
}

std::vector<std::shared_ptr<CodecDriver>> CodecManager::Drivers() {
  std::lock_guard lock(mutex_);
  return drivers_;
}

namespace {
std::vector<CodecInfo> Collect(const std::vector<std::shared_ptr<CodecDriver>>& drivers,
                               CodecMode mode) {
  std::vector<CodecInfo> out;
  for (const auto& driver : drivers) {
    for (CodecInfo& info : driver->Codecs()) {
      if (mode == CodecMode::kCompress ? !info.can_compress : !info.can_decompress) continue;
      const bool known = std::any_of(out.begin(), out.end(), [&](const CodecInfo& o) {
        return SameFourCC(o.fourcc, info.fourcc);
      });
      if (!known) out.push_back(std::move(info));
    }
  }
  return out;
}
}  // namespace

std::vector<CodecInfo> CodecManager::Compressors() {
  return Collect(Drivers(), CodecMode::kCompress);
}
std::vector<CodecInfo> CodecManager::Decompressors() {
  return Collect(Drivers(), CodecMode::kDecompress);
}

std::optional<CodecInfo> CodecManager::Find(uint32_t fourcc, CodecMode mode) {
  if (auto codec = Open(fourcc, mode)) return codec->Info();
  return std::nullopt;
}

std::unique_ptr<CodecInstance> CodecManager::Open(uint32_t fourcc, CodecMode mode) {
  if (fourcc == 0) return nullptr;
  for (const auto& driver : Drivers())
    if (auto codec = driver->Open(fourcc, mode)) return codec;
  return nullptr;
}

std::unique_ptr<CodecInstance> CodecManager::LocateDecompressor(const BitmapInfoHeader* input) {
  if (!input) return nullptr;
  for (const auto& driver : Drivers())
    if (auto codec = driver->LocateDecompressor(input)) return codec;
  return nullptr;
}

}  // namespace video
