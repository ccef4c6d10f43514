// The session's way to the print dialog, and the PPD handle that the print session
// carries for the security pane's PPD layer.
#include "PDECoreRecords.h"

#include <cups/ppd.h>

#include <cstring>

#include "PDEPlugIn.h"
#include "PPDUIOption.h"

void PPDConstraintsDelete::operator()(ppd_const_t* constraints) const { delete[] constraints; }

PMPrintSession QVGetPMPrintSession(PDECoreSession* session) {
  if (!session) return nullptr;
  // The print session does not change while the pane lives, so the dialog is asked once.
  if (!session->session && session->object) session->session = session->object->printSession();
  return session->session;
}

OSStatus GetPPDReference(PDECoreSession* session, ppd_file_t** ppd) {
  if (ppd) *ppd = nullptr;
  CFTypeRef data = nullptr;
  OSStatus status = PMSessionGetDataFromSession(QVGetPMPrintSession(session), kPMPPDReferenceKey, &data);
  if (status != noErr || !data || !ppd) return status;
  // The data object is borrowed; its first pointer-sized bytes hold the address of the
  // queue's PPD record.  Anything shorter holds no address.
  if (CFGetTypeID(data) != CFDataGetTypeID()) return status;
  CFDataRef bytes = static_cast<CFDataRef>(data);
  if (CFDataGetLength(bytes) < static_cast<CFIndex>(sizeof(ppd_file_t*))) return status;
  ppd_file_t* handle = nullptr;
  memcpy(&handle, CFDataGetBytePtr(bytes), sizeof handle);
  *ppd = handle;
  return status;
}

void FreePPDReference(ppd_file_t*) {}
