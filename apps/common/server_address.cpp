#include "common/server_address.h"

#include "common/lenient_number.h"

namespace apps {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

ServerAddress ParseServerAddress(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {std::string(TrimBlanks(text)), kDefaultCommandPort};
  return {std::string(TrimBlanks(text.substr(0, colon))),
          NearestInt16(LenientNumber(text.substr(colon + 1)))};
}

}  // namespace apps
