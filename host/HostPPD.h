// The queue's PPD as the print dialog holds it: opened with libcups and its defaults
// marked.  Every call into the CUPS PPD interface of the host is made here.
#pragma once

#include <memory>
#include <string>

struct ppd_file_s;

class HostPPD {
 public:
  // nullptr, with libcups's reason and line, when the file cannot be opened as a PPD.
  static std::unique_ptr<HostPPD> Open(const std::string& path, std::string* error);
  ~HostPPD();
  HostPPD(const HostPPD&) = delete;
  HostPPD& operator=(const HostPPD&) = delete;

  ppd_file_s* get() const { return ppd_; }
  // Marks the choice of the option, as another pane of the dialog would; false, with the
  // reason, when the PPD has no such option or choice.
  bool Mark(const std::string& option, const std::string& choice, std::string* error);
  // The default page size: its keyword and size in points; false when the PPD has none.
  bool DefaultPaper(std::string* name, double* width, double* height) const;

 private:
  explicit HostPPD(ppd_file_s* ppd) : ppd_(ppd) {}
  ppd_file_s* ppd_;
};
