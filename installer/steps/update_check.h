#pragma once
// The update path's view of a component: up to date, older than the new source, or not
// installed before; and the installed files the user changed since their installation day.
//
// Called on the installer's one thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

namespace kestrin {

struct SetupSession;

// A calendar day as (year, month, day), compared in that order.
using Day = std::tuple<int, int, int>;

// The latest field-8 date over file lines; "$" commands and lines without a readable date do
// not count.
std::optional<Day> LatestItemDate(std::string_view items);
// "dd.mm.yyyy" of an "Installed=" line.
std::optional<Day> ParseInstalledDay(std::string_view text);

class UpdateCheck {
 public:
  explicit UpdateCheck(SetupSession& session) : s_(session) {}

  // -1 not installed before, 0 up to date, 1 a file of the new source is dated later than
  // every file of the previous installation.
  int16_t ComputeUpdateState(int component) const;
  // Refills the changed-files list with the private files of every component to be removed
  // whose modification day is later than the component's installation day.
  void BuildChangedFiles();

 private:
  SetupSession& s_;
};

}  // namespace kestrin
