#include "media/capture/capture_service.h"

#include "media/capture/pattern_camera.h"
#include "media/capture/v4l2_device.h"
#include "registry/registry.h"

namespace video {

namespace {

// The driver list: camera nodes, then the test pattern (an empty path).
std::vector<std::string> Drivers() {
  std::vector<std::string> list = V4l2Device::List();
  if (!CaptureService::TestPatternHidden()) list.emplace_back();
  if (list.size() > size_t(CaptureService::kMaxDrivers)) list.resize(CaptureService::kMaxDrivers);
  return list;
}

}  // namespace

bool CaptureService::TestPatternHidden() {
  try {
    return reg::Registry()
               .GetDword(reg::Hive::kCurrentUser, kSettingsKey, kHideTestPatternValue)
               .value_or(0) != 0;
  } catch (const reg::RegistryError&) {
    return false;  // an unreadable hive hides nothing
  }
}

std::optional<std::string> CaptureService::DriverDescription(int index) {
  if (index < 0 || index >= kMaxDrivers) return std::nullopt;
  const auto list = Drivers();
  if (size_t(index) >= list.size()) return std::nullopt;
  if (list[index].empty()) return std::string(kTestPatternName);
  std::string name = V4l2Device::CardName(list[index]);
  if (name.empty()) return std::nullopt;
  return name;
}

std::unique_ptr<CaptureDevice> CaptureService::Connect(int index, std::string* error) {
  if (index < 0 || index >= kMaxDrivers) return nullptr;
  const auto list = Drivers();
  if (size_t(index) >= list.size()) return nullptr;
  if (list[index].empty()) return std::make_unique<PatternCamera>();
  return V4l2Device::Open(list[index], error);
}

}  // namespace video
