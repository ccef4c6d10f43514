/*
 * Makes objects from class names, as when a nib names the class it wants. One process-wide table,
 * guarded by a mutex, starts with the built-in classes and can be extended or reduced at run time.
 * A name missing there is looked up in the given bundle, and an unknown name yields null.
 */
#include "NSClassRegistry.h"

#include <map>
#include <mutex>
#include <string>

#include "NSBundle.h"
#include "NSButton.h"
#include "NSMatrix.h"
#include "NSMenu.h"
#include "NSTabView.h"
#include "NSTableView.h"
#include "NSTextField.h"
#include "NSWindow.h"

namespace {

template <class T>
NSObject* Make() {
  return new T();
}

struct Registry {
  std::mutex lock;
  // std::less<> allows lookup by string_view without building a std::string for each search.
  std::map<std::string, QVClassFactory, std::less<>> classes = {
      {"NSView", Make<NSView>},
      {"NSControl", Make<NSControl>},
      {"NSBox", Make<NSBox>},
      {"NSImageView", Make<NSImageView>},
      {"NSButton", Make<NSButton>},
      {"NSPopUpButton", Make<NSPopUpButton>},
      {"NSMatrix", Make<NSMatrix>},
      {"NSTabView", Make<NSTabView>},
      {"NSTextField", Make<NSTextField>},
      {"NSSecureTextField", Make<NSSecureTextField>},
      {"NSTableView", Make<NSTableView>},
      {"NSWindow", Make<NSWindow>},
      {"NSCell", Make<NSCell>},
      {"NSButtonCell", Make<NSButtonCell>},
      {"NSTextFieldCell", Make<NSTextFieldCell>},
      {"NSImageCell", Make<NSImageCell>},
  };
};

Registry& TheRegistry() {
  // Never deleted, so the table remains usable while static destructors run at exit.
  static Registry* r = new Registry;
  return *r;
}

QVClassFactory Find(std::string_view name, NSBundle* bundle) {
  {
    // This block ends the lock before the bundle is asked. The mutex is not recursive, so a call
    // back into the registry from there would otherwise deadlock.
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.classes.find(name);
    if (it != r.classes.end()) return it->second;
  }
  // A bundle that is not loaded is passed over, not loaded on demand.
  if (bundle && bundle->isLoaded()) {
    // classNamed takes a C string, and a string_view need not end in a null character.
    std::string n(name);
    if (const QVBundleClass* c = bundle->classNamed(n.c_str())) return c->create;
  }
  return nullptr;
}

}  // namespace

void QVRegisterClass(const char* name, QVClassFactory factory) {
  if (!name || !factory) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  // Replaces an existing entry, built-in ones included; unregistering that name later removes it
  // and does not bring the earlier factory back.
  r.classes[name] = factory;
}

void QVUnregisterClass(const char* name) {
  if (!name) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.classes.find(std::string_view(name));
  if (it != r.classes.end()) r.classes.erase(it);
}

bool QVClassIsKnown(std::string_view name, NSBundle* bundle) { return Find(name, bundle) != nullptr; }

NSObject* QVCreateObjectOfClass(std::string_view name, NSBundle* bundle) {
  QVClassFactory f = Find(name, bundle);
  // The factory runs with the lock released, so a constructor may itself register or create
  // classes.
  return f ? f() : nullptr;
}
