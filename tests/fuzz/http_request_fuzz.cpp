// The browser view's reading of requests, fed as any host may send them to the HTTP port: in
// pieces whose sizes the input chooses, and again in one piece, with the same outcome.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "proxy/http_request_parser.h"

namespace {

using proxy::HttpRequestParser;

// Each request's outcome in turn: the status refused, or the method, target and body length.
std::string Outcomes(std::string_view text, size_t piece) {
  std::string out;
  HttpRequestParser parser;
  size_t at = 0;
  while (at < text.size()) {
    const std::string_view bytes = text.substr(at, piece);
    const size_t used = parser.Feed(bytes);
    if (used > bytes.size()) std::abort();
    at += used;
    switch (parser.state()) {
      case HttpRequestParser::State::kFailed:
        if (proxy::HttpReason(parser.status()) == "Error") std::abort();
        return out + "refused " + std::to_string(parser.status());
      case HttpRequestParser::State::kDone: {
        const HttpRequestParser::Request& r = parser.request();
        if ((r.method != "GET" && r.method != "HEAD") ||
            r.body_length > HttpRequestParser::kMaxBody || r.target.empty())
          std::abort();
        out += r.method + " " + r.target + " " + std::to_string(r.body_length) +
               (r.close ? " close\n" : "\n");
        parser.Reset();
        break;
      }
      default:
        if (used < bytes.size()) std::abort();  // it takes all it is given until it decides
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 16 + 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (Outcomes(text, piece) != Outcomes(text, text.size() + 1)) std::abort();
  return 0;
}
