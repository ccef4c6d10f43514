// Nib loading: makes each object by its class, applies the settings its classes took
// (NSNibSettings.h; the window system's own classes list theirs beside their code), builds
// the view tree and connects outlets and actions.
//
// A cell is a dictionary like an object whose "class" may be left out: a matrix's cells
// are radio button cells then, a column's data cell a text cell.
#include "NSNib.h"

#include <algorithm>
#include <map>
#include <utility>

#include "AppKitInternal.h"
#include "NSBundle.h"
#include "NSButton.h"
#include "NSClassRegistry.h"
#include "NSNibSettings.h"
#include "NSWindow.h"

using qvappkit::MakeString;
using qvappkit::Utf8;

namespace {

bool IsType(CFTypeRef v, CFTypeID t) { return v && CFGetTypeID(v) == t; }

// The value is borrowed from the dictionary; null means the key is absent.
CFTypeRef Get(CFDictionaryRef d, const char* key) {
  CFRef<CFStringRef> k = MakeString(key);
  return CFDictionaryGetValue(d, k.get());
}

}  // namespace

// One load in progress.
struct QVNibLoad {
  NSBundle* bundle = nullptr;
  NSObject* owner = nullptr;
  // Does not own the objects. The owner is in here too when there is one, and so are cells that
  // have an id.
  std::map<std::string, NSObject*> ids;
  NSNibObjects made;  // every object no other object owns, in the order made
  // Outlets already set on the owner, so that a failed load can set them back to null.
  std::vector<std::string> ownerOutlets;
  std::string error;

  // Keeps the first error, since later ones are often just its consequences. It returns false so
  // that a caller can report and leave in one statement.
  bool Fail(const std::string& what) {
    if (error.empty()) error = what;
    return false;
  }

  // The returned pointer is borrowed: the object belongs to the list above.
  NSObject* MakeObject(CFTypeRef description, const std::string& where);
  // Unlike an object, a cell belongs to the caller and is not put in the list.
  std::unique_ptr<NSCell> MakeCell(CFTypeRef description, const std::string& where, const char* defaultClass);
  bool Connection(CFTypeRef c, const std::string& where, const char* k1, const char* k2, const char* k3,
                  std::string out[3]);
  // Registers the dictionary's id, if it has one, for the object; false after an error.
  static bool TakeID(QVNibReader& r, NSObject* object);
};

// ---- reading a dictionary ----

std::string QVNibTextOf(CFStringRef s) { return QVCFStringToUTF8(s); }

QVNibReader::QVNibReader(QVNibLoad& load, CFDictionaryRef dict, std::string name)
    : load_(&load), dict_(dict), name_(std::move(name)), used_{"class", "id"} {}

// Notes each key that is present and asked for. AllUsed later compares the dictionary against
// these notes.
CFTypeRef QVNibReader::Take(const char* key) {
  CFTypeRef v = Get(dict_, key);
  if (v && std::find(used_.begin(), used_.end(), key) == used_.end()) used_.push_back(key);
  return v;
}

bool QVNibReader::Fail(const std::string& what) { return load_->Fail(what); }

bool QVNibReader::Wrong(const char* key, const char* want) {
  return Fail(name_ + ": \"" + key + "\" must be " + want);
}

// Like the readers below, returns false only for a value of the wrong type. An absent key gives
// true with found set to false and leaves the output untouched, so a caller must set a default or
// test found.
bool QVNibReader::Bool(const char* key, bool* out, bool* found) {
  CFTypeRef v = Take(key);
  *found = v != nullptr;
  if (!v) return true;
  if (!IsType(v, CFBooleanGetTypeID())) return Wrong(key, "a boolean");
  *out = CFBooleanGetValue(static_cast<CFBooleanRef>(v));
  return true;
}

bool QVNibReader::Integer(const char* key, long long* out, bool* found) {
  CFTypeRef v = Take(key);
  *found = v != nullptr;
  if (!v) return true;
  // A real is refused even when its value is whole, so 3.0 is not accepted for 3.
  if (!IsType(v, CFNumberGetTypeID()) || CFNumberIsFloatType(static_cast<CFNumberRef>(v)))
    return Wrong(key, "an integer");
  CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberLongLongType, out);
  return true;
}

