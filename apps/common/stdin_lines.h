#pragma once
// Commands a script writes to a program's stdin (--stats), one a line: each complete line is
// handed to the program as it arrives. At the end of the input the program keeps running.
//
// Thread: the user-interface thread, whose event loop watches stdin.

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace apps {

class StdinLines {
 public:
  // `on_line` returns false when the program ends with that line; the lines after it are
  // then left unread.
  explicit StdinLines(std::function<bool(const std::string&)> on_line);
  ~StdinLines();
  StdinLines(const StdinLines&) = delete;
  StdinLines& operator=(const StdinLines&) = delete;

 private:
  void Read();

  std::function<bool(const std::string&)> on_line_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::string pending_;
};

}  // namespace apps
