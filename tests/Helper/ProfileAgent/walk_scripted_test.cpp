// The walk against an agent that answers what each case scripts: answers that no
// sound agent gives, and datagrams that are no SNMP at all.
#include <algorithm>
#include <chrono>
#include <functional>

#include "walk_fixture.h"

using namespace qvtest;

namespace {

const int kGetNext = kSnmpGetNext;
const int kGet = kSnmpGet;

Oid Value(unsigned long column, unsigned long row, unsigned long ignored = 1) {
  return ProfileValueOid(column, row, ignored);
}

// An agent answers GETNEXT with the next larger name, so the values must be in lexicographic order
// of their OIDs, which is how "<" compares them.
std::vector<Varbind> Sorted(std::vector<Varbind> v) {
  std::sort(v.begin(), v.end(), [](const Varbind& a, const Varbind& b) { return a.name < b.name; });
  return v;
}

// One complete, valid row.
std::vector<Varbind> Row(unsigned long row, int index, const std::string& file, int klass = 1, int location = 4) {
  // Columns 1 to 5 are index, location, profile name, file name and class; 7 is the driver. That
  // makes six values, so walking one row takes seven GETNEXTs: one for each value and one that
  // finds the end.
  return {IntegerValue(Value(1, row), index),       IntegerValue(Value(2, row), location),
          TextValue(Value(3, row), "Name " + file), TextValue(Value(4, row), file),
          IntegerValue(Value(5, row), klass),       IntegerValue(Value(7, row), 1)};
}

// Sorts after joining, because the values of different rows interleave in OID order; the rows can
// be passed in any order.
std::vector<Varbind> Rows(std::initializer_list<std::vector<Varbind>> rows) {
  std::vector<Varbind> all;
  for (const auto& r : rows) all.insert(all.end(), r.begin(), r.end());
  return Sorted(all);
}

// A sound agent over the values that answers the numbered request with a script
// of its own instead.
AgentScript Override(std::vector<Varbind> values, std::function<std::vector<Packet>(const SnmpRequest&, int)> odd) {
  // The script holds copies of the values and of odd, since it runs after this function has
  // returned. Request numbers start at 0. An empty list from odd means "answer soundly", so a
  // script made here cannot stay silent.
  values = Sorted(values);
  return [values, odd](const SnmpRequest& r, int n) {
    std::vector<Packet> p = odd(r, n);
    return p.empty() ? std::vector<Packet>{SoundAnswer(values, r)} : p;
  };
}

// Counts retries too, as the agent sees them as further requests. The GET that may follow a walk
// is left out, because whether it is sent depends on earlier walks in the same process.
int GetNexts(const std::vector<SnmpRequest>& requests) {
  return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                        [](const SnmpRequest& r) { return r.command == kGetNext; }));
}

// Taking the array by reference keeps its size, so a field without a terminating zero is not read
// past its end.
std::string Text(const char (&field)[kQVTextField]) { return std::string(field, strnlen(field, kQVTextField)); }

}  // namespace

// Runs one walk against a new agent and keeps the stopped agent, so that a test can look at the
// requests afterwards.
class ScriptedWalk : public ProfileRoot {
 protected:
  // The extra words go in right after the program name, ahead of the peer address. A second call
  // replaces the agent, so Requests() then reports the later walk alone.
  int WalkWith(AgentScript script, std::vector<std::string> extra = {}) {
    agent_ = std::make_unique<ScriptedAgent>(root_.path(), std::move(script));
    // ASSERT_TRUE needs a function returning void, so a failed start is recorded here and the walk
    // still runs.
    EXPECT_TRUE(agent_->Start());
    std::vector<std::string> words = PaneWords(agent_->address());
    words.insert(words.begin() + 1, extra.begin(), extra.end());
    int result = Walk(words);
    agent_->Stop();
    return result;
  }
  // Valid after WalkWith() has been called; until then there is no agent.
  std::vector<SnmpRequest> Requests() const { return agent_->Requests(); }
  std::unique_ptr<ScriptedAgent> agent_;
};

// ---- results decided by the agent's answers ----

