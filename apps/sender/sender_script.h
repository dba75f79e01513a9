#pragma once
// The sender's commands on stdin (--stats), one a line, each acting as its menu does:
//   device N | device off      Quelle: capture from device N, or stop capturing
//   film FILE | film-loop FILE Quelle: Avi-Datei (endlos); film-stop as Esc
//   url URL                    Quelle: Netzwerkstrom (URL)
//   codec                      prints codec="C:Q:K"
//   codec-set C,Q,K            as the CODEC command (fails keep the running codec)
//   preset N | nocodec         Komprimierung: preset N (1 = F3, 2 = F4), keine Komprimierung
//   ack on|off, quality on|off Optionen: Quittungen, Qualität je nach Pufferstand
//   record FILE | record-stop  Datei: Speichern als AVI, Sequenz; snapshot FILE: einzelnes Bild
//   quit                       closes the window
//
// Thread: the user-interface thread.

#include <string>

#include "sender/sender_logic.h"

namespace sender {

// Carries out one line; returns what to print (may be empty). Sets `quit` for "quit".
std::string RunScriptLine(SenderLogic& logic, const std::string& line, bool& quit);

}  // namespace sender
