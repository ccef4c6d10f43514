// Classes by name, for the nib loader: the window system's own classes are there from
// the start; a bundle adds its classes (QVRegisterClass, or the class list its library
// exports, QV_BUNDLE_EXPORT_CLASSES in NSBundle.h, which the loader asks as well).
#pragma once

#include <string>
#include <string_view>

#include "NSObject.h"

class NSBundle;

typedef NSObject* (*QVClassFactory)();

// A later registration of the same name replaces the earlier one.
void QVRegisterClass(const char* name, QVClassFactory factory);
void QVUnregisterClass(const char* name);
// Whether a class of that name can be made: the registry, then the loaded bundle's
// exported classes (when a bundle is given).
bool QVClassIsKnown(std::string_view name, NSBundle* bundle);
// A new object of the class, owned by the caller; null when no factory makes it.
NSObject* QVCreateObjectOfClass(std::string_view name, NSBundle* bundle);