struct AnswerCase {
  const char* name;
  // A factory, so the agent's script is built when the case runs and not while the static table is
  // set up.
  std::function<AgentScript()> script;
  int result;
  int getNexts;  // GETNEXT requests the walk sends
};
// googletest uses this to name the parameter in its messages; without it the struct would be shown
// as raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AgentAnswers : public ScriptedWalk, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AgentAnswers, EndTheWalkWithTheirResult) {
  const AnswerCase& c = GetParam();
  EXPECT_EQ(WalkWith(c.script()), c.result);
  EXPECT_EQ(GetNexts(Requests()), c.getNexts);
}

// An end of data gives 0, whether it is an empty list, noSuchName, an exception value or a name
// outside the subtree. A name that does not increase, or no answer at all, gives 1, and the other
// error statuses give 2.
const AnswerCase kAnswerCases[] = {
    {"EmptyVariableList", [] { return AgentScript([](const SnmpRequest& r, int) {
       return std::vector<Packet>{Answer(r, {})}; }); }, 0, 1},
    {"NoSuchNameAtOnce", [] { return SoundAgent({}); }, 0, 1},
    {"NoSuchNameAfterTheTable", [] { return SoundAgent(Rows({Row(1, 1, "a.icc")})); }, 0, 7},
    {"TooBig", [] { return Override(Rows({Row(1, 1, "a.icc")}), [](const SnmpRequest& r, int n) {
       // Requests 0 and 1 are answered soundly and request 2 fails, hence three GETNEXTs: the walk
       // does not ask again after an error status.
       return n == 2 ? std::vector<Packet>{Answer(r, {}, kErrTooBig, 0)} : std::vector<Packet>{}; }); }, 2, 3},
    {"BadValue", [] { return AgentScript([](const SnmpRequest& r, int) {
       return std::vector<Packet>{Answer(r, {}, kErrBadValue, 1)}; }); }, 2, 1},
    {"GenErr", [] { return AgentScript([](const SnmpRequest& r, int) {
       return std::vector<Packet>{Answer(r, {}, kErrGenErr, 1)}; }); }, 2, 1},
    {"SameOidTwice", [] { return Override(Rows({Row(1, 1, "a.icc")}), [](const SnmpRequest& r, int n) {
       // Request 0 already brought Value(1, 1). Getting it again for request 1 means the name did
       // not increase, and going on could loop forever.
       return n == 1 ? std::vector<Packet>{Answer(r, {IntegerValue(Value(1, 1), 1)})} : std::vector<Packet>{}; }); }, 1, 2},
    {"OidGoingBack", [] { return Override(Rows({Row(1, 1, "a.icc"), Row(2, 2, "b.icc")}), [](const SnmpRequest& r, int n) {
       // Requests 0 to 2 move forward and request 3 jumps back to the first value. The name
       // differs from the one just before it, so a test for equality alone would miss this.
       return n == 3 ? std::vector<Packet>{Answer(r, {IntegerValue(Value(1, 1), 1)})} : std::vector<Packet>{}; }); }, 1, 4},
    {"EndOfMibViewInside", [] { return AgentScript([](const SnmpRequest& r, int) {
       // Exception values belong to SNMPv2, yet the walk has to end on them in its version 1
       // session as well.
       return std::vector<Packet>{Answer(r, {ExceptionValue(Value(1, 1), kEndOfMibView)})}; }); }, 0, 1},
    {"NoSuchObjectInside", [] { return AgentScript([](const SnmpRequest& r, int) {
       return std::vector<Packet>{Answer(r, {ExceptionValue(Value(1, 1), kNoSuchObject)})}; }); }, 0, 1},
    {"NoSuchInstanceInside", [] { return AgentScript([](const SnmpRequest& r, int) {
       return std::vector<Packet>{Answer(r, {ExceptionValue(Value(1, 1), kNoSuchInstance)})}; }); }, 0, 1},
    {"FirstValueOutsideTheSubtree", [] { return AgentScript([](const SnmpRequest& r, int) {
       return std::vector<Packet>{Answer(r, {IntegerValue(OidFromText("1.3.6.1.4.1.47215.2.1"), 7)})}; }); }, 0, 1},
    // The agent never answers: four tries of 250 ms for the first request.
    {"Silence", [] { return AgentScript([](const SnmpRequest&, int) { return std::vector<Packet>{}; }); }, 1, 4},
};

