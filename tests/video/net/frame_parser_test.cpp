// The framed stream at the level of writer and parser: stuffing, splitting, damage, limits.
#include <random>

#include <gtest/gtest.h>

#include "frame/frame_rules.h"
#include "frame_test_stream.h"
#include "net/frame_marker.h"

namespace {

using frame_test::Bytes;
using frame_test::ChunkRecorder;
using frame_test::Encode;
using frame_test::Feeder;
using frame_test::Frame;
using frame_test::MakeFrame;
using frame_test::Recorder;
using video::FrameParser;
using video::FrameWriter;

Bytes Pattern(size_t n, uint8_t seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 7 + seed) % 200);  // never FE
  return b;
}

std::vector<Frame> ThreeFrames() {
  Bytes d1 = Pattern(300, 3);
  Bytes d2 = Pattern(500, 5);
  d2[10] = 0xFE, d2[11] = 0xD5, d2[12] = 0x34, d2[13] = 0x21;  // stuffed in the middle
  Bytes d3 = Pattern(64, 9);
  d3.insert(d3.end(), {0xFE, 0xD5, 0x34, 0x21});  // stuffed at the end
  return {MakeFrame(d1), MakeFrame(d2, 2), MakeFrame(d3)};
}

size_t ReceiveAll(FrameParser& parser, const Bytes& stream, Recorder& rec, size_t split = 0) {
  split = std::min(split, stream.size());
  return parser.Receive({stream.data(), split}, {stream.data() + split, stream.size() - split},
                        rec);
}

TEST(FrameWriterTest, StuffsPrefixInTheMiddleOfTheData) {
  Frame f = MakeFrame(Pattern(100));
  f.data[10] = 0xFE, f.data[11] = 0xD5, f.data[12] = 0x34, f.data[13] = 0x21;
  ChunkRecorder rec;
  FrameWriter::Write(f.header.data(), 40, f.data.data(), 100, rec);
  ASSERT_EQ(rec.chunks.size(), 6u);
  EXPECT_EQ(rec.addresses[2], f.header.data());
  EXPECT_EQ(rec.addresses[3], f.data.data());
  EXPECT_EQ(rec.chunks[3].size(), 14u);
  EXPECT_EQ(rec.addresses[4], &video::kStuffingByte);
  EXPECT_EQ(rec.chunks[4], Bytes{0x78});
  EXPECT_EQ(rec.addresses[5], f.data.data() + 14);
  EXPECT_EQ(rec.chunks[5].size(), 86u);
}

TEST(FrameWriterTest, StuffsPrefixAtTheEndAndAcrossHeaderAndData) {
  Frame f = MakeFrame(Pattern(20));
  f.data.insert(f.data.end(), {0xFE, 0xD5, 0x34, 0x21});
  f.header.back() = 0xFE;                                // a prefix that starts in the header...
  f.data[0] = 0xD5, f.data[1] = 0x34, f.data[2] = 0x21;  // ...and ends in the data
  ChunkRecorder rec;
  FrameWriter::Write(f.header.data(), 40, f.data.data(), uint32_t(f.data.size()), rec);
  // marker, length, header, data 0..2, stuffing, data 3..end, stuffing
  ASSERT_EQ(rec.chunks.size(), 7u);
  EXPECT_EQ(rec.chunks[3].size(), 3u);
  EXPECT_EQ(rec.chunks[4], Bytes{0x78});
  EXPECT_EQ(rec.chunks[5].size(), f.data.size() - 3);
  EXPECT_EQ(rec.chunks[6], Bytes{0x78});
}

TEST(FrameWriterTest, MarkerInsideDataGoesOutStuffedAndComesBackUnchanged) {
  Bytes data = Pattern(30);
  const Bytes marker(video::kFrameMarker, video::kFrameMarker + 5);
  std::copy(marker.begin(), marker.end(), data.begin() + 7);
  const Frame f = MakeFrame(data);
  const Bytes wire = Encode(f);
  const Bytes stuffed{0xFE, 0xD5, 0x34, 0x21, 0x78, 0x00};
  EXPECT_NE(std::search(wire.begin() + 9, wire.end(), stuffed.begin(), stuffed.end()), wire.end());
  EXPECT_EQ(std::search(wire.begin() + 9, wire.end(), marker.begin(), marker.end()), wire.end());
  FrameParser parser;
  Recorder rec;
  EXPECT_EQ(ReceiveAll(parser, wire, rec), wire.size());
  ASSERT_EQ(rec.events, "F");
  EXPECT_EQ(rec.frames[0], f);
}

