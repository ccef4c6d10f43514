// Nib loading.  Settings of each class, in the order they are applied (an object takes
// those of every class it is):
//
//   view          frame [x, y, w, h], hidden, identifier, tag, subviews [objects]
//   control       enabled, stringValue, intValue
//   button        buttonType ("push", "switch", "radio"), title, allowsMixedState, state
//   pop-up        items [titles, or {title, representedObject, enabled, tag}],
//                 autoenablesItems, selectedIndex
//   matrix        rows and columns, cells [cells, row by row], allowsEmptySelection,
//                 selectedRow and selectedColumn
//   text field    editable, selectable, bezeled, textColor ("black", "white", "gray")
//   tab view      tabs [{label, identifier, view: object}], selectedIndex
//   table view    columns [{identifier, title, width, editable, dataCell: cell}],
//                 allowsEmptySelection
//   box           title
//   window        title, frame (the content rectangle), subviews (of the content view)
//   cell          title, enabled, allowsMixedState, state, tag; button cells buttonType
//
// A cell is a dictionary like an object whose "class" may be left out: a matrix's cells
// are radio button cells then, a column's data cell a text cell.
#include "NSNib.h"

#include <functional>
#include <map>
#include <set>
#include <utility>

#include "AppKitInternal.h"
#include "NSBundle.h"
#include "NSButton.h"
#include "NSClassRegistry.h"
#include "NSMatrix.h"
#include "NSMenu.h"
#include "NSTabView.h"
#include "NSTableView.h"
#include "NSTextField.h"
#include "NSWindow.h"

using qvappkit::MakeString;
using qvappkit::Utf8;

namespace {

bool IsType(CFTypeRef v, CFTypeID t) { return v && CFGetTypeID(v) == t; }

CFTypeRef Get(CFDictionaryRef d, const char* key) {
  CFRef<CFStringRef> k = MakeString(key);
  return CFDictionaryGetValue(d, k.get());
}

// One load in progress.
struct Load {
  NSBundle* bundle = nullptr;
  NSObject* owner = nullptr;
  std::map<std::string, NSObject*> ids;
  NSNibObjects made;  // every object no other object owns, in the order made
  std::vector<std::string> ownerOutlets;
  std::string error;

  bool Fail(const std::string& what) {
    if (error.empty()) error = what;
    return false;
  }
};

// The settings of one dictionary being applied.
struct Applying {
  Load& load;
  CFDictionaryRef dict;
  std::string name;  // for messages
  std::set<std::string> used{"class", "id"};

