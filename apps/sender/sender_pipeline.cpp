#include "sender/sender_pipeline.h"

#include <cstdio>
#include <exception>

#include "base/text.h"
#include "sender/status_text.h"

namespace sender {

namespace {

// Codecs (and no codec at all) whose every frame decodes alone, whatever the key-frame
// interval says.
bool FramesDecodeAlone(const std::string& codec) {
  if (codec.empty()) return true;
  for (const char* intra : {"MJPG", "HFYU", "FFV1"})
    if (base::EqualsIgnoringAsciiCase(codec, intra)) return true;
  return false;
}

}  // namespace

SenderPipeline::SenderPipeline(Controls controls, apps::Verbindungen& verb, SenderDisplay& display,
                               std::function<double()> clock)
    : c_(std::move(controls)), verb_(verb), display_(display), clock_(std::move(clock)) {
  capture_sink_.p = encoder_sink_.p = decoder_sink_.p = frame_sink_.p = this;
  capture_conn_ = host::Connect(c_.capture, &capture_sink_);
  encoder_conn_ = host::Connect(c_.encoder, &encoder_sink_);
  decoder_conn_ = host::Connect(c_.decoder, &decoder_sink_);
  frame_conn_ = host::Connect(c_.frame_control, &frame_sink_);
}

void SenderPipeline::Guarded(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    // Reported once per distinct failure, so a failing frame chain does not flood stderr.
    if (last_error_ != e.what()) {
      // Only the latest message is kept: failures A, A, B, A print A, B, A. A successful frame
      // does not clear it.
      last_error_ = e.what();
      std::fprintf(stderr, "sender: %s\n", e.what());
    }
  }
}

void SenderPipeline::CaptureSink::OnFrame(std::intptr_t b, std::intptr_t d, int32_t s) {
  p->Guarded([&] { p->CaptureStep(b, d, s); });
  // Runs even when the step failed, because Guarded has caught the exception.
  if (p->after_frame_) p->after_frame_();
}
void SenderPipeline::EncoderSink::OnFrame(std::intptr_t b, std::intptr_t d, int32_t s) {
  p->Guarded([&] { p->SendStep(b, d, s); });
}
void SenderPipeline::DecoderSink::OnFrame(std::intptr_t b, std::intptr_t d, int32_t s) {
  p->Guarded([&] { p->DecoderStep(b, d, s); });
}
void SenderPipeline::FrameSink::ReadyToSend(std::intptr_t d, int32_t s) {
  p->verb_.Send(d, s);
}

void SenderPipeline::CaptureStep(std::intptr_t bmph, std::intptr_t data, int32_t size) {
  try {
    const double t = clock_();
    if (auto fps = FpsText(t - previous_time_)) {
      const std::string note = rate_note_ ? rate_note_() : std::string();
      display_.SetStatusZeile1(note.empty() ? *fps : std::string(base::TrimEnd(*fps)) + note);
    }
    previous_time_ = t;
  } catch (const std::exception&) {
    // The status lines only tell about the frame; one that cannot be told keeps its old text,
    // and the frame still goes on to the views and the encoder.
  }
  try {
    display_.SetStatusZeile2(FormatText(c_.capture->Compression(), c_.capture->Colors()));
  } catch (const std::exception&) {
    // A capture control that cannot name its format leaves the line as it was (see above).
  }
  raw_size_ = size;
  if (auto show = display_.ViewShow(SenderView::kKamerabild)) show->Draw(bmph, data);
  // Compress only for somebody who uses the result.
  if (display_.ViewShow(SenderView::kEncoder) || display_.ViewShow(SenderView::kDecoder) ||
      verb_.Count() > 0) {
    if (change_) change_->SawFrame(bmph, size);
    try {
      c_.encoder->EncodeFrame(bmph, data, size);
    } catch (const std::exception&) {
      // A codec change that no frame has carried yet is taken back: the next frame runs on
      // what ran before.
      if (change_) change_->EncodeFailed();
      throw;
    }
  }
}

void SenderPipeline::SendStep(std::intptr_t bmph, std::intptr_t data, int32_t size) {
  if (change_) change_->Encoded();
  try {
    if (auto figures =
            EncoderFigures(c_.encoder->Codec(), c_.encoder->Quality(), c_.encoder->FrameNr(),
                           c_.encoder->KeyFrame(), raw_size_, size))
      display_.SetStatusZeile2(display_.StatusZeile2() + *figures);
  } catch (const std::exception&) {
    // Figures the encoder cannot give are left out of the line; the frame is still sent.
  }
  try {
    if (verb_.Count() > 0)
      display_.SetStatusZeile2(display_.StatusZeile2() +
                               ", Puffer:" + verb_.BufferFilled(quittung_));
  } catch (const std::exception&) {
    // Likewise the buffer figure: the line goes without it, the frame does not.
  }
  if (auto show = display_.ViewShow(SenderView::kEncoder)) show->Draw(bmph, data);
  if (display_.ViewShow(SenderView::kDecoder)) c_.decoder->DecodeFrame(bmph, data, size);
  if (verb_.Count() == 0) return;
  // The frame goes to each connection whole or not at all. Between key frames a frame of an
  // inter-frame codec rests on the one before: a connection that skipped that one cannot use it.
  verb_.SendFrame(*c_.frame_control, bmph, data, size,
                  c_.encoder->KeyFrame() > 1 && c_.encoder->FrameNr() != 0 &&
                      !FramesDecodeAlone(c_.encoder->Codec()));
  if (quittung_) verb_.CheckAlive();
  if (qualitaet_)
    c_.encoder->SetQuality(static_cast<int16_t>(verb_.SetQuality(c_.encoder->Quality())));
}

void SenderPipeline::DecoderStep(std::intptr_t bmph, std::intptr_t data, int32_t size) {
  // The view is looked up afresh for each decoded frame, and a closed one gives null.
  if (auto show = display_.ViewShow(SenderView::kDecoder)) {
    show->Draw(bmph, data);
    display_.SetViewCaption(SenderView::kDecoder, "Decoder Ausgang: " + c_.decoder->Codec());
  }
}

}  // namespace sender
