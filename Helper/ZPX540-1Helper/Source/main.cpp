// The helper application.  Started with a request name and its operands as
// separate words, it joins the operands into the request's text, sends it to
// ProfileAgent and prints the request name, "=" and the reply on standard output.
// When no reply is had it prints nothing there and exits with a non-zero status.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QVXPCProtocol.h"

namespace {

enum { kExitNoReply = 1, kExitUsage = 2 };

using Builder = std::string (*)(const std::vector<std::string>& operands);

std::string Single(const std::vector<std::string>& o) { return o[0]; }

std::string Swap(const std::vector<std::string>& o) {
  return o[0] + kQVMarkSwapType + o[1] + kQVMarkSwapCurrent + o[2] + kQVMarkSwapPrev;
}

std::string Piece(const std::vector<std::string>& o) { return o[0] + kQVMarkAddURL + o[1]; }

std::string Walk(const std::vector<std::string>& o) {
  std::string text = o[0] + kQVMarkModelName + o[1] + kQVMarkUserName;
  for (size_t i = 2; i < o.size(); ++i) text += o[i] + kQVMarkArg;
  return text;
}

struct Request {
  const char* name;
  size_t minOperands;
  size_t maxOperands;
  Builder build;
  const char* operands;  // as the usage shows them
};

// The walk's words after the model and the login name are as many as its command
// line has.
const Request kRequests[] = {
    {"qvPListIsAdminProfile_XPC", 1, 1, Single, "PATH"},
    {"qvPListSwapProfile_XPC", 3, 3, Swap, "CODE PROFILE-PATH PREV-PATH"},
    {"qvPListExistProfile_XPC", 1, 1, Single, "PATH"},
    {"qvPListRemove_XPC", 1, 1, Single, "PATH"},
    {"writeDataToPlistFile_XPC", 2, 2, Piece, "FILE-URL PIECE"},
    {"writeDataToPlistFileRename_XPC", 1, 1, Single, "FILE-URL"},
    {"mibwalk_XPC", 2, static_cast<size_t>(-1), Walk, "MODEL LOGIN WALK-WORD..."},
};

void Usage(FILE* to, const char* program) {
  fprintf(to, "usage: %s REQUEST OPERAND...\n", program);
  fprintf(to, "relays one request to ProfileAgent and prints REQUEST=REPLY; the requests:\n");
  for (const Request& r : kRequests) fprintf(to, "  %s %s\n", r.name, r.operands);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    Usage(stderr, argv[0]);
    return kExitUsage;
  }
  const char* name = argv[1];
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0) {
    Usage(stdout, argv[0]);
    return fflush(stdout) == 0 ? 0 : kExitNoReply;
  }
  const Request* request = nullptr;
  for (const Request& r : kRequests)
    if (std::strcmp(r.name, name) == 0) request = &r;
  if (!request) {
    fprintf(stderr, "%s: unknown request %s\n", argv[0], name);
    return kExitUsage;
  }
  std::vector<std::string> operands(argv + 2, argv + argc);
  if (operands.size() < request->minOperands || operands.size() > request->maxOperands) {
    fprintf(stderr, "%s: %s takes %zu operand(s), not %zu\n", argv[0], name, request->minOperands,
            operands.size());
    return kExitUsage;
  }

  NSXPCConnection connection(kQVProfileAgentServiceName);
  connection.setRemoteObjectInterface(
      NSXPCInterface::interfaceWithProtocol<QV_XPC_Protocol5F54ECF7_6EE3_4079_90D1_2512F88E2EA9>());
  connection.resume();
  int status = kExitNoReply;
  connection.sendMessage(
      std::string(name) + ":reply:", request->build(operands),
      [&](const std::string& reply) {
        std::string line = std::string(name) + "=" + reply + "\n";
        if (fwrite(line.data(), 1, line.size(), stdout) == line.size() && fflush(stdout) == 0) status = 0;
      },
      [&](const std::string& error) { fprintf(stderr, "%s: %s: %s\n", argv[0], name, error.c_str()); });
  return status;
}
