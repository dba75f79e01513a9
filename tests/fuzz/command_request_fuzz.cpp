// The serving side's reading of a command and its dispatch on a connection list, fed with
// arbitrary text as any host on the network may send it to the command port.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "../apps/common/fake_verbindungen_form.h"
#include "common/command_server.h"
#include "common/lenient_number.h"

namespace {

class EchoServer : public apps::CommandServer {
 public:
  using apps::CommandServer::CommandServer;

 protected:
  std::string OtherVerb(const apps::CommandRequest& r, const std::string&,
                        const std::string&) override {
    return apps::CommandServer::kUnknownVerb + r.verb;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const apps::CommandRequest r = apps::ReadCommand(text);
  if (r.verb.find(' ') != std::string::npos) std::abort();
  if (r.verb.size() + r.a1.size() + r.a2.size() + r.a3.size() > text.size()) std::abort();
  (void)apps::LenientNumber(text);

  // Every line a command, all against one list, so START, STOP and NOTIFY meet each other.
  static FakeVerbindungenForm form;
  static apps::Verbindungen list;
  static EchoServer server(list);
  static bool once = (list.SetForm(&form), true);
  (void)once;
  std::string rest = text;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    server.Handle("peer", rest.substr(0, nl));
    rest = nl == std::string::npos ? std::string() : rest.substr(nl + 1);
  }
  if (list.Count() > 64) {
    while (list.Count() > 0) list.StopIndex(list.records().front()->MenuIndex);
  }
  return 0;
}
