#include "common/command_request.h"

#include "common/lenient_number.h"
#include "common/zeichennext.h"

namespace apps {

CommandRequest ReadCommand(std::string text) {
  CommandRequest r;
  r.verb = zeichennext(text, " ");
  r.a1 = zeichennext(text, ",");
  r.a2 = zeichennext(text, ",");
  r.a3 = zeichennext(text, ",");
  r.type = NearestInt16(LenientNumber(r.a2));
  // Both widths come from one reading: 40000 fits rate but leaves a3_short empty.
  const double a3 = LenientNumber(r.a3);
  r.rate = NearestInt32(a3);
  r.a3_short = NearestInt16(a3);
  r.port = NearestInt16(LenientNumber(r.a1));
  return r;
}

}  // namespace apps
