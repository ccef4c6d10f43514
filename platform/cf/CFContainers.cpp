// Arrays and dictionaries.
#include <algorithm>

#include "CFInternal.h"

// Implements ordered arrays and hashed dictionaries that either own their contents or hold bare
// pointers, as chosen at creation by passing callbacks or null. Dictionaries keep their pairs in
// entries and find them through slots, a table of positions in entries, so the two must change
// together. Storing a value in an owning container retains it, and removal or destruction releases
// it once. Dictionary writes go through Put, lookups through CFDictionaryGetValueIfPresent.
// Releasing can destroy a value and run further code, so removals first take the value out of the
// container and release it last.
const CFArrayCallBacks kCFTypeArrayCallBacks = {0};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0};
// Recognised by its address: CFDictionaryCreate compares the pointer it is given with this one to
// decide whether mutable string keys are copied.
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {1};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0};

// ---- arrays ----
QVCFArray::~QVCFArray() {
  if (retainsValues)
    for (auto v : values) CFRelease(v);
}

// Calls that change an array go through this cast and quietly do nothing when it yields null.
static QVCFArray* MutableArray(CFMutableArrayRef a) { return QVAsMutable<QVCFArray>(a, kQVTypeArray); }
static const QVCFArray* Array(CFArrayRef a) { return QVAs<QVCFArray>(a, kQVTypeArray); }

// With null callbacks the elements are stored as bare pointers, and the caller must keep whatever
// they point to alive. A negative count, or a missing list with a positive count, gives nullptr.
CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFArrayCallBacks* cb) {
  if (numValues < 0 || (numValues > 0 && !values)) return nullptr;
  auto* a = new QVCFArray(cb != nullptr, false);
  for (CFIndex i = 0; i < numValues; ++i) {
    if (a->retainsValues) CFRetain(values[i]);
    a->values.push_back(values[i]);
  }
  return a;
}

// The copy is shallow: it has its own list but shares the elements, and it takes over the source's
// choice of owning them or not. The extra retains let either array be destroyed first.
CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef array) {
  const QVCFArray* src = Array(array);
  if (!src) return nullptr;
  auto* a = new QVCFArray(src->retainsValues, false);
  a->values = src->values;
  if (a->retainsValues)
    for (auto v : a->values) CFRetain(v);
  return a;
}

// The capacity is ignored and sets no limit on the size.
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks* cb) {
  return new QVCFArray(cb != nullptr, true);
}

CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef, CFIndex, CFArrayRef array) {
  const QVCFArray* src = Array(array);
  if (!src) return nullptr;
  auto* a = new QVCFArray(src->retainsValues, true);
  a->values = src->values;
  if (a->retainsValues)
    for (auto v : a->values) CFRetain(v);
  return a;
}

CFIndex CFArrayGetCount(CFArrayRef array) {
  const QVCFArray* a = Array(array);
  return a ? static_cast<CFIndex>(a->values.size()) : 0;
}

// The result is borrowed, so a caller that needs it beyond the next change to the array must
// retain it. An index out of range gives nullptr, which a stored null gives as well.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex idx) {
  const QVCFArray* a = Array(array);
  if (!a || idx < 0 || static_cast<size_t>(idx) >= a->values.size()) return nullptr;
  return a->values[static_cast<size_t>(idx)];
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef array, CFRange range, const void* value) {
  const QVCFArray* a = Array(array);
  if (!a) return kCFNotFound;
  // The range is cut to the array: location 3 with length 10 in an array of five looks at indexes
  // 3 and 4.
  CFIndex end = std::min<CFIndex>(range.location + range.length, static_cast<CFIndex>(a->values.size()));
  for (CFIndex i = std::max<CFIndex>(range.location, 0); i < end; ++i) {
    const void* v = a->values[static_cast<size_t>(i)];
    // Comparing by content is limited to owning arrays, because the pointers in others need not be
    // objects that CFEqual could read.
    if (v == value || (a->retainsValues && CFEqual(v, value))) return i;
  }
  return kCFNotFound;
}

Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void* value) {
  return CFArrayGetFirstIndexOfValue(array, range, value) != kCFNotFound;
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
  QVCFArray* a = MutableArray(array);
  if (!a) return;
  if (a->retainsValues) CFRetain(value);
  a->values.push_back(value);
}

// An index equal to the count is valid and appends; anything beyond it is ignored, so no gaps can
// arise.
void CFArrayInsertValueAtIndex(CFMutableArrayRef array, CFIndex idx, const void* value) {
  QVCFArray* a = MutableArray(array);
  if (!a || idx < 0 || static_cast<size_t>(idx) > a->values.size()) return;
  if (a->retainsValues) CFRetain(value);
  a->values.insert(a->values.begin() + idx, value);
}