bool QVNibReader::Number(const char* key, double* out, bool* found) {
  CFTypeRef v = Take(key);
  *found = v != nullptr;
  if (!v) return true;
  // Integers are accepted here as well and converted to double.
  if (!IsType(v, CFNumberGetTypeID())) return Wrong(key, "a number");
  CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberDoubleType, out);
  return true;
}

// The text is borrowed from the nib's dictionary; a caller that keeps it must retain it. The same
// goes for arrays and dictionaries.
bool QVNibReader::Text(const char* key, CFStringRef* out, bool* found) {
  CFTypeRef v = Take(key);
  *found = v != nullptr;
  if (!v) return true;
  if (!IsType(v, CFStringGetTypeID())) return Wrong(key, "a text");
  *out = static_cast<CFStringRef>(v);
  return true;
}

bool QVNibReader::Array(const char* key, CFArrayRef* out, bool* found) {
  CFTypeRef v = Take(key);
  *found = v != nullptr;
  if (!v) return true;
  if (!IsType(v, CFArrayGetTypeID())) return Wrong(key, "an array");
  *out = static_cast<CFArrayRef>(v);
  return true;
}

bool QVNibReader::Dictionary(const char* key, CFDictionaryRef* out, bool* found) {
  CFTypeRef v = Take(key);
  *found = v != nullptr;
  if (!v) return true;
  if (!IsType(v, CFDictionaryGetTypeID())) return Wrong(key, "a dictionary");
  *out = static_cast<CFDictionaryRef>(v);
  return true;
}

bool QVNibReader::Rect(const char* key, NSRect* out, bool* found) {
  CFArrayRef a = nullptr;
  // Covers two cases: a wrong type has just recorded an error and gives false, while an absent key
  // gives true. It relies on the load stopping at its first error, so that none is pending here.
  if (!Array(key, &a, found) || !*found) return load_->error.empty();
  // Collected here first, so that a bad fourth entry leaves the caller's rectangle unchanged.
  double n[4];
  if (CFArrayGetCount(a) != 4) return Wrong(key, "four numbers");
  for (CFIndex i = 0; i < 4; ++i) {
    CFTypeRef v = CFArrayGetValueAtIndex(a, i);
    if (!IsType(v, CFNumberGetTypeID())) return Wrong(key, "four numbers");
    CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberDoubleType, &n[i]);
  }
  *out = NSMakeRect(n[0], n[1], n[2], n[3]);
  return true;
}

// Call this after every setting has been read, because a key nobody asked for counts as unknown.
// That way a misspelt "titel" fails the load instead of being silently ignored.
bool QVNibReader::AllUsed(const char* what) {
  CFIndex n = CFDictionaryGetCount(dict_);
  std::vector<const void*> keys(static_cast<size_t>(n));
  CFDictionaryGetKeysAndValues(dict_, keys.data(), nullptr);
  for (const void* k : keys) {
    if (!IsType(k, CFStringGetTypeID())) return Fail(name_ + ": a key that is not a text");
    std::string key = Utf8(static_cast<CFStringRef>(k));
    if (std::find(used_.begin(), used_.end(), key) == used_.end())
      return Fail(name_ + ": " + what + " takes no setting \"" + key + "\"");
  }
  return true;
}

// Goes to the same load, so a nested object shares its ids, its list of objects and its error.
NSObject* QVNibReader::MakeObject(CFTypeRef description, const std::string& where) {
  return load_->MakeObject(description, where);
}

std::unique_ptr<NSCell> QVNibReader::MakeCell(CFTypeRef description, const std::string& where,
                                              const char* defaultClass) {
  return load_->MakeCell(description, where, defaultClass);
}

// ---- the settings of an object ----

