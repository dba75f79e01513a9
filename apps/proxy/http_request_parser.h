#pragma once
// One HTTP/1.x request read from a connection's bytes as they come, in pieces of any size. It
// does no I/O: Feed takes what has arrived and says how many bytes of it belong to the request,
// so the rest stays for the next one. It also judges the request by the browser view's manners
// (only GET and HEAD, Host with HTTP/1.1, bounded head and body) and names the status to answer
// when it is refused.
//
// Thread: any; one parser per connection. Outside input: the fuzzer calls it.

#include <cstddef>
#include <string>
#include <string_view>

namespace proxy {

class HttpRequestParser {
 public:
  // The request line and the header lines together; more is answered 431.
  static constexpr size_t kMaxHead = 8 * 1024;
  // A GET or HEAD has no use for a body; a small one is read and passed on, more is 413.
  static constexpr size_t kMaxBody = 16 * 1024;

  enum class State { kHead, kBody, kDone, kFailed };

  struct Request {
    std::string method;  // "GET" or "HEAD"
    std::string target;
    int minor_version = 1;  // HTTP/1.minor_version
    bool close = false;     // the connection ends after the answer
    size_t body_length = 0;
  };

  // Reads from `bytes` up to the end of one request or the first fault and returns how many
  // bytes it used. Uses nothing once kDone or kFailed, until Reset.
  size_t Feed(std::string_view bytes);
  // Ready for the next request on the same connection.
  void Reset();

  State state() const { return state_; }
  // Whether any byte of a request came (leading blank lines do not count).
  bool started() const { return !head_.empty() || state_ != State::kHead; }
  // The request, once kDone.
  const Request& request() const { return request_; }
  // The status to answer once kFailed: 400, 405, 413, 431 or 505.
  int status() const { return status_; }

 private:
  size_t FeedHead(std::string_view bytes);
  void JudgeHead();
  bool ReadRequestLine(std::string_view line);
  bool ReadHeader(std::string_view line);
  void Fail(int status);

  State state_ = State::kHead;
  std::string head_;      // the head so far, without the blank line that ends it
  size_t body_left_ = 0;  // body bytes still to come
  int status_ = 0;
  Request request_;
  // What the header lines said.
  int hosts_ = 0;
  bool has_length_ = false;
  bool chunked_ = false;
  bool keep_alive_ = false;
};

// The reason phrase of the statuses the browser view answers ("Not Found" for 404).
std::string_view HttpReason(int status);

}  // namespace proxy