INSTANTIATE_TEST_SUITE_P(Walk, AgentAnswers, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptedWalk, ExceptionValuesAreCountedButNotSpooled) {
  // The counter runs on over all walks of the process, so a test can compare differences and not
  // totals.
  const int before = numprinted;
  EXPECT_EQ(WalkWith([](const SnmpRequest& r, int) {
              return std::vector<Packet>{Answer(r, {ExceptionValue(Value(1, 1), kEndOfMibView)})};
            }),
            0);
  EXPECT_EQ(numprinted, before + 1);
  EXPECT_EQ(PlistForSpool.iNum, 0);
  // Value(1, 1) would have gone to this slot, so it shows that the exception left no trace as an
  // index.
  EXPECT_EQ(PlistForSpool.litem[0].iIndexOnDevice, 0);
}

TEST_F(ScriptedWalk, SameOidTwiceWalksOnWhenOrderingIsNotChecked) {
  const std::vector<Varbind> values = Rows({Row(1, 1, "a.icc"), Row(2, 2, "b.icc")});
  auto script = Override(values, [](const SnmpRequest& r, int n) {
    // The second answer repeats the first.
    return n == 1 ? std::vector<Packet>{Answer(r, {IntegerValue(Value(1, 1), 1)})} : std::vector<Packet>{};
  });
  // The flag and its letter are passed as two words here and as one, "-Cc", further down; the walk
  // takes both forms.
  EXPECT_EQ(WalkWith(script, {"-C", "c"}), 0);
  // The two rows hold 12 values. Adding the repeated answer and the final request that meets the
  // end gives 14.
  EXPECT_EQ(GetNexts(Requests()), static_cast<int>(values.size()) + 2);
  EXPECT_EQ(PlistForSpool.iNum, 3);  // the repeated index value counts again
  EXPECT_STREQ(PlistForSpool.litem[1].FileName, "b.icc");
  // The flag lives as long as the process: toggle it back for later walks.
  EXPECT_EQ(Walk({"snmpwalk", "-Cc", "-h"}), -1);
  // The same script stops with 1 again, which proves that the flag was really switched back.
  EXPECT_EQ(WalkWith(script), 1);
}

// ---- what reaches the spool ----

struct SpoolCase {
  const char* name;
  std::vector<Varbind> values;  // served by a sound agent
  // Counts the index values (column 1) accepted, not the rows: a case without an index value
  // expects 0 even though its texts are stored.
  int iNum;
  // Gets the process-wide spool as the walk and its merge left it.
  std::function<void(const ProfileRecordTable&)> check;
};
void PrintTo(const SpoolCase& c, std::ostream* os) { *os << c.name; }

class SpooledValues : public ScriptedWalk, public ::testing::WithParamInterface<SpoolCase> {};

TEST_P(SpooledValues, LandInTheirSlots) {
  const SpoolCase& c = GetParam();
  EXPECT_EQ(WalkWith(SoundAgent(c.values)), 0);
  EXPECT_EQ(PlistForSpool.iNum, c.iNum);
  c.check(PlistForSpool);
  // No column of the agent's table sets a menu state, and the merge puts its states into the file,
  // so the spool's stay 0 in every slot.
  for (const ProfileRecord& r : PlistForSpool.litem) EXPECT_EQ(r.iInMenu, 0);
}

