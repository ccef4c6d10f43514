// The colour pane's shared helpers, as class methods of one class that every part of
// the pane calls.  Each group of methods lives in a source file of its own.
#pragma once

#include "ColorControlRow.h"
#include "CoreFoundation.h"
#include "QVPrinting.h"

struct ppd_file_s;  // the CUPS PPD record the print dialog lends
typedef unsigned long NSStringEncoding;  // Foundation's text encodings (NSStringEncoding.h)

class PDECommon_C664A094_ADF3_4D48_AA37_9BD953470D65 {
 public:
  // ---- the device walk request (PDECommonMIB.cpp) ----
  // Backs the profile file up, then asks for a walk of the printer's profile table when
  // the session's printer has an address; always 0.
  static int commonGetProfilesFromMIB(PMPrintSession session);
  // The protocol code of the session's current printer: 1 Bonjour, 0 lpd, 2 pap,
  // 3 usb, -1 anything else or nothing to be had.
  static SInt16 commoniGetProtocol(PMPrintSession session);
  static SInt16 commoniGetProtocolByUrl(CFStringRef deviceURI);

  // ---- PPD choice lists, menus and encodings (PDECommonPPD.cpp) ----
  // Every call into the CUPS PPD interface of these helpers is in that file.  A missing
  // PPD, row or option gives 0 or nothing unless told otherwise.

  // Finds the option: none gives -30888 and stores nothing; else stores a new list in
  // *array (-30870 when it cannot be made) and fills it; 0.
  static OSStatus commonGetPPDArrayForUIOption_key_array(ppd_file_s* ppd, const char* key,
                                                          CFRef<CFMutableArrayRef>* array);
  // Appends one PPDChoiceRecord per choice, in the PPD's order, adding 1 to *count for each
  // (count may be none); always 0.
  static OSStatus commonGetUIListFromPPD_key_array_count(ppd_file_s* ppd, const char* key, CFMutableArrayRef array,
                                                          SInt16* count);
  // Whether marking the choice leaves its option in conflict; the PPD's marks are as
  // before afterwards.
  static Boolean commonIsPPDChoiceConflicted_option_choice(ppd_file_s* ppd, const char* option, const char* choice);
  // Titles from localisation and the pop-ups' menus from the PPD, for the rows walked.
  static void commonBuildPDEItem_ppdfile(ColorControlRow* table, ppd_file_s* ppd);
  // The pop-up's items become the option's choices: item i titled with choice i's text,
  // its represented object the choice keyword.
  static void commonReBuildMenuFromPPD_table(ppd_file_s* ppd, ColorControlRow* row);
  // Foundation encoding of menu titles / CoreFoundation encoding of choice records, from
  // the PPD's language encoding.
  static NSStringEncoding commonGetEncodingFromPPD(ppd_file_s* ppd);
  static CFStringEncoding commonGetCFStringEncodingFromPPD(ppd_file_s* ppd);

  // ---- control values, summaries and tables (PDECommonControls.cpp) ----

  // Appends the keyword of every row walked that has one; 0, or -50 when the array is
  // none or a keyword cannot be made into a text (the walk goes on).
  static OSStatus commonAddPPDArray_table(CFMutableArrayRef array, const ColorControlRow* table);
  // The control's title from the row's title key (labels, check boxes, push buttons, the
  // tab view's four tabs).
  static void commonSetControlTitleFromLocalizeString(ColorControlRow* row);
  // Every row walked that has a keyword takes its PPD default.
  static void commonDefaultFromPPDInfo(ColorControlRow* table);
  // The control value of the option's default choice; 0 without a choice list.
  static SInt32 commonGetDefualtValueFromPPDWithSInt32(const ColorControlRow* row);
  // Check box: 1 for the text "True", "TRUE" or "true", else 0; pop-up: the index of the
  // choice; other kinds 0.
  static SInt32 commonGetTicketValueWithSInt32_option_choice(const ColorControlRow* row, CFStringRef option,
                                                              CFTypeRef choice);
  // The index of the first record with that option and choice keyword (exact), else -1.
  static SInt32 commonFindPPDKeyPairsMatch_option_choice(CFArrayRef list, CFStringRef option, CFStringRef choice);
  // Check box: its value; pop-up: its selected index (-1 none); other kinds 0.
  static SInt32 commonGetControlValueWithSInt32(const ColorControlRow* row);
  // Check box: sets its value; pop-up: selects item value when value < its item count
  // (so -1 clears the selection); other kinds nothing.
  static void commonSetControlValueWithSInt32_value(ColorControlRow* row, SInt32 value);
  // Pop-up: its selected index; check box: the index of its "True" or "False" record, -1
  // when there is none; other kinds 0.
  static SInt32 commonGetControlValueFromPPDWithSInt32(const ColorControlRow* row);
  // The summary's text: a pop-up's selected title, a check box's choice text; none else.
  static CFRef<CFStringRef> commonGetControlValueFromPPDWithNSString(const ColorControlRow* row);
  // Adds one summary item named by the localised key; 0, or -50 when the key cannot be
  // made into a text or localised or there is no value.
  static SInt32 commonGetSummaryTextQuickColor_itemName_adddict_addArray(const char* summaryKey, CFStringRef value,
                                                                         CFMutableDictionaryRef dict,
                                                                         CFMutableArrayRef array);
  // One item per row walked that has a summary key; -50 when any of them failed, else 0.
  static SInt32 commonGetSummaryText_adddict_addArray(const ColorControlRow* table, CFMutableDictionaryRef dict,
                                                      CFMutableArrayRef array);
  static Boolean commonCFTypeIsValid_type(CFTypeRef object, CFTypeID type);
  // One new table of every table's rows before its end row, then an end row; none when
  // memory is short.  The rows share the source rows' controls and choice lists.
  static ColorControlTable commonControlTableCompound_count(ColorControlRow* const* tables, SInt16 count);
  // Rule values: a pop-up's index counted from 1 (0 for none), other kinds unchanged; a
  // missing row leaves the value unchanged.
  static SInt32 commonConvertToCSTValue_convalue(const ColorControlRow* row, SInt32 value);
  static SInt32 commonConvertFromCSTValue_convalue(const ColorControlRow* row, SInt32 value);

