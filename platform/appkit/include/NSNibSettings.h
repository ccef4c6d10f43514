// The settings an object takes from its nib dictionary, registered by its class the way
// outlets and actions are (QVConnections).  Each class lists its settings once, with
// typed setters:
//
//   void Field::nibSettings(QVNibSettingList& list) {
//     static const auto* s = &(new QVNibSettings<Field>)->setting("maximumLength", &Field::setMaximumLength)
//                                 .choice("style", &Field::setStyle, {{"plain", kPlain}, {"framed", kFramed}});
//     NSTextField::nibSettings(list);
//     s->addTo(*this, list);
//   }
//
// so that an object takes the settings of every class it is, the base classes' first,
// each class's in the order listed; a setting of the same name in a subclass takes the
// place of the inherited one.  The loader applies those the dictionary holds and fails
// the load on any key that no class of the object takes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "CoreFoundation.h"
#include "NSGeometry.h"
#include "NSObject.h"

class NSCell;
struct QVNibLoad;  // one load in progress (NSNib.cpp)

// The text as UTF-8; empty for none.
std::string QVNibTextOf(CFStringRef s);

// The dictionary of one object (or of one item, tab or column inside a setting) being
// applied, with the load it belongs to.  Each getter answers true with *found false when
// the key is absent, and false after an error (the load then fails with the first one).
class QVNibReader {
 public:
  QVNibReader(QVNibLoad& load, CFDictionaryRef dict, std::string name);

  // The object's place in the nib and its class, for messages.
  const std::string& name() const { return name_; }
  // The value of the key, marked as taken; null when absent.
  CFTypeRef Take(const char* key);

  bool Bool(const char* key, bool* out, bool* found);
  bool Integer(const char* key, long long* out, bool* found);
  bool Number(const char* key, double* out, bool* found);  // an integer or a real
  bool Text(const char* key, CFStringRef* out, bool* found);
  bool Array(const char* key, CFArrayRef* out, bool* found);
  bool Dictionary(const char* key, CFDictionaryRef* out, bool* found);
  bool Rect(const char* key, NSRect* out, bool* found);  // [x, y, width, height]
  // The getter for a setter's parameter type.
  template <class V>
  bool Value(const char* key, V* out, bool* found);

  // Records the error (the first one wins); always false.
  bool Fail(const std::string& what);
  // "<name>: "<key>" must be <want>"; always false.
  bool Wrong(const char* key, const char* want);
  // Every key of the dictionary was taken; else fails naming the first one left.
  bool AllUsed(const char* what);

  // A reader of a dictionary inside this one's value.
  QVNibReader Nested(CFDictionaryRef dict, std::string name) { return QVNibReader(*load_, dict, std::move(name)); }
  // An object described by a dictionary, owned by the load (and by the caller once the
  // load succeeds); null after an error.  A cell is refused: it belongs in a matrix or
  // a column.
  NSObject* MakeObject(CFTypeRef description, const std::string& where);
  // A cell, owned by the caller; without a "class" the default class.  Null after an error.
  std::unique_ptr<NSCell> MakeCell(CFTypeRef description, const std::string& where, const char* defaultClass);

 private:
  friend struct QVNibLoad;
  QVNibLoad* load_;
  CFDictionaryRef dict_;
  std::string name_;
  std::vector<std::string> used_;
};

template <class V>
bool QVNibReader::Value(const char* key, V* out, bool* found) {
  if constexpr (std::is_same_v<V, bool>) {
    return Bool(key, out, found);
  } else if constexpr (std::is_integral_v<V>) {
    long long i = 0;
    if (!Integer(key, &i, found)) return false;
    if (*found) *out = static_cast<V>(i);
    return true;
  } else if constexpr (std::is_floating_point_v<V>) {
    double d = 0;
    if (!Number(key, &d, found)) return false;
    if (*found) *out = static_cast<V>(d);
    return true;
  } else if constexpr (std::is_same_v<V, CFStringRef>) {
    return Text(key, out, found);
  } else if constexpr (std::is_same_v<V, NSRect>) {
    return Rect(key, out, found);
  } else {
    static_assert(!sizeof(V), "a nib setting takes a boolean, an integer, a real, a text or a rectangle");
  }
}

// The settings of one object, gathered from its classes before they are applied.
class QVNibSettingList {
 public:
  using Apply = std::function<bool(QVNibReader&)>;
  // A setting of the same name already listed is replaced in its place.  Those marked
  // last (a view's subviews) go after every other setting of the object.
  void add(const char* key, Apply apply, bool last = false);
  // Applies every setting in order; false after the first error.
  bool apply(QVNibReader& reader) const;

 private:
  struct Entry {
    std::string key;
    Apply apply;
    bool last;
  };
  std::vector<Entry> entries_;
};

template <class C>
class QVNibSettings {
 public:
  using Custom = std::function<bool(C&, QVNibReader&)>;

  // A setting taken by a setter of C (or of a base of C) whose parameter is a boolean,
  // an integer, a real, a text or a rectangle; applied when the dictionary has the key.
  template <class B, class R, class T>
  QVNibSettings& setting(const char* key, R (B::*setter)(T)) {
    static_assert(std::is_base_of_v<B, C>, "the setter belongs to another class");
    using V = std::remove_cv_t<std::remove_reference_t<T>>;
    return custom(key, [key, setter](C& object, QVNibReader& r) {
      V value{};
      bool found = false;
      if (!r.Value(key, &value, &found)) return false;
      if (found) (object.*setter)(value);
      return true;
    });
  }
  // A setting whose text names one of a few values.
  template <class B, class R, class T>
  QVNibSettings& choice(const char* key, R (B::*setter)(T),
                        std::vector<std::pair<std::string, std::remove_cv_t<std::remove_reference_t<T>>>> table) {
    static_assert(std::is_base_of_v<B, C>, "the setter belongs to another class");
    std::string want;
    for (size_t i = 0; i < table.size(); ++i)
      want += (i == 0 ? "" : i + 1 == table.size() ? " or " : ", ") + ("\"" + table[i].first + "\"");
    return custom(key, [key, setter, table, want](C& object, QVNibReader& r) {
      CFStringRef text = nullptr;
      bool found = false;
      if (!r.Text(key, &text, &found)) return false;
      if (!found) return true;
      std::string name = QVNibTextOf(text);
      for (const auto& [n, v] : table)
        if (n == name) {
          (object.*setter)(v);
          return true;
        }
      return r.Wrong(key, want.c_str());
    });
  }
  // A setting that reads the dictionary itself (structured values, or keys that go
  // together); called whether or not the key is there.
  QVNibSettings& custom(const char* key, Custom apply) {
    entries_.push_back({key, std::move(apply), false});
    return *this;
  }
  // The same, applied after every other setting of the object: for settings that fill
  // the object with other objects of the nib.
  QVNibSettings& contents(const char* key, Custom apply) {
    entries_.push_back({key, std::move(apply), true});
    return *this;
  }

  void addTo(C& object, QVNibSettingList& list) const {
    for (const Entry& e : entries_) {
      const Custom* apply = &e.apply;
      list.add(e.key, [&object, apply](QVNibReader& r) { return (*apply)(object, r); }, e.last);
    }
  }

 private:
  struct Entry {
    const char* key;
    Custom apply;
    bool last;
  };
  std::vector<Entry> entries_;
};
