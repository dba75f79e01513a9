#include "proxy/http_request_parser.h"

#include <algorithm>

#include "base/text.h"

namespace proxy {

namespace {

// RFC 9110 token characters: what a method and a header name are made of.
bool IsToken(std::string_view text) {
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kMarks.find(c) != std::string_view::npos;
  });
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Control characters other than a tab end no field well: a request that holds them is refused
// rather than passed on.
bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
  });
}

}  // namespace

size_t HttpRequestParser::Feed(std::string_view bytes) {
  size_t used = 0;
  if (state_ == State::kHead) used = FeedHead(bytes);
  if (state_ == State::kBody) {
    const size_t take = std::min(body_left_, bytes.size() - used);
    body_left_ -= take;
    used += take;
    if (body_left_ == 0) state_ = State::kDone;
  }
  return used;
}

size_t HttpRequestParser::FeedHead(std::string_view bytes) {
  size_t used = 0;
  while (used < bytes.size()) {
    const size_t end = bytes.find('\n', used);
    const size_t piece_end = end == std::string_view::npos ? bytes.size() : end + 1;
    head_.append(bytes.substr(used, piece_end - used));
    used = piece_end;
    if (head_.size() > kMaxHead) {
      Fail(431);
      return used;
    }
    if (end == std::string_view::npos) break;
    // A line has ended; an empty one ends the head, or comes before the request line.
    const size_t line_start =
        head_.size() < 2 ? std::string::npos : head_.rfind('\n', head_.size() - 2);
    const std::string_view line =
        std::string_view(head_).substr(line_start == std::string::npos ? 0 : line_start + 1);
    if (line != "\n" && line != "\r\n") continue;
    if (line_start == std::string::npos) {
      head_.clear();  // blank lines before a request are allowed and mean nothing
      continue;
    }
    head_.resize(line_start + 1);
    JudgeHead();
    return used;
  }
  return used;
}

void HttpRequestParser::JudgeHead() {
  // Lines end at "\n" with or without "\r" before it; a "\r" anywhere else is refused as a
  // control character, so that no later reader can split the head differently.
  std::string_view rest = head_;
  for (bool first = true; !rest.empty(); first = false) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!(first ? ReadRequestLine(line) : ReadHeader(line))) return;
  }
  Request& r = request_;
  if (r.method != "GET" && r.method != "HEAD") return Fail(405);
  if (r.minor_version >= 1 && hosts_ != 1) return Fail(400);
  if (hosts_ > 1 || chunked_) return Fail(400);  // a body of unknown length is not for a GET
  if (r.body_length > kMaxBody) return Fail(413);
  r.close = r.close || (r.minor_version == 0 && !keep_alive_);
  body_left_ = r.body_length;
  state_ = body_left_ ? State::kBody : State::kDone;
}

bool HttpRequestParser::ReadRequestLine(std::string_view line) {
  const size_t first = line.find(' ');
  const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos || HasControl(line)) {
    Fail(400);
    return false;
  }
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view version = line.substr(second + 1);
  if (!IsToken(method) || target.empty() || target.find(' ') != std::string_view::npos ||
      version.size() != 8 || !version.starts_with("HTTP/") || !IsDigit(version[5]) ||
      version[6] != '.' || !IsDigit(version[7])) {
    Fail(400);
    return false;
  }
  if (version[5] != '1') {
    Fail(505);
    return false;
  }
  request_.method = std::string(method);
  request_.target = std::string(target);
  request_.minor_version = version[7] - '0';
  return true;
}

bool HttpRequestParser::ReadHeader(std::string_view line) {
  const size_t colon = line.find(':');
  // A header continued on the next line (obsolete folding) is refused as RFC 9112 allows.
  if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)) || HasControl(line)) {
    Fail(400);
    return false;
  }
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = base::Trim(line.substr(colon + 1), " \t");
  if (base::EqualsIgnoringAsciiCase(name, "Host")) {
    ++hosts_;
  } else if (base::EqualsIgnoringAsciiCase(name, "Content-Length")) {
    size_t length = 0;
    for (char c : value) {
      if (!IsDigit(c) || length > kMaxBody) break;
      length = length * 10 + size_t(c - '0');
    }
    const bool digits = !value.empty() && std::all_of(value.begin(), value.end(), IsDigit);
    if (!digits || (has_length_ && length != request_.body_length)) {
      Fail(400);
      return false;
    }
    has_length_ = true;
    request_.body_length = length;  // beyond kMaxBody it stops growing, and is refused so
  } else if (base::EqualsIgnoringAsciiCase(name, "Transfer-Encoding")) {
    chunked_ = true;
  } else if (base::EqualsIgnoringAsciiCase(name, "Connection")) {
    std::string_view rest = value;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string_view option = base::Trim(rest.substr(0, comma), " \t");
      if (base::EqualsIgnoringAsciiCase(option, "close")) request_.close = true;
      if (base::EqualsIgnoringAsciiCase(option, "keep-alive")) keep_alive_ = true;
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }
  return true;
}

void HttpRequestParser::Fail(int status) {
  state_ = State::kFailed;
  status_ = status;
}

void HttpRequestParser::Reset() {
  *this = HttpRequestParser();
}

std::string_view HttpReason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Error";
  }
}

}  // namespace proxy