void QVNibSettingList::add(const char* key, Apply apply, bool last) {
  // A key added again replaces the earlier entry but keeps its position. As a class adds its
  // base's settings before its own, it can override how a base setting is applied without changing
  // when.
  for (Entry& e : entries_)
    if (e.key == key) {
      e.apply = std::move(apply);
      e.last = last;
      return;
    }
  entries_.push_back({key, std::move(apply), last});
}

bool QVNibSettingList::apply(QVNibReader& reader) const {
  // Two passes: the ordinary entries, then those marked last, each in the order added. With a
  // (last), b, c (last) the order is b, a, c. The first failure stops both.
  for (bool last : {false, true})
    for (const Entry& e : entries_)
      if (e.last == last && !e.apply(reader)) return false;
  return true;
}

// By default a class takes no settings, so AllUsed then refuses every key but "class" and "id".
void NSObjectProtocol::nibSettings(QVNibSettingList&) {}

namespace {

// The object's settings by every class it is.
bool ApplySettings(QVNibReader& r, NSObject* o) {
  auto* p = dynamic_cast<NSObjectProtocol*>(o);
  // An object without the protocol is not an error; it just has no settings to apply.
  if (!p) return true;
  QVNibSettingList list;
  // A virtual call, so the object's actual class fills the list, together with what its bases add.
  p->nibSettings(list);
  return list.apply(r);
}

CFStringRef ClassOf(QVNibLoad& load, CFDictionaryRef d, const std::string& where, const char* defaultClass) {
  CFTypeRef c = Get(d, "class");
  // Null has two meanings here: no class but a default to fall back on, with no error recorded, or
  // a failure with one. MakeCell tells them apart by the error.
  if (!c && defaultClass) return nullptr;
  if (!IsType(c, CFStringGetTypeID())) {
    load.Fail(where + ": needs a \"class\" text");
    return nullptr;
  }
  return static_cast<CFStringRef>(c);
}

}  // namespace

bool QVNibLoad::TakeID(QVNibReader& r, NSObject* object) {
  CFTypeRef v = Get(r.dict_, "id");
  if (!v) return true;
  if (!IsType(v, CFStringGetTypeID())) return r.Wrong("id", "a text");
  std::string key = Utf8(static_cast<CFStringRef>(v));
  QVNibLoad& load = *r.load_;
  if (key.empty() || key == kQVNibOwnerID) return load.Fail(r.name_ + ": the id \"" + key + "\" is reserved");
  // An id that is taken keeps its first object, as emplace does not replace an entry.
  if (!load.ids.emplace(key, object).second) return load.Fail(r.name_ + ": the id \"" + key + "\" is taken");
  // Later messages about this object then carry its id, as in "object 0 NSMatrix (grid)".
  r.name_ += " (" + key + ")";
  return true;
}

NSObject* QVNibLoad::MakeObject(CFTypeRef description, const std::string& where) {
  if (!IsType(description, CFDictionaryGetTypeID())) {
    Fail(where + ": must be a dictionary");
    return nullptr;
  }
  auto d = static_cast<CFDictionaryRef>(description);
  CFStringRef cls = ClassOf(*this, d, where, nullptr);
  if (!cls) return nullptr;
  std::string name = Utf8(cls);
  NSObject* o = QVCreateObjectOfClass(name, bundle);
  if (!o) {
    Fail(where + ": no bundle has registered the class " + name);
    return nullptr;
  }
  // Owned by the list from here on, so the error returns below need no cleanup. Being listed
  // before its settings run also puts an object ahead of those nested in it, which the teardown
  // from the back of the list depends on.
  made.emplace_back(o);
  if (dynamic_cast<NSCell*>(o)) {
    Fail(where + ": a cell (" + name + ") belongs in a matrix or a column");
    return nullptr;
  }
  QVNibReader r(*this, d, where + " " + name);
  // The id is registered before the settings run, so a nested object cannot claim the same one.
  if (!TakeID(r, o)) return nullptr;
  // The settings come first because reading them is what marks their keys as used.
  if (!ApplySettings(r, o) || !r.AllUsed(name.c_str())) return nullptr;
  return o;
}

