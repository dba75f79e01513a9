#include "registry/reg_script.h"

#include "base/hex_digit.h"
#include "base/text.h"
#include "registry/key_path.h"

namespace reg {

namespace {

constexpr std::string_view kClassesPrefix = "Software\\Classes";

// The lead byte carries the length and the top bits, each following byte six more bits. For
// example 0x20ac takes the third branch and becomes e2 82 ac.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

// UTF-16 text (after its byte-order mark) to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  auto unit = [&](std::size_t i) -> uint32_t {
    auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (b0 << 8 | b1) : (b1 << 8 | b0);
  };
  std::string out;
  // Rounds down to whole units, so an odd last byte is dropped and unit never reads past the end.
  std::size_t n = bytes.size() / 2 * 2;
  for (std::size_t i = 0; i < n; i += 2) {
    uint32_t u = unit(i);
    if (u >= 0xd800 && u < 0xdc00 && i + 2 < n && unit(i + 2) >= 0xdc00 && unit(i + 2) < 0xe000) {
      // Each half of the pair supplies ten bits: d83d de00 gives 0x10000 + (0x3d << 10) + 0x200 =
      // 0x1f600. The extra step of i skips the second half.
      u = 0x10000 + ((u - 0xd800) << 10) + (unit(i + 2) - 0xdc00);
      i += 2;
    } else if (u >= 0xd800 && u < 0xe000) {
      u = 0xfffd;
    }
    AppendUtf8(out, u);
  }
  return out;
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The leading one bits of the first byte give the length; 0 marks a byte that cannot start a
    // sequence, such as a stray continuation byte.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    // The mask leaves the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three, 0x07
    // for four.
    uint32_t cp = len == 1 ? c : c & (0x7f >> len);
    for (int k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = cp << 6 | (cc & 0x3f);
    }
    // The smallest code point that needs each length, indexed by len. It refuses overlong forms:
    // c0 80 decodes to 0, which is below 0x80.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp < 0xe000)) return false;
    i += len;
  }
  return true;
}

// REGEDIT4 files were written in the ANSI code page: text that is not UTF-8 is Windows-1252.
std::string Windows1252ToUtf8(std::string_view s) {
  static constexpr uint16_t k80[32] = {
      0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008d, 0x017d, 0x008f, 0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
      0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};
  std::string out;
  // Only bytes 0x80 to 0x9f go through the table; the others equal their code point.
  for (unsigned char c : s) AppendUtf8(out, c >= 0x80 && c < 0xa0 ? k80[c - 0x80] : c);
  return out;
}

std::string DecodeText(std::string_view raw) {
  if (raw.size() >= 2 && raw[0] == '\xff' && raw[1] == '\xfe')
    return Utf16ToUtf8(raw.substr(2), false);
  if (raw.size() >= 2 && raw[0] == '\xfe' && raw[1] == '\xff')
    return Utf16ToUtf8(raw.substr(2), true);
  if (raw.starts_with("\xef\xbb\xbf")) raw.remove_prefix(3);
  return IsValidUtf8(raw) ? std::string(raw) : Windows1252ToUtf8(raw);
}

// Blanks inside a script line: spaces and tabs in front, and also the "\r" of a CRLF line end
// behind; nothing else counts.
std::string_view TrimScriptBlanks(std::string_view s) {
  return base::Trim(base::TrimEnd(s, " \t\r"), " \t");
}

// Walks the script line by line and collects its edits; any error names its line.
class RegScriptParser {
 public:
  RegScriptParser(std::string text, std::string_view source)
      : text_(std::move(text)), source_(source) {}

  std::vector<RegEdit> Parse() {
    bool header_seen = false;
    std::string_view line;
    while (NextLine(line)) {
      if (!header_seen) {
        if (line.empty()) continue;
        if (!base::EqualsIgnoringAsciiCase(line, "REGEDIT4") &&
            !base::EqualsIgnoringAsciiCase(line, "Windows Registry Editor Version 5.00"))
          Fail("expected \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\"");
        header_seen = true;
        continue;
      }
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '[')
        ParseSection(line);
      else if (line.front() == '"' || line.front() == '@')
        ParseValue(line);
      else
        Fail("unexpected text");
    }
    if (!header_seen) Fail("expected \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\"");
    return std::move(edits_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    int line = line_no_ == 0 ? 1 : line_no_;
    std::string where = source_.empty() ? "line " + std::to_string(line)
                                        : std::string(source_) + ":" + std::to_string(line);
    throw RegistryError(where + ": " + what);
  }