void CFArraySetValueAtIndex(CFMutableArrayRef array, CFIndex idx, const void* value) {
  QVCFArray* a = MutableArray(array);
  if (!a || idx < 0 || static_cast<size_t>(idx) > a->values.size()) return;
  // Setting the position just past the end appends. That path must leave here, since there is no
  // old value to replace and CFArrayAppendValue does its own retain.
  if (static_cast<size_t>(idx) == a->values.size()) {
    CFArrayAppendValue(array, value);
    return;
  }
  // The new value is retained before the old one is released; if both are the same object with a
  // single owner, the opposite order would destroy it while it is being stored.
  if (a->retainsValues) CFRetain(value);
  const void* old = a->values[static_cast<size_t>(idx)];
  a->values[static_cast<size_t>(idx)] = value;
  if (a->retainsValues) CFRelease(old);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex idx) {
  QVCFArray* a = MutableArray(array);
  if (!a || idx < 0 || static_cast<size_t>(idx) >= a->values.size()) return;
  const void* old = a->values[static_cast<size_t>(idx)];
  a->values.erase(a->values.begin() + idx);
  if (a->retainsValues) CFRelease(old);
}

void CFArrayRemoveAllValues(CFMutableArrayRef array) {
  QVCFArray* a = MutableArray(array);
  if (!a) return;
  std::vector<const void*> old;
  // The array is already empty when the releases run, so code triggered by a destructor does not
  // meet released pointers in it.
  old.swap(a->values);
  if (a->retainsValues)
    for (auto v : old) CFRelease(v);
}

// A range that does not lie wholly inside the other array appends nothing, instead of being cut
// short.
void CFArrayAppendArray(CFMutableArrayRef array, CFArrayRef other, CFRange range) {
  const QVCFArray* o = Array(other);
  if (!o || range.location < 0 || range.length < 0 ||
      static_cast<size_t>(range.location + range.length) > o->values.size())
    return;
  // The copy makes it possible to append an array to itself, where growing the list would
  // invalidate iterators into it. With elements a, b, c, appending range 1, 2 of itself gives a,
  // b, c, b, c.
  std::vector<const void*> copy(o->values.begin() + range.location, o->values.begin() + range.location + range.length);
  for (auto v : copy) CFArrayAppendValue(array, v);
}

// ---- dictionaries ----
QVCFDictionary::~QVCFDictionary() {
  for (auto& [k, v, h] : entries) {
    if (keysByValue) CFRelease(k);
    if (retainsValues) CFRelease(v);
  }
}

static const QVCFDictionary* Dict(CFDictionaryRef d) { return QVAs<QVCFDictionary>(d, kQVTypeDictionary); }
static QVCFDictionary* MutableDict(CFMutableDictionaryRef d) {
  return QVAsMutable<QVCFDictionary>(d, kQVTypeDictionary);
}

// Only the presence of the callbacks is recorded, not which set was passed; copying of string keys
// must therefore be requested on each call to Put.
static QVCFDictionary* NewDict(const CFDictionaryKeyCallBacks* kcb, const CFDictionaryValueCallBacks* vcb, bool m) {
  return new QVCFDictionary(kcb != nullptr, vcb != nullptr, m);
}

// Keys of kCFCopyStringDictionaryKeyCallBacks are copied, so that a mutable string
// used as a key cannot change under the dictionary.
static const void* KeyToStore(QVCFDictionary* d, const void* key, bool copyStrings) {
  if (!d->keysByValue) return key;
  if (copyStrings && QVObj(key)->type == kQVTypeString && QVObj(key)->mutable_)
    return CFStringCreateCopy(nullptr, static_cast<CFStringRef>(key));
  // Both the copy and this retain give the dictionary one reference of its own to the key, which
  // is released on removal or destruction.
  return CFRetain(key);
}

// The single path for storing a pair. With neither flag it adds or replaces; addOnly leaves an
// existing value alone and replaceOnly ignores an absent key. On replacement the stored key stays
// and the passed one is not retained.
static void Put(QVCFDictionary* d, const void* key, const void* value, bool replaceOnly, bool addOnly,
                bool copyStrings = false) {
  // Keys compared by value must be objects that can be hashed, so null is refused; for
  // bare-pointer keys null is a key like others.
  if (d->keysByValue && !key) return;
  size_t h = d->HashOf(key);
  long at = d->Find(key, h);
  if (at >= 0) {
    if (addOnly) return;
    auto& slot = d->entries[static_cast<size_t>(at)];
    // Retaining first keeps the value alive when it is stored again under the key it already has.
    if (d->retainsValues) CFRetain(value);
    const void* old = slot.value;
    slot.value = value;
    if (d->retainsValues) CFRelease(old);
    return;
  }
  if (replaceOnly) return;
  const void* k = KeyToStore(d, key, copyStrings);
  if (d->retainsValues) CFRetain(value);
  d->entries.push_back({k, value, h});
  // Keeps the table at most half full. With 8 slots the fifth entry makes 10 > 8 and calls
  // Reserve, while the fourth is just placed. An empty table takes the Reserve path at once, since
  // 2 > 0. The entry must already be in the list, because both calls work from it.
  if (d->entries.size() * 2 > d->slots.size()) d->Reserve(d->entries.size());
  else d->Place(d->entries.size() - 1);
}

