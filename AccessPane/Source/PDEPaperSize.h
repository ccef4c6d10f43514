// The PPD "PageSize" keyword that matches the document's paper, for the constraints
// engine when the model dictionary holds no page size.  Nothing here changes the print
// settings, the page format or the PPD.
//
// Names handed back are lent (by the print dialog's objects or the context's "PageSize"
// record) unless the owned flag, 0 on entry, says 1: then the name is the caller's to
// release.
#pragma once

#include "CoreFoundation.h"
#include "PDECoreRecords.h"
#include "QVPrinting.h"

// A paper name that is missing or no text.
enum { kQVPaperNameMissing = -30892 };
// The key of the print settings that asks for scaling to the destination paper (2).
#define kQVPageToPaperMappingTypeKey CFSTR("com.apple.print.PageToPaperMappingType")
// The user's custom paper list in the user's preferences folder.
#define kQVCustomPapersFileName CFSTR("com.apple.print.custompapers.plist")

// The PageSize keyword (or paper name) for the document, or none.
CFStringRef GetPaperNameByStandardTicketArgument(Boolean* owned, PDECoreSession* session);
OSStatus GetDocumentPaperName(PDECoreSession* session, CFStringRef* name, Boolean* owned);
OSStatus GetDocumentPaperRect(PDECoreSession* session, PMRect* rect);
OSStatus GetDocumentOrientation(PDECoreSession* session, SInt32* orientation);
// The destination paper's name.  It comes from a page format made for the question and
// gone afterwards, so on success *name holds a reference of its own that the caller
// releases.  Before 10.4: 0 and *name untouched.
OSStatus GetDestinationPaperName(PDECoreSession* session, CFStringRef* name);
OSStatus GetCustomPaperNameFromPlist(CFStringRef paperName, CFStringRef* name, Boolean* owned);
Boolean IsCustomPaperSizeWithinRange(PDECoreSession* session, PMRect rect, SInt32 orientation);
Boolean IsDocumentUseFitToPage(PDECoreSession* session);
