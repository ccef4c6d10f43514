// ProfileAgent's service: the listener's delegate, which accepts only the helper
// application, and the service object that every accepted connection exports.
#pragma once

#include "QVXPCProtocol.h"

class QVmacProfileAgentDelegate5F54ECF7_6EE3_4079_90D1_2512F88E2EA9 : public NSXPCListenerDelegate {
 public:
  bool listener_shouldAcceptNewConnection(NSXPCListener* listener, NSXPCConnection* newConnection) override;
};

// Every method answers its reply block once before it returns.  Requests of all
// connections run one at a time: the profile paths, the walk's spool, the SNMP
// library and the file-creation mask belong to the whole process.
class QVmacServiceXPC5F54ECF7_6EE3_4079_90D1_2512F88E2EA9 : public QV_XPC_Protocol5F54ECF7_6EE3_4079_90D1_2512F88E2EA9 {
 public:
  void qvPListIsAdminProfile_XPC_reply(const std::string& request, const XPCReplyBlock& reply) override;
  void qvPListSwapProfile_XPC_reply(const std::string& request, const XPCReplyBlock& reply) override;
  void qvPListExistProfile_XPC_reply(const std::string& request, const XPCReplyBlock& reply) override;
  void qvPListRemove_XPC_reply(const std::string& request, const XPCReplyBlock& reply) override;
  void writeDictionaryToPlistFile_XPC_reply(const std::string& request, const XPCReplyBlock& reply) override;
  void writeDataToPlistFile_XPC_reply(const std::string& request, const XPCReplyBlock& reply) override;
  void writeDataToPlistFileRename_XPC_reply(const std::string& request, const XPCReplyBlock& reply) override;
  void mibwalk_XPC_reply(const std::string& request, const XPCReplyBlock& reply) override;
};
