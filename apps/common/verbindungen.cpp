#include "common/verbindungen.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "common/receiver_limits.h"
#include "common/server_address.h"
#include "common/user_dialogs.h"

namespace apps {

namespace {

// The numeric-to-text rule of the status lines: one blank before a non-negative number.
std::string SignedText(int value) {
  return (value >= 0 ? " " : "") + std::to_string(value);
}

// How long `bytes` take at `rate` bits/s; a rate of 0 or less never carries anything.
int64_t LineTimeNs(int64_t bytes, int32_t rate) {
  if (bytes <= 0) return 0;
  if (rate <= 0) return INT64_MAX / 4;
  return static_cast<int64_t>(static_cast<double>(bytes) * 8e9 / rate);
}

// What the line still has to carry at `now_ns`: the admitted frames at the rate, or the
// buffered bytes when the sending lags behind that.
int64_t BacklogNs(int64_t now_ns, int64_t busy_until_ns, int64_t waiting, int32_t rate) {
  return std::max<int64_t>({busy_until_ns - now_ns, LineTimeNs(waiting, rate), 0});
}

// What a connection has buffered, copied or shared.
int64_t Waiting(video::_DConstantRate& rate) {
  return rate.Queued();
}

}  // namespace

int64_t Verbindungen::Now() const {
  return clock_->NowNs();
}

Verbindungen::Admission Verbindungen::AdmitFrame(int64_t now_ns, int64_t busy_until_ns,
                                                 int64_t waiting, int64_t size, int32_t rate) {
  const int64_t backlog = BacklogNs(now_ns, busy_until_ns, waiting, rate);
  const int64_t done = backlog + LineTimeNs(size, rate);
  // A free line starts the frame at once, however long it takes: waiting cannot shorten it.
  if (backlog > 0 && done > kDelayBudgetNs) return {false, busy_until_ns};
  return {true, now_ns + done};
}

int Verbindungen::DelayFilled(int64_t now_ns, int64_t busy_until_ns, int64_t waiting,
                              int32_t rate) {
  const int64_t backlog = BacklogNs(now_ns, busy_until_ns, waiting, rate);
  return static_cast<int>(std::min(backlog, kDelayBudgetNs) * 100 / kDelayBudgetNs);
}

std::vector<std::unique_ptr<Verbindung>>::iterator Verbindungen::Find(int16_t index) {
  return std::find_if(records_.begin(), records_.end(),
                      [index](const auto& v) { return v->MenuIndex == index; });
}

Verbindung* Verbindungen::ByIndex(int16_t index) {
  auto it = Find(index);
  return it == records_.end() ? nullptr : it->get();
}

Verbindung* Verbindungen::VerbGet(const std::string& host, int16_t port, int16_t typ) {
  for (const auto& v : records_)
    if (v->PeerHost == host && v->PeerPort == port && v->Typ == typ) return v.get();
  return nullptr;
}

void Verbindungen::Start(const std::string& host, const std::string& address, int16_t port,
                         int16_t typ, int32_t datarate) {
  // Checked before anything is made, so refused requests cost nothing.
  const Verbindung* replaced = VerbGet(host, port, typ);
  int32_t from_host = 0;
  for (const auto& v : records_)
    if (v.get() != replaced && SameReceiverHost(v->PeerAddress, address)) ++from_host;
  const auto others = static_cast<int32_t>(records_.size()) - (replaced ? 1 : 0);
  if (from_host >= limits_.per_host)
    throw ReceiverLimitError("Zu viele Empfänger auf dem Rechner " + address + " (höchstens " +
                             std::to_string(limits_.per_host) + ")");
  if (others >= limits_.total)
    throw ReceiverLimitError("Zu viele Empfänger (höchstens " + std::to_string(limits_.total) +
                             ")");
  StopObject(replaced);

  // One more than the largest index in use; freed indexes below it are not reused, until the
  // 16-bit index runs out (receivers that keep overlapping): then the lowest free one is taken.
  int32_t next = 0;
  for (const auto& v : records_)
    if (v->MenuIndex >= next) next = v->MenuIndex + 1;
  if (next > INT16_MAX)
    for (next = 0; ByIndex(static_cast<int16_t>(next));) ++next;
  const auto index = static_cast<int16_t>(next);

  auto record = std::make_unique<Verbindung>();
  record->MenuIndex = index;
  record->PeerHost = host;
  record->PeerAddress = address;
  record->PeerPort = port;
  record->Typ = typ;
  record->FramesSend = 0;
  records_.push_back(std::move(record));
  const bool had_others = records_.size() > 1;

  bool menu_made = false;
  bool control_made = false;
  try {
    if (index != 0) {
      form_->CreateMenuConnection(index);
      menu_made = true;
    }
    form_->SetMenuConnectionVisible(index, true);
    form_->SetMenuConnectionCaption(
        index, ServerAddressText(host, port) + ":" + (typ != 0 ? "TCP" : "UDP"));
    form_->SetMenuConnectionsEnabled(true);
    if (index != 0) {
      form_->CreateConstantRate1(index);
      control_made = true;
    }
    auto rate = form_->ConstantRate1(index);
    records_.back()->rate = rate;
    rate->SetHost(address);
    rate->SetPort(port);
    rate->SetType(typ);
    rate->SetDataRate(datarate);
    rate->SetBufferSize(SendBufferSize(datarate));
    rate->ClearBuffer();
    rate->SetSending(true);
  } catch (...) {
    // Undo the half-made connection, so the list never keeps a receiver it cannot reach.
    if (auto rate = form_->ConstantRate1(index)) {
      try {
        rate->SetSending(false);
      } catch (...) {
        // Already failing: the first error is the one the caller learns of.
      }
    }
    if (control_made) form_->DestroyConstantRate1(index);
    if (menu_made) form_->DestroyMenuConnection(index);
    if (auto it = Find(index); it != records_.end()) records_.erase(it);
    form_->SetMenuConnectionsEnabled(had_others);
    if (records_.empty()) form_->SetMenuConnectionVisible(0, true);
    throw;
  }
  RaiseChanged();
}

void Verbindungen::StopObject(const Verbindung* verb) {
  if (verb) StopIndex(verb->MenuIndex);
}

void Verbindungen::StopIndex(int16_t index) {
  auto it = Find(index);
  if (it == records_.end()) return;
  const std::size_t count_before = records_.size();
  if (auto rate = form_->ConstantRate1(index)) {
    try {
      rate->SetSending(false);
    } catch (...) {
      // Stopping is best effort: the connection goes away either way.
    }
  }
  if (count_before == 1) form_->SetMenuConnectionVisible(0, true);
  if (index != 0) {
    form_->DestroyMenuConnection(index);
    form_->DestroyConstantRate1(index);
  } else if (count_before > 1) {
    form_->SetMenuConnectionVisible(0, false);
  }
  form_->SetMenuConnectionsEnabled(count_before > 1);
  records_.erase(Find(index));
  RaiseChanged();
}

void Verbindungen::CheckAlive() {
  // Backwards by position: a removal only shifts records already visited.
  for (auto i = static_cast<std::ptrdiff_t>(records_.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<std::ptrdiff_t>(records_.size())) continue;
    Verbindung& v = *records_[i];
    video::_DConstantRate* rate = v.rate.get();
    if (!rate || rate->Type() != 0 || v.FramesSend < 0) continue;
    // A skipped frame was not sent: the receiver cannot acknowledge what it never got.
    if (v.FrameSkipped) continue;
    ++v.FramesSend;
    if (v.FramesSend > kMaxUnacknowledged) StopObject(&v);
  }
}

void Verbindungen::Send(std::intptr_t data, int32_t size) {
  if (in_frame_) {
    if (size > 0) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(data);
      frame_.insert(frame_.end(), bytes, bytes + size);
    }
    return;
  }
  for (const auto& v : records_)
    if (v->rate) v->rate->Send(data, size);
}

