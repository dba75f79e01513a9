#pragma once
// The connection list of a serving program (sender, proxy): one ConstantRate connection per
// receiver, each shown as an entry of the window's connections menu. It hands every chunk of
// the outgoing frame stream to all connections, drops UDP receivers that stopped
// acknowledging, reports the send-buffer levels and derives the encoder quality from them.
//
// Thread: the program's user-interface thread only; no locks.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/verbindung.h"
#include "common/verbindungen_form.h"

namespace apps {

class Verbindungen {
 public:
  Verbindungen() = default;
  Verbindungen(const Verbindungen&) = delete;
  Verbindungen& operator=(const Verbindungen&) = delete;

  // Called once, right after construction, before any other call.
  void SetForm(VerbindungenForm* form) { form_ = form; }
  // The Changed event: after every completed Start and StopIndex.
  void SetChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  // Opens a connection to a receiver, replacing one with the same host, port and type. When
  // the new control cannot start sending (a TCP receiver that cannot be reached), the record,
  // its menu entry and its control instance are removed again and the control's error is
  // rethrown; Changed is not raised for the failed start.
  void Start(const std::string& host, int16_t port, int16_t typ, int32_t datarate);
  // Ends the connection of `verb`; nothing for null.
  void StopObject(const Verbindung* verb);
  // Ends the connection with this MenuIndex; nothing when no record has it (a late Disconnect
  // of a connection that is already gone).
  void StopIndex(int16_t index);
  // First record with exactly this host, port and type, in list order; null if none.
  Verbindung* VerbGet(const std::string& host, int16_t port, int16_t typ);
  Verbindung* ByIndex(int16_t index);
  int32_t Count() const { return static_cast<int32_t>(records_.size()); }
  // Records in insertion order.
  const std::vector<std::unique_ptr<Verbindung>>& records() const { return records_; }

  // Acknowledgement check, once per sent frame: a UDP connection more than 50 frames past
  // its last NOTIFY is ended.
  void CheckAlive();
  // One chunk of the outgoing byte stream to every connection.
  void Send(std::intptr_t data, int32_t size);
  // " 12%(4) 3%(7)": each send buffer's level, with the UDP counters when `quittung`.
  std::string BufferFilled(bool quittung);
  // `quality` moved by 500 towards keeping the fullest send buffer at 20 %, within 0..10000.
  int32_t SetQuality(int32_t quality);
  // Asks whether to end the connection behind menu entry `index`, and ends it on yes.
  void Click(int16_t index);

  static constexpr int16_t kMaxUnacknowledged = 50;

 private:
  std::vector<std::unique_ptr<Verbindung>>::iterator Find(int16_t index);
  void RaiseChanged() {
    if (changed_) changed_();
  }

  VerbindungenForm* form_ = nullptr;
  std::function<void()> changed_;
  std::vector<std::unique_ptr<Verbindung>> records_;
};

}  // namespace apps