// Row r lands in slot r - 1, and the cases cover what is cut, refused or overwritten on the way.
const SpoolCase kSpoolCases[] = {
    {"FortyByteNameKeepsThirtyOne",
     {TextValue(Value(4, 1), std::string(40, 'n')), TextValue(Value(3, 1), std::string(40, 'p'))}, 0,
     [](const ProfileRecordTable& s) {
       EXPECT_EQ(Text(s.litem[0].FileName), std::string(31, 'n'));
       EXPECT_EQ(Text(s.litem[0].ProfileName), std::string(31, 'p'));
       // Byte 31 stays free for the terminating zero, so 31 of the 40 bytes fit.
       EXPECT_EQ(s.litem[0].FileName[31], '\0');
     }},
    {"TextStopsAtItsFirstZeroByte", {TextValue(Value(4, 1), std::string("ab\0cd", 5))}, 0,
     [](const ProfileRecordTable& s) {
       // The explicit length 5 sends the bytes after the zero too. A plain copy would leave "c" at
       // index 3, so the next check shows that the tail is not stored.
       EXPECT_EQ(Text(s.litem[0].FileName), "ab");
       EXPECT_EQ(s.litem[0].FileName[3], '\0');
     }},
    {"HugeTextKeepsThirtyOne", {TextValue(Value(4, 2), std::string(60000, 'h'))}, 0,
     [](const ProfileRecordTable& s) { EXPECT_EQ(Text(s.litem[1].FileName), std::string(31, 'h')); }},
    {"RowsZeroAndFiveHundredOneIgnored",
     {IntegerValue(Value(1, 0), 10), IntegerValue(Value(1, 1), 11), IntegerValue(Value(1, 500), 12),
      IntegerValue(Value(1, 501), 13), TextValue(Value(4, 0), "zero.icc"), TextValue(Value(4, 501), "high.icc")},
     2,
     [](const ProfileRecordTable& s) {
       // Rows 1 and 500 are the limits and map to slots 0 and 499. Row 0 would map to -1 and row
       // 501 to 500, both outside the table, so they are neither stored nor counted.
       EXPECT_EQ(s.litem[0].iIndexOnDevice, 11);
       EXPECT_EQ(s.litem[499].iIndexOnDevice, 12);
       for (const ProfileRecord& r : s.litem) EXPECT_STRNE(r.FileName, "zero.icc");
     }},
    {"ValuesOfTheWrongTypeIgnored",
     {TextValue(Value(1, 1), "5"), TextValue(Value(2, 1), "4"), IntegerValue(Value(3, 1), 3),
      IntegerValue(Value(4, 1), 4), Varbind{Value(5, 1), kAsnGauge, 3, {}}, Varbind{Value(7, 1), kAsnCounter, 1, {}}},
     0,
     [](const ProfileRecordTable& s) {
       // Text in a number column and numbers in a text column are dropped. Gauge and Counter hold
       // numbers as well, but the number columns accept INTEGER and nothing else.
       EXPECT_EQ(s.litem[0].iIndexOnDevice, 0);
       EXPECT_EQ(s.litem[0].iLocation, 0);
       EXPECT_EQ(s.litem[0].ProfileName[0], '\0');
       EXPECT_EQ(s.litem[0].FileName[0], '\0');
       EXPECT_EQ(s.litem[0].iProfileClass, 0);
       EXPECT_EQ(s.litem[0].iDriver, 0);
     }},
    {"ShortOidsIgnored",
     {IntegerValue(Concat(ProfileEntry(), {1, 1}), 9), IntegerValue(Concat(ProfileEntry(), {1}), 8),
      IntegerValue(Value(1, 2), 7)},
     1,
     [](const ProfileRecordTable& s) {
       // Names that end before the row is reached lie inside the subtree but select no slot. The
       // walk passes over them and still takes the complete name for row 2.
       EXPECT_EQ(s.litem[0].iIndexOnDevice, 0);
       EXPECT_EQ(s.litem[1].iIndexOnDevice, 7);
     }},
    {"OtherColumnsIgnored", {IntegerValue(Value(6, 1), 6), IntegerValue(Value(8, 1), 8), IntegerValue(Value(0, 1), 0)},
     0, [](const ProfileRecordTable& s) {
       // Comparing the whole record shows that an unknown column touches no field at all, the
       // driver between columns 6 and 8 included.
       const ProfileRecord zero{};
       EXPECT_EQ(0, memcmp(&s.litem[0], &zero, sizeof zero));
     }},
    {"IgnoredSubIdentifierCollides",
     {IntegerValue(Value(1, 1, 1), 5), IntegerValue(Value(1, 1, 2), 6), TextValue(Value(4, 1, 1), "first.icc"),
      TextValue(Value(4, 1, 7), "later.icc")},
     2,
     [](const ProfileRecordTable& s) {
       // Names that differ in the ignored sub-identifier alone share a slot, and the later value
       // wins. Both index values are counted, so iNum is 2 for a single row.
       EXPECT_EQ(s.litem[0].iIndexOnDevice, 6);
       EXPECT_STREQ(s.litem[0].FileName, "later.icc");
     }},
    {"IntegersKeepTheirLowThirtyTwoBits",
     {IntegerValue(Value(1, 1), 0x100000005L), IntegerValue(Value(1, 2), -1), IntegerValue(Value(1, 3), 0xFFFFFFFFL),
      IntegerValue(Value(2, 1), 0x7FFFFFFFL), IntegerValue(Value(2, 2), -2147483648L)},
     3,
     [](const ProfileRecordTable& s) {
       // 0x100000005 loses its bit 32 and becomes 5. Further down, 0xFFFFFFFF becomes -1, the same
       // as a real -1.
       EXPECT_EQ(s.litem[0].iIndexOnDevice, 5);
       EXPECT_EQ(s.litem[1].iIndexOnDevice, -1);
       EXPECT_EQ(s.litem[2].iIndexOnDevice, -1);
       EXPECT_EQ(s.litem[0].iLocation, 0x7FFFFFFF);
       EXPECT_EQ(s.litem[1].iLocation, INT32_MIN);
     }},
    {"EveryColumnOfARow", Row(3, 44, "full.icc", 3, 5), 1,
     [](const ProfileRecordTable& s) {
       const ProfileRecord& r = s.litem[2];
       EXPECT_EQ(r.iIndexOnDevice, 44);
       EXPECT_EQ(r.iLocation, 5);
       EXPECT_STREQ(r.ProfileName, "Name full.icc");
       EXPECT_STREQ(r.FileName, "full.icc");
       EXPECT_EQ(r.iProfileClass, 3);
       EXPECT_EQ(r.iDriver, 1);
     }},
};

