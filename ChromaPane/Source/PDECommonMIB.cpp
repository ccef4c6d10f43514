// The pane's side of the device walk: from the queue's device URI to a printer
// address, and the walk request sent through the helper application.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PDECommon.h"
#include "QVDeviceAddress.h"
#include "QVHelperCommand.h"
#include "QVPListClient.h"
#include "QVResolver.h"
#include "QVSnmpCommunity.h"
#include "QVSys.h"

namespace {

const char kProfileTableOID[] = "1.3.6.1.4.1.47215.1.1.1.1.6.13.1.1";

std::string Utf8(CFStringRef s) { return QVCFStringToUTF8(s); }

// The device URI's text of the session's current printer; none when any step fails.
CFRef<CFStringRef> DeviceURIText(PMPrintSession session, CFRef<CFURLRef>* url) {
  PMPrinter printer = nullptr;
  if (!session || PMSessionGetCurrentPrinter(session, &printer) != kPMNoError || !printer)
    return CFRef<CFStringRef>();
  CFURLRef uri = nullptr;
  if (PMPrinterCopyDeviceURI(printer, &uri) != kPMNoError || !uri) return CFRef<CFStringRef>();
  url->reset(uri);
  return CFRef<CFStringRef>::Retain(CFURLGetString(uri));
}

}  // namespace

std::string QVBonjourAddress(CFURLRef url) {
  CFRef<CFStringRef> host(CFURLCopyHostName(url));
  if (!host) return std::string();
  std::string hostText = Utf8(host);
  std::vector<std::string> parts;
  size_t from = 0;
  while (true) {
    size_t dot = hostText.find('.', from);
    parts.push_back(hostText.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  if (parts.size() < 4) return std::string();
  CFRef<CFStringRef> escaped(CFStringCreateWithCString(nullptr, parts[0].c_str(), kCFStringEncodingUTF8));
  CFRef<CFStringRef> name(CFURLCreateStringByReplacingPercentEscapes(nullptr, escaped, CFSTR("")));
  if (!name) return std::string();
  std::string type = parts[1] + "." + parts[2];
  std::vector<sockaddr_storage> addresses;
  if (!QVGetServiceResolver().Resolve(Utf8(name), type, parts[3], 1.0, &addresses)) return std::string();
  for (const sockaddr_storage& a : addresses) {
    if (a.ss_family != AF_INET) continue;
    const auto* b = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(&a)->sin_addr);
    char text[16];
    snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
  }
  return std::string();
}

std::string QVLpdAddress(CFURLRef url) {
  CFRef<CFStringRef> loc(CFURLCopyNetLocation(url));
  if (!loc) return std::string();
  char buf[255];
  if (!CFStringGetCString(loc, buf, sizeof buf, kCFStringEncodingMacRoman)) return std::string();
  return buf;
}

SInt16 PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65::commoniGetProtocolByUrl(CFStringRef deviceURI) {
  if (!deviceURI) return -1;
  const struct {
    const char* prefix;
    SInt16 code;
  } schemes[] = {{"mdns://", 1}, {"dnssd://", 1}, {"lpd://", 0}, {"pap://", 2}, {"usb://", 3}};
  for (const auto& s : schemes)
    if (CFStringHasPrefix(deviceURI, QVCFConstantString(s.prefix))) return s.code;
  return -1;
}

SInt16 PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65::commoniGetProtocol(PMPrintSession session) {
  CFRef<CFURLRef> url;
  CFRef<CFStringRef> text = DeviceURIText(session, &url);
  return text ? commoniGetProtocolByUrl(text) : -1;
}

int PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65::commonGetProfilesFromMIB(PMPrintSession session) {
  QVPListSwapProfile(2);
  CFRef<CFURLRef> url;
  CFRef<CFStringRef> text = DeviceURIText(session, &url);
  if (!text) return 0;
  std::string address;
  switch (commoniGetProtocolByUrl(text)) {
    case 1: address = QVBonjourAddress(url); break;
    case 0: address = QVLpdAddress(url); break;
    default: return 0;
  }
  address = address.substr(0, address.find(':'));
  if (address.empty() || !QVHelperExists()) return 0;
  // Without an account entry there is no profile file to walk for, as for every other
  // operation of the client.
  std::string login = QVLoginName();
  if (login.empty()) return 0;
  std::string output;
  QVRunHelperCommand({"mibwalk_XPC", QV_MODEL, login, "snmpwalk", "-Os", "-c", QVSnmpReadCommunity(), "-v", "1",
                      address, kProfileTableOID},
                     &output);
  // The reply carries the walk's result after "mibwalk_XPC=iRet="; nothing acts on it.
  return 0;
}
