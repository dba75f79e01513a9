#pragma once
// Unattended use of the receiving window (--stats): the lines printed for scripts, and the
// commands read from stdin that act as the menus do.
//
// Thread: the GUI thread.

#include <string>

#include "client/main_logic.h"

namespace client {

class MainWindow;

// status="8 kBit/s" frames=12 stamped=12 stamp_gaps=0 stamp_disorder=0 last_stamp=345
// latency_ms=40
std::string StatsLine(const std::string& status, const ShownFrames& shown);
std::string CaptionLine(const std::string& caption);

// One command line from stdin; returns what to print (may be empty). Sets `quit` for "quit".
std::string RunScriptLine(MainWindow& window, const std::string& line, bool& quit);

}  // namespace client
