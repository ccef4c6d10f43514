// Nibs: a bundle's resource <Name>.nib, an XML property list of this shape:
//
//   <dict>
//     <key>version</key> <integer>1</integer>
//     <key>objects</key> <array> object... </array>          the top-level objects
//     <key>outlets</key> <array> <dict> source outlet destination </dict>... </array>
//     <key>actions</key> <array> <dict> source selector target </dict>... </array>
//   </dict>
//
// An object is a dictionary with "class" (a window-system class or one a bundle
// registered), an optional "id" (needed by connections; "FilesOwner" is the owner given
// at loading) and the settings its classes take, each class registering its own
// (QVNibSettings, NSNibSettings.h).  The window system's:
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
// Outlets name the object that has the outlet, the outlet and the object it is set to;
// actions name the control, the selector it sends and its target.  An outlet that no
// connection names stays as it was (none).
//
// Loading makes every object, applies its settings, builds the view tree, then sets the
// outlets and connects the actions.  Anything that does not fit (an unknown class or
// setting, a value of the wrong type, a connection to an unknown id, an outlet the object
// lacks or whose class the value does not have, a target that does not answer the
// selector) fails the whole load: the objects made so far are freed and the owner's
// outlets that the load had set are cleared again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CoreFoundation.h"
#include "NSObject.h"

class NSBundle;

// The objects a load made that no other of them owns (views, windows, controllers);
// the caller keeps them as long as it uses the outlets.
using NSNibObjects = std::vector<std::unique_ptr<NSObject>>;

class NSNib {
 public:
  // initWithNibNamed:bundle: — the bundle's <name>.nib (localised first); classes are
  // also looked up in the bundle's exported list.  Null, with the reason, when there is
  // no such resource or it is not a property-list dictionary of version 1.
  static std::unique_ptr<NSNib> nibNamed(const std::string& name, NSBundle* bundle, std::string* error = nullptr);
  // The nib of a file, outside any bundle.
  static std::unique_ptr<NSNib> nibWithContentsOfFile(const std::string& path, std::string* error = nullptr);
  static std::unique_ptr<NSNib> nibWithData(CFDataRef data, NSBundle* bundle, std::string* error = nullptr);
  ~NSNib();

  // instantiateWithOwner:topLevelObjects: — false, with the reason, when the load fails
  // (see above) or there is no place for the objects; *objects then gains nothing.
  bool instantiateWithOwner_topLevelObjects(NSObject* owner, NSNibObjects* objects, std::string* error = nullptr);

 private:
  NSNib() = default;
  CFRef<CFDictionaryRef> plist_;
  NSBundle* bundle_ = nullptr;
  std::string name_;
};

// loadNibNamed:owner: of a bundle.
bool QVBundleLoadNibNamed(NSBundle* bundle, const std::string& name, NSObject* owner, NSNibObjects* objects,
                          std::string* error = nullptr);

#define kQVNibOwnerID "FilesOwner"
