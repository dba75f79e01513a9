// A real sender process on the test pattern with MJPG, and receivers written here that ask it
// for streams over the command channel and count the frames they get over UDP and TCP.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>

#include "host/control_host.h"
#include "host/event_sink.h"
#include "support/port_probe.h"
#include "support/temp_system_root.h"
#include "support/video_library.h"
#include "video/bitmap_info_header.h"
#include "video/codec.h"
#include "video/command.h"
#include "video/constant_rate.h"
#include "video/frame_control.h"
#include "video/frame_stamp.h"
#include "video/video_capture.h"
#include "video/video_lib.h"

namespace {

using Clock = std::chrono::steady_clock;

void Pump() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Pumps the event loop until `done` or the deadline; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    Pump();
  }
  return true;
}

// A port in 20000..32000 that nobody uses now, for `type` (SOCK_STREAM or SOCK_DGRAM).
int16_t FreePort(int type) {
  static std::mt19937 rng(static_cast<unsigned>(getpid()));
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = 20000 + static_cast<int>(rng() % 12000);
    if (kit_test::PortFree(port, type, INADDR_LOOPBACK)) return static_cast<int16_t>(port);
  }
  return 0;
}

// The sender program, its --stats lines read as they come and its stdin a pipe of the test's.
// It starts as on a machine without any display: no DISPLAY, no WAYLAND_DISPLAY and no
// QT_QPA_PLATFORM, so it has to choose the offscreen platform by itself.
class SenderProcess {
 public:
  explicit SenderProcess(const std::vector<std::string>& args, bool with_stderr = false) {
    int out[2], in[2];
    if (pipe(out) != 0) return;
    if (pipe(in) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      if (with_stderr) dup2(out[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
      const std::string program = (kit_test::BuildDir() / "bin" / "sender").string();
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    close(in[0]);
    in_ = in[1];
    out_ = out[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  ~SenderProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) close(out_);
    if (in_ >= 0) close(in_);
  }
  // One command line to the sender's stdin.
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The status lines printed since the last call.
  std::vector<std::string> NewLines() {
    char buf[4096];
    ssize_t n;
    while ((n = read(out_, buf, sizeof buf)) > 0) pending_.append(buf, n);
    std::vector<std::string> lines;
    for (auto nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n')) {
      lines.push_back(pending_.substr(0, nl));
      pending_.erase(0, nl + 1);
    }
    return lines;
  }
  bool Running() {
    if (exited_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
    return !exited_;
  }
  // The exit code once the process ended by itself within `limit`; nothing if still running.
  std::optional<int> ExitCode(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exit_code_;
      }
      usleep(20000);
    }
    return std::nullopt;
  }
  // Ends the process as the close box does; its exit code.
  int Stop() {
    if (exited_) return exit_code_;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
  std::string pending_;
};

// A receiver as the client is one: ConstantRate receiving, FrameControl rebuilding the frames,
// a Codec decoding them, the stamps read back; NOTIFY after every 10th frame over UDP.
class Receiver {
 public:
  Receiver(int16_t command_port, int16_t type, int32_t rate)
      : command_port_(command_port), type_(type) {
    rate_ = host::CreateControl<video::_DConstantRate>(video::kProgIdConstantRate);
    frames_ = host::CreateControl<video::_DFrameControl>(video::kProgIdFrameControl);
    decoder_ = host::CreateControl<video::_DCodec>(video::kProgIdCodec);
    command_ = host::CreateControl<video::_DCommand>(video::kProgIdCommand);
    rate_sink_.r = frame_sink_.r = codec_sink_.r = this;
    connections_.push_back(host::Connect(rate_, &rate_sink_));
    connections_.push_back(host::Connect(frames_, &frame_sink_));
    connections_.push_back(host::Connect(decoder_, &codec_sink_));
    rate_->SetType(type);
    for (int attempt = 0; attempt < 50 && !rate_->Receiving(); ++attempt) {
      port_ = FreePort(type == 0 ? SOCK_DGRAM : SOCK_STREAM);
      try {
        rate_->SetPort(port_);
        rate_->SetReceiving(true);
      } catch (const com::ComError&) {
        // The port was taken meanwhile: the loop tries another.
      }
    }
    rate_wanted_ = rate;
  }
  ~Receiver() {
    connections_.clear();
    try {
      rate_->SetReceiving(false);
    } catch (const com::ComError&) {
      // Stopping in a destructor is best effort; the control goes away either way.
    }
  }

  std::string Command(const std::string& txt) {
    return command_->SendCommand("127.0.0.1", command_port_, txt);
  }
  std::string Start() {
    return Command("START " + std::to_string(port_) + ", " + std::to_string(type_) + ", " +
                   std::to_string(rate_wanted_));
  }
  std::string Stop() { return Command("STOP " + std::to_string(port_)); }

  int16_t port() const { return port_; }
  bool receiving() { return rate_->Receiving(); }
  const std::vector<uint32_t>& stamps() const { return stamps_; }
  int64_t bytes() const { return bytes_; }
  int frames() const { return frames_seen_; }
  int unstamped() const { return unstamped_; }
  int frames_since_notify() const { return since_notify_; }
  std::string decoded_codec() { return decoder_->Codec(); }
  bool notify = true;

 private:
  struct RateSink : host::EventSink<video::_DConstantRateEvents> {
    Receiver* r;
    void Receive(std::intptr_t, int32_t size) override {
      r->bytes_ += size;
      auto& c = *r->rate_;
      c.Taken(r->frames_->Receive(c.data1(), c.size1(), c.data2(), c.size2()));
    }
  };
  struct FrameSink : host::EventSink<video::_DFrameControlEvents> {
    Receiver* r;
    void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
      ++r->frames_seen_;
      ++r->since_notify_;
      if (r->type_ == 0 && r->notify && r->frames_seen_ % 10 == 0) {
        r->Command("NOTIFY " + std::to_string(r->port_) + ",0");
        r->since_notify_ = 0;
      }
      try {
        r->decoder_->DecodeFrame(bmph, data, size);
      } catch (const com::ComError&) {
        ++r->unstamped_;
      }
    }
  };
  struct CodecSink : host::EventSink<video::_DCodecEvents> {
    Receiver* r;
    void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
      const auto* h = reinterpret_cast<const video::BitmapInfoHeader*>(bmph);
      if (auto stamp = video::ReadStamp(*h, reinterpret_cast<const void*>(data), uint32_t(size)))
        r->stamps_.push_back(stamp->frame_number);
      else
        ++r->unstamped_;
    }
  };

  int16_t command_port_;
  int16_t type_;
  int16_t port_ = 0;
  int32_t rate_wanted_ = 0;
  com::Ptr<video::_DConstantRate> rate_;
  com::Ptr<video::_DFrameControl> frames_;
  com::Ptr<video::_DCodec> decoder_;
  com::Ptr<video::_DCommand> command_;
  RateSink rate_sink_;
  FrameSink frame_sink_;
  CodecSink codec_sink_;
  std::vector<host::EventConnection> connections_;
  std::vector<uint32_t> stamps_;
  int64_t bytes_ = 0;
  int frames_seen_ = 0;
  int unstamped_ = 0;
  int since_notify_ = 0;
};

bool StrictlyIncreasing(const std::vector<uint32_t>& v) {
  for (std::size_t i = 1; i < v.size(); ++i)
    if (v[i] <= v[i - 1]) return false;
  return true;
}

// The acknowledgement counters shown in StatusZeile2 (", Puffer: 3%(12) 0%(4)").
std::vector<int> Counters(const std::string& line) {
  std::vector<int> out;
  const auto at = line.find(", Puffer:");
  if (at == std::string::npos) return out;
  static const std::regex counter(R"(\((-?\d+)\))");
  const std::string tail = line.substr(at);
  for (std::sregex_iterator it(tail.begin(), tail.end(), counter), end; it != end; ++it)
    out.push_back(std::stoi((*it)[1]));
  return out;
}

class SenderEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kit_test::RegisterVideoLibrary(), com::kOk);
    // The test pattern follows the real cameras in the device list.
    auto capture = host::CreateControl<video::_DVideoCapture>(video::kProgIdVideoCapture);
    for (int16_t i = 0; i <= 9 && device_ < 0; ++i)
      if (capture->DeviceName(i) == "Testbild") device_ = i;
    ASSERT_GE(device_, 0);
    command_port_ = FreePort(SOCK_STREAM);
    sender_.emplace(std::vector<std::string>{"--stats", "--port", std::to_string(command_port_),
                                             "--device", std::to_string(device_), "--codec", "MJPG",
                                             "--quality", "7500", "--keyframe", "15"});
    probe_ = host::CreateControl<video::_DCommand>(video::kProgIdCommand);
    // Up when it answers the codec query.
    const bool up = PumpUntil(
        [&] {
          if (!sender_->Running()) return true;
          try {
            return probe_->SendCommand("127.0.0.1", command_port_, "CODEC").starts_with("Codec=");
          } catch (const com::ComError&) {
            usleep(50000);
            return false;
          }
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(up && sender_->Running()) << "the sender did not come up";
  }
  void TearDown() override {
    if (sender_) {
      EXPECT_EQ(sender_->Stop(), 0);
    }
  }

  // Pumps while collecting the sender's status lines.
  bool Wait(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return PumpUntil(
        [&] {
          for (auto& l : sender_->NewLines()) {
            if (l.starts_with("StatusZeile2: ")) lines_.push_back(l);
            if (!l.starts_with("StatusZeile")) answers_.push_back(l);
          }
          return done();
        },
        limit);
  }
  // Waits until `r` gets no frame for `quiet`; false when frames keep coming until `limit`.
  bool WaitForSilence(Receiver& r, std::chrono::milliseconds quiet,
                      std::chrono::milliseconds limit) {
    int last = r.frames();
    auto last_change = Clock::now();
    return Wait(
        [&] {
          if (r.frames() != last) {
            last = r.frames();
            last_change = Clock::now();
          }
          return Clock::now() - last_change > quiet;
        },
        limit);
  }

  // The line the sender answers a command on its stdin with; empty when none came.
  std::string Ask(const std::string& line) {
    answers_.clear();
    sender_->Send(line);
    if (!Wait([&] { return !answers_.empty(); }, std::chrono::seconds(20))) return {};
    return answers_.front();
  }

  int16_t device_ = -1;
  int16_t command_port_ = 0;
  std::optional<SenderProcess> sender_;
  com::Ptr<video::_DCommand> probe_;
  std::vector<std::string> lines_;
  std::vector<std::string> answers_;  // the lines that are no status line
};

