// The interface of ProfileAgent's service, shared by the service and the helper
// application that relays the colour pane's requests to it.  Every method takes one
// request text and answers one reply text ("TRUE", "FALSE" or "iRet=%d").
#pragma once

#include <span>
#include <string>

#include "XPC.h"

// The service name by which the helper reaches ProfileAgent: the program's name.
inline constexpr const char kQVProfileAgentServiceName[] = "ProfileAgent";

// Markers that join the operands of a request into one text.
inline constexpr const char kQVMarkSwapType[] = ":ARG_iSwapType";
inline constexpr const char kQVMarkSwapCurrent[] = ":ARG_cFooCurrentString";
inline constexpr const char kQVMarkSwapPrev[] = ":ARG_cFooPrevString";
inline constexpr const char kQVMarkAddURL[] = ":AddURL:END";
inline constexpr const char kQVMarkModelName[] = ":ModelName:END";
inline constexpr const char kQVMarkUserName[] = ":USErName:END";
inline constexpr const char kQVMarkArg[] = ":arg:";

class QV_XPC_Protocol5F54ECF7_6EE3_4079_90D1_2512F88E2EA9 : public virtual XPCObject {
 public:
  virtual void qvPListIsAdminProfile_XPC_reply(const std::string& request, const XPCReplyBlock& reply) = 0;
  virtual void qvPListSwapProfile_XPC_reply(const std::string& request, const XPCReplyBlock& reply) = 0;
  virtual void qvPListExistProfile_XPC_reply(const std::string& request, const XPCReplyBlock& reply) = 0;
  virtual void qvPListRemove_XPC_reply(const std::string& request, const XPCReplyBlock& reply) = 0;
  virtual void writeDictionaryToPlistFile_XPC_reply(const std::string& request, const XPCReplyBlock& reply) = 0;
  virtual void writeDataToPlistFile_XPC_reply(const std::string& request, const XPCReplyBlock& reply) = 0;
  virtual void writeDataToPlistFileRename_XPC_reply(const std::string& request, const XPCReplyBlock& reply) = 0;
  virtual void mibwalk_XPC_reply(const std::string& request, const XPCReplyBlock& reply) = 0;

  static const char* XPCProtocolName() { return "QV_XPC_Protocol5F54ECF7_6EE3_4079_90D1_2512F88E2EA9"; }
  static std::span<const XPCMethod<QV_XPC_Protocol5F54ECF7_6EE3_4079_90D1_2512F88E2EA9>> XPCProtocolMethods();
};

inline std::span<const XPCMethod<QV_XPC_Protocol5F54ECF7_6EE3_4079_90D1_2512F88E2EA9>>
QV_XPC_Protocol5F54ECF7_6EE3_4079_90D1_2512F88E2EA9::XPCProtocolMethods() {
  using P = QV_XPC_Protocol5F54ECF7_6EE3_4079_90D1_2512F88E2EA9;
  static const XPCMethod<P> methods[] = {
      {"qvPListIsAdminProfile_XPC:reply:", &P::qvPListIsAdminProfile_XPC_reply},
      {"qvPListSwapProfile_XPC:reply:", &P::qvPListSwapProfile_XPC_reply},
      {"qvPListExistProfile_XPC:reply:", &P::qvPListExistProfile_XPC_reply},
      {"qvPListRemove_XPC:reply:", &P::qvPListRemove_XPC_reply},
      {"writeDictionaryToPlistFile_XPC:reply:", &P::writeDictionaryToPlistFile_XPC_reply},
      {"writeDataToPlistFile_XPC:reply:", &P::writeDataToPlistFile_XPC_reply},
      {"writeDataToPlistFileRename_XPC:reply:", &P::writeDataToPlistFileRename_XPC_reply},
      {"mibwalk_XPC:reply:", &P::mibwalk_XPC_reply},
  };
  return methods;
}
