#pragma once
// A film played at its own rate, once or in a loop: the owner's timer ticks every
// TimerIntervalMs() and asks NextFrame() what to show. A film of a period of at least
// kMinTimerMs plays one frame a tick; a finer one (above 100 frames a second) ticks every
// millisecond and a FramePacer gives each frame its own time.
//
//   auto film = FilmPlayback::Open(path);      // nullptr when the file cannot be read
//   timer.Start(film->TimerIntervalMs());
//   on each tick: FilmPlayback::Tick t = film->NextFrame(loop);
//                 if (t.ended) stop; else if (t.frame && Show(t.frame)) film->Advance();
//
// Thread: one thread at a time (the VideoCapture control's).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "media/film/frame_pacer.h"
#include "video/bitmap_info_header.h"

namespace video {

class FilmReader;

class FilmPlayback {
 public:
  // The shortest period played one frame a tick.
  static constexpr int kMinTimerMs = 10;

  struct Tick {
    const BitmapInfoHeader* frame = nullptr;  // the frame to show; null when none is due yet
    bool ended = false;                       // the film is over (or unreadable)
  };

  // Opens `path` and starts at its first frame, its time counted from now on `clock`.
  static std::unique_ptr<FilmPlayback> Open(const std::string& path,
                                            const base::Clock& clock = base::Clock::Steady());
  ~FilmPlayback();
  FilmPlayback(const FilmPlayback&) = delete;
  FilmPlayback& operator=(const FilmPlayback&) = delete;

  const BitmapInfoHeader& Format() const;
  // The period the owner's timer ticks at, in milliseconds.
  int TimerIntervalMs() const { return timer_ms_; }

  // The frame of this tick. At the end of the film a loop starts again at the first frame.
  // The frame stays valid until the next call.
  Tick NextFrame(bool loop);
  // The frame given by NextFrame has been shown: the next tick takes the one after it.
  void Advance() { ++position_; }

 private:
  FilmPlayback(std::unique_ptr<FilmReader> film, const base::Clock& clock);

  std::unique_ptr<FilmReader> film_;
  const base::Clock& clock_;
  int64_t position_ = 0;
  int timer_ms_ = kMinTimerMs;
  std::optional<FramePacer> pacer_;  // for films above 100 frames a second
};

}  // namespace video