std::unique_ptr<NSCell> QVNibLoad::MakeCell(CFTypeRef description, const std::string& where,
                                            const char* defaultClass) {
  if (!IsType(description, CFDictionaryGetTypeID())) {
    Fail(where + ": must be a dictionary");
    return nullptr;
  }
  auto d = static_cast<CFDictionaryRef>(description);
  CFStringRef cls = ClassOf(*this, d, where, defaultClass);
  // Without an error, a null class just means that the default is to be used.
  if (!cls && !error.empty()) return nullptr;
  std::string name = cls ? Utf8(cls) : defaultClass;
  // Held as a plain object until it proves to be a cell, so that the error returns destroy it.
  std::unique_ptr<NSObject> o(QVCreateObjectOfClass(name, bundle));
  if (!o) {
    Fail(where + ": no bundle has registered the class " + name);
    return nullptr;
  }
  auto* raw = dynamic_cast<NSCell*>(o.get());
  if (!raw) {
    Fail(where + ": " + name + " is not a cell");
    return nullptr;
  }
  // Released only after the cast succeeded and handed over at once, so the cell has exactly one
  // owner.
  o.release();
  std::unique_ptr<NSCell> cell(raw);
  // Done before the settings are applied, so that a setting in the nib has the final say. A
  // default class that is not a button cell is left as made.
  if (!cls) {
    // A matrix's cells without a class are its radio buttons.
    if (auto* b = dynamic_cast<NSButtonCell*>(raw)) b->setButtonType(NSButtonTypeRadio);
  }
  QVNibReader r(*this, d, where + " " + name);
  // The ids hold a bare pointer to the cell, so whoever receives the cell must keep it alive until
  // the connections are made.
  if (!TakeID(r, raw)) return nullptr;
  if (!ApplySettings(r, raw) || !r.AllUsed(name.c_str())) return nullptr;
  return cell;
}

bool QVNibLoad::Connection(CFTypeRef c, const std::string& where, const char* k1, const char* k2, const char* k3,
                           std::string out[3]) {
  if (!IsType(c, CFDictionaryGetTypeID())) return Fail(where + ": must be a dictionary");
  QVNibReader r(*this, static_cast<CFDictionaryRef>(c), where);
  // A connection has no class or id of its own, so the two names a reader accepts from the start
  // are dropped and would be reported as unknown.
  r.used_.clear();
  const char* keys[3] = {k1, k2, k3};
  for (int i = 0; i < 3; ++i) {
    CFStringRef s = nullptr;
    bool found = false;
    if (!r.Text(keys[i], &s, &found)) return false;
    // An empty text counts as missing, so the three results are not empty on success.
    if (!found || !CFStringGetLength(s)) return Fail(where + ": needs \"" + keys[i] + "\"");
    out[i] = Utf8(s);
  }
  return r.AllUsed("a connection");
}