  // The next physical line, trimmed; false at the end of the text.
  bool NextLine(std::string_view& line) {
    if (pos_ > text_.size() || (pos_ == text_.size() && line_no_ > 0)) return false;
    std::string_view text(text_);
    std::size_t nl = text.find('\n', pos_);
    line = TrimScriptBlanks(text.substr(pos_, nl == std::string_view::npos ? nl : nl - pos_));
    pos_ = nl == std::string_view::npos ? text_.size() + 1 : nl + 1;
    ++line_no_;
    return true;
  }

  void ParseSection(std::string_view line) {
    if (line.size() < 2 || line.back() != ']') Fail("missing \"]\" after key name");
    std::string_view inner = line.substr(1, line.size() - 2);
    bool deletion = !inner.empty() && inner.front() == '-';
    if (deletion) inner.remove_prefix(1);
    std::size_t slash = inner.find('\\');
    std::string_view root_name = inner.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? "" : inner.substr(slash + 1);
    std::string prefix;
    if (base::EqualsIgnoringAsciiCase(root_name, "HKEY_LOCAL_MACHINE")) {
      hive_ = Hive::kLocalMachine;
    } else if (base::EqualsIgnoringAsciiCase(root_name, "HKEY_CURRENT_USER")) {
      hive_ = Hive::kCurrentUser;
    } else if (base::EqualsIgnoringAsciiCase(root_name, "HKEY_CLASSES_ROOT")) {
      hive_ = Hive::kLocalMachine;
      prefix = kClassesPrefix;
    } else {
      Fail("unknown root key \"" + std::string(root_name) + "\"");
    }
    std::vector<std::string> parts;
    try {
      parts = SplitKeyPath(prefix.empty() ? std::string(rest) : prefix + "\\" + std::string(rest));
    } catch (const RegistryError& e) {
      Fail(e.what());
    }
    if (deletion && (parts.empty() || (!prefix.empty() && parts.size() == 2)))
      Fail("a root key cannot be deleted");
    key_.clear();
    for (const std::string& part : parts) key_ += (key_.empty() ? "" : "\\") + part;
    in_section_ = true;
    section_deleted_ = deletion;
    Add(deletion ? RegEdit::Kind::kDeleteKey : RegEdit::Kind::kCreateKey, "", {});
  }

  // A quoted string of a script: only \\ and \" are escapes.
  std::string Quoted(std::string_view line, std::size_t& pos) const {
    std::string out;
    ++pos;
    while (true) {
      if (pos >= line.size()) Fail("unterminated string");
      char c = line[pos++];
      if (c == '"') return out;
      if (c == '\0') Fail("NUL byte in string");  // the hive could not hold it
      if (c == '\\') {
        if (pos >= line.size()) Fail("unterminated string");
        char e = line[pos++];
        if (e != '\\' && e != '"') Fail(std::string("invalid escape \"\\") + e + "\"");
        c = e;
      }
      out += c;
    }
  }

  void ParseValue(std::string_view line) {
    if (!in_section_) Fail("value outside a key section");
    if (section_deleted_) Fail("value in a section that deletes its key");
    std::size_t pos = 0;
    std::string name;
    if (line.front() == '@')
      pos = 1;
    else
      name = Quoted(line, pos);
    std::string_view rest = TrimScriptBlanks(line.substr(pos));
    if (rest.empty() || rest.front() != '=') Fail("missing \"=\" after value name");
    rest = TrimScriptBlanks(rest.substr(1));
    if (rest == "-") {
      Add(RegEdit::Kind::kDeleteValue, std::move(name), {});
    } else if (!rest.empty() && rest.front() == '"') {
      std::size_t p = 0;
      std::string text = Quoted(rest, p);
      if (!TrimScriptBlanks(rest.substr(p)).empty()) Fail("text after the value");
      Add(RegEdit::Kind::kSetValue, std::move(name), Value::Sz(std::move(text)));
    } else if (rest.size() >= 6 && base::EqualsIgnoringAsciiCase(rest.substr(0, 6), "dword:")) {
      std::string_view digits = rest.substr(6);
      if (digits.empty() || digits.size() > 8) Fail("invalid dword value");
      uint32_t d = 0;
      for (char c : digits) {
        if (base::HexDigit(c) < 0) Fail("invalid dword value");
        d = d * 16 + static_cast<uint32_t>(base::HexDigit(c));
      }
      Add(RegEdit::Kind::kSetValue, std::move(name), Value::Dword(d));
    } else if (rest.size() >= 4 && base::EqualsIgnoringAsciiCase(rest.substr(0, 4), "hex:")) {
      Add(RegEdit::Kind::kSetValue, std::move(name), Value::Binary(HexBytes(rest.substr(4))));
    } else if (rest.size() >= 4 && base::EqualsIgnoringAsciiCase(rest.substr(0, 4), "hex(")) {
      Fail("unsupported value type \"" + std::string(rest.substr(0, rest.find(':'))) + "\"");
    } else {
      Fail("invalid value data");
    }
  }