INSTANTIATE_TEST_SUITE_P(Walk, SpooledValues, ::testing::ValuesIn(kSpoolCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptedWalk, EveryVariableOfOneAnswerIsTakenInOrder) {
  // One answer carries a variable outside the subtree before two inside it: the walk
  // still takes those, then stops.
  auto script = [](const SnmpRequest& r, int) {
    // The first name is outside the entry's subtree, the other two inside. Stopping at the first
    // would lose both values.
    return std::vector<Packet>{Answer(r, {IntegerValue(OidFromText("1.3.6.1.4.1.47215.2"), 1),
                                          TextValue(Value(4, 1), "inside.icc"), IntegerValue(Value(5, 1), 2)})};
  };
  const int before = numprinted;
  EXPECT_EQ(WalkWith(script), 0);
  // The outside name ends the walk once the answer has been used up, so no second GETNEXT follows.
  EXPECT_EQ(GetNexts(Requests()), 1);
  // The two values inside count as printed; the one outside does not.
  EXPECT_EQ(numprinted, before + 2);
  EXPECT_STREQ(PlistForSpool.litem[0].FileName, "inside.icc");
  EXPECT_EQ(PlistForSpool.litem[0].iProfileClass, 2);
}

TEST_F(ScriptedWalk, IndexValuesBeyondTheSpoolsSlotsDoNotOverrunTheMerge) {
  // 600 index values for row 1 (distinct ignored sub-identifiers) in one answer:
  // the spool counts 600 although it holds one row.
  std::vector<Varbind> vars;
  // All 600 names lead to slot 0, yet each raises the count, which ends up above the table's 500
  // slots.
  for (unsigned long k = 1; k <= 600; ++k) vars.push_back(IntegerValue(Value(1, 1, k), 9));
  // Sub-identifier 15 is the column. The row's own index value is left out, since it would repeat
  // the name made for k = 1 and bring the count to 601.
  for (const Varbind& v : Row(1, 9, "only.icc"))
    if (v.name[15] != 1) vars.push_back(v);
  auto script = [vars](const SnmpRequest& r, int n) {
    return std::vector<Packet>{n == 0 ? Answer(r, vars) : Answer(r, {}, kErrNoSuchName, 1)};
  };
  EXPECT_EQ(WalkWith(script), 0);
  EXPECT_EQ(PlistForSpool.iNum, 600);
  TablesPtr t = ReadBack();
  // A merge that trusted the count of 600 would read past slot 499. It has to go by the slots,
  // which hold one record.
  EXPECT_EQ(t->rgb().iNum, 1);
  EXPECT_STREQ(t->rgb().litem[0].FileName, "only.icc");
  EXPECT_EQ(t->rgb().litem[0].iInMenu, 2);
}

TEST_F(ScriptedWalk, NothingPrintedYetMeansOneGetOfTheRoot) {
  // numprinted lives as long as the process: the GET follows only while it is 0.
  const bool nothingYet = numprinted == 0;
  // The GETNEXT answer lies outside the subtree, so this walk prints nothing itself and the
  // outcome depends on what earlier walks printed.
  auto script = [](const SnmpRequest& r, int) {
    return std::vector<Packet>{r.command == kGet ? Answer(r, {}, kErrNoSuchName, 1)
                                                 : Answer(r, {IntegerValue(OidFromText("1.3.6.1.4.1.47215.3"), 1)})};
  };
  EXPECT_EQ(WalkWith(script), 0);
  std::vector<SnmpRequest> requests = Requests();
  // Run on its own, the test sees the GETNEXT and the GET; after a test that printed something it
  // sees the GETNEXT alone. Both are correct, so the order of tests does not matter.
  ASSERT_EQ(requests.size(), nothingYet ? 2u : 1u);
  EXPECT_EQ(requests[0].command, kGetNext);
  if (nothingYet) {
    EXPECT_EQ(requests[1].command, kGet);
    ASSERT_EQ(requests[1].names.size(), 1u);
    // The GET asks for the root itself, in case the given OID is a single value and not a subtree.
    EXPECT_EQ(requests[1].names[0], ProfileEntry());
  }
}

TEST_F(ScriptedWalk, RequestsAreSnmpV1GetNextsWithTheCommunity) {
  EXPECT_EQ(WalkWith(SoundAgent(Rows({Row(1, 1, "a.icc")}))), 0);
  std::vector<SnmpRequest> requests = Requests();
  // Guards the access to requests[1] below, which would otherwise run off the end if the walk
  // stopped early.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].names, std::vector<Oid>{ProfileEntry()});
  // Every GETNEXT names the value just received, so the second one carries the first value's OID.
  EXPECT_EQ(requests[1].names, std::vector<Oid>{Value(1, 1)});
  for (const SnmpRequest& r : requests) {
    EXPECT_EQ(r.version, 0);  // SNMPv1
    EXPECT_EQ(r.community, kTestCommunity);
    EXPECT_EQ(r.names.size(), 1u);
  }
}

// ---- datagrams that are no sound answer ----

struct NoiseCase {
  const char* name;
  // Gets the request so that the noise can carry the matching request ID and community, and thus
  // be refused for its own defect alone.
  std::function<Packet(const SnmpRequest&)> noise;
};
void PrintTo(const NoiseCase& c, std::ostream* os) { *os << c.name; }

// Some entries are no BER at all; others are almost right answers with one defect. Those that
// carry a value use 99, which none of the sound rows has, so accepting one would show. The last
// entry is the largest UDP payload over IPv4: 65535 - 20 - 8 = 65507 bytes.
const NoiseCase kNoise[] = {
    {"Empty", [](const SnmpRequest&) { return Packet{}; }},
    {"OneByte", [](const SnmpRequest&) { return Packet{0x30}; }},
    {"Garbage", [](const SnmpRequest&) {
       Packet p;
       // A fixed formula instead of random bytes, so a failure can be repeated. The first two
       // bytes are 11 and 84, and 11 is not the sequence tag 0x30 that opens a message.
       for (int i = 0; i < 300; ++i) p.push_back(static_cast<uint8_t>((i * 73 + 11) & 0xff));
       return p; }},
    {"TruncatedAnswer", [](const SnmpRequest& r) {
       Packet p = Answer(r, {IntegerValue(Value(1, 1), 99)});
       // The header still states the full length, so the message claims more bytes than have
       // arrived.
       p.resize(p.size() / 2);
       return p; }},
    {"LengthClaimsTwoGigabytes", [](const SnmpRequest& r) {
       Packet body = ber::Join({ber::Integer(0), ber::Octets(kTestCommunity)});
       Packet p = body;
       // 0x84 says that four length bytes follow, and they give 2147483647, far more than the
       // datagram holds. The length must be checked against the bytes received before it is used.
       const Packet header{0x30, 0x84, 0x7f, 0xff, 0xff, 0xff};
       p.insert(p.begin(), header.begin(), header.end());
       (void)r;
       return p; }},
    {"WrongRequestId", [](const SnmpRequest& r) {
       SnmpRequest other = r;
       // A complete, valid answer to a request that was not sent: the ID is the one thing that
       // gives it away.
       other.reqid = r.reqid + 1;
       return Answer(other, {IntegerValue(Value(1, 1), 99)}); }},
    {"OidLongerThanTheLibraryTakes", [](const SnmpRequest& r) {
       Oid name = Value(1, 1);
       // Net-SNMP holds at most 128 sub-identifiers in a name, so 200 must be refused and not
       // copied.
       name.resize(200, 1);
       return ber::Message(kTestCommunity, 0xA2, r.reqid, 0, 0, {ber::VarBind(name, ber::Integer(99))}); }},
    {"DeeplyNested", [](const SnmpRequest&) {
       Packet p = ber::Integer(1);
       // Each pass wraps the packet in another sequence, 500 deep, with correct lengths
       // throughout; a parser that recursed without a limit would use up stack here.
       for (int i = 0; i < 500; ++i) p = ber::Tlv(0x30, p);
       return p; }},
    {"SubIdentifierOverflow", [](const SnmpRequest& r) {
       // One sub-identifier spread over ten bytes of seven bits each, 70 bits in all, where 32 are
       // allowed.
       Packet oid{0x06, 0x0b, 0x2b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f};
       Packet vb = ber::Tlv(0x30, ber::Join({oid, ber::Integer(99)}));
       return ber::Message(kTestCommunity, 0xA2, r.reqid, 0, 0, {vb}); }},
    {"IntegerOfNineBytes", [](const SnmpRequest& r) {
       // A one followed by eight zero bytes is 2 to the power of 64, one more than 64 bits can
       // hold.
       Packet big{0x02, 0x09, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
       return ber::Message(kTestCommunity, 0xA2, r.reqid, 0, 0, {ber::VarBind(Value(1, 1), big)}); }},
    {"MaximalDatagram", [](const SnmpRequest&) { return Packet(65507, 0x04); }},
};

class NoisyAgent : public ScriptedWalk, public ::testing::WithParamInterface<NoiseCase> {};

// Noise before every sound answer changes nothing.
TEST_P(NoisyAgent, NoiseBeforeEachAnswerIsDropped) {
  const std::vector<Varbind> values = Rows({Row(1, 11, "a.icc"), Row(2, 12, "b.icc")});
  auto noise = GetParam().noise;
  auto script = [values, noise](const SnmpRequest& r, int) {
    // Both datagrams answer the same request, noise first. The walk has to drop the first and go
    // on waiting, without failing or taking it for the answer.
    return std::vector<Packet>{noise(r), SoundAnswer(values, r)};
  };
  EXPECT_EQ(WalkWith(script), 0);
  EXPECT_EQ(PlistForSpool.iNum, 2);
  // 11 comes from the sound row; 99 here would mean that the noise had been spooled.
  EXPECT_EQ(PlistForSpool.litem[0].iIndexOnDevice, 11);
  EXPECT_STREQ(PlistForSpool.litem[1].FileName, "b.icc");
}

// Noise alone is no answer: the request times out.
TEST_P(NoisyAgent, NoiseAloneTimesOut) {
  auto noise = GetParam().noise;
  auto script = [noise](const SnmpRequest& r, int) { return std::vector<Packet>{noise(r)}; };
  EXPECT_EQ(WalkWith(script), 1);
  // The same four tries as for a silent agent: noise neither ends the waiting early nor causes
  // extra requests.
  EXPECT_EQ(GetNexts(Requests()), 4);
  // The spool outlives a walk, so 0 also requires that a failed walk leaves nothing from an
  // earlier one.
  EXPECT_EQ(PlistForSpool.iNum, 0);
}

INSTANTIATE_TEST_SUITE_P(Walk, NoisyAgent, ::testing::ValuesIn(kNoise),
                         [](const auto& info) { return std::string(info.param.name); });