void Verbindungen::BeginFrame(bool needs_previous) {
  in_frame_ = true;
  needs_previous_ = needs_previous;
  frame_.clear();
}

void Verbindungen::DropFrame() {
  in_frame_ = false;
  frame_.clear();
}

void Verbindungen::SendFrame(video::_DFrameControl& framer, std::intptr_t bmph, std::intptr_t data,
                             int32_t size, bool needs_previous) {
  // The library frames straight into the one block that every connection shares.
  if (const video::SharedBytes framed = framer.FramedFrame(bmph, data, size)) {
    needs_previous_ = needs_previous;
    FanOut(framed);
    return;
  }
  // A framer that only raises ReadyToSend: its chunks come back through Send and are gathered.
  BeginFrame(needs_previous);
  try {
    framer.SendFrame(bmph, data, size);
  } catch (...) {
    DropFrame();  // nobody gets part of a frame; the caller hears of the failure
    throw;
  }
  EndFrame();
}

void Verbindungen::EndFrame() {
  if (!in_frame_) return;
  in_frame_ = false;
  // One copy of the frame for every connection that takes it.
  const video::SharedBytes frame = std::make_shared<const std::vector<uint8_t>>(std::move(frame_));
  frame_.clear();
  frame_.reserve(frame->size());  // the next frame is about as large
  FanOut(frame);
}