  CFTypeRef Take(const char* key) {
    CFTypeRef v = Get(dict, key);
    if (v) used.insert(key);
    return v;
  }
  bool Wrong(const char* key, const char* want) {
    return load.Fail(name + ": \"" + key + "\" must be " + want);
  }
  // Each getter: true with *found false when the key is absent; false after an error.
  bool Bool(const char* key, bool* out, bool* found) {
    CFTypeRef v = Take(key);
    *found = v != nullptr;
    if (!v) return true;
    if (!IsType(v, CFBooleanGetTypeID())) return Wrong(key, "a boolean");
    *out = CFBooleanGetValue(static_cast<CFBooleanRef>(v));
    return true;
  }
  bool Integer(const char* key, long long* out, bool* found) {
    CFTypeRef v = Take(key);
    *found = v != nullptr;
    if (!v) return true;
    if (!IsType(v, CFNumberGetTypeID()) || CFNumberIsFloatType(static_cast<CFNumberRef>(v)))
      return Wrong(key, "an integer");
    CFNumberGetValue(static_cast<CFNumberRef>(v), kCFNumberLongLongType, out);
    return true;
  }
  bool Text(const char* key, CFStringRef* out, bool* found) {
    CFTypeRef v = Take(key);
    *found = v != nullptr;
    if (!v) return true;
    if (!IsType(v, CFStringGetTypeID())) return Wrong(key, "a text");
    *out = static_cast<CFStringRef>(v);
    return true;
  }
  bool Array(const char* key, CFArrayRef* out, bool* found) {
    CFTypeRef v = Take(key);
    *found = v != nullptr;
    if (!v) return true;
    if (!IsType(v, CFArrayGetTypeID())) return Wrong(key, "an array");
    *out = static_cast<CFArrayRef>(v);
    return true;
  }
  bool Dictionary(const char* key, CFDictionaryRef* out, bool* found) {
    CFTypeRef v = Take(key);
    *found = v != nullptr;
    if (!v) return true;
    if (!IsType(v, CFDictionaryGetTypeID())) return Wrong(key, "a dictionary");
    *out = static_cast<CFDictionaryRef>(v);
    return true;
  }
  bool Rect(const char* key, NSRect* out, bool* found) {
    CFArrayRef a = nullptr;
    if (!Array(key, &a, found) || !*found) return load.error.empty();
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
  // Every key of the dictionary was taken by some setting.
  bool AllUsed(const char* what) {
    CFIndex n = CFDictionaryGetCount(dict);
    std::vector<const void*> keys(static_cast<size_t>(n));
    CFDictionaryGetKeysAndValues(dict, keys.data(), nullptr);
    for (const void* k : keys) {
      if (!IsType(k, CFStringGetTypeID())) return load.Fail(name + ": a key that is not a text");
      std::string key = Utf8(static_cast<CFStringRef>(k));
      if (!used.count(key)) return load.Fail(name + ": " + what + " takes no setting \"" + key + "\"");
    }
    return true;
  }
};

NSObject* MakeObject(Load& load, CFTypeRef description, const std::string& where);
std::unique_ptr<NSCell> MakeCell(Load& load, CFTypeRef description, const std::string& where,
                                 const char* defaultClass);

// Registers the dictionary's id, if it has one, for the object; false after an error.
bool TakeID(Applying& a, NSObject* object) {
  CFTypeRef v = Get(a.dict, "id");
  if (!v) return true;
  if (!IsType(v, CFStringGetTypeID())) return a.Wrong("id", "a text");
  std::string key = Utf8(static_cast<CFStringRef>(v));
  if (key.empty() || key == kQVNibOwnerID) return a.load.Fail(a.name + ": the id \"" + key + "\" is reserved");
  if (!a.load.ids.emplace(key, object).second) return a.load.Fail(a.name + ": the id \"" + key + "\" is taken");
  a.name += " (" + key + ")";
  return true;
}

bool ApplyView(Applying& a, NSView* v) {
  bool found, b;
  long long i;
  CFStringRef s = nullptr;
  NSRect r;
  if (!a.Rect("frame", &r, &found)) return false;
  if (found) v->setFrame(r);
  if (!a.Bool("hidden", &b, &found)) return false;
  if (found) v->setHidden(b);
  if (!a.Text("identifier", &s, &found)) return false;
  if (found) v->setIdentifier(s);
  if (!a.Integer("tag", &i, &found)) return false;
  if (found) v->setTag(static_cast<NSInteger>(i));
  return true;
}

// Subviews go into the parent (a view, or a window's content view).
bool ApplySubviews(Applying& a, NSView* parent) {
  CFArrayRef list = nullptr;
  bool found = false;
  if (!a.Array("subviews", &list, &found)) return false;
  for (CFIndex k = 0; found && k < CFArrayGetCount(list); ++k) {
    std::string where = a.name + " subview " + std::to_string(k);
    NSObject* o = MakeObject(a.load, CFArrayGetValueAtIndex(list, k), where);
    if (!o) return false;
    auto* sub = dynamic_cast<NSView*>(o);
    if (!sub || dynamic_cast<NSWindow*>(o)) return a.load.Fail(where + ": is not a view");
    parent->addSubview(sub);
  }
  return true;
}

bool ApplyControl(Applying& a, NSControl* c) {
  bool found, b;
  long long i;
  CFStringRef s = nullptr;
  if (!a.Bool("enabled", &b, &found)) return false;
  if (found) c->setEnabled(b);
  if (!a.Text("stringValue", &s, &found)) return false;
  if (found) c->setStringValue(s);
  if (!a.Integer("intValue", &i, &found)) return false;
  if (found) c->setIntValue(static_cast<int>(i));
  return true;
}

bool ButtonType(Applying& a, NSButtonType* type, bool* found) {
  CFStringRef s = nullptr;
  if (!a.Text("buttonType", &s, found)) return false;
  if (!*found) return true;
  std::string t = Utf8(s);
  if (t == "push")
    *type = NSButtonTypeMomentaryPushIn;
  else if (t == "switch")
    *type = NSButtonTypeSwitch;
  else if (t == "radio")
    *type = NSButtonTypeRadio;
  else
    return a.Wrong("buttonType", "\"push\", \"switch\" or \"radio\"");
  return true;
}

bool ApplyButton(Applying& a, NSButton* button) {
  bool found, b;
  long long i;
  CFStringRef s = nullptr;
  NSButtonType type;
  if (!ButtonType(a, &type, &found)) return false;
  if (found) button->setButtonType(type);
  if (!a.Text("title", &s, &found)) return false;
  if (found) button->setTitle(s);
  if (!a.Bool("allowsMixedState", &b, &found)) return false;
  if (found) button->setAllowsMixedState(b);
  if (!a.Integer("state", &i, &found)) return false;
  if (found) button->setState(static_cast<NSControlStateValue>(i));
  return true;
}

bool ApplyPopUp(Applying& a, NSPopUpButton* popUp) {
  bool found, b;
  long long i;
  CFArrayRef items = nullptr;
  if (!a.Array("items", &items, &found)) return false;
  for (CFIndex k = 0; found && k < CFArrayGetCount(items); ++k) {
    CFTypeRef v = CFArrayGetValueAtIndex(items, k);
    std::string where = a.name + " item " + std::to_string(k);
    NSMenu* menu = popUp->menu();
    if (IsType(v, CFStringGetTypeID())) {
      menu->addItemWithTitle_action_keyEquivalent(static_cast<CFStringRef>(v), std::string(), CFSTR(""));
      continue;
    }
    if (!IsType(v, CFDictionaryGetTypeID())) return a.load.Fail(where + ": must be a text or a dictionary");
    Applying item{a.load, static_cast<CFDictionaryRef>(v), where};
    CFStringRef title = nullptr, represented = nullptr;
    bool hasTitle, hasRepresented, enabled, hasEnabled, hasTag;
    long long tag;
    if (!item.Text("title", &title, &hasTitle) || !item.Text("representedObject", &represented, &hasRepresented) ||
        !item.Bool("enabled", &enabled, &hasEnabled) || !item.Integer("tag", &tag, &hasTag) || !item.AllUsed("an item"))
      return false;
    NSMenuItem* m = menu->addItemWithTitle_action_keyEquivalent(title, std::string(), CFSTR(""));
    if (hasRepresented) m->setRepresentedObject(represented);
    if (hasEnabled) m->setEnabled(enabled);
    if (hasTag) m->setTag(static_cast<NSInteger>(tag));
  }
  if (!a.Bool("autoenablesItems", &b, &found)) return false;
  if (found) popUp->setAutoenablesItems(b);
  if (!a.Integer("selectedIndex", &i, &found)) return false;
  if (found) popUp->selectItemAtIndex(static_cast<NSInteger>(i));
  return true;
}

bool ApplyMatrix(Applying& a, NSMatrix* m) {
  bool hasRows, hasColumns, found, b;
  long long rows = 0, columns = 0, row, column;
  if (!a.Integer("rows", &rows, &hasRows) || !a.Integer("columns", &columns, &hasColumns)) return false;
  if (hasRows != hasColumns) return a.load.Fail(a.name + ": \"rows\" and \"columns\" go together");
  if (rows < 0 || columns < 0) return a.load.Fail(a.name + ": a matrix cannot have fewer than 0 rows or columns");
  // Every cell is made at once: a nib asking for millions would exhaust memory (or
  // overflow the count) long before any pane could lay them out.
  constexpr long long kMaxMatrixCells = 4096;
  if (rows > kMaxMatrixCells || columns > kMaxMatrixCells || rows * columns > kMaxMatrixCells)
    return a.load.Fail(a.name + ": a matrix cannot have more than " + std::to_string(kMaxMatrixCells) + " cells");
  if (hasRows) m->renewRows_columns(static_cast<NSInteger>(rows), static_cast<NSInteger>(columns));
  CFArrayRef cells = nullptr;
  if (!a.Array("cells", &cells, &found)) return false;
  if (found) {
    if (CFArrayGetCount(cells) != m->numberOfRows() * m->numberOfColumns())
      return a.load.Fail(a.name + ": \"cells\" must hold rows times columns cells");
    for (CFIndex k = 0; k < CFArrayGetCount(cells); ++k) {
      std::unique_ptr<NSCell> cell =
          MakeCell(a.load, CFArrayGetValueAtIndex(cells, k), a.name + " cell " + std::to_string(k), "NSButtonCell");
      if (!cell) return false;
      NSInteger r = k / m->numberOfColumns(), c = k % m->numberOfColumns();
      m->putCell_atRow_column(std::move(cell), r, c);
    }
  }
  if (!a.Bool("allowsEmptySelection", &b, &found)) return false;
  if (found) m->setAllowsEmptySelection(b);
  bool hasRow, hasColumn;
  if (!a.Integer("selectedRow", &row, &hasRow) || !a.Integer("selectedColumn", &column, &hasColumn)) return false;
  if (hasRow != hasColumn) return a.load.Fail(a.name + ": \"selectedRow\" and \"selectedColumn\" go together");
  if (hasRow) m->selectCellAtRow_column(static_cast<NSInteger>(row), static_cast<NSInteger>(column));
  return true;
}

bool ApplyTextField(Applying& a, NSTextField* f) {
  bool found, b;
  CFStringRef s = nullptr;
  if (!a.Bool("editable", &b, &found)) return false;
  if (found) f->setEditable(b);
  if (!a.Bool("selectable", &b, &found)) return false;
  if (found) f->setSelectable(b);
  if (!a.Bool("bezeled", &b, &found)) return false;
  if (found) f->setBezeled(b);
  if (!a.Text("textColor", &s, &found)) return false;
  if (found) {
    std::string c = Utf8(s);
    if (c == "black")
      f->setTextColor(NSColor::blackColor());
    else if (c == "white")
      f->setTextColor(NSColor::whiteColor());
    else if (c == "gray")
      f->setTextColor(NSColor::grayColor());
    else
      return a.Wrong("textColor", "\"black\", \"white\" or \"gray\"");
  }
  return true;
}

bool ApplyTabView(Applying& a, NSTabView* t) {
  bool found = false;
  long long i;
  CFArrayRef tabs = nullptr;
  if (!a.Array("tabs", &tabs, &found)) return false;
  for (CFIndex k = 0; found && k < CFArrayGetCount(tabs); ++k) {
    CFTypeRef v = CFArrayGetValueAtIndex(tabs, k);
    std::string where = a.name + " tab " + std::to_string(k);
    if (!IsType(v, CFDictionaryGetTypeID())) return a.load.Fail(where + ": must be a dictionary");
    Applying tab{a.load, static_cast<CFDictionaryRef>(v), where};
    CFStringRef label = nullptr, identifier = nullptr;
    bool hasLabel, hasIdentifier, hasView;
    CFDictionaryRef viewDict = nullptr;
    if (!tab.Text("label", &label, &hasLabel) || !tab.Text("identifier", &identifier, &hasIdentifier) ||
        !tab.Dictionary("view", &viewDict, &hasView) || !tab.AllUsed("a tab"))
      return false;
    auto item = std::make_unique<NSTabViewItem>(hasIdentifier ? static_cast<CFTypeRef>(identifier) : nullptr);
    if (hasLabel) item->setLabel(label);
    if (hasView) {
      NSObject* o = MakeObject(a.load, viewDict, where + " view");
      if (!o) return false;
      auto* view = dynamic_cast<NSView*>(o);
      if (!view || dynamic_cast<NSWindow*>(o)) return a.load.Fail(where + ": its view is not a view");
      item->setView(view);
    }
    t->addTabViewItem(std::move(item));
  }
  if (!a.Integer("selectedIndex", &i, &found)) return false;
  if (found) t->selectTabViewItemAtIndex(static_cast<NSInteger>(i));
  return true;
}

bool ApplyTableView(Applying& a, NSTableView* t) {
  bool found, b;
  CFArrayRef columns = nullptr;
  if (!a.Array("columns", &columns, &found)) return false;
  for (CFIndex k = 0; found && k < CFArrayGetCount(columns); ++k) {
    CFTypeRef v = CFArrayGetValueAtIndex(columns, k);
    std::string where = a.name + " column " + std::to_string(k);
    if (!IsType(v, CFDictionaryGetTypeID())) return a.load.Fail(where + ": must be a dictionary");
    Applying col{a.load, static_cast<CFDictionaryRef>(v), where};
    CFStringRef identifier = nullptr, title = nullptr;
    bool hasIdentifier, hasTitle, hasWidth, hasEditable, editable;
    long long width;
    CFTypeRef cell = col.Take("dataCell");
    if (!col.Text("identifier", &identifier, &hasIdentifier) || !col.Text("title", &title, &hasTitle) ||
        !col.Integer("width", &width, &hasWidth) || !col.Bool("editable", &editable, &hasEditable) ||
        !col.AllUsed("a column"))
      return false;
    if (!hasIdentifier) return a.load.Fail(where + ": a column needs an \"identifier\"");
    auto column = std::make_unique<NSTableColumn>(identifier);
    if (hasTitle) column->setTitle(title);
    if (hasWidth) column->setWidth(static_cast<CGFloat>(width));
    if (hasEditable) column->setEditable(editable);
    if (cell) {
      std::unique_ptr<NSCell> c = MakeCell(a.load, cell, where + " data cell", "NSTextFieldCell");
      if (!c) return false;
      column->setDataCell(std::move(c));
    }
    t->addTableColumn(std::move(column));
  }
  if (!a.Bool("allowsEmptySelection", &b, &found)) return false;
  if (found) t->setAllowsEmptySelection(b);
  return true;
}

bool ApplyWindow(Applying& a, NSWindow* w) {
  bool found = false;
  CFStringRef s = nullptr;
  NSRect r;
  if (!a.Text("title", &s, &found)) return false;
  if (found) w->setTitle(s);
  if (!a.Rect("frame", &r, &found)) return false;
  if (found) {
    w->setFrame(r);
    w->contentView()->setFrame(NSMakeRect(0, 0, r.size.width, r.size.height));
  }
  return ApplySubviews(a, w->contentView());
}

bool ApplyCell(Applying& a, NSCell* c) {
  bool found, b;
  long long i;
  CFStringRef s = nullptr;
  if (auto* bc = dynamic_cast<NSButtonCell*>(c)) {
    NSButtonType type;
    if (!ButtonType(a, &type, &found)) return false;
    if (found) bc->setButtonType(type);
  }
  if (!a.Text("title", &s, &found)) return false;
  if (found) c->setTitle(s);
  if (!a.Bool("enabled", &b, &found)) return false;
  if (found) c->setEnabled(b);
  if (!a.Bool("allowsMixedState", &b, &found)) return false;
  if (found) c->setAllowsMixedState(b);
  if (!a.Integer("state", &i, &found)) return false;
  if (found) c->setState(static_cast<NSControlStateValue>(i));
  if (!a.Integer("tag", &i, &found)) return false;
  if (found) c->setTag(static_cast<NSInteger>(i));
  return true;
}

// The object's settings by every class it is, then its subviews.
bool ApplySettings(Applying& a, NSObject* o) {
  if (auto* w = dynamic_cast<NSWindow*>(o)) return ApplyWindow(a, w);
  if (auto* v = dynamic_cast<NSView*>(o)) {
    if (!ApplyView(a, v)) return false;
    if (auto* c = dynamic_cast<NSControl*>(o); c && !ApplyControl(a, c)) return false;
    if (auto* b = dynamic_cast<NSButton*>(o); b && !ApplyButton(a, b)) return false;
    if (auto* p = dynamic_cast<NSPopUpButton*>(o); p && !ApplyPopUp(a, p)) return false;
    if (auto* m = dynamic_cast<NSMatrix*>(o); m && !ApplyMatrix(a, m)) return false;
    if (auto* f = dynamic_cast<NSTextField*>(o); f && !ApplyTextField(a, f)) return false;
    if (auto* t = dynamic_cast<NSTabView*>(o); t && !ApplyTabView(a, t)) return false;
    if (auto* t = dynamic_cast<NSTableView*>(o); t && !ApplyTableView(a, t)) return false;
    if (auto* x = dynamic_cast<NSBox*>(o)) {
      bool found = false;
      CFStringRef s = nullptr;
      if (!a.Text("title", &s, &found)) return false;
      if (found) x->setTitle(s);
    }
    return ApplySubviews(a, v);
  }
  if (auto* c = dynamic_cast<NSCell*>(o)) return ApplyCell(a, c);
  return true;
}

CFStringRef ClassOf(Load& load, CFDictionaryRef d, const std::string& where, const char* defaultClass) {
  CFTypeRef c = Get(d, "class");
  if (!c && defaultClass) return nullptr;
  if (!IsType(c, CFStringGetTypeID())) {
    load.Fail(where + ": needs a \"class\" text");
    return nullptr;
  }
  return static_cast<CFStringRef>(c);
}

NSObject* MakeObject(Load& load, CFTypeRef description, const std::string& where) {
  if (!IsType(description, CFDictionaryGetTypeID())) {
    load.Fail(where + ": must be a dictionary");
    return nullptr;
  }
  auto d = static_cast<CFDictionaryRef>(description);
  CFStringRef cls = ClassOf(load, d, where, nullptr);
  if (!cls) return nullptr;
  std::string name = Utf8(cls);
  NSObject* o = QVCreateObjectOfClass(name, load.bundle);
  if (!o) {
    load.Fail(where + ": no bundle has registered the class " + name);
    return nullptr;
  }
  load.made.emplace_back(o);
  if (dynamic_cast<NSCell*>(o)) {
    load.Fail(where + ": a cell (" + name + ") belongs in a matrix or a column");
    return nullptr;
  }
  Applying a{load, d, where + " " + name};
  if (!TakeID(a, o)) return nullptr;
  if (!ApplySettings(a, o) || !a.AllUsed(name.c_str())) return nullptr;
  return o;
}

std::unique_ptr<NSCell> MakeCell(Load& load, CFTypeRef description, const std::string& where,
                                 const char* defaultClass) {
  if (!IsType(description, CFDictionaryGetTypeID())) {
    load.Fail(where + ": must be a dictionary");
    return nullptr;
  }
  auto d = static_cast<CFDictionaryRef>(description);
  CFStringRef cls = ClassOf(load, d, where, defaultClass);
  if (!cls && !load.error.empty()) return nullptr;
  std::string name = cls ? Utf8(cls) : defaultClass;
  std::unique_ptr<NSObject> o(QVCreateObjectOfClass(name, load.bundle));
  if (!o) {
    load.Fail(where + ": no bundle has registered the class " + name);
    return nullptr;
  }
  auto* raw = dynamic_cast<NSCell*>(o.get());
  if (!raw) {
    load.Fail(where + ": " + name + " is not a cell");
    return nullptr;
  }
  o.release();
  std::unique_ptr<NSCell> cell(raw);
  if (!cls) {
    // A matrix's cells without a class are its radio buttons.
    if (auto* b = dynamic_cast<NSButtonCell*>(raw)) b->setButtonType(NSButtonTypeRadio);
  }
  Applying a{load, d, where + " " + name};
  if (!TakeID(a, raw)) return nullptr;
  if (!ApplyCell(a, raw) || !a.AllUsed(name.c_str())) return nullptr;
  return cell;
}

bool Connection(Load& load, CFTypeRef c, const std::string& where, const char* k1, const char* k2, const char* k3,
                std::string out[3]) {
  if (!IsType(c, CFDictionaryGetTypeID())) return load.Fail(where + ": must be a dictionary");
  Applying a{load, static_cast<CFDictionaryRef>(c), where};
  a.used.clear();
  const char* keys[3] = {k1, k2, k3};
  for (int i = 0; i < 3; ++i) {
    CFStringRef s = nullptr;
    bool found = false;
    if (!a.Text(keys[i], &s, &found)) return false;
    if (!found || !CFStringGetLength(s)) return load.Fail(where + ": needs \"" + keys[i] + "\"");
    out[i] = Utf8(s);
  }
  return a.AllUsed("a connection");
}

NSObject* Resolve(Load& load, const std::string& id, const std::string& where) {
  auto it = load.ids.find(id);
  if (it == load.ids.end()) {
    load.Fail(where + ": no object has the id \"" + id + "\"");
    return nullptr;
  }
  return it->second;
}

bool Connect(Load& load, CFDictionaryRef plist) {
  CFTypeRef outlets = Get(plist, "outlets");
  if (outlets && !IsType(outlets, CFArrayGetTypeID())) return load.Fail("\"outlets\" must be an array");
  for (CFIndex k = 0; outlets && k < CFArrayGetCount(static_cast<CFArrayRef>(outlets)); ++k) {
    std::string where = "outlet " + std::to_string(k), w[3];
    if (!Connection(load, CFArrayGetValueAtIndex(static_cast<CFArrayRef>(outlets), k), where, "source", "outlet",
                    "destination", w))
      return false;
    NSObject* source = Resolve(load, w[0], where);
    NSObject* destination = source ? Resolve(load, w[2], where) : nullptr;
    if (!destination) return false;
    auto* p = dynamic_cast<NSObjectProtocol*>(source);
    if (!p || !p->setValueForKey(w[1], destination))
      return load.Fail(where + ": " + w[0] + " has no outlet \"" + w[1] + "\" that takes " + w[2]);
    if (source == load.owner) load.ownerOutlets.push_back(w[1]);
  }
  CFTypeRef actions = Get(plist, "actions");
  if (actions && !IsType(actions, CFArrayGetTypeID())) return load.Fail("\"actions\" must be an array");
  for (CFIndex k = 0; actions && k < CFArrayGetCount(static_cast<CFArrayRef>(actions)); ++k) {
    std::string where = "action " + std::to_string(k), w[3];
    if (!Connection(load, CFArrayGetValueAtIndex(static_cast<CFArrayRef>(actions), k), where, "source", "selector",
                    "target", w))
      return false;
    NSObject* source = Resolve(load, w[0], where);
    NSObject* target = source ? Resolve(load, w[2], where) : nullptr;
    if (!target) return false;
    auto* control = dynamic_cast<NSControl*>(source);
    if (!control) return load.Fail(where + ": " + w[0] + " is not a control");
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
  data->reset(bytes);
  return true;
}

}  // namespace

NSNib::~NSNib() = default;

std::unique_ptr<NSNib> NSNib::nibWithData(CFDataRef data, NSBundle* bundle, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return std::unique_ptr<NSNib>();
  };
  if (!data) return fail("no nib data");
  CFStringRef why = nullptr;
  CFRef<CFPropertyListRef> plist(CFPropertyListCreateFromXMLData(kCFAllocatorDefault, data, kCFPropertyListImmutable,
                                                                 &why));
  CFRef<CFStringRef> whyHolder(why);
  if (!plist) return fail("the nib is not a property list" + (why ? ": " + Utf8(why) : std::string()));
  if (!IsType(plist.get(), CFDictionaryGetTypeID())) return fail("the nib is not a dictionary");
  auto d = static_cast<CFDictionaryRef>(plist.get());
  CFTypeRef version = Get(d, "version");
  int v = 0;
  if (!IsType(version, CFNumberGetTypeID()) || !CFNumberGetValue(static_cast<CFNumberRef>(version), kCFNumberIntType, &v) ||
      v != 1)
    return fail("the nib is not of version 1");
  if (!IsType(Get(d, "objects"), CFArrayGetTypeID())) return fail("the nib has no \"objects\" array");
  std::unique_ptr<NSNib> nib(new NSNib);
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
  if (nib) nib->bundle_ = bundle;
  return nib;
}

bool NSNib::instantiateWithOwner_topLevelObjects(NSObject* owner, NSNibObjects* objects, std::string* error) {
  if (!objects) {
    if (error) *error = "no place for the nib's objects";
    return false;
  }
  Load load;
  load.bundle = bundle_;
  load.owner = owner;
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
  for (CFIndex i = 0; ok && i < CFArrayGetCount(list); ++i)
    ok = MakeObject(load, CFArrayGetValueAtIndex(list, i), "object " + std::to_string(i)) != nullptr;
  if (ok) ok = Connect(load, plist_.get());
  if (!ok) {
    // The owner must not keep pointers to the objects about to go.
    if (auto* p = dynamic_cast<NSObjectProtocol*>(owner))
      for (const std::string& outlet : load.ownerOutlets) p->setValueForKey(outlet, nullptr);
    // Objects go children first, as views do not own their subviews.
    while (!load.made.empty()) load.made.pop_back();
    if (error) *error = (name_.empty() ? std::string() : name_ + ": ") + load.error;
    return false;
  }
  for (auto& o : load.made) objects->push_back(std::move(o));
  return true;
}

bool QVBundleLoadNibNamed(NSBundle* bundle, const std::string& name, NSObject* owner, NSNibObjects* objects,
                          std::string* error) {
  std::unique_ptr<NSNib> nib = NSNib::nibNamed(name, bundle, error);
  return nib && nib->instantiateWithOwner_topLevelObjects(owner, objects, error);
}
