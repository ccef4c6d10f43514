// The nib loader on any bytes: whatever the nib, a load either gives its objects or
// fails whole, and then leaves none of the owner's outlets pointing at freed objects.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "AppKit.h"
#include "NSNib.h"

namespace {

// The loader reaches this owner only by name, through the three overrides, which all go to one
// shared table. The outlets are plain pointers and own nothing. A new outlet needs its field, its
// line in Table() and its term in anyOutletSet(); without the last, a pointer left behind by a
// failed load would go unnoticed.
class FuzzOwner : public NSObject, public NSObjectProtocol {
 public:
  NSView* view = nullptr;
  NSPopUpButton* popUp = nullptr;
  NSButton* button = nullptr;
  NSMatrix* matrix = nullptr;
  NSTabView* tabs = nullptr;
  NSTableView* table = nullptr;
  NSTextField* field = nullptr;
  NSWindow* window = nullptr;
  int actions = 0;

  void changed(NSObject*) { ++actions; }
  bool setValueForKey(std::string_view key, NSObject* value) override { return Table().setOutlet(*this, key, value); }
  bool respondsToSelector(std::string_view s) const override { return Table().hasAction(s); }
  bool performSelector(std::string_view s, NSObject* sender) override { return Table().perform(*this, s, sender); }
  bool anyOutletSet() const { return view || popUp || button || matrix || tabs || table || field || window; }

 private:
  // Built on the first call and never deleted, so one table serves the owners of every input. The
  // static pointer takes the address of what the last call of the chain returns.
  static const QVConnections<FuzzOwner>& Table() {
    static const auto* t = &(new QVConnections<FuzzOwner>)
                                ->outlet("view", &FuzzOwner::view)
                                .outlet("popUp", &FuzzOwner::popUp)
                                .outlet("button", &FuzzOwner::button)
                                .outlet("matrix", &FuzzOwner::matrix)
                                .outlet("tabs", &FuzzOwner::tabs)
                                .outlet("table", &FuzzOwner::table)
                                .outlet("field", &FuzzOwner::field)
                                .outlet("window", &FuzzOwner::window)
                                .action("changed:", &FuzzOwner::changed);
    return *t;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CFRef<CFDataRef> bytes(CFDataCreate(nullptr, data, static_cast<CFIndex>(size)));
  std::string error;
  std::unique_ptr<NSNib> nib = NSNib::nibWithData(bytes, nullptr, &error);
  if (!nib) return 0;
  // A fresh owner for each input starts with every outlet null, so a set outlet after a failed
  // load can only come from that load.
  FuzzOwner owner;
  NSNibObjects objects;
  if (!nib->instantiateWithOwner_topLevelObjects(&owner, &objects, &error)) {
    if (error.empty() || !objects.empty() || owner.anyOutletSet()) std::abort();
    return 0;
  }
  // What a pane does next with what it loaded: lay it out, ask the views their values.
  for (auto& o : objects) {
    // Separate tests rather than an else chain, because one object can match several of these
    // classes. The results are thrown away: the calls matter only for the memory they touch.
    if (auto* v = dynamic_cast<NSView*>(o.get())) {
      (void)v->subviews().size();
      (void)v->frame();
    }
    if (auto* p = dynamic_cast<NSPopUpButton*>(o.get())) (void)p->indexOfSelectedItem();
    if (auto* m = dynamic_cast<NSMatrix*>(o.get())) (void)m->selectedCell();
    if (auto* t = dynamic_cast<NSTabView*>(o.get())) (void)t->selectedTabViewItem();
  }
  return 0;
}