namespace {

NSObject* Resolve(QVNibLoad& load, const std::string& id, const std::string& where) {
  auto it = load.ids.find(id);
  // Runs after the objects are made, so a connection can name one from anywhere in the nib,
  // whatever the order.
  if (it == load.ids.end()) {
    load.Fail(where + ": no object has the id \"" + id + "\"");
    return nullptr;
  }
  return it->second;
}

bool Connect(QVNibLoad& load, CFDictionaryRef plist) {
  CFTypeRef outlets = Get(plist, "outlets");
  if (outlets && !IsType(outlets, CFArrayGetTypeID())) return load.Fail("\"outlets\" must be an array");
  // A missing array is fine and means there is nothing to connect; the same goes for the actions
  // below.
  for (CFIndex k = 0; outlets && k < CFArrayGetCount(static_cast<CFArrayRef>(outlets)); ++k) {
    std::string where = "outlet " + std::to_string(k), w[3];
    if (!load.Connection(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(outlets), k), where, "source", "outlet",
                         "destination", w))
      return false;
    NSObject* source = Resolve(load, w[0], where);
    // The destination is looked up only when the source was found, so one null test covers both.
    NSObject* destination = source ? Resolve(load, w[2], where) : nullptr;
    if (!destination) return false;
    auto* p = dynamic_cast<NSObjectProtocol*>(source);
    if (!p || !p->setValueForKey(w[1], destination))
      return load.Fail(where + ": " + w[0] + " has no outlet \"" + w[1] + "\" that takes " + w[2]);
    // Noted only once the outlet is set, so that undoing a failed load touches no other outlet of
    // the owner.
    if (source == load.owner) load.ownerOutlets.push_back(w[1]);
  }
  CFTypeRef actions = Get(plist, "actions");
  if (actions && !IsType(actions, CFArrayGetTypeID())) return load.Fail("\"actions\" must be an array");
  for (CFIndex k = 0; actions && k < CFArrayGetCount(static_cast<CFArrayRef>(actions)); ++k) {
    std::string where = "action " + std::to_string(k), w[3];
    if (!load.Connection(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(actions), k), where, "source", "selector",
                         "target", w))
      return false;
    NSObject* source = Resolve(load, w[0], where);
    NSObject* target = source ? Resolve(load, w[2], where) : nullptr;
    if (!target) return false;
    auto* control = dynamic_cast<NSControl*>(source);
    if (!control) return load.Fail(where + ": " + w[0] + " is not a control");
    // Checked at load time, so a misspelt selector fails the whole nib instead of showing up when
    // the control is used.
    if (!QVRespondsToSelector(target, w[1]))
      return load.Fail(where + ": " + w[2] + " does not answer " + w[1]);
    control->setTarget(target);
    control->setAction(w[1]);
  }
  return true;
}

bool ReadFile(const std::string& path, CFRef<CFDataRef>* data) {
  CFRef<CFStringRef> p = MakeString(path);
  if (!p) return false;
  CFRef<CFURLRef> url(CFURLCreateWithFileSystemPath(kCFAllocatorDefault, p.get(), kCFURLPOSIXPathStyle, false));
  CFDataRef bytes = nullptr;
  SInt32 code = 0;
  if (!url || !CFURLCreateDataAndPropertiesFromResource(kCFAllocatorDefault, url.get(), &bytes, nullptr, nullptr,
                                                        &code))
    return false;
  // The call above returned data that has to be released; the holder takes over that duty.
  data->reset(bytes);
  return true;
}

}  // namespace

NSNib::~NSNib() = default;

std::unique_ptr<NSNib> NSNib::nibWithData(CFDataRef data, NSBundle* bundle, std::string* error) {
  // The caller may pass no place for the error, so it is tested before being written.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<NSNib>();
  };
  if (!data) return fail("no nib data");
  CFStringRef why = nullptr;
  CFRef<CFPropertyListRef> plist(CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data, kCFPropertyListImmutable,
                                                                 &why));
  // The error text has to be released as well. The holder lives to the end of the function, so the
  // text can still be read for the message below.
  CFRef<CFStringRef> whyHolder(why);
  if (!plist) return fail("the nib is not a property list" + (why ? ": " + Utf8(why) : std::string()));
  if (!IsType(plist.get(), CFDictionaryGetTypeID())) return fail("the nib is not a dictionary");
  auto d = static_cast<CFDictionaryRef>(plist.get());
  CFTypeRef version = Get(d, "version");
  int v = 0;
  // A missing version fails the type test, and a version such as 1.5 fails the conversion to int
  // because it would lose its fraction.
  if (!IsType(version, CFNumberGetTypeID()) || !CFNumberGetValue(static_cast<CFNumberRef>(version), kCFNumberIntType, &v) ||
      v != 1)
    return fail("the nib is not of version 1");
  // Checked here because instantiation casts this entry without testing it again.
  if (!IsType(Get(d, "objects"), CFArrayGetTypeID())) return fail("the nib has no \"objects\" array");
  std::unique_ptr<NSNib> nib(new NSNib);
  // Ownership moves from the one holder to the other, so no extra retain is needed.
  nib->plist_ = CFRef<CFDictionaryRef>(static_cast<CFDictionaryRef>(plist.release()));
  nib->bundle_ = bundle;
  return nib;
}