TEST_F(SenderEndToEnd, UdpStreamLivesOnNotifyEndsInSilenceAndCarriesStampsInOrder) {
  Receiver r(command_port_, 0, 4000000);
  ASSERT_TRUE(r.receiving());
  EXPECT_EQ(probe_->SendCommand("127.0.0.1", command_port_, "CODEC"), "Codec=MJPG:7500:15");
  ASSERT_EQ(r.Start(), "");
  // Far more than 50 frames: the NOTIFYs keep the stream alive.
  ASSERT_TRUE(Wait([&] { return r.frames() >= 80; }, std::chrono::seconds(30)));
  EXPECT_TRUE(StrictlyIncreasing(r.stamps()));
  EXPECT_GE(r.stamps().size(), 75u);
  for (const auto& line : lines_)
    for (int c : Counters(line)) EXPECT_LT(c, 50) << line;

  // Silence: the sender counts to 50 in its status line, then drops the connection.
  r.notify = false;
  lines_.clear();
  ASSERT_TRUE(WaitForSilence(r, std::chrono::milliseconds(1500), std::chrono::seconds(30)));
  int highest = -1;
  for (const auto& line : lines_)
    for (int c : Counters(line)) highest = std::max(highest, c);
  EXPECT_EQ(highest, 50);
  ASSERT_FALSE(lines_.empty());
  EXPECT_EQ(lines_.back().find(", Puffer:"), std::string::npos) << lines_.back();
  EXPECT_LE(r.frames_since_notify(), 51 + 25);  // what was sent, plus what sat in the buffer
  EXPECT_TRUE(StrictlyIncreasing(r.stamps()));

  // Asked again, the stream runs until STOP ends it.
  r.notify = true;
  ASSERT_EQ(r.Start(), "");
  const int before = r.frames();
  ASSERT_TRUE(Wait([&] { return r.frames() >= before + 15; }, std::chrono::seconds(20)));
  EXPECT_EQ(r.Stop(), "");
  ASSERT_TRUE(WaitForSilence(r, std::chrono::milliseconds(1500), std::chrono::seconds(10)));
  EXPECT_TRUE(StrictlyIncreasing(r.stamps()));
}

