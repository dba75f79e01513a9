#include "steps/progress_bar.h"

#include <algorithm>

#include "steps/setup_session.h"

namespace kestrin {

void ShowProgress(SetupSession& s, int64_t in_flight) {
  const double need = static_cast<double>(s.needed_kb) * 1024.0;
  const double done = static_cast<double>(s.copy.byte_total + in_flight);
  const double fraction = need > 0 ? std::min(1.0, done / need) : 1.0;
  const bool new_percent =
      static_cast<int>(fraction * 100) != static_cast<int>(s.form.progress * 100);
  s.form.progress = fraction;
  if (new_percent && in_flight > 0) s.Refresh();
}

}  // namespace kestrin
