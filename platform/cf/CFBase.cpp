// Reference counting, type identity, equality and hashing of every value.
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <sys/time.h>

#include "CFInternal.h"

// Implements the basic operations of the value layer: counting references, telling types apart,
// comparing and hashing, and making and reading numbers, booleans, data and dates. Each reference
// is a pointer to a QVCFObject, whose type code decides which cast the accessors, CFEqual and
// CFHash make. Accessors check that code first, so null or a value of another type gives zero,
// false or null rather than a bad cast. A negative count marks process-wide objects, such as the
// two booleans and the cached small integers, which retain and release leave untouched. CFEqual
// and CFHash must change together, since dictionaries with keys by value rely on both.
CFTypeRef CFRetain(CFTypeRef cf) {
  if (!cf) return nullptr;
  const QVCFObject* o = QVObj(cf);
  // Relaxed order is enough here, because the caller already holds a reference and the object
  // cannot go away meanwhile.
  if (o->rc.load(std::memory_order_relaxed) >= 0) o->rc.fetch_add(1, std::memory_order_relaxed);
  return cf;
}

void CFRelease(CFTypeRef cf) {
  if (!cf) return;
  const QVCFObject* o = QVObj(cf);
  if (o->rc.load(std::memory_order_relaxed) < 0) return;
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  // The acquire-release order makes writes by other threads that released earlier visible before
  // the destructor runs, and the virtual destructor frees the concrete type.
  if (o->rc.fetch_sub(1, std::memory_order_acq_rel) == 1) delete o;
}

CFIndex CFGetRetainCount(CFTypeRef cf) {
  if (!cf) return 0;
  long n = QVObj(cf)->rc.load();
  // Permanent objects report the largest count instead of their negative marker.
  return n < 0 ? LONG_MAX : n;
}

// Type codes start at 1, so the 0 given for null matches no type.
CFTypeID CFGetTypeID(CFTypeRef cf) { return cf ? QVObj(cf)->type : 0; }
CFTypeID CFStringGetTypeID() { return kQVTypeString; }
CFTypeID CFNumberGetTypeID() { return kQVTypeNumber; }
CFTypeID CFBooleanGetTypeID() { return kQVTypeBoolean; }
CFTypeID CFDataGetTypeID() { return kQVTypeData; }
CFTypeID CFDateGetTypeID() { return kQVTypeDate; }
CFTypeID CFArrayGetTypeID() { return kQVTypeArray; }
CFTypeID CFDictionaryGetTypeID() { return kQVTypeDictionary; }
CFTypeID CFURLGetTypeID() { return kQVTypeURL; }

Boolean QVCFIsMutable(CFTypeRef cf) { return cf && QVObj(cf)->mutable_; }

// Two integers are compared as 64-bit integers, with no rounding; once either side is a real, both
// are compared as doubles. Unlike the plain operator, NaN equals NaN here.
static bool NumberEqual(const QVCFNumber* a, const QVCFNumber* b) {
  if (!a->isFloat && !b->isFloat) return a->i == b->i;
  double x = a->isFloat ? a->d : static_cast<double>(a->i);
  double y = b->isFloat ? b->d : static_cast<double>(b->i);
  return x == y || (std::isnan(x) && std::isnan(y));
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
  if (a == b) return true;
  if (!a || !b) return false;
  const QVCFObject* x = QVObj(a);
  const QVCFObject* y = QVObj(b);
  // Values of different types are never equal: the boolean true differs from the number 1.
  // Mutability is not compared, so a mutable string equals an immutable one with the same text.
  if (x->type != y->type) return false;
  switch (x->type) {
    case kQVTypeString:
      return static_cast<const QVCFString*>(x)->text == static_cast<const QVCFString*>(y)->text;
    case kQVTypeNumber:
      return NumberEqual(static_cast<const QVCFNumber*>(x), static_cast<const QVCFNumber*>(y));
    case kQVTypeBoolean:
      return static_cast<const QVCFBoolean*>(x)->value == static_cast<const QVCFBoolean*>(y)->value;
    case kQVTypeData:
      return static_cast<const QVCFData*>(x)->bytes == static_cast<const QVCFData*>(y)->bytes;
    case kQVTypeDate:
      return static_cast<const QVCFDate*>(x)->at == static_cast<const QVCFDate*>(y)->at;
    case kQVTypeArray: {
      auto& va = static_cast<const QVCFArray*>(x)->values;
      auto& vb = static_cast<const QVCFArray*>(y)->values;
      if (va.size() != vb.size()) return false;
      for (size_t i = 0; i < va.size(); ++i)
        if (!CFEqual(va[i], vb[i])) return false;
      return true;
    }
    // Insertion order does not matter: with equal counts, it is enough that each key of the first
    // is found in the second with an equal value.
    case kQVTypeDictionary: {
      auto* da = static_cast<const QVCFDictionary*>(x);
      auto* db = static_cast<const QVCFDictionary*>(y);
      if (da->entries.size() != db->entries.size()) return false;
      for (auto& e : da->entries) {
        const void* other = nullptr;
        if (!CFDictionaryGetValueIfPresent(db, e.key, &other) || !CFEqual(e.value, other)) return false;
      }
      return true;
    }
    case kQVTypeURL:
      // The string alone decides; the parsed parts of the URL are not compared.
      return CFEqual(static_cast<const QVCFURL*>(x)->string, static_cast<const QVCFURL*>(y)->string);
  }
  return false;
}

