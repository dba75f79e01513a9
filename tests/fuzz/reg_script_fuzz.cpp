// Fuzz target for the .reg script parser on its own (the installer imports the scripts a
// setup list names). Besides not crashing: every edit it accepts names a key below a hive
// root, the edits written back as a REGEDIT4 script parse to the same edits, and applying
// them leaves hives that the registry can write and read back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "registry/reg_script.h"
#include "registry/registry.h"
#include "token_text.h"

namespace {

constexpr std::string_view kTokens[] = {
    "[HKEY_LOCAL_MACHINE\\Software\\Kit]\n",
    "[HKEY_CURRENT_USER\\Software\\Ostrevo\\Kit]\r\n",
    "[HKEY_CLASSES_ROOT\\VIDEO.CodecCtrl.1\\CLSID]\n",
    "[hkey_local_machine]\n",
    "\"Path\"=\"/opt/kit\"\n",
    "@=\"Vorgabe \\\"zitiert\\\"\"\n",
    "\"Count\"=dword:0000001f\n",
    "\"Bin\" = hex:01,02,ff,\\\n  3,4\n",
    "\"Gone\"=-\n",
    "\"q\\\"\\\\\"=\"a\\\\b\"\n",
    "; [HKEY_LOCAL_MACHINE\\x]\n",
    "\n",
    "[-HKEY_CURRENT_USER\\Software\\Ostrevo]\n",
    "\"Name\"=hex(2):41,00\n",
    "\\",
};

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The edits as a script of their own: one section line per edit, then its value line.
std::string Write(const std::vector<reg::RegEdit>& edits) {
  std::string text = "REGEDIT4\n";
  for (const reg::RegEdit& e : edits) {
    const std::string root =
        e.hive == reg::Hive::kCurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
    const std::string key = root + (e.key.empty() ? "" : "\\" + e.key);
    if (e.kind == reg::RegEdit::Kind::kDeleteKey) {
      text += "[-" + key + "]\n";
      continue;
    }
    text += "[" + key + "]\n";
    if (e.kind == reg::RegEdit::Kind::kCreateKey) continue;
    text += e.name.empty() ? std::string("@") : Quote(e.name);
    if (e.kind == reg::RegEdit::Kind::kDeleteValue) {
      text += "=-\n";
    } else if (e.value.type == reg::ValueType::kSz) {
      text += "=" + Quote(e.value.sz) + "\n";
    } else if (e.value.type == reg::ValueType::kDword) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%08x", e.value.dword);
      text += std::string("=dword:") + digits + "\n";
    } else {
      text += "=hex:";
      for (size_t i = 0; i < e.value.binary.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", e.value.binary[i]);
        text += (i ? "," : "") + std::string(byte);
        if (i % 16 == 15 && i + 1 < e.value.binary.size()) text += ",\\\n  ";
      }
      text += "\n";
    }
  }
  return text;
}

// The same edits, apart from the lines they stand on and the section lines Write adds.
std::vector<reg::RegEdit> Essential(std::vector<reg::RegEdit> edits) {
  std::vector<reg::RegEdit> out;
  for (reg::RegEdit& e : edits) {
    e.line = 0;
    if (e.kind == reg::RegEdit::Kind::kCreateKey && !out.empty() &&
        out.back().kind != reg::RegEdit::Kind::kDeleteKey && out.back().hive == e.hive &&
        out.back().key == e.key)
      continue;
    out.push_back(std::move(e));
  }
  return out;
}

void CheckRoundTrip(const reg::KeyNode& root) {
  const std::string text = reg::WriteHive(root);
  Check(reg::ParseHive(text, "rewritten") == root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text =
      fuzz::TokenText(data, size, kTokens, "REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software]\n");
  std::vector<reg::RegEdit> edits;
  try {
    edits = reg::ParseRegText(text, "fuzz.reg");
  } catch (const reg::RegistryError& e) {
    Check(std::string_view(e.what()).rfind("fuzz.reg:", 0) == 0);
    return 0;
  }
  for (const reg::RegEdit& e : edits) {
    Check(e.hive == reg::Hive::kLocalMachine || e.hive == reg::Hive::kCurrentUser);
    Check(e.line >= 1);
    if (e.kind == reg::RegEdit::Kind::kDeleteKey) Check(!e.key.empty());
  }
  const std::string written = Write(edits);
  std::vector<reg::RegEdit> again;
  try {
    again = reg::ParseRegText(written, "");
  } catch (const reg::RegistryError&) {
    std::abort();  // what the parser accepted must be writable as a script
  }
  Check(Essential(again) == Essential(edits));

  reg::KeyNode local_machine, current_user;
  reg::ApplyRegEdits(edits, local_machine, current_user);
  CheckRoundTrip(local_machine);
  CheckRoundTrip(current_user);
  return 0;
}
