#include "QVmacServiceXPC.h"

#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "QVSys.h"
#include "QVUploadTurn.h"
#include "QVXPCRequests.h"

#ifndef QV_HELPER_EXE
#error "QV_HELPER_EXE: the installed helper application's path"
#endif

namespace {

// One mutex for the whole process, built on first use. It cannot be a member of the service
// object: each connection gets its own object, so a member would not hold back requests of other
// connections.
std::mutex& ServiceLock() {
  static std::mutex lock;
  return lock;
}

QVUploadTurns& Turns() {
  static QVUploadTurns turns;
  return turns;
}

// The print dialog (or whatever started the helper) behind the message being answered.
bool PeerUploader(QVUploader* who) {
  NSXPCConnection* connection = NSXPCConnection::currentConnection();
  return connection && QVUploaderOfHelper(connection->processIdentifier(), who);
}

// The login name of the user whose process sent the message being answered.
bool PeerLoginName(std::string* name) {
  NSXPCConnection* connection = NSXPCConnection::currentConnection();
  if (!connection) return false;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit, and 16384 bytes are used then.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  // A user without an entry is no error to getpwuid_r: it returns 0 and leaves found null, so both
  // are tested. pw_name points into buf, hence the copy into *name before buf is freed.
  if (getpwuid_r(connection->effectiveUserIdentifier(), &pw, buf.data(), buf.size(), &found) != 0 || !found ||
      !found->pw_name)
    return false;
  *name = found->pw_name;
  return true;
}

}  // namespace

bool QVmacProfileAgentDelegate5F54ECF7_6EE3_4079_90D1_2512F88E2EA9::listener_shouldAcceptNewConnection(
    NSXPCListener*, NSXPCConnection* newConnection) {
  // Comes before any set-up, so a refused peer never gets an interface or an object to call.
  if (!newConnection->peerIsExecutable(QVRootPath(QV_HELPER_EXE))) return false;
  newConnection->setExportedInterface(
      NSXPCInterface::interfaceWithProtocol<QV_XPC_Protocol5F54ECF7_6EE3_4079_90D1_2512F88E2EA9>());
  newConnection->setExportedObject(std::make_shared<QVmacServiceXPC5F54ECF7_6EE3_4079_90D1_2512F88E2EA9>());
  // Last, because messages can arrive once the connection is resumed, and the interface and object
  // must be in place by then.
  newConnection->resume();
  return true;
}

void QVmacServiceXPC5F54ECF7_6EE3_4079_90D1_2512F88E2EA9::qvPListIsAdminProfile_XPC_reply(
    const std::string& request, const XPCReplyBlock& reply) {
  std::lock_guard<std::mutex> lock(ServiceLock());
  reply(QVXPCIsAdminProfile(request));
}

void QVmacServiceXPC5F54ECF7_6EE3_4079_90D1_2512F88E2EA9::qvPListSwapProfile_XPC_reply(const std::string& request,
                                                                                     const XPCReplyBlock& reply) {
  std::lock_guard<std::mutex> lock(ServiceLock());
  reply(QVXPCSwapProfile(request));
}

void QVmacServiceXPC5F54ECF7_6EE3_4079_90D1_2512F88E2EA9::qvPListExistProfile_XPC_reply(
    const std::string& request, const XPCReplyBlock& reply) {
  std::lock_guard<std::mutex> lock(ServiceLock());
  reply(QVXPCExistProfile(request));
}

void QVmacServiceXPC5F54ECF7_6EE3_4079_90D1_2512F88E2EA9::qvPListRemove_XPC_reply(const std::string& request,
                                                                                const XPCReplyBlock& reply) {
  std::lock_guard<std::mutex> lock(ServiceLock());
  reply(QVXPCRemove(request));
}

void QVmacServiceXPC5F54ECF7_6EE3_4079_90D1_2512F88E2EA9::writeDictionaryToPlistFile_XPC_reply(
    const std::string& request, const XPCReplyBlock& reply) {
  std::lock_guard<std::mutex> lock(ServiceLock());
  reply(QVXPCWriteDictionaryToPlistFile(request));
}

// The wait for the turn comes before the service lock, and does not count against the
// connections served at once, so that an upload waiting for another one to finish
// holds up no other request and not the other upload's next pieces.
void QVmacServiceXPC5F54ECF7_6EE3_4079_90D1_2512F88E2EA9::writeDataToPlistFile_XPC_reply(
    const std::string& request, const XPCReplyBlock& reply) {
  std::string side;
  QVUploader who;
  if (!QVXPCUploadSideFile(request, true, &side) || !PeerUploader(&who)) return reply("FALSE");
  NSXPCConnection* connection = NSXPCConnection::currentConnection();
  connection->beginWaiting();
  QVTurnGrant grant = Turns().EnterPiece(side, who, QVXPCPieceStartsFileText(request));
  connection->endWaiting();
  if (grant == QVTurnGrant::kRefused) return reply("FALSE");
  std::string answer;
  {
    std::lock_guard<std::mutex> lock(ServiceLock());
    if (grant == QVTurnGrant::kStart) QVXPCDropSideFile(side);
    answer = QVXPCWriteDataToPlistFile(request);
  }
  Turns().Leave(side, who, answer != "TRUE");
  reply(answer);
}

void QVmacServiceXPC5F54ECF7_6EE3_4079_90D1_2512F88E2EA9::writeDataToPlistFileRename_XPC_reply(
    const std::string& request, const XPCReplyBlock& reply) {
  std::string side;
  QVUploader who;
  if (!QVXPCUploadSideFile(request, false, &side) || !PeerUploader(&who) || !Turns().EnterInstall(side, who))
    return reply("FALSE");
  std::string answer;
  {
    std::lock_guard<std::mutex> lock(ServiceLock());
    answer = QVXPCWriteDataToPlistFileRename(request);
  }
  Turns().Leave(side, who, true);
  reply(answer);
}

void QVmacServiceXPC5F54ECF7_6EE3_4079_90D1_2512F88E2EA9::mibwalk_XPC_reply(const std::string& request,
                                                                          const XPCReplyBlock& reply) {
  std::string peer;
  // The name comes from the connection, not from the request text. When it cannot be found the
  // walk is handed a null pointer instead of an empty name.
  bool known = PeerLoginName(&peer);
  std::lock_guard<std::mutex> lock(ServiceLock());
  int ret = QVXPCRunWalkRequest(request, known ? &peer : nullptr);
  // "iRet=" takes 5 characters, a 32-bit int at most 11 and the terminator 1, so 17 of the 32
  // bytes are the most used.
  char text[32];
  snprintf(text, sizeof text, "iRet=%d", ret);
  reply(text);
  QVSysLog(LOG_ERR, "xpc - mibwalk_XPC - iRet=%d", ret);
}
