#include "session/run_session.h"

#include <ctime>

namespace kestrin {

RunSession::RunSession(Prompter& p, SetupToolkit& t, reg::Registry& r)
    : prompter(p), toolkit(t), registry(r), components(1), today(TodayText) {
  components[0].selected = 1;
}

bool RunSession::FilesCopied(const ComponentEntry& c) const {
  return c.medium_mode == 0 || (c.medium_mode == 2 && !form.cd_setup.checked);
}

Answer RunSession::Ask(const std::string& text, const std::string& title, Buttons buttons,
                       Icon icon, int default_button) {
  const bool hourglass = form.hourglass;
  form.hourglass = false;
  Refresh();
  const Answer answer = prompter.Show({text, title, buttons, icon, default_button});
  form.hourglass = hourglass;
  Refresh();
  return answer;
}

std::string FillPlaceholders(std::string_view text, std::string_view value1,
                             std::string_view value2) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '|' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      out += text[i + 1] == '1' ? value1 : value2;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string TodayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%d.%m.%Y", &local);
  return text;
}

std::string WithTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string WithoutTrailingSlash(std::string path) {
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace kestrin