TEST_F(SenderEndToEnd, TcpStreamEndsOnStopAndTwoReceiversGetTheirOwnRates) {
  // A TCP receiver nobody listens for: the answer says why, and no connection stays.
  const int16_t nobody = FreePort(SOCK_STREAM);
  const std::string refused = probe_->SendCommand(
      "127.0.0.1", command_port_, "START " + std::to_string(nobody) + ", 1, 100000");
  EXPECT_FALSE(refused.empty());
  // With no receiver left, a codec change is not refused as shared.
  EXPECT_EQ(probe_->SendCommand("127.0.0.1", command_port_, "CODEC MJPG,7000,15"), "");

  Receiver tcp(command_port_, 1, 2000000);
  ASSERT_TRUE(tcp.receiving());
  ASSERT_EQ(tcp.Start(), "");
  ASSERT_TRUE(Wait([&] { return tcp.frames() >= 20; }, std::chrono::seconds(30)));
  EXPECT_TRUE(StrictlyIncreasing(tcp.stamps()));
  EXPECT_EQ(tcp.unstamped(), 0);
  // STOP carries no type; with no UDP stream on that port it ends the TCP stream.
  EXPECT_EQ(tcp.Stop(), "");
  ASSERT_TRUE(WaitForSilence(tcp, std::chrono::milliseconds(1000), std::chrono::seconds(10)));

  // Two receivers at once, each at its own data rate. Over TCP: a UDP receiver slower than
  // the frames would rightly be dropped for sending too few NOTIFYs.
  Receiver slow(command_port_, 1, 100000);
  Receiver fast(command_port_, 1, 300000);
  ASSERT_EQ(slow.Start(), "");
  ASSERT_EQ(fast.Start(), "");
  ASSERT_TRUE(Wait([&] { return slow.bytes() > 0 && fast.bytes() > 0; }, std::chrono::seconds(10)));
  const int64_t slow0 = slow.bytes(), fast0 = fast.bytes();
  const auto t0 = Clock::now();
  Wait([] { return false; }, std::chrono::seconds(5));
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double slow_rate = (slow.bytes() - slow0) * 8 / seconds;
  const double fast_rate = (fast.bytes() - fast0) * 8 / seconds;
  std::printf("rates: slow %.0f bit/s (asked 100000), fast %.0f bit/s (asked 300000)\n", slow_rate,
              fast_rate);
  EXPECT_GT(slow_rate, 100000 * 0.5);
  EXPECT_LT(slow_rate, 100000 * 1.5);
  EXPECT_GT(fast_rate, 300000 * 0.5);
  EXPECT_LT(fast_rate, 300000 * 1.5);
  EXPECT_TRUE(StrictlyIncreasing(slow.stamps()));
  EXPECT_TRUE(StrictlyIncreasing(fast.stamps()));
  EXPECT_EQ(slow.Stop(), "");
  EXPECT_EQ(fast.Stop(), "");
}

