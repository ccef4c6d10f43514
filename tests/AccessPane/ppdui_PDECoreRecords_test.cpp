/*
 * Checks how a dialog session record yields its print session and the queue's open PPD. The print
 * session comes from the record's callback and is kept in the record once found. The PPD comes
 * from that print session, where its address is stored as raw bytes under a fixed key. The
 * counting callback shows how often the record really asked.
 */
#include "PDECoreRecords.h"

#include <gtest/gtest.h>

#include "PDEPlugIn.h"
#include "PPDUIOption.h"
#include "ppdui_TestPPD.h"

namespace {

// Owns one print session for the length of a test. Declare it before the callback and the record,
// which hold the bare reference, so that it is released after them.
struct SessionHolder {
  PMPrintSession session = nullptr;
  SessionHolder() { PMCreateSession(&session); }
  ~SessionHolder() { PMRelease(session); }
};

class CountingCallback : public PDEPluginCallback {
 public:
  explicit CountingCallback(PMPrintSession session) : session_(session) {}
  ppd_file_s* ppdFile() override { return nullptr; }
  PMPrintSettings printSettings() override { return nullptr; }
  PMPrintSession printSession() override {
    // Counts each request, so a test can tell a kept session from one asked for again.
    ++asked;
    return session_;
  }
  PMPageFormat pageFormat() override { return nullptr; }
  int asked = 0;

 private:
  PMPrintSession session_;
};

TEST(PDECoreRecords, PrintSessionAskedOnceAndKept) {
  SessionHolder ps;
  CountingCallback callback(ps.session);
  // The braces zero the record; an empty session field is what makes the first call ask the
  // callback.
  PDECoreSession session{};
  session.object = &callback;
  EXPECT_EQ(QVGetPMPrintSession(&session), ps.session);
  EXPECT_EQ(QVGetPMPrintSession(&session), ps.session);
  EXPECT_EQ(QVGetPMPrintSession(&session), ps.session);
  // Three calls but one request: the later two are answered from the record.
  EXPECT_EQ(callback.asked, 1);
  EXPECT_EQ(session.session, ps.session);
}

// A null answer is not kept, so a session that becomes available later can still be found. Two
// calls therefore mean two requests. A null record or one without a callback gives null.
TEST(PDECoreRecords, NoPrintSessionIsAskedForAgain) {
  CountingCallback callback(nullptr);
  PDECoreSession session{};
  session.object = &callback;
  EXPECT_EQ(QVGetPMPrintSession(&session), nullptr);
  EXPECT_EQ(QVGetPMPrintSession(&session), nullptr);
  EXPECT_EQ(callback.asked, 2);
  EXPECT_EQ(QVGetPMPrintSession(nullptr), nullptr);
  PDECoreSession withoutCallback{};
  EXPECT_EQ(QVGetPMPrintSession(&withoutCallback), nullptr);
}

// What the print session holds under "kPMPPDReference".
enum class Data { kAddress, kNone, kShort, kNotData };

// Status and handle are expected separately, because a status without error can still come with no
// handle. Callers have to test the handle too.
struct ReferenceCase {
  const char* name;
  Data data;
  OSStatus status;
  bool handle;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

class PPDReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(PPDReferenceTest, HandleFromSessionData) {
  const ReferenceCase& c = GetParam();
  // One small option is enough to prove later that the handle can be used for a lookup.
  TestPPD ppd("*OpenUI *Dup: PickOne\n*DefaultDup: None\n*Dup None: \"\"\n*CloseUI: *Dup\n");
  ppd_file_t* address = ppd.get();
  SessionHolder ps;
  switch (c.data) {
    case Data::kAddress: {
      // The data holds the bytes of the pointer itself, not the contents of the PPD, so its length
      // must be exactly that of a pointer.
      CFRef<CFDataRef> d(CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(&address), sizeof address));
      PMSessionSetDataInSession(ps.session, CFSTR("kPMPPDReference"), d);
      break;
    }
    case Data::kShort: {
      // One byte less than a pointer: reading a whole address from it would run past the data.
      CFRef<CFDataRef> d(CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(&address), sizeof address - 1));
      PMSessionSetDataInSession(ps.session, CFSTR("kPMPPDReference"), d);
      break;
    }
    case Data::kNotData:
      PMSessionSetDataInSession(ps.session, CFSTR("kPMPPDReference"), CFSTR("not an address"));
      break;
    case Data::kNone:
      break;
  }
  CountingCallback callback(ps.session);
  PDECoreSession session{};
  session.object = &callback;
  ppd_file_t* handle = reinterpret_cast<ppd_file_t*>(&session);  // must be overwritten
  EXPECT_EQ(GetPPDReference(&session, &handle), c.status);
  EXPECT_EQ(handle, c.handle ? address : nullptr);
  // The caller may ask for the status alone by passing no place for the handle.
  EXPECT_EQ(GetPPDReference(&session, nullptr), c.status);
  if (handle) {
    // The handle is the queue's open PPD itself.
    ScopedPPDUIOption option;
    EXPECT_TRUE(SetupPPDUIOption(option.get(), handle, "Dup"));
    FreePPDReference(handle);
  }
}

INSTANTIATE_TEST_SUITE_P(PDECoreRecords, PPDReferenceTest,
                         ::testing::Values(ReferenceCase{"Address", Data::kAddress, kPMNoError, true},
                                           ReferenceCase{"NoData", Data::kNone, kPMKeyNotFound, false},
                                           // A status of 0 with no usable address: no handle.
                                           ReferenceCase{"ShortData", Data::kShort, kPMNoError, false},
                                           ReferenceCase{"NotData", Data::kNotData, kPMNoError, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PDECoreRecords, NoPPDReferenceWithoutSession) {
  // Starts as a non-null value, so the null seen afterwards proves that the call wrote it on
  // failure.
  ppd_file_t* handle = reinterpret_cast<ppd_file_t*>(&handle);
  EXPECT_NE(GetPPDReference(nullptr, &handle), kPMNoError);
  EXPECT_EQ(handle, nullptr);
  CountingCallback callback(nullptr);
  PDECoreSession session{};
  session.object = &callback;
  handle = reinterpret_cast<ppd_file_t*>(&handle);
  EXPECT_NE(GetPPDReference(&session, &handle), kPMNoError);
  EXPECT_EQ(handle, nullptr);
}

}  // namespace
