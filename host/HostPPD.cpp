/*
 * Wraps one libcups PPD record from opening to closing. Open takes a descriptor from
 * QVHostOpenFile, parses it and marks the defaults, and Mark and DefaultPaper then work on that
 * same marked record.
 */
#include "HostPPD.h"

#include <cups/ppd.h>

#include "HostFiles.h"
#include "QVPPD.h"

std::unique_ptr<HostPPD> HostPPD::Open(const std::string& path, std::string* error) {
  QVFileDescriptor fd;
  std::string why;
  if (!QVHostOpenFile(path, "the PPD", &fd, &why)) {
    if (error) *error = why;
    return nullptr;
  }
  // The file closes with it.
  cups_file_t* file = cupsFileOpenFd(fd.get(), "r");
  if (!file) {
    if (error) *error = "the PPD " + path + " cannot be read";
    return nullptr;
  }
  // The CUPS file owns the descriptor from here, so fd must let go or it would be closed twice.
  // Before this point fd closes it on failure.
  fd.Release();
  ppd_file_t* ppd = ppdOpen2(file);
  cupsFileClose(file);
  if (!ppd) {
    int line = 0;
    ppd_status_t status = ppdLastError(&line);
    if (error)
      *error = "cannot open the PPD " + path + ": " + ppdErrorString(status) +
               (line > 0 ? " on line " + std::to_string(line) : std::string());
    return nullptr;
  }
  ppdMarkDefaults(ppd);
  return std::unique_ptr<HostPPD>(new HostPPD(ppd));
}

HostPPD::~HostPPD() { ppdClose(ppd_); }

bool HostPPD::Mark(const std::string& option, const std::string& choice, std::string* error) {
  ppd_option_t* o = ppdFindOption(ppd_, option.c_str());
  if (!o) {
    if (error) *error = "the PPD has no option " + option;
    return false;
  }
  // The script names the choice as the PPD writes it, which libcups may have renamed.
  if (!QVPPDFindChoice(o, choice.c_str())) {
    if (error) *error = "the option " + option + " has no choice " + choice;
    return false;
  }
  // Reached only when both lookups succeeded, so a refused option or choice leaves the marks as
  // they were.
  QVPPDMarkChoice(ppd_, option.c_str(), choice.c_str());
  return true;
}

bool HostPPD::DefaultPaper(std::string* name, double* width, double* height) const {
  // With a null name libcups gives the size marked now, which right after Open is the default one.
  // On false the outputs stay untouched.
  ppd_size_t* size = ppdPageSize(ppd_, nullptr);
  if (!size || size->width <= 0 || size->length <= 0) return false;
  *name = size->name;
  *width = size->width;
  *height = size->length;
  return true;
}