// Pairs are stored in order, so with a repeated key the last value wins and the count is smaller
// than n.
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex n,
                                   const CFDictionaryKeyCallBacks* kcb, const CFDictionaryValueCallBacks* vcb) {
  if (n < 0 || (n > 0 && (!keys || !values))) return nullptr;
  QVCFDictionary* d = NewDict(kcb, vcb, false);
  for (CFIndex i = 0; i < n; ++i) Put(d, keys[i], values[i], false, false, kcb == &kCFCopyStringDictionaryKeyCallBacks);
  return d;
}

static QVCFDictionary* CopyDict(const QVCFDictionary* src, bool m) {
  auto* d = new QVCFDictionary(src->keysByValue, src->retainsValues, m);
  d->entries = src->entries;
  for (auto& e : d->entries) {
    if (d->keysByValue) CFRetain(e.key);
    if (d->retainsValues) CFRetain(e.value);
  }
  // The slots can be copied as they are, because the copied entries have the same positions and
  // hashes; nothing needs to be hashed again.
  d->slots = src->slots;
  return d;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef dict) {
  const QVCFDictionary* src = Dict(dict);
  return src ? CopyDict(src, false) : nullptr;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity, const CFDictionaryKeyCallBacks* kcb,
                                                 const CFDictionaryValueCallBacks* vcb) {
  QVCFDictionary* d = NewDict(kcb, vcb, true);
  // The capacity only prepares room to avoid regrowth; the dictionary may exceed it.
  if (capacity > 0) {
    d->entries.reserve(static_cast<size_t>(capacity));
    d->Reserve(static_cast<size_t>(capacity));
  }
  return d;
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef dict) {
  const QVCFDictionary* src = Dict(dict);
  return src ? CopyDict(src, true) : nullptr;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dict) {
  const QVCFDictionary* d = Dict(dict);
  return d ? static_cast<CFIndex>(d->entries.size()) : 0;
}

// The result tells an absent key from a key stored with a null value, which CFDictionaryGetValue
// cannot do. When the key is absent, value is left untouched, and it may be null if only presence
// matters. The value handed out is borrowed, not retained.
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dict, const void* key, const void** value) {
  const QVCFDictionary* d = Dict(dict);
  if (!d || (d->keysByValue && !key)) return false;
  long at = d->Find(key, d->HashOf(key));
  if (at < 0) return false;
  if (value) *value = d->entries[static_cast<size_t>(at)].value;
  return true;
}

const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key) {
  const void* v = nullptr;
  return CFDictionaryGetValueIfPresent(dict, key, &v) ? v : nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key) {
  return CFDictionaryGetValueIfPresent(dict, key, nullptr);
}

// The caller's arrays must have room for CFDictionaryGetCount elements; either may be null. Both
// are filled in the same order, so equal indexes belong to one pair.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values) {
  const QVCFDictionary* d = Dict(dict);
  if (!d) return;
  for (size_t i = 0; i < d->entries.size(); ++i) {
    if (keys) keys[i] = d->entries[i].key;
    if (values) values[i] = d->entries[i].value;
  }
}

void CFDictionaryApplyFunction(CFDictionaryRef dict, CFDictionaryApplierFunction applier, void* context) {
  const QVCFDictionary* d = Dict(dict);
  if (!d || !applier) return;
  // A snapshot, so that the applier may not invalidate the walk.
  std::vector<QVCFDictionary::Entry> snap = d->entries;
  for (auto& e : snap) applier(e.key, e.value, context);
}

// Requests key copying whatever callbacks the dictionary was made with, so a mutable string used
// as an owned key is stored as a copy.
void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
  if (QVCFDictionary* d = MutableDict(dict)) Put(d, key, value, false, false, true);
}
void CFDictionaryAddValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
  if (QVCFDictionary* d = MutableDict(dict)) Put(d, key, value, false, true, true);
}
// Needs no key copying, since it never stores a new key.
void CFDictionaryReplaceValue(CFMutableDictionaryRef dict, const void* key, const void* value) {
  if (QVCFDictionary* d = MutableDict(dict)) Put(d, key, value, true, false);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dict, const void* key) {
  QVCFDictionary* d = MutableDict(dict);
  if (!d || (d->keysByValue && !key)) return;
  long at = d->Find(key, d->HashOf(key));
  if (at < 0) return;
  // The entry is saved first because its references are still needed for the releases after the
  // erase.
  auto entry = d->entries[static_cast<size_t>(at)];
  d->entries.erase(d->entries.begin() + at);
  // Erasing moves each later entry down by one, so the positions held in the slots no longer match
  // and the table is rebuilt. Removal therefore costs time in proportion to the size of the
  // dictionary.
  d->Rebuild();
  if (d->keysByValue) CFRelease(entry.key);
  if (d->retainsValues) CFRelease(entry.value);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dict) {
  QVCFDictionary* d = MutableDict(dict);
  if (!d) return;
  auto old = std::move(d->entries);
  d->entries.clear();
  // Old slots would point at entries that are gone. With no slots left, the next insertion makes
  // Put call Reserve.
  d->slots.clear();
  for (auto& e : old) {
    if (d->keysByValue) CFRelease(e.key);
    if (d->retainsValues) CFRelease(e.value);
  }
}