TEST(FrameParserTest, SameFramesWhateverThePieces) {
  const std::vector<Frame> frames = ThreeFrames();
  const Bytes stream = Encode(frames);

  {  // one byte at a time
    FrameParser parser;
    Recorder rec;
    Feeder feeder(parser, rec);
    for (uint8_t b : stream) feeder.Push(&b, 1);
    EXPECT_EQ(rec.frames, frames);
    EXPECT_EQ(rec.events, "FFF");
  }
  // all at once, split anywhere between the two pieces
  for (size_t split = 0; split <= stream.size(); ++split) {
    FrameParser parser;
    Recorder rec;
    ASSERT_EQ(ReceiveAll(parser, stream, rec, split), stream.size()) << split;
    ASSERT_EQ(rec.frames, frames) << split;
    ASSERT_EQ(rec.events, "FFF") << split;
  }
}

TEST(FrameParserTest, StuffingByteOfTheLastPrefixMayArriveLater) {
  const std::vector<Frame> frames = ThreeFrames();
  const Bytes first = Encode(frames[2]);  // ends with the prefix and a stuffing byte
  ASSERT_EQ(first.back(), 0x78);
  FrameParser parser;
  Recorder rec;
  EXPECT_EQ(parser.Receive({first.data(), first.size() - 1}, {}, rec), first.size() - 1);
  EXPECT_EQ(rec.events, "F");
  Bytes rest{0x78};
  const Bytes second = Encode(frames[0]);
  rest.insert(rest.end(), second.begin(), second.end());
  EXPECT_EQ(ReceiveAll(parser, rest, rec), rest.size());
  EXPECT_EQ(rec.events, "FF");
  EXPECT_EQ(rec.frames[1], frames[0]);
}

TEST(FrameParserTest, FewerThanFourBytesAfterMarkerWait) {
  const Frame f = MakeFrame(Pattern(50));
  Bytes stream{0x01, 0x02, 0x03};  // garbage first
  const Bytes wire = Encode(f);
  stream.insert(stream.end(), wire.begin(), wire.end());
  FrameParser parser;
  Recorder rec;
  for (size_t extra = 0; extra < 4; ++extra) {
    FrameParser p;
    Bytes part(stream.begin(), stream.begin() + 3 + 5 + extra);
    EXPECT_EQ(ReceiveAll(p, part, rec), 8u) << extra;
    EXPECT_EQ(p.phase(), FrameParser::Phase::kReadingLength);
  }
  EXPECT_EQ(parser.Receive({stream.data(), 10}, {}, rec), 8u);
  EXPECT_EQ(parser.Receive({stream.data() + 8, stream.size() - 8}, {}, rec), stream.size() - 8);
  ASSERT_EQ(rec.events, "F");
  EXPECT_EQ(rec.frames[0], f);
}

TEST(FrameParserTest, LostBytesInsideAFrameGiveFrameLost) {
  std::vector<Frame> frames = {MakeFrame(Pattern(400, 1)), MakeFrame(Pattern(400, 2)),
                               MakeFrame(Pattern(400, 3))};
  const Bytes one = Encode(frames[0]);
  Bytes two = Encode(frames[1]);
  const Bytes three = Encode(frames[2]);
  two.erase(two.begin() + 100, two.begin() + 200);
  Bytes stream = one;
  stream.insert(stream.end(), two.begin(), two.end());
  stream.insert(stream.end(), three.begin(), three.end());
  FrameParser parser;
  Recorder rec;
  EXPECT_EQ(ReceiveAll(parser, stream, rec), stream.size());
  EXPECT_EQ(rec.events, "FLF");
  ASSERT_EQ(rec.frames.size(), 2u);
  EXPECT_EQ(rec.frames[0], frames[0]);
  EXPECT_EQ(rec.frames[1], frames[2]);
}