void Verbindungen::FanOut(const video::SharedBytes& frame) {
  const auto size = static_cast<int32_t>(frame->size());
  const int64_t now = Now();
  // The connections that were idle start together once all have the frame.
  video::_DConstantRate* any = records_.empty() ? nullptr : records_.front()->rate.get();
  const std::unique_ptr<video::StartHold> hold = any ? any->HoldAllStarts() : nullptr;
  // One SendShared per admitted connection: it takes the whole frame or refuses it whole.
  for (const auto& v : records_) {
    video::_DConstantRate* rate = v->rate.get();
    if (!rate) continue;
    const Admission a = AdmitFrame(now, v->LineBusyUntilNs, Waiting(*rate), size, rate->DataRate());
    const bool undecodable = needs_previous_ && v->ReferenceMissing;
    v->FrameSkipped = undecodable || !a.admitted || !rate->SendShared(frame);
    v->ReferenceMissing = v->FrameSkipped;
    if (!v->FrameSkipped) v->LineBusyUntilNs = a.busy_until_ns;
  }
}

std::string Verbindungen::BufferFilled(bool quittung) {
  std::string text;
  for (const auto& v : records_) {
    text += SignedText(v->rate ? v->rate->BufferFilled() : 0) + "%";
    if (quittung && v->Typ == 0) text += "(" + std::to_string(v->FramesSend) + ")";
  }
  return text;
}

int32_t Verbindungen::SendBufferSize(int32_t datarate) {
  const int64_t quarter_second = std::max<int64_t>(datarate, 0) / 8 / 4;
  return static_cast<int32_t>(std::clamp<int64_t>(quarter_second, kMinSendBuffer, kMaxSendBuffer));
}

int32_t Verbindungen::SetQuality(int32_t quality) {
  const int64_t now = Now();
  int m = 0;
  for (const auto& v : records_) {
    if (v->FrameSkipped) m = 100;
    if (video::_DConstantRate* rate = v->rate.get()) {
      m = std::max<int>(m, rate->BufferFilled());
      m = std::max(m, DelayFilled(now, v->LineBusyUntilNs, Waiting(*rate), rate->DataRate()));
    }
  }
  int64_t q = quality;  // any 32-bit quality moves without overflowing
  if (m < 20) q += 500;
  if (m > 20) q -= 500;
  return static_cast<int32_t>(std::clamp<int64_t>(q, 0, 10000));
}

void Verbindungen::Click(int16_t index) {
  Verbindung* v = ByIndex(index);
  if (!v) return;
  v->FramesSend = -1;  // not removed by CheckAlive while the question is open
  const MsgResult answer =
      form_->Dialogs().MessageBox("Verbindung trennen?", form_->MenuConnectionCaption(index),
                                  MsgButtons::kYesNo, MsgIcon::kExclamation, 1);
  // The question keeps the event loop running: the connection may have gone meanwhile.
  v = ByIndex(index);
  if (!v) return;
  if (answer == MsgResult::kYes) {
    StopIndex(index);
  } else {
    v->FramesSend = 0;
  }
}

}  // namespace apps