std::unique_ptr<NSNib> NSNib::nibWithContentsOfFile(const std::string& path, std::string* error) {
  CFRef<CFDataRef> data;
  if (!ReadFile(path, &data)) {
    if (error) *error = "cannot read the nib " + path;
    return nullptr;
  }
  // No bundle is known for a bare path, so only registered classes can be made unless nibNamed
  // sets one afterwards.
  std::unique_ptr<NSNib> nib = nibWithData(data.get(), nullptr, error);
  if (nib) nib->name_ = path;
  if (!nib && error) *error = path + ": " + *error;
  return nib;
}

std::unique_ptr<NSNib> NSNib::nibNamed(const std::string& name, NSBundle* bundle, std::string* error) {
  if (!bundle) {
    if (error) *error = "no bundle to find the nib " + name + " in";
    return nullptr;
  }
  std::string path = bundle->pathForResource(name, "nib");
  if (path.empty()) {
    if (error) *error = "the bundle " + bundle->bundlePath() + " has no nib " + name;
    return nullptr;
  }
  std::unique_ptr<NSNib> nib = nibWithContentsOfFile(path, error);
  // Set after parsing but before any object is made, which is when the bundle's exported classes
  // are looked up.
  if (nib) nib->bundle_ = bundle;
  return nib;
}

bool NSNib::instantiateWithOwner_topLevelObjects(NSObject* owner, NSNibObjects* objects, std::string* error) {
  if (!objects) {
    if (error) *error = "no place for the nib's objects";
    return false;
  }
  // All changing state of a load lives here and the property list is immutable, so a nib can be
  // instantiated more than once.
  QVNibLoad load;
  load.bundle = bundle_;
  load.owner = owner;
  // Without an owner the id is not registered, and a connection that names the owner fails as one
  // to an unknown object.
  if (owner) load.ids.emplace(kQVNibOwnerID, owner);
  bool ok = true;
  CFIndex n = CFDictionaryGetCount(plist_.get());
  std::vector<const void*> keys(static_cast<size_t>(n));
  CFDictionaryGetKeysAndValues(plist_.get(), keys.data(), nullptr);
  for (const void* k : keys) {
    std::string key = IsType(k, CFStringGetTypeID()) ? Utf8(static_cast<CFStringRef>(k)) : std::string();
    if (key != "version" && key != "objects" && key != "outlets" && key != "actions")
      ok = load.Fail("the nib takes no entry \"" + key + "\"");
  }
  auto list = static_cast<CFArrayRef>(Get(plist_.get(), "objects"));
  // Stops at the first object that fails; those made so far are destroyed below.
  for (CFIndex i = 0; ok && i < CFArrayGetCount(list); ++i)
    ok = load.MakeObject(CFArrayGetValueAtIndex(list, i), "object " + std::to_string(i)) != nullptr;
  // Waits until all objects exist, since a connection may refer to one listed later.
  if (ok) ok = Connect(load, plist_.get());
  // On failure the caller's list is left untouched. The owner's outlets set during the load become
  // null; they do not get back the values they had before.
  if (!ok) {
    // The owner must not keep pointers to the objects about to go.
    if (auto* p = dynamic_cast<NSObjectProtocol*>(owner))
      for (const std::string& outlet : load.ownerOutlets) p->setValueForKey(outlet, nullptr);
    // Objects go children first, as views do not own their subviews.
    while (!load.made.empty()) load.made.pop_back();
    if (error) *error = (name_.empty() ? std::string() : name_ + ": ") + load.error;
    return false;
  }
  // Appended in the order made, after whatever the list already held. The caller owns the objects
  // from here on.
  for (auto& o : load.made) objects->push_back(std::move(o));
  return true;
}

bool QVBundleLoadNibNamed(NSBundle* bundle, const std::string& name, NSObject* owner, NSNibObjects* objects,
                          std::string* error) {
  // The nib lives only for this call, while the objects it made stay in the caller's list. When no
  // nib is found, nibNamed has already set the error.
  std::unique_ptr<NSNib> nib = NSNib::nibNamed(name, bundle, error);
  return nib && nib->instantiateWithOwner_topLevelObjects(owner, objects, error);
}