TEST(FrameParserTest, LengthLimits) {
  struct Case {
    uint32_t length;
    bool accepted;
  };
  const Case cases[] = {{0, false}, {1000001, false}, {0xFFFFFFFF, false}, {1000000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes stream(video::kFrameMarker, video::kFrameMarker + 5);
    Frame big;
    if (c.accepted) {
      big = MakeFrame(Pattern(c.length - 40));
      stream = Encode(big);
    } else {
      const uint8_t len[4] = {uint8_t(c.length), uint8_t(c.length >> 8), uint8_t(c.length >> 16),
                              uint8_t(c.length >> 24)};
      stream.insert(stream.end(), len, len + 4);
      const Bytes filler = Pattern(2000);
      stream.insert(stream.end(), filler.begin(), filler.end());
    }
    const Frame behind = MakeFrame(Pattern(10));
    const Bytes b = Encode(behind);
    stream.insert(stream.end(), b.begin(), b.end());
    FrameParser parser;
    Recorder rec;
    EXPECT_EQ(ReceiveAll(parser, stream, rec), stream.size());
    if (c.accepted) {
      ASSERT_EQ(rec.events, "FF");
      EXPECT_EQ(rec.frames[0], big);
      EXPECT_EQ(parser.capacity(), 1000000u);
    } else {
      ASSERT_EQ(rec.events, "F");
    }
    EXPECT_EQ(rec.frames.back(), behind);
  }
}

// The marker counter runs over a refused length field too: a prefix that begins inside it and
// is completed by the bytes behind it is a marker, and the frame behind that is delivered.
TEST(FrameParserTest, MarkerEndingBehindARefusedLength) {
  const Bytes lengths[] = {
      {0xFE, 0xD5, 0x34, 0x21}, {0x01, 0x02, 0xFE, 0xD5}, {0x01, 0x02, 0x03, 0xFE}};
  const Frame f = MakeFrame(Pattern(30));
  const Bytes wire = Encode(f);
  for (const Bytes& length : lengths) {
    Bytes stream(video::kFrameMarker, video::kFrameMarker + 5);
    stream.insert(stream.end(), length.begin(), length.end());
    // The rest of the marker that the length field began, then the frame's length and payload.
    const size_t matched = length.end() - std::find(length.begin(), length.end(), 0xFE);
    stream.insert(stream.end(), wire.begin() + matched, wire.end());
    FrameParser parser;
    Recorder rec;
    EXPECT_EQ(ReceiveAll(parser, stream, rec), stream.size());
    ASSERT_EQ(rec.events, "F") << int(length[3]);
    EXPECT_EQ(rec.frames[0], f);
  }
}

TEST(FrameParserTest, GarbageBeforeFirstMarkerRaisesNothing) {
  Bytes garbage = Pattern(1000);
  // Prefixes that are not markers: stuffed ones, and ones cut short.
  const Bytes fakes[] = {{0xFE, 0xD5, 0x34, 0x21, 0x78},
                         {0xFE, 0xD5, 0x34, 0x21, 0x01},
                         {0xFE, 0xD5, 0x34, 0x00},
                         {0xFE, 0xFE, 0xD5, 0x00}};
  for (const Bytes& fake : fakes) garbage.insert(garbage.begin() + 300, fake.begin(), fake.end());
  FrameParser parser;
  Recorder rec;
  EXPECT_EQ(ReceiveAll(parser, garbage, rec, 500), garbage.size());
  EXPECT_EQ(rec.events, "");
  EXPECT_EQ(parser.phase(), FrameParser::Phase::kSearching);
  const Frame f = MakeFrame(Pattern(30));
  EXPECT_EQ(ReceiveAll(parser, Encode(f), rec), Encode(f).size());
  ASSERT_EQ(rec.events, "F");
  EXPECT_EQ(rec.frames[0], f);
}

// A frame that is shorter than its own header says is dropped, and never handed out.
TEST(FrameParserTest, FrameShorterThanItsHeaderIsLost) {
  struct Case {
    const char* name;
    uint32_t bi_size;
    uint32_t clr_used;
    uint32_t size_image;
    size_t payload;
  };
  const Case cases[] = {
      {"shorter than a header", 40, 0, 0, 39},
      {"colour table beyond the payload", 40, 256, 0, 40 + 1023},
      {"biSize beyond the payload", 5000, 0, 0, 400},
      {"data beyond the payload", 40, 0, 101, 140},
      {"huge colour count", 40, 0x40000000, 0, 200},
      {"exactly filled", 40, 1, 96, 140},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes payload(c.payload, 0x33);
    video::BitmapInfoHeader h;
    h.biSize = c.bi_size;
    h.biClrUsed = c.clr_used;
    h.biSizeImage = c.size_image;
    h.biCompression = video::MakeFourCC('H', '2', '6', '4');
    h.biWidth = h.biHeight = 16;
    std::memcpy(payload.data(), &h, std::min(payload.size(), sizeof h));
    ChunkRecorder wire;
    FrameWriter::Write(payload.data(), uint32_t(payload.size()), nullptr, 0, wire);
    FrameParser parser;
    Recorder rec;
    const Bytes stream = wire.Joined();
    EXPECT_EQ(ReceiveAll(parser, stream, rec), stream.size());
    const bool whole = std::string(c.name) == "exactly filled";
    EXPECT_EQ(rec.events, whole ? "F" : "L");
  }
}

// Headers that claim pictures no codec or view takes, or other data than the frame brings,
// are lost before anything is made for them; the frame behind each still comes.
TEST(FrameParserTest, FramesTheChainCannotTakeAreLost) {
  struct Case {
    const char* name;
    int32_t width, height;
    uint16_t bits;
    uint32_t compression, size_image;
    size_t data;
    bool whole;
  };
  const uint32_t mjpg = video::MakeFourCC('M', 'J', 'P', 'G');
  const Case cases[] = {
      {"65536 x 65536 at 8 bits: 2^32 bytes, not 0", 65536, 65536, 8, 0, 0, 0, false},
      {"16384 x 16384 at 8 bits", 16384, 16384, 8, 0, 0, 0, false},
      {"INT_MIN height", 8, INT32_MIN, 8, 0, 0, 64, false},
      {"INT_MAX width", INT32_MAX, 1, 8, 0, 0, 64, false},
      {"8193 wide", 8193, 1, 8, 0, 0, 8196, false},
      {"8192 wide", 8192, 1, 8, 0, 0, 8192, true},
      {"data longer than the header says", 16, 16, 24, 0, 0, 769, false},
      {"data as the header says", 16, 16, 24, 0, 0, 768, true},
      {"4 bits a pixel", 16, 16, 4, 0, 0, 128, false},
      {"compressed 16384 x 16384", 16384, 16384, 24, mjpg, 10, 10, false},
      {"compressed, data longer than biSizeImage", 16, 16, 24, mjpg, 10, 11, false},
      {"compressed, 40 bits a pixel", 16, 16, 40, mjpg, 10, 10, false},
      {"compressed", 16, -16, 24, mjpg, 10, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    video::BitmapInfoHeader h;
    h.biWidth = c.width;
    h.biHeight = c.height;
    h.biBitCount = c.bits;
    h.biCompression = c.compression;
    h.biSizeImage = c.size_image;
    frame_test::Frame f;
    f.header.resize(sizeof h);
    std::memcpy(f.header.data(), &h, sizeof h);
    f.data = Pattern(c.data);
    const frame_test::Frame next = MakeFrame(Pattern(50, 7));
    const Bytes stream = Encode({f, next});
    FrameParser parser;
    Recorder rec;
    EXPECT_EQ(ReceiveAll(parser, stream, rec), stream.size());
    EXPECT_EQ(rec.events, c.whole ? "FF" : "LF");
    ASSERT_FALSE(rec.frames.empty());
    EXPECT_EQ(rec.frames.back(), next);
  }
}

// Prefixes, partial prefixes and lone FE bytes at every offset of a block-wise copy, and
// where one piece ends.
TEST(FrameParserTest, PrefixAtEveryOffset) {
  const Bytes patterns[] = {{0xFE, 0xD5, 0x34, 0x21},
                            {0xFE, 0xD5, 0x34, 0x21, 0x00},
                            {0xFE, 0xD5},
                            {0xFE, 0xFE, 0xD5, 0x34, 0x21},
                            {0xFE}};
  for (const Bytes& pattern : patterns) {
    for (size_t at = 0; at + pattern.size() <= 200; ++at) {
      Bytes data = Pattern(200, uint8_t(at));
      std::copy(pattern.begin(), pattern.end(), data.begin() + at);
      const std::vector<Frame> frames = {MakeFrame(data), MakeFrame(Pattern(70, 1))};
      const Bytes stream = Encode(frames);
      for (size_t split : {size_t(0), 49 + at, 50 + at, 51 + at, 52 + at}) {
        FrameParser parser;
        Recorder rec;
        ASSERT_EQ(ReceiveAll(parser, stream, rec, split), stream.size());
        ASSERT_EQ(rec.frames, frames)
            << "pattern of " << pattern.size() << " at " << at << " split " << split;
      }
    }
  }
}

// Random frames, with and without marker prefixes in their payloads, offered in random steps
// and split at random between the two pieces, come back byte for byte.
TEST(FrameParserTest, RandomFramesRoundTrip) {
  std::mt19937 rng(20261222);
  for (bool with_markers : {false, true}) {
    SCOPED_TRACE(with_markers);
    const int kFrames = 50000;
    std::vector<Frame> frames;
    frames.reserve(kFrames);
    Bytes stream;
    const uint8_t alphabet[] = {0xFE, 0xD5, 0x34, 0x21, 0x00, 0x78};
    for (int i = 0; i < kFrames; ++i) {
      // Mostly small frames; every fourth one long enough for the block-wise copy.
      Bytes data(rng() % 4 ? rng() % 48 : rng() % 300);
      for (auto& b : data) {
        b = with_markers && rng() % 2 ? alphabet[rng() % 6] : uint8_t(rng() % 0xFE);
      }
      Frame f = MakeFrame(std::move(data), rng() % 3);
      if (with_markers) {
        for (size_t k = 40; k < f.header.size(); ++k) f.header[k] = alphabet[rng() % 6];
      }
      const Bytes wire = Encode(f);
      stream.insert(stream.end(), wire.begin(), wire.end());
      frames.push_back(std::move(f));
    }
    FrameParser parser;
    Recorder rec;
    Feeder feeder(parser, rec);
    size_t pos = 0;
    while (pos < stream.size()) {
      const size_t step = std::min<size_t>(1 + rng() % 300, stream.size() - pos);
      feeder.Push(stream.data() + pos, step, rng() % 400);
      pos += step;
    }
    EXPECT_EQ(rec.events, std::string(kFrames, 'F'));
    ASSERT_EQ(rec.frames.size(), frames.size());
    for (int i = 0; i < kFrames; ++i) ASSERT_EQ(rec.frames[i], frames[i]) << i;
    EXPECT_EQ(feeder.pending(), 0u);
  }
}

// The receiving rule taken one byte at a time, with none of the parser's shortcuts: what a
// damaged stream must give, event for event and byte for byte used.
class ByteRule {
 public:
  std::string events;
  std::vector<Bytes> datas;

  size_t Receive(const Bytes& in) {
    size_t i = 0;
    while (i < in.size()) {
      if (phase_ == Phase::kReadingLength) {
        if (in.size() - i < 4) break;
        uint32_t length = 0;
        for (int k = 0; k < 4; ++k) {
          length |= uint32_t(in[i]) << (8 * k);
          match_ = video::NextMarkerMatch(match_, in[i++]);
        }
        if (length == 0 || length > video::kMaxFrameLength) {
          phase_ = Phase::kSearching;
        } else {
          payload_.clear();
          remaining_ = length;
          phase_ = Phase::kReadingBody;
        }
        continue;
      }
      const uint8_t b = in[i++];
      if (match_ == 4) {  // the deciding byte: 00 ends a marker, anything else is stuffing
        match_ = 0;
        if (b == 0) {
          if (phase_ == Phase::kReadingBody) events += 'L';
          phase_ = Phase::kReadingLength;
        }
        continue;
      }
      match_ = video::NextMarkerMatch(match_, b);
      if (phase_ != Phase::kReadingBody) continue;
      payload_.push_back(b);
      if (--remaining_ == 0) {
        Complete();
        phase_ = Phase::kSearching;
      }
    }
    return i;
  }

 private:
  using Phase = FrameParser::Phase;
  void Complete() {
    if (payload_.size() >= sizeof(video::BitmapInfoHeader)) {
      video::BitmapInfoHeader h;
      std::memcpy(&h, payload_.data(), sizeof h);
      const uint64_t header = uint64_t(h.biSize) + 4 * uint64_t(h.biClrUsed);
      if (header <= payload_.size() && video::AcceptableFrame(h, payload_.size() - header)) {
        datas.emplace_back(payload_.begin() + header, payload_.end());
        events += 'F';
        return;
      }
    }
    events += 'L';
  }
  Phase phase_ = Phase::kSearching;
  int match_ = 0;
  uint32_t remaining_ = 0;
  Bytes payload_;
};

// Streams with bytes lost, inserted or changed anywhere, offered in random steps and split at
// random between the two pieces, give the events and used counts of the byte-wise rule.
TEST(FrameParserTest, DamagedStreamsFollowTheByteRule) {
  std::mt19937 rng(4711);
  const uint8_t alphabet[] = {0xFE, 0xD5, 0x34, 0x21, 0x00, 0x78};
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    Bytes stream;
    for (int n = 1 + rng() % 6; n > 0; --n) {
      Bytes data(rng() % 3 ? rng() % 60 : rng() % 400);
      for (auto& b : data) b = rng() % 2 ? alphabet[rng() % 6] : uint8_t(rng());
      const Bytes wire = Encode(MakeFrame(std::move(data), rng() % 2));
      stream.insert(stream.end(), wire.begin(), wire.end());
    }
    for (int n = rng() % 4; n > 0 && !stream.empty(); --n) {
      const size_t at = rng() % stream.size();
      switch (rng() % 3) {
        case 0:
          stream.erase(stream.begin() + at,
                       stream.begin() + std::min<size_t>(stream.size(), at + 1 + rng() % 50));
          break;
        case 1:
          stream.insert(stream.begin() + at, alphabet[rng() % 6]);
          break;
        default:
          stream[at] = uint8_t(rng());
      }
    }
    ByteRule rule;
    FrameParser parser;
    Recorder rec;
    Bytes rule_pending, parser_pending;
    for (size_t pos = 0; pos < stream.size();) {
      const size_t step = std::min<size_t>(1 + rng() % 200, stream.size() - pos);
      rule_pending.insert(rule_pending.end(), stream.begin() + pos, stream.begin() + pos + step);
      parser_pending.insert(parser_pending.end(), stream.begin() + pos,
                            stream.begin() + pos + step);
      pos += step;
      const size_t split = rng() % (parser_pending.size() + 1);
      const size_t rule_used = rule.Receive(rule_pending);
      const size_t parser_used =
          parser.Receive({parser_pending.data(), split},
                         {parser_pending.data() + split, parser_pending.size() - split}, rec);
      ASSERT_EQ(parser_used, rule_used);
      ASSERT_EQ(rec.events, rule.events);
      rule_pending.erase(rule_pending.begin(), rule_pending.begin() + rule_used);
      parser_pending.erase(parser_pending.begin(), parser_pending.begin() + parser_used);
    }
    ASSERT_EQ(rec.frames.size(), rule.datas.size());
    for (size_t i = 0; i < rule.datas.size(); ++i) EXPECT_EQ(rec.frames[i].data, rule.datas[i]);
  }
}

}  // namespace