  // ---- synchronisation with the print settings and registered profiles (PDECommonSync.cpp) ----
  // Rows are walked up to the first row without a control; rows without a keyword or a
  // choice list are passed over.  Profile rows are those whose profileList is 1 to 3.

  // Every row into the model dictionary, then the dictionary to the top level of the
  // print settings; the copy's result, 0 without a model dictionary.
  static OSStatus commonSyncTicketFromPane_session_table(PMPrintSettings settings, PMPrintSession session,
                                                         ColorControlRow* table);
  // Every row's control from the model dictionary (or its PPD default), then the copy;
  // the copy's result, 0 without a model dictionary.
  static OSStatus commonSyncPaneFromTicket_session_table(PMPrintSettings settings, PMPrintSession session,
                                                         ColorControlRow* table);
  // Stores the menu profile at the 1-based position of the row's table: the option's
  // first choice, the nibble-encoded printer-side path and "%sCustom" = "True"; 0, or -1
  // without a dictionary or for a row that is no profile row.
  static SInt32 commonSetTicketAddedProfile_dict_select(const ColorControlRow* row, CFMutableDictionaryRef dict,
                                                        SInt16 position);
  // The position of the menu profile that "%sCustomFilename" names, 0 when none; -1
  // without a dictionary or for a row that is no profile row.
  static SInt16 commonGetTicketAddedProfile_dict(const ColorControlRow* row, CFDictionaryRef dict);
  // The value under "%sCustom" of a profile row (lent), none otherwise.
  static CFTypeRef commonGetTicketAddedProfileFlag_dict(const ColorControlRow* row, CFDictionaryRef dict);
  static SInt32 commonSetTicketAddedProfileFlag_dict_flag(const ColorControlRow* row, CFMutableDictionaryRef dict,
                                                          CFStringRef flag);
  // Appends the menu profiles to every profile row's pop-up; the read status when the
  // profile file cannot be read (nothing added), else 0.
  static SInt32 commonAddMenuFromProfilePlist(ColorControlRow* table);

  // ---- the model dictionary (PDECommonModel.cpp) ----

  // The model dictionary of the session's current printer inside the print settings,
  // created on demand (lent); none unless both levels are dictionaries.  A level that the
  // print settings hold in immutable form is replaced there by a mutable copy.
  static CFMutableDictionaryRef commonGetModelDictionary_session(PMPrintSettings settings, PMPrintSession session);
  // The value under the key when the dictionary is a non-empty dictionary and the value
  // is a dictionary; else none.
  static CFDictionaryRef commonCFDictionaryGetValueWithType_key(CFTypeRef dict, CFStringRef key);
  // Sets every text-keyed entry of the dictionary at the top level of the print
  // settings; 0, or -108 when the work buffers cannot be had (nothing copied).
  static OSStatus commonCFDictionaryMapToTicket_copyDict(PMPrintSettings settings, CFDictionaryRef dict);
  // "ZPX540-1", whatever the argument.
  static CFStringRef commonGetPPDProductName(const void* ignored);
  // The identifier of the session's current printer (lent), or none.
  static CFStringRef commonGetPrintQueueName(PMPrintSession session);
};