  // "01,02,\" continued on the next lines; each part is checked on its own line.
  std::vector<uint8_t> HexBytes(std::string_view data) {
    std::vector<uint8_t> bytes;
    while (true) {
      data = TrimScriptBlanks(data);
      bool more = !data.empty() && data.back() == '\\';
      if (more) data = TrimScriptBlanks(data.substr(0, data.size() - 1));
      if (!data.empty()) {
        if (data.back() == ',') {
          if (!more) Fail("invalid hex data");
          data.remove_suffix(1);
        }
        std::size_t start = 0;
        while (true) {
          std::size_t comma = data.find(',', start);
          std::string_view item = TrimScriptBlanks(
              data.substr(start, comma == std::string_view::npos ? comma : comma - start));
          if (item.empty() || item.size() > 2 || base::HexDigit(item[0]) < 0 ||
              (item.size() == 2 && base::HexDigit(item[1]) < 0))
            Fail("invalid hex data");
          bytes.push_back(static_cast<uint8_t>(item.size() == 1 ? base::HexDigit(item[0])
                                                                : base::HexDigit(item[0]) * 16 +
                                                                      base::HexDigit(item[1])));
          if (comma == std::string_view::npos) break;
          start = comma + 1;
        }
      }
      if (!more) return bytes;
      if (!NextLine(data)) Fail("hex data continued past the end of the text");
    }
  }

  void Add(RegEdit::Kind kind, std::string name, Value value) {
    edits_.push_back(RegEdit{kind, hive_, key_, std::move(name), std::move(value), line_no_});
  }

  // The lines handed out by NextLine are views into this string, so it must not change during
  // parsing.
  std::string text_;
  // Not owned: the caller's text must outlive the parser.
  std::string_view source_;
  std::size_t pos_ = 0;
  int line_no_ = 0;
  bool in_section_ = false;
  bool section_deleted_ = false;
  Hive hive_ = Hive::kLocalMachine;
  std::string key_;
  std::vector<RegEdit> edits_;
};

}  // namespace

std::vector<RegEdit> ParseRegText(std::string_view text, std::string_view source_name) {
  return RegScriptParser(DecodeText(text), source_name).Parse();
}

void ApplyRegEdits(const std::vector<RegEdit>& edits, KeyNode& local_machine,
                   KeyNode& current_user) {
  for (const RegEdit& edit : edits) {
    // The parser has already turned HKEY_CLASSES_ROOT into kLocalMachine, so two roots are enough.
    KeyNode& root = edit.hive == Hive::kCurrentUser ? current_user : local_machine;
    switch (edit.kind) {
      case RegEdit::Kind::kCreateKey:
        root.CreatePath(edit.key);
        break;
      case RegEdit::Kind::kDeleteKey: {
        // A key is removed through its parent, so the last part is split off. A key without a
        // backslash gets an empty parent path, for which FindPath returns the root.
        std::size_t slash = edit.key.rfind('\\');
        std::string_view parent = slash == std::string::npos
                                      ? std::string_view()
                                      : std::string_view(edit.key).substr(0, slash);
        // If the parent does not exist there is nothing to delete, and the edit is skipped without
        // an error.
        if (KeyNode* node = root.FindPath(parent))
          node->RemoveChild(slash == std::string::npos ? edit.key : edit.key.substr(slash + 1));
        break;
      }
      case RegEdit::Kind::kSetValue:
        // Creates the key again if an earlier edit of the same list deleted it.
        root.CreatePath(edit.key).SetValue(edit.name, edit.value);
        break;
      case RegEdit::Kind::kDeleteValue:
        // Uses FindPath, not CreatePath, so deleting a value never creates its key.
        if (KeyNode* node = root.FindPath(edit.key)) node->RemoveValue(edit.name);
        break;
    }
  }
}

}  // namespace reg