TEST_F(SenderEndToEnd, SecondSenderOnTheSamePortSaysSoAndFails) {
  SenderProcess second({"--stats", "--port", std::to_string(command_port_)}, true);
  EXPECT_EQ(second.ExitCode(std::chrono::seconds(20)), 1);
  std::string output;
  for (const auto& l : second.NewLines()) output += l + "\n";
  EXPECT_NE(output.find("Der Befehlsport " + std::to_string(command_port_) +
                        " kann nicht geöffnet werden"),
            std::string::npos)
      << output;
}

TEST_F(SenderEndToEnd, WithoutAnyDisplayItStartsOffscreenAndStreams) {
  // The fixture's sender was started without display variables; it prints and serves.
  Receiver r(command_port_, 1, 2000000);
  ASSERT_TRUE(r.receiving());
  ASSERT_EQ(r.Start(), "");
  ASSERT_TRUE(Wait([&] { return r.frames() >= 10 && !lines_.empty(); }, std::chrono::seconds(30)));
  EXPECT_NE(lines_.back().find(" RGB(24), MJPG:"), std::string::npos) << lines_.back();
  EXPECT_EQ(r.Stop(), "");
}

TEST(SenderFilmFile, AFilmThatCannotBePlayedIsNamedWithTheReasonAndEndsTheRun) {
  ASSERT_EQ(kit_test::RegisterVideoLibrary(), com::kOk);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("sender_film_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string empty = (dir / "leer.avi").string();
  std::ofstream(empty).close();
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {(dir / "fehlt.avi").string(), "nicht vorhanden"},
      {empty, "leer"},
      {dir.string(), "keine Datei"},
  };
  for (const auto& c : cases) {
    SenderProcess sender(
        {"--stats", "--port", std::to_string(FreePort(SOCK_STREAM)), "--avi", c.path}, true);
    EXPECT_EQ(sender.ExitCode(std::chrono::seconds(20)), 1) << c.path;
    std::string output;
    for (const auto& l : sender.NewLines()) output += l + "\n";
    EXPECT_NE(output.find("Die Datei \"" + c.path + "\" kann nicht abgespielt werden: " + c.reason),
              std::string::npos)
        << output;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(SenderEndToEnd, AFailedCodecChangeLeavesTheStreamFlowingAtTheOldCodec) {
  Receiver r(command_port_, 0, 4000000);
  ASSERT_TRUE(r.receiving());
  ASSERT_EQ(r.Start(), "");
  ASSERT_TRUE(Wait([&] { return r.frames() >= 10; }, std::chrono::seconds(30)));
  // A code nobody knows, one this machine can only decode, and one whose encoder refuses the
  // test pattern's 320x240 (H.263 takes only its own picture sizes).
  struct Case {
    const char* command;
    const char* answer;  // empty: any reason
  } cases[] = {
      {"CODEC ABCD,5000,9", "Unable to Open the following Codec: ABCD"},
      {"CODEC iv32,6500,9", "Unable to Open the following Codec: iv32"},
      {"CODEC H263,5000,9", ""},
  };
  for (const Case& c : cases) {
    const std::string answer = probe_->SendCommand("127.0.0.1", command_port_, c.command);
    EXPECT_FALSE(answer.empty()) << c.command;
    if (*c.answer) {
      EXPECT_EQ(answer, c.answer);
    }
    // The quality follows the send buffers; codec and key-frame interval stay as they were.
    const std::string now = probe_->SendCommand("127.0.0.1", command_port_, "CODEC");
    EXPECT_TRUE(now.starts_with("Codec=MJPG:") && now.ends_with(":15")) << c.command << ": " << now;
  }
  const int frames0 = r.frames();
  const int64_t bytes0 = r.bytes();
  ASSERT_TRUE(Wait([&] { return r.frames() >= frames0 + 30; }, std::chrono::seconds(30)));
  EXPECT_EQ(r.decoded_codec(), "MJPG");
  // Compressed frames, not the 230400 bytes of an uncompressed one.
  const int64_t per_frame = (r.bytes() - bytes0) / (r.frames() - frames0);
  EXPECT_LT(per_frame, 230400 / 4);
  EXPECT_TRUE(StrictlyIncreasing(r.stamps()));
}

TEST_F(SenderEndToEnd, CommandsOnStdinActAsTheMenus) {
  Receiver r(command_port_, 0, 4000000);
  ASSERT_TRUE(r.receiving());
  ASSERT_EQ(r.Start(), "");
  ASSERT_TRUE(Wait([&] { return r.frames() >= 5; }, std::chrono::seconds(30)));
  EXPECT_EQ(Ask("ack off"), "ack off");
  EXPECT_EQ(Ask("quality off"), "quality off");  // the quality stays where the buffers left it
  const std::string before = Ask("codec");
  EXPECT_TRUE(before.starts_with("codec=\"MJPG:") && before.ends_with(":15\"")) << before;
  EXPECT_EQ(Ask("codec-set ABCD,5000,9"), "refused: Unable to Open the following Codec: ABCD");
  EXPECT_EQ(Ask("codec"), before);
  EXPECT_EQ(Ask("codec-set msvc,8000,9"), "codec set");
  EXPECT_EQ(Ask("codec"), "codec=\"msvc:8000:9\"");
  // The receiver sees the new codec.
  EXPECT_TRUE(Wait([&] { return r.decoded_codec() == "msvc"; }, std::chrono::seconds(30)));
  EXPECT_EQ(Ask("device off"), "capture off");
  EXPECT_TRUE(WaitForSilence(r, std::chrono::seconds(1), std::chrono::seconds(20)));
  EXPECT_EQ(Ask("device " + std::to_string(device_)), "capture on");
  const int frames = r.frames();
  EXPECT_TRUE(Wait([&] { return r.frames() > frames + 5; }, std::chrono::seconds(30)));
  EXPECT_EQ(Ask("hello"), "unknown command: hello");
  sender_->Send("quit");
  EXPECT_EQ(sender_->ExitCode(std::chrono::seconds(20)), 0);
}

}  // namespace
