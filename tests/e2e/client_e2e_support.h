#pragma once
// What the end-to-end tests of the client and the proxy share: real programs of the build
// started as child processes on the offscreen platform, their --stats lines read as they come,
// commands written to their stdin, and ports chosen so that tests running side by side do not
// meet.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class KitProcess {
 public:
  // Starts <build>/bin/<program> (or `program` itself when it is a path, such as an installed
  // one) with `args`, in this process's environment (and so its system root), with
  // QT_QPA_PLATFORM=offscreen; in the directory `cwd` when one is given.
  KitProcess(const std::string& program, const std::vector<std::string>& args,
             const std::string& cwd = "");
  ~KitProcess();  // ends the program (SIGTERM, then SIGKILL) and reaps it
  KitProcess(const KitProcess&) = delete;
  KitProcess& operator=(const KitProcess&) = delete;

  // One line to the program's stdin.
  void Send(const std::string& line);
  // The first line from now on (or, with `from_start`, since the start) for which `match`
  // is true; nothing when none came within `limit` or the program ended.
  std::optional<std::string> WaitLine(const std::function<bool(const std::string&)>& match,
                                      std::chrono::seconds limit = std::chrono::seconds(30),
                                      bool from_start = false);
  std::vector<std::string> Lines();
  // Waits for the program to end by itself; its exit status, or nothing.
  std::optional<int> WaitExit(std::chrono::seconds limit);
  const std::string& name() const { return name_; }
  pid_t pid() const { return pid_; }

 private:
  void ReadOutput();

  std::string name_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  size_t seen_ = 0;  // lines that WaitLine has looked past
  bool ended_ = false;
  std::optional<int> exit_status_;
};

// A client with --stats that connects at once to `host`:`server_port` and asks for `rate`,
// searching its receive port from `first_port`; over TCP with `tcp`. An IPv6 host goes in
// brackets ("[::1]").
std::unique_ptr<KitProcess> StartClient(int server_port, const std::string& rate, int first_port,
                                        bool tcp, const std::string& host = "127.0.0.1");
// Matches a client's --stats line once it has shown at least `n` frames.
std::function<bool(const std::string&)> ShownAtLeast(int64_t n);
// The count of frames shown in the client's latest --stats line (0 before the first).
int64_t LastFrames(KitProcess& client);

// A figure of a --stats line such as frames=12 or status="8 kBit/s"; nothing if absent.
std::optional<std::string> Field(const std::string& line, const std::string& key);
std::optional<int64_t> Number(const std::string& line, const std::string& key);

// `count` consecutive ports, each free for TCP and UDP now, below the ephemeral range.
int FreePorts(int count);

// Registers the built libvideo.so in the current system root.
void RegisterVideoLibrary();
// The device number of the test-pattern camera ("Testbild").
int TestPatternDevice();
// Waits until a server on `host`:`port` answers the codec query ("Codec=..."), directly
// or through proxies; its answer, or nothing.
std::optional<std::string> WaitForCodecReport(int port, std::chrono::seconds limit,
                                              const std::string& host = "127.0.0.1");

}  // namespace e2e