CFHashCode CFHash(CFTypeRef cf) {
  if (!cf) return 0;
  const QVCFObject* o = QVObj(cf);
  switch (o->type) {
    case kQVTypeString: {
      auto* str = static_cast<const QVCFString*>(o);
      // 0 stands for "not computed yet", so a text whose hash really is 0 is simply hashed again
      // each time. Threads racing here store the same number, which is why relaxed order suffices.
      if (size_t cached = str->hash.load(std::memory_order_relaxed)) return cached;
      size_t h = std::hash<std::u16string>()(str->text);
      // A mutable string's text can still change, which would leave a stored hash stale.
      if (!str->mutable_) str->hash.store(h, std::memory_order_relaxed);
      return h;
    }
    case kQVTypeNumber: {
      auto* n = static_cast<const QVCFNumber*>(o);
      // Equal numbers of either kind must hash alike.
      if (!n->isFloat) return std::hash<int64_t>()(n->i);
      double d = n->d;
      // A whole real takes the integer path, so 3.0 hashes like 3, while 2.5 is hashed as a
      // double. The bound keeps the cast inside the 64-bit range, outside which it would be
      // undefined.
      if (std::floor(d) == d && std::fabs(d) < 9.2e18) return std::hash<int64_t>()(static_cast<int64_t>(d));
      return std::hash<double>()(d);
    }
    case kQVTypeBoolean:
      return static_cast<const QVCFBoolean*>(o)->value ? 1 : 0;
    case kQVTypeData: {
      auto& b = static_cast<const QVCFData*>(o)->bytes;
      return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
    case kQVTypeDate:
      return std::hash<double>()(static_cast<const QVCFDate*>(o)->at);
    case kQVTypeArray:
      // Only the count is hashed: equal arrays have equal counts, and CFEqual separates arrays of
      // the same length.
      return static_cast<const QVCFArray*>(o)->values.size();
    case kQVTypeDictionary:
      return static_cast<const QVCFDictionary*>(o)->entries.size();
    case kQVTypeURL:
      return CFHash(static_cast<const QVCFURL*>(o)->string);
  }
  return 0;
}

// ---- numbers ----
static bool IsFloatType(CFNumberType t) {
  return t == kCFNumberFloat32Type || t == kCFNumberFloat64Type || t == kCFNumberFloatType ||
         t == kCFNumberDoubleType;
}

// Numbers are immutable, so small 32-bit integers are shared: a profile file holds
// thousands of zeros.
static QVCFNumber* SmallInt(int32_t v) {
  enum { kLow = -16, kHigh = 1024 };
  static QVCFNumber* cache = [] {
    auto* c = new QVCFNumber[kHigh - kLow + 1];
    for (int i = kLow; i <= kHigh; ++i) {
      c[i - kLow].i = i;
      c[i - kLow].declared = kCFNumberSInt32Type;
      // The cached numbers are elements of one array, so none may ever be deleted alone; the
      // negative count makes CFRelease return before its delete.
      c[i - kLow].rc = -1;
    }
    return c;
  }();
  // Both ends are included: -16 is at index 0 and 1024 at index 1040. Anything outside gives null,
  // and the caller allocates.
  return v >= kLow && v <= kHigh ? &cache[v - kLow] : nullptr;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* p) {
  if (!p) return nullptr;
  // Only the 32-bit types use the cache, because its entries are declared as 32-bit; a 5 passed as
  // a 64-bit integer gets its own object.
  if (type == kCFNumberSInt32Type || type == kCFNumberIntType) {
    if (QVCFNumber* shared = SmallInt(*static_cast<const int32_t*>(p))) return shared;
  }
  auto* n = new QVCFNumber();
  n->declared = type;
  switch (type) {
    case kCFNumberSInt8Type: case kCFNumberCharType: n->i = *static_cast<const int8_t*>(p); break;
    case kCFNumberSInt16Type: case kCFNumberShortType: n->i = *static_cast<const int16_t*>(p); break;
    case kCFNumberSInt32Type: case kCFNumberIntType: n->i = *static_cast<const int32_t*>(p); break;
    case kCFNumberSInt64Type: case kCFNumberLongLongType: n->i = *static_cast<const int64_t*>(p); break;
    case kCFNumberLongType: case kCFNumberCFIndexType: n->i = *static_cast<const long*>(p); break;
    case kCFNumberFloat32Type: case kCFNumberFloatType: n->isFloat = true; n->d = *static_cast<const float*>(p); break;
    case kCFNumberFloat64Type: case kCFNumberDoubleType: n->isFloat = true; n->d = *static_cast<const double*>(p); break;
    default: delete n; return nullptr;
  }
  return n;
}

// The range is checked before the cast because converting a double outside it is undefined. The
// limit is 2 to the 63rd, as INT64_MAX itself has no exact double. For example, -2.7 gives -2 and
// 1e19 gives INT64_MAX.
int64_t QVNumberToInt64(bool isFloat, int64_t i, double d) {
  if (!isFloat) return i;
  if (std::isnan(d)) return 0;
  if (d >= 9.2233720368547758e18) return INT64_MAX;
  if (d <= -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(d);
}

template <class T>
static bool StoreInt(const QVCFNumber* n, void* out) {
  int64_t v = QVNumberToInt64(n->isFloat, n->i, n->d);
  // A real is exact only when it is a whole number inside the 64-bit range.
  bool exact = !n->isFloat || (!std::isnan(n->d) && n->d < 9.2233720368547758e18 &&
                               n->d > -9.2233720368547758e18 && static_cast<double>(v) == n->d);
  T t = static_cast<T>(v);  // keeps the low bits, as the platform does
  // Catches narrowing: 300 stored as 8 bits becomes 44, which differs from 300, so the result is
  // false although 44 is still written.
  if (static_cast<int64_t>(t) != v) exact = false;
  std::memcpy(out, &t, sizeof t);
  return exact;
}

// False has two meanings: nothing was written (null, not a number, or an unknown type code), or a
// value was written but lost something in conversion.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* out) {
  const QVCFNumber* n = QVAs<QVCFNumber>(number, kQVTypeNumber);
  if (!n || !out) return false;
  switch (type) {
    case kCFNumberSInt8Type: case kCFNumberCharType: return StoreInt<int8_t>(n, out);
    case kCFNumberSInt16Type: case kCFNumberShortType: return StoreInt<int16_t>(n, out);
    case kCFNumberSInt32Type: case kCFNumberIntType: return StoreInt<int32_t>(n, out);
    case kCFNumberSInt64Type: case kCFNumberLongLongType: return StoreInt<int64_t>(n, out);
    case kCFNumberLongType: case kCFNumberCFIndexType: return StoreInt<long>(n, out);
    case kCFNumberFloat32Type: case kCFNumberFloatType: {
      float f = n->isFloat ? static_cast<float>(n->d) : static_cast<float>(n->i);
      std::memcpy(out, &f, sizeof f);
      // Converting back shows the loss: the integer 16777217 becomes 16777216 as a float, so the
      // answer is false. NaN never equals itself and is accepted separately.
      return n->isFloat ? static_cast<double>(f) == n->d || std::isnan(n->d)
                        : static_cast<int64_t>(f) == n->i;
    }
    case kCFNumberFloat64Type: case kCFNumberDoubleType: {
      double d = n->isFloat ? n->d : static_cast<double>(n->i);
      std::memcpy(out, &d, sizeof d);
      return n->isFloat || static_cast<int64_t>(d) == n->i;
    }
  }
  return false;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
  const QVCFNumber* n = QVAs<QVCFNumber>(number, kQVTypeNumber);
  return n && n->isFloat;
}

CFNumberType CFNumberGetType(CFNumberRef number) {
  const QVCFNumber* n = QVAs<QVCFNumber>(number, kQVTypeNumber);
  if (!n) return 0;
  // Reals are held as doubles whatever they were declared as, so a number made from a float
  // reports the 64-bit type.
  if (IsFloatType(n->declared)) return kCFNumberFloat64Type;
  return n->declared == kCFNumberSInt64Type || n->declared == kCFNumberLongLongType ? kCFNumberSInt64Type
                                                                                    : kCFNumberSInt32Type;
}

static QVCFBoolean gTrue(true), gFalse(false);
const CFBooleanRef kCFBooleanTrue = &gTrue;
const CFBooleanRef kCFBooleanFalse = &gFalse;
Boolean CFBooleanGetValue(CFBooleanRef b) {
  const QVCFBoolean* v = QVAs<QVCFBoolean>(b, kQVTypeBoolean);
  return v && v->value;
}

// ---- data ----
CFDataRef CFDataCreate(CFAllocatorRef, const UInt8* bytes, CFIndex length) {
  if (length < 0 || (length > 0 && !bytes)) return nullptr;
  auto* d = new QVCFData(false);
  d->bytes.assign(bytes, bytes + length);
  return d;
}
// Takes over the vector's storage without copying, so the caller must not rely on its contents
// afterwards.
CFDataRef QVCFDataCreateWithBytes(std::vector<UInt8>&& bytes) {
  auto* d = new QVCFData(false);
  d->bytes = std::move(bytes);
  return d;
}
// The capacity argument is ignored and sets no limit on growth.
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef, CFIndex) { return new QVCFData(true); }
CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef, CFIndex, CFDataRef data) {
  const QVCFData* src = QVAs<QVCFData>(data, kQVTypeData);
  if (!src) return nullptr;
  auto* d = new QVCFData(true);
  d->bytes = src->bytes;
  return d;
}
CFIndex CFDataGetLength(CFDataRef data) {
  const QVCFData* d = QVAs<QVCFData>(data, kQVTypeData);
  return d ? static_cast<CFIndex>(d->bytes.size()) : 0;
}
// The pointer is lent: it ends with the object, and appending or changing the length may move the
// bytes.
const UInt8* CFDataGetBytePtr(CFDataRef data) {
  const QVCFData* d = QVAs<QVCFData>(data, kQVTypeData);
  return d ? d->bytes.data() : nullptr;
}
UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data) {
  QVCFData* d = QVAsMutable<QVCFData>(data, kQVTypeData);
  return d ? d->bytes.data() : nullptr;
}
// Immutable data, null bytes and lengths of zero or less leave everything unchanged, without a
// report.
void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length) {
  QVCFData* d = QVAsMutable<QVCFData>(data, kQVTypeData);
  if (d && bytes && length > 0) d->bytes.insert(d->bytes.end(), bytes, bytes + length);
}
void CFDataSetLength(CFMutableDataRef data, CFIndex length) {
  QVCFData* d = QVAsMutable<QVCFData>(data, kQVTypeData);
  // Growth is filled with zeros; a shorter length cuts the end off.
  if (d && length >= 0) d->bytes.resize(static_cast<size_t>(length), 0);
}

// ---- dates ----
CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) {
  auto* d = new QVCFDate();
  d->at = at;
  return d;
}
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date) {
  const QVCFDate* d = QVAs<QVCFDate>(date, kQVTypeDate);
  // 0 is also a real date, the reference moment itself, so it does not prove that the argument was
  // bad.
  return d ? d->at : 0;
}
CFAbsoluteTime CFAbsoluteTimeGetCurrent() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // Moves the origin from the Unix epoch of 1970 to the start of 2001 UTC, 978307200 seconds
  // later: a clock at 978307201 seconds and 500000 microseconds gives 1.5.
  return static_cast<double>(tv.tv_sec) - 978307200.0 + tv.tv_usec / 1e6;
}
