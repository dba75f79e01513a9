#include "media/film/film_playback.h"

#include <algorithm>

#include "media/film/film_reader.h"

namespace video {

std::unique_ptr<FilmPlayback> FilmPlayback::Open(const std::string& path,
                                                 const base::Clock& clock) {
  std::unique_ptr<FilmReader> film = FilmReader::Open(path);
  if (!film) return nullptr;
  return std::unique_ptr<FilmPlayback>(new FilmPlayback(std::move(film), clock));
}

FilmPlayback::FilmPlayback(std::unique_ptr<FilmReader> film, const base::Clock& clock)
    : film_(std::move(film)), clock_(clock), position_(film_->Start()) {
  if (film_->FramePeriodMs() >= kMinTimerMs || film_->Rate() == 0) {
    timer_ms_ = std::max(kMinTimerMs, film_->FramePeriodMs());
  } else {
    pacer_.emplace(double(film_->Scale()) / double(film_->Rate()));
    pacer_->Start(clock_.Now());
    timer_ms_ = 1;
  }
}

FilmPlayback::~FilmPlayback() = default;

const BitmapInfoHeader& FilmPlayback::Format() const {
  return film_->StreamFormat();
}

FilmPlayback::Tick FilmPlayback::NextFrame(bool loop) {
  if (pacer_ && !pacer_->Due(clock_.Now())) return {};
  if (const BitmapInfoHeader* frame = film_->GetFrame(position_)) return {frame, false};
  if (!loop) return {nullptr, true};
  position_ = film_->Start();
  const BitmapInfoHeader* frame = film_->GetFrame(position_);
  return {frame, frame == nullptr};
}

}  // namespace video
