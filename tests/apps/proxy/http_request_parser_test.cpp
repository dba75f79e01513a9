// The browser view's request reading: what each request is judged, fed whole and byte by byte,
// and how many bytes of pipelined requests one request uses.
#include <string>

#include <gtest/gtest.h>

#include "proxy/http_request_parser.h"

namespace {

using proxy::HttpRequestParser;
using State = HttpRequestParser::State;

struct Case {
  const char* name;
  std::string request;
  int status;  // 0: taken
  bool close = false;
};

class HttpRequestParserTest : public ::testing::TestWithParam<Case> {};

// Feeds `text` in pieces of `piece` bytes until the parser decides.
HttpRequestParser Parse(const std::string& text, size_t piece) {
  HttpRequestParser parser;
  for (size_t at = 0; at < text.size() && parser.state() < State::kDone;) {
    const std::string_view bytes = std::string_view(text).substr(at, piece);
    const size_t used = parser.Feed(bytes);
    EXPECT_TRUE(used == bytes.size() || parser.state() >= State::kDone);
    at += used;
  }
  return parser;
}

TEST_P(HttpRequestParserTest, JudgesTheRequestAlikeInAnyPieces) {
  for (size_t piece : {size_t(1), size_t(7), GetParam().request.size()}) {
    const HttpRequestParser parser = Parse(GetParam().request, piece);
    if (GetParam().status) {
      EXPECT_EQ(parser.state(), State::kFailed) << "piece " << piece;
      EXPECT_EQ(parser.status(), GetParam().status) << "piece " << piece;
    } else {
      EXPECT_EQ(parser.state(), State::kDone) << "piece " << piece;
      EXPECT_EQ(parser.request().close, GetParam().close) << "piece " << piece;
    }
  }
}

const std::string kHost = "Host: 127.0.0.1\r\n";

INSTANTIATE_TEST_SUITE_P(
    Requests, HttpRequestParserTest,
    ::testing::Values(
        Case{"Get", "GET / HTTP/1.1\r\n" + kHost + "\r\n", 0},
        Case{"Head", "HEAD /status.json HTTP/1.1\r\n" + kHost + "\r\n", 0},
        Case{"BareLineEnds", "GET / HTTP/1.1\n" + kHost + "\n", 0},
        Case{"BlankLinesBefore", "\r\n\r\nGET / HTTP/1.1\r\n" + kHost + "\r\n", 0},
        Case{"Http10WithoutHost", "GET / HTTP/1.0\r\n\r\n", 0, true},
        Case{"Http10KeepAlive", "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", 0},
        Case{"ConnectionClose", "GET / HTTP/1.1\r\n" + kHost + "Connection: x, close\r\n\r\n", 0,
             true},
        Case{"SmallBody", "GET / HTTP/1.1\r\n" + kHost + "Content-Length: 3\r\n\r\nabc", 0},
        Case{"Delete", "DELETE / HTTP/1.1\r\n" + kHost + "\r\n", 405},
        Case{"Post", "POST / HTTP/1.1\r\n" + kHost + "Content-Length: 2\r\n\r\nab", 405},
        Case{"OptionsStar", "OPTIONS * HTTP/1.1\r\n" + kHost + "\r\n", 405},
        Case{"Connect", "CONNECT a:443 HTTP/1.1\r\n" + kHost + "\r\n", 405},
        Case{"UnknownMethod", "FOO / HTTP/1.1\r\n" + kHost + "\r\n", 405},
        Case{"NoHost", "GET / HTTP/1.1\r\n\r\n", 400},
        Case{"TwoHosts", "GET / HTTP/1.1\r\n" + kHost + kHost + "\r\n", 400},
        Case{"UnknownVersion", "GET / HTTP/9.9\r\n" + kHost + "\r\n", 505},
        Case{"Http2Preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 505},
        Case{"NoVersion", "GET /\r\n\r\n", 400},
        Case{"BadVersion", "GET / HTTQ/1.1\r\n" + kHost + "\r\n", 400},
        Case{"HeaderWithoutColon", "GET / HTTP/1.1\r\n" + kHost + "Oops\r\n\r\n", 400},
        Case{"LoneCarriageReturn", "GET / HTTP/1.1\r\n" + kHost + "A: b\rC: d\r\n\r\n", 400},
        Case{"FoldedHeader", "GET / HTTP/1.1\r\n" + kHost + " folded\r\n\r\n", 400},
        Case{"Chunked", "GET / HTTP/1.1\r\n" + kHost + "Transfer-Encoding: chunked\r\n\r\n", 400},
        Case{"TwoLengths",
             "GET / HTTP/1.1\r\n" + kHost + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
        Case{"LargeBody",
             "GET / HTTP/1.1\r\n" + kHost + "Content-Length: 99999999999999999\r\n\r\n", 413},
        Case{"LongHeader", "GET / HTTP/1.1\r\n" + kHost + "X: " + std::string(9000, 'a'), 431},
        Case{"LongLineUnended", "GET /" + std::string(9000, 'a'), 431},
        Case{"ManyHeaders",
             "GET / HTTP/1.1\r\n" +
                 [] {
                   std::string h;
                   for (int i = 0; i < 2000; ++i) h += "A: b\r\n";
                   return h;
                 }(),
             431}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpRequestParserPipelineTest, UsesOneRequestAndLeavesTheNext) {
  const std::string first = "GET /a HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nxy";
  const std::string second = "HEAD /b HTTP/1.1\r\nHost: h\r\n\r\n";
  const std::string both = first + second;
  HttpRequestParser parser;
  EXPECT_EQ(parser.Feed(both), first.size());
  ASSERT_EQ(parser.state(), State::kDone);
  EXPECT_EQ(parser.request().target, "/a");
  EXPECT_EQ(parser.request().body_length, 2u);
  EXPECT_EQ(parser.Feed(both), 0u);  // nothing more until Reset
  parser.Reset();
  EXPECT_FALSE(parser.started());
  EXPECT_EQ(parser.Feed(std::string_view(both).substr(first.size())), second.size());
  ASSERT_EQ(parser.state(), State::kDone);
  EXPECT_EQ(parser.request().method, "HEAD");
  EXPECT_EQ(parser.request().target, "/b");
}

}  // namespace
