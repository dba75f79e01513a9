// The hive file format, written and read here only:
//
//   VIDEOKIT REGISTRY HIVE 1
//   []                               values of the hive root, when it has any
//   @=sz:"default value"
//   [Software\Classes\CLSID]         every key has a section, parents before children
//   "Name"=sz:"C:\\dir \"quoted\"\n" escapes \\ \" \n \r \t \xHH (never \x00: no NUL in a string)
//   "Count"=dword:0000001f
//   "Blob"=hex:01,02,ff
//   END
//
// The closing END line makes a cut-off file detectable. Blank lines and lines starting with ";"
// are ignored. Anything else is damage and is reported with its line; nothing is guessed.

#include <cstdio>
#include <set>

#include "base/hex_digit.h"
#include "base/text.h"
#include "registry/key_path.h"
#include "registry/registry.h"

namespace reg {

namespace {

// The trailing space belongs to the prefix, so what follows it on the line is exactly the version.
constexpr std::string_view kHeader = "VIDEOKIT REGISTRY HIVE ";
constexpr std::string_view kVersion = "1";
constexpr std::string_view kEnd = "END";

void AppendHexByte(std::string& out, uint8_t b) {
  out += base::HexChar(b >> 4);
  out += base::HexChar(b & 15);
}

void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  // Unsigned matters: as a signed char, a byte of 0x80 or more would be negative, pass the
  // control-character test below and be escaped. This way UTF-8 text is written unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Two digits are written even for small values, so byte 1 followed by the letter "a"
        // becomes \x01a and reads back unambiguously.
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          AppendHexByte(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Reads a hive text line by line; each error names the source and line.
class HiveParser {
 public:
  HiveParser(std::string_view text, std::string_view source) : text_(text), source_(source) {}

  KeyNode Parse() {
    KeyNode root;
    KeyNode* current = nullptr;
    bool header_seen = false;
    bool end_seen = false;
    std::set<std::string> sections;
    std::size_t pos = 0;
    while (pos < text_.size() || line_no_ == 0) {
      std::size_t nl = text_.find('\n', pos);
      std::string_view line = text_.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
      pos = nl == std::string_view::npos ? text_.size() : nl + 1;
      ++line_no_;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!header_seen) {
        if (!line.starts_with(kHeader)) Fail("not a registry hive");
        if (line.substr(kHeader.size()) != kVersion)
          Fail("unsupported hive version \"" + std::string(line.substr(kHeader.size())) + "\"");
        header_seen = true;
        continue;
      }
      if (line.empty() || line.front() == ';') continue;
      if (end_seen) Fail("text after END");
      if (line == kEnd) {
        end_seen = true;
      } else if (line.front() == '[') {
        if (line.back() != ']' || line.size() < 2) Fail("unterminated key section");
        std::string_view path = line.substr(1, line.size() - 2);
        current = &Section(root, path);
        if (!sections.insert(base::ToLowerAscii(path)).second) Fail("duplicate key section");
      } else if (line.front() == '"' || line.front() == '@') {
        if (!current) Fail("value outside a key section");
        ParseValueLine(line, *current);
      } else {
        Fail("unexpected text");
      }
    }
    if (!end_seen) Fail("missing END line (file cut off?)");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw RegistryError(std::string(source_) + ":" + std::to_string(line_no_) + ": " + what);
  }

  KeyNode& Section(KeyNode& root, std::string_view path) {
    if (path.empty()) return root;
    if (path.front() == '\\' || path.back() == '\\') Fail("invalid key path");
    // CreatePath knows nothing of the file, so its error is caught and thrown again with source
    // and line.
    try {
      return root.CreatePath(path);
    } catch (const RegistryError& e) {
      Fail(e.what());
    }
  }

  // Reads a quoted string starting at line[pos] == '"'; leaves pos after the closing quote.
  std::string Quoted(std::string_view line, std::size_t& pos) const {
    std::string out;
    ++pos;
    while (true) {
      if (pos >= line.size()) Fail("unterminated string");
      char c = line[pos++];
      if (c == '"') return out;
      if (c == '\0') Fail("NUL byte in string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos >= line.size()) Fail("unterminated string");
      char e = line[pos++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'x': {
          int hi = pos < line.size() ? base::HexDigit(line[pos]) : -1;
          int lo = pos + 1 < line.size() ? base::HexDigit(line[pos + 1]) : -1;
          if (hi < 0 || lo < 0) Fail("invalid \\x escape");
          // Strings end at their first NUL wherever they are read; one inside is damage.
          if (hi == 0 && lo == 0) Fail("NUL byte in string");
          out += static_cast<char>(hi * 16 + lo);
          pos += 2;
          break;
        }
        default:
          Fail("invalid escape");
      }
    }
  }

  void ParseValueLine(std::string_view line, KeyNode& key) {
    std::size_t pos = 0;
    std::string name;
    if (line.front() == '@')
      pos = 1;
    else
      name = Quoted(line, pos);
    if (pos >= line.size() || line[pos] != '=') Fail("missing \"=\" after value name");
    ++pos;
    std::size_t colon = line.find(':', pos);
    if (colon == std::string_view::npos) Fail("missing value type");
    std::string_view type = line.substr(pos, colon - pos);
    pos = colon + 1;
    Value value;
    if (type == "sz") {
      if (pos >= line.size() || line[pos] != '"') Fail("missing string");
      value = Value::Sz(Quoted(line, pos));
      if (pos != line.size()) Fail("text after value");
    } else if (type == "dword") {
      std::string_view digits = line.substr(pos);
      if (digits.size() != 8) Fail("invalid dword");
      uint32_t d = 0;
      for (char c : digits) {
        int h = base::HexDigit(c);
        if (h < 0) Fail("invalid dword");
        d = d * 16 + static_cast<uint32_t>(h);
      }
      value = Value::Dword(d);
    } else if (type == "hex") {
      std::vector<uint8_t> bytes;
      std::string_view data = line.substr(pos);
      // "hh" or "hh,hh,...": every third character is a comma, none at the end.
      if (!data.empty() && (data.size() + 1) % 3 != 0) Fail("invalid hex data");
      for (std::size_t i = 0; i < data.size(); i += 3) {
        int hi = base::HexDigit(data[i]);
        int lo = base::HexDigit(data[i + 1]);
        if (hi < 0 || lo < 0 || (i + 2 < data.size() && data[i + 2] != ','))
          Fail("invalid hex data");
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
      }
      value = Value::Binary(std::move(bytes));
    } else {
      Fail("unknown value type \"" + std::string(type) + "\"");
    }
    if (key.FindValue(name)) Fail("duplicate value");
    key.values.emplace_back(std::move(name), std::move(value));
  }

  std::string_view text_;
  std::string_view source_;
  int line_no_ = 0;
};

void AppendValues(std::string& out, const KeyNode& key) {
  std::set<std::string> seen;
  for (const auto& [name, value] : key.values) {
    if (!seen.insert(base::ToLowerAscii(name)).second)
      throw RegistryError("duplicate value \"" + name + "\" in key \"" + key.name + "\"");
    // A hive that could not be read back would lose every other value with it.
    if (name.find('\0') != std::string::npos ||
        (value.type == ValueType::kSz && value.sz.find('\0') != std::string::npos))
      throw RegistryError("NUL byte in value \"" + name.substr(0, name.find('\0')) +
                          "\" of key \"" + key.name + "\"");
    if (name.empty())
      out += '@';
    else
      AppendQuoted(out, name);
    switch (value.type) {
      case ValueType::kSz:
        out += "=sz:";
        AppendQuoted(out, value.sz);
        break;
      case ValueType::kDword: {
        char buf[16];
        std::snprintf(buf, sizeof buf, "=dword:%08x", static_cast<unsigned>(value.dword));
        out += buf;
        break;
      }
      case ValueType::kBinary:
        out += "=hex:";
        for (std::size_t i = 0; i < value.binary.size(); ++i) {
          if (i) out += ',';
          AppendHexByte(out, value.binary[i]);
        }
        break;
      default:
        throw RegistryError("value \"" + name + "\" has an unknown type");
    }
    out += '\n';
  }
}

void AppendChildren(std::string& out, const KeyNode& key, const std::string& path, int depth) {
  if (!key.children.empty() && depth >= kMaxKeyDepth)
    throw RegistryError("key path nested too deeply");
  std::set<std::string> seen;
  for (const KeyNode& child : key.children) {
    if (!IsValidKeyName(child.name)) throw RegistryError("invalid key name \"" + child.name + "\"");
    if (!seen.insert(base::ToLowerAscii(child.name)).second)
      throw RegistryError("duplicate key \"" + child.name + "\"");
    std::string child_path = path.empty() ? child.name : path + "\\" + child.name;
    out += "\n[";
    out += child_path;
    out += "]\n";
    AppendValues(out, child);
    AppendChildren(out, child, child_path, depth + 1);
  }
}

}  // namespace

// Each text needs a new parser, because the line counter is never reset. The parser only views
// both strings, which need to last just for this call.
KeyNode ParseHive(std::string_view text, std::string_view source_name) {
  return HiveParser(text, source_name).Parse();
}

std::string WriteHive(const KeyNode& root) {
  std::string out;
  out += kHeader;
  out += kVersion;
  out += '\n';
  // A root without values gets no section, and the parser does not ask for one.
  if (!root.values.empty()) {
    out += "\n[]\n";
    AppendValues(out, root);
  }
  AppendChildren(out, root, "", 0);
  out += '\n';
  // Added last, after everything that can throw, so a returned text always ends with the END line.
  out += kEnd;
  out += '\n';
  return out;
}

}  // namespace reg
