#include "PDEPaperSize.h"

#include <cups/ppd.h>

#include <cmath>

#include "PDECoreContext.h"
#include "PPDUIOption.h"
#include "QVCFUtilities.h"
#include "QVFolders.h"

namespace {

constexpr SInt32 kVersion10_4 = 0x1040;

bool IsString(CFTypeRef v) { return v && CFGetTypeID(v) == CFStringGetTypeID(); }
bool IsTenFourOrLater() { return GetSystemVersion() >= kVersion10_4; }

// Clears flag and pointer together, so a second call does nothing. A lent name is only forgotten,
// not released.
void ReleaseOwned(CFStringRef* name, Boolean* owned) {
  if (*owned && *name) CFRelease(*name);
  *owned = 0;
  *name = nullptr;
}

}  // namespace

CFStringRef GetPaperNameByStandardTicketArgument(Boolean* owned, PDECoreSession* session) {
  if (!session || !session->Context || !owned) return nullptr;
  _PPDUIOption* papers = PDECoreGetPPDPapers(session);
  CFStringRef name = nullptr;
  PMRect rect{};
  SInt32 orientation = 1;
  if (GetDocumentPaperName(session, &name, owned) != noErr || GetDocumentPaperRect(session, &rect) != noErr ||
      GetDocumentOrientation(session, &orientation) != noErr) {
    ReleaseOwned(&name, owned);
    return nullptr;
  }

  CFStringRef result = nullptr;
  CFStringRef keyword = nullptr;
  if (PPDPaperSizeFindAdjustedPMRect(papers, rect, orientation, &keyword)) {
    ReleaseOwned(&name, owned);
    result = keyword;
  } else if (IsCustomPaperSizeWithinRange(session, rect, orientation)) {
    result = name;  // owned as GetDocumentPaperName left it
  } else {
    ReleaseOwned(&name, owned);
    result = PPDUIOptionIndexToKey(papers, papers->defIndex);
  }

  if (IsTenFourOrLater() && IsDocumentUseFitToPage(session)) {
    CFRef<CFStringRef> destination;
    if (GetDestinationPaperName(session, destination.out()) == noErr && destination) {
      ReleaseOwned(&result, owned);
      if (CFStringRef match = PPDUIOptionAliasToKey(papers, destination)) {
        result = match;
      } else {
        result = destination.release();
        *owned = 1;
      }
    }
  }
  return result;
}

OSStatus GetDocumentPaperName(PDECoreSession* session, CFStringRef* name, Boolean* owned) {
  if (!name || !owned) return paramErr;
  PMPageFormat format = nullptr;
  OSStatus status = QVGetPageFormat(session, &format);
  if (status != noErr) return status;
  CFStringRef paperName = nullptr;
  status = QVPageFormatGetPaperName(format, &paperName);
  if (status != noErr) return status;
  // A name that is no text cannot be a paper name on any system: the custom paper list
  // is not asked with it either.
  if (!IsString(paperName)) return kQVPaperNameMissing;
  // Before 10.4 the name is looked up in the user's custom paper list and may come back as an
  // owned copy. From 10.4 on it is lent and the flag stays as it was.
  if (!IsTenFourOrLater()) return GetCustomPaperNameFromPlist(paperName, name, owned);
  *name = paperName;
  return noErr;
}

OSStatus GetDocumentPaperRect(PDECoreSession* session, PMRect* rect) { return QVGetDocumentPaperRect(session, rect); }

OSStatus GetDocumentOrientation(PDECoreSession* session, SInt32* orientation) {
  PMPageFormat format = nullptr;
  OSStatus status = QVGetPageFormat(session, &format);
  if (status != noErr) return status;
  PMOrientation value = 0;
  status = QVPageFormatGetOrientation(format, &value);
  if (status != noErr) return status;
  if (orientation) *orientation = static_cast<SInt32>(value);
  return noErr;
}

OSStatus GetDestinationPaperName(PDECoreSession* session, CFStringRef* name) {
  if (!IsTenFourOrLater()) return noErr;
  if (!name) return paramErr;
  PMPrintSettings settings = nullptr;
  OSStatus status = QVGetPrintSettings(session, &settings);
  if (status != noErr) return status;
  CFRef<CFStringRef> paperName;
  status = QVPrintSettingsGetPaperName(settings, paperName.out());
  if (status != noErr) return status;
  if (!IsString(paperName)) return kQVPaperNameMissing;
  *name = paperName.release();
  return noErr;
}

// The given name is stored first, so a list without a matching entry still yields a usable, lent
// name and noErr. Only a failed folder search returns an error after that point.
OSStatus GetCustomPaperNameFromPlist(CFStringRef paperName, CFStringRef* name, Boolean* owned) {
  if (!name || !owned) return paramErr;
  *name = paperName;
  FSRef folder;
  OSErr err = FSFindFolder(kUserDomain, kPreferencesFolderType, false, &folder);
  if (err != noErr) return err;
  CFRef<CFURLRef> url(CFURLCreateFromFSRef(kCFAllocatorDefault, &folder));
  if (!url) return noErr;
  CFRef<CFStringRef> folderPath(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle));
  if (!folderPath) return noErr;
  CFRef<CFStringRef> path(
      CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, CFSTR("%@/%@"), folderPath.get(), kQVCustomPapersFileName));
  CFRef<CFPropertyListRef> list(MyPListCreateDictionaryFromPath(path.get()));
  auto entry = static_cast<CFDictionaryRef>(
      CFDictionaryGetValueWithType(static_cast<CFDictionaryRef>(list.get()), paperName, kQVTypeCodeDictionary));
  auto display = static_cast<CFStringRef>(CFDictionaryGetValueWithType(entry, CFSTR("name"), kQVTypeCodeString));
  // The display text belongs to the property list, which is released on return, so the caller gets
  // a copy of its own.
  if (display) {
    *name = CFStringCreateCopy(kCFAllocatorDefault, display);
    *owned = 1;
  }
  return noErr;
}

Boolean IsCustomPaperSizeWithinRange(PDECoreSession* session, PMRect rect, SInt32 /*orientation*/) {
  ppd_file_t* ppd = nullptr;
  GetPPDReference(session, &ppd);
  if (!ppd) return false;
  // The absolute difference makes the order of the edges irrelevant: left 18 and right 594 give
  // 576, and so do the same edges swapped. Both limits are inclusive, and width and height are
  // compared as they stand, without regard to orientation.
  const float width = static_cast<float>(std::fabs(rect.right - rect.left));
  const float height = static_cast<float>(std::fabs(rect.bottom - rect.top));
  // Comparisons with NaN are false, so a width or height that is no number is outside.
  const bool within = ppd->custom_min[0] <= width && width <= ppd->custom_max[0] && ppd->custom_min[1] <= height &&
                      height <= ppd->custom_max[1];
  FreePPDReference(ppd);
  return within;
}

Boolean IsDocumentUseFitToPage(PDECoreSession* session) {
  PMPrintSettings settings = nullptr;
  if (QVGetPrintSettings(session, &settings) != noErr || !settings || !IsTenFourOrLater()) return false;
  SInt32 mapping = 0;
  return QVPrintSettingsGetSInt32(settings, kQVPageToPaperMappingTypeKey, &mapping) == noErr && mapping == 2;
}
