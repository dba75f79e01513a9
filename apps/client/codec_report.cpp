#include "client/codec_report.h"

#include "common/zeichennext.h"

namespace client {

std::optional<CodecFields> ReadCodecReport(std::string answer) {
  if (answer.find('=') == std::string::npos) return std::nullopt;
  CodecFields fields;
  const std::string first = apps::zeichennext(answer, ":");
  fields.codec = first.size() > 6 ? first.substr(6) : std::string();
  fields.qualitaet = apps::zeichennext(answer, ":");
  fields.keyframes = answer;
  return fields;
}

}  // namespace client
