// Spooler: every byte and every call of the host write function, plain and framed.
#include "output/spooler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/recording_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kvtest::RecordingWriter;

// Byte i of the stream that a case writes; a prime period makes every
// misplaced offset visible.
uint8_t pattern_byte(size_t i) { return static_cast<uint8_t>(i % 251); }

// Cuts count bytes out of the endless pattern starting at stream position from, so an expected
// block is named by its place in the stream: pat(32767, 7233) is what follows the first 32767
// bytes.
Bytes pat(size_t from, size_t count) {
  Bytes b(count);
  for (size_t i = 0; i < count; ++i) b[i] = pattern_byte(from + i);
  return b;
}

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One step of a case's script, turned into one call on the Spooler. A flush carries 0 because its
// value is not read.
struct Op {
  enum Kind { kWrite, kFlush, kMarker, kWord } kind;
  unsigned value;  // write length, marker value or word length
};

Op W(unsigned n) { return {Op::kWrite, n}; }
Op F() { return {Op::kFlush, 0}; }
Op M(unsigned v) { return {Op::kMarker, v}; }
Op PW(unsigned n) { return {Op::kWord, n}; }

struct SpoolerCase {
  const char* name;
  int framed;
  std::vector<Op> ops;
  // The split into calls counts as well as the bytes: in the framed 70000 case the first block
  // leaves in one call with its header, while the second takes one call for the header and one for
  // the payload.
  std::vector<Bytes> sends;  // expected calls of the write function, in order
  // Payload still buffered after the ops, without the frame header: a framed write of 40000 sends
  // 32765 and leaves 7235.
  uint32_t fill_after;
};

const std::vector<SpoolerCase>& cases() {
  // The sizes turn on two capacities: 32767 bytes plain and 32765 framed, where a two-byte header
  // takes the rest. An exactly full buffer waits for a further byte or a flush. The header is the
  // payload length, low byte first, and a flushed block also has the top bit set: 7235 is 0x1C43
  // and goes out as 43 9C, while a block sent because the buffer was full starts FD 7F (0x7FFD).
  static const std::vector<SpoolerCase> table = {
      {"plain exact capacity stays buffered", 0, {W(32767)}, {}, 32767},
      {"plain full buffer then one byte", 0, {W(32767), W(1)}, {pat(0, 32767)}, 1},
      {"plain 40000 bytes", 0, {W(40000)}, {pat(0, 32767)}, 7233},
      {"plain 40000 bytes then flush", 0, {W(40000), F()}, {pat(0, 32767), pat(32767, 7233)}, 0},
      {"plain rest of exactly one capacity stays buffered", 0, {W(65534)}, {pat(0, 32767)}, 32767},
      {"plain oversized piece sent directly", 0, {W(65535)}, {pat(0, 32767), pat(32767, 32767)}, 1},
      {"framed 40000 bytes", 1, {W(40000)}, {cat({0xFD, 0x7F}, pat(0, 32765))}, 7235},
      {"framed 40000 bytes then flush",
       1,
       {W(40000), F()},
       {cat({0xFD, 0x7F}, pat(0, 32765)), cat({0x43, 0x9C}, pat(32765, 7235))},
       0},
      {"framed 70000 bytes",
       1,
       {W(70000)},
       {cat({0xFD, 0x7F}, pat(0, 32765)), {0xFD, 0x7F}, pat(32765, 32765)},
       4470},
      {"framed write that exactly fills", 1, {W(100), W(32665)}, {}, 32765},
      {"framed full buffer then one byte", 1, {W(32765), W(1)}, {cat({0xFD, 0x7F}, pat(0, 32765))}, 1},
      {"framed marker on empty buffer", 1, {M(10)}, {{0x00, 0x00, 0x0A, 0x00}}, 0},
      {"framed marker flushes first",
       1,
       {W(5), M(0x1234)},
       {cat({0x05, 0x80}, pat(0, 5)), {0x00, 0x00, 0x34, 0x12}},
       0},
      {"plain marker only flushes", 0, {W(5), M(10)}, {pat(0, 5)}, 0},
      {"plain marker on empty buffer sends nothing", 0, {M(10)}, {}, 0},
      {"plain flush of empty buffer", 0, {F()}, {}, 0},
      {"framed flush of empty buffer", 1, {F()}, {}, 0},
      {"framed second flush sends nothing", 1, {W(3), F(), F()}, {cat({0x03, 0x80}, pat(0, 3))}, 0},
      {"word of length 0 sends nothing", 1, {PW(0)}, {}, 0},
      {"word of length 300", 0, {PW(300)}, {{0x2C, 0x01}}, 0},
  };
  return table;
}

// gtest finds this overload through the parameter's type and prints the case name on failure, so
// it must stay in the namespace of SpoolerCase.
void PrintTo(const SpoolerCase& c, std::ostream* os) { *os << c.name; }

class SpoolerTable : public ::testing::TestWithParam<SpoolerCase> {};

TEST_P(SpoolerTable, SendsExactlyTheExpectedBlocks) {
  const SpoolerCase& c = GetParam();
  RecordingWriter writer;
  Spooler spooler(c.framed, &RecordingWriter::Write, &writer);
  // Only writes advance the position; markers and words bring their own bytes and leave the
  // pattern where it was.
  size_t offset = 0;
  for (const Op& op : c.ops) {
    switch (op.kind) {
      case Op::kWrite: {
        const Bytes data = pat(offset, op.value);
        spooler.Write(reinterpret_cast<const char*>(data.data()), op.value);
        offset += op.value;
        break;
      }
      case Op::kFlush:
        spooler.Flush();
        break;
      case Op::kMarker:
        // Framed, the value follows two zero bytes, low byte first: 0x1234 goes out as 00 00 34
        // 12. Plain, the call just sends what is buffered.
        spooler.PutMarker(static_cast<uint16_t>(op.value));
        break;
      case Op::kWord:
        spooler.PutWord(0, static_cast<uint16_t>(op.value));
        break;
    }
  }
  // Asserted first, because the loop below indexes writer.calls by the expected sends.
  ASSERT_EQ(writer.calls.size(), c.sends.size());
  for (size_t i = 0; i < c.sends.size(); ++i) {
    ASSERT_EQ(writer.calls[i].size(), c.sends[i].size()) << "send " << i;
    EXPECT_TRUE(writer.calls[i] == c.sends[i]) << "bytes of send " << i << " differ";
  }
  EXPECT_EQ(spooler.fill(), c.fill_after);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpoolerTable, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<SpoolerCase>& info) {
                           // Test names take letters, digits and underscores and must be unique in
                           // a suite, so two cases may not differ in spaces or punctuation alone.
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Returns the text of a thrown C string, or an empty string when nothing is thrown. An exception
// of another type passes through and fails the test.
std::string thrown_message(const std::function<void()>& f) {
  try {
    f();
  } catch (const char* m) {
    return m;
  }
  return "";
}

TEST(Spooler, FailingWriteThrowsSpoolerException) {
  for (int framed : {0, 1}) {
    RecordingWriter writer;
    writer.fail_at = 1;
    Spooler spooler(framed, &RecordingWriter::Write, &writer);
    // 40000 bytes exceed both capacities, so Write has to send during the call; a short piece
    // would only be buffered and nothing could fail.
    const Bytes data = pat(0, 40000);
    EXPECT_EQ(thrown_message([&] { spooler.Write(reinterpret_cast<const char*>(data.data()), 40000); }),
              "Spooler Exception");
    EXPECT_EQ(writer.calls.size(), 1u);
  }
}

TEST(Spooler, FailingFlushAndMarkerThrow) {
  RecordingWriter writer;
  // The flush is call 1 and passes. It empties the buffer, so call 2, the one that fails, is the
  // marker's own block. Framing is needed, since a plain marker on an empty buffer sends nothing.
  writer.fail_at = 2;
  Spooler spooler(1, &RecordingWriter::Write, &writer);
  spooler.Write("abc", 3);
  spooler.Flush();
  EXPECT_EQ(thrown_message([&] { spooler.PutMarker(1); }), "Spooler Exception");
}

// After a failed send the block that failed is gone and the output stays
// failed: no later flush sends it again, and nothing after it is sent.
struct FailedSendCase {
  const char* name;
  int framed;
  int fail_at;               // the write-function call that fails
  std::vector<Op> ops;       // run in order; every op from the failing one on throws
  size_t throwing_from;      // index of the op whose send fails
  std::vector<Bytes> sends;  // every call of the write function, the failed one included
};

const std::vector<FailedSendCase>& failed_send_cases() {
  // In the last case ops 0 to 2 pass and the flush at index 3 makes the failing second send. After
  // that even W(1), which would fit the buffer, has to throw.
  static const std::vector<FailedSendCase> table = {
      {"plain flush not sent twice", 0, 1, {W(3), F(), F()}, 1, {pat(0, 3)}},
      {"framed flush not sent twice", 1, 1, {W(3), F(), F()}, 1, {cat({0x03, 0x80}, pat(0, 3))}},
      {"full block not sent again by a flush", 0, 1, {W(5), W(40000), F()}, 1, {pat(0, 32767)}},
      {"marker after a failed flush", 1, 1, {W(3), F(), M(7)}, 1, {cat({0x03, 0x80}, pat(0, 3))}},
      {"write after a failed flush", 0, 1, {W(3), F(), W(2), F()}, 1, {pat(0, 3)}},
      {"second block after a sent one fails",
       0,
       2,
       {W(4), F(), W(6), F(), W(1), F()},
       3,
       {pat(0, 4), pat(4, 6)}},
  };
  return table;
}

void PrintTo(const FailedSendCase& c, std::ostream* os) { *os << c.name; }

class SpoolerFailedSend : public ::testing::TestWithParam<FailedSendCase> {};

TEST_P(SpoolerFailedSend, DropsTheBlockAndStaysFailed) {
  const FailedSendCase& c = GetParam();
  RecordingWriter writer;
  writer.fail_at = c.fail_at;
  Spooler spooler(c.framed, &RecordingWriter::Write, &writer);
  size_t offset = 0;
  for (size_t i = 0; i < c.ops.size(); ++i) {
    const Op& op = c.ops[i];
    bool thrown = false;
    try {
      if (op.kind == Op::kWrite) {
        const Bytes data = pat(offset, op.value);
        // Advanced before the call, because a throwing Write would skip anything after it.
        offset += op.value;
        spooler.Write(reinterpret_cast<const char*>(data.data()), op.value);
      } else if (op.kind == Op::kFlush) {
        spooler.Flush();
      } else {
        spooler.PutMarker(static_cast<uint16_t>(op.value));
      }
    } catch (const char* m) {
      thrown = std::string(m) == "Spooler Exception";
    }
    // Checks both sides: ops before the failing one must not throw, and from there on they must,
    // with the right message.
    EXPECT_EQ(thrown, i >= c.throwing_from) << "op " << i;
  }
  EXPECT_EQ(spooler.fill(), 0u);
  ASSERT_EQ(writer.calls.size(), c.sends.size());
  for (size_t i = 0; i < c.sends.size(); ++i) {
    EXPECT_TRUE(writer.calls[i] == c.sends[i]) << "bytes of send " << i << " differ";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpoolerFailedSend, ::testing::ValuesIn(failed_send_cases()),
                         [](const ::testing::TestParamInfo<FailedSendCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(Spooler, BufferAllocationFailureThrows) {
  RecordingWriter writer;
  // This setting outlives the Spooler, so it is put back to 0 below. EXPECT rather than ASSERT
  // lets that reset run even when the check fails.
  platform_fail_mem_alloc_at(1);
  EXPECT_EQ(thrown_message([&] { Spooler s(0, &RecordingWriter::Write, &writer); }),
            "Memory Allocation Exception");
  platform_fail_mem_alloc_at(0);
}

TEST(Spooler, DestructorDropsBufferedBytes) {
  RecordingWriter writer;
  {
    // The inner scope destroys the spooler before the check. Destruction does not flush, so a
    // caller that needs the last bytes must call Flush first.
    Spooler spooler(0, &RecordingWriter::Write, &writer);
    spooler.Write("abc", 3);
  }
  EXPECT_TRUE(writer.calls.empty());
}

TEST(SpoolerSink, WritesAndFlushesOnRequest) {
  RecordingWriter writer;
  Spooler spooler(0, &RecordingWriter::Write, &writer);
  unsigned char a[] = {1, 2, 3};
  unsigned char b[] = {4, 5};
  // The third argument asks for a flush: with 0 the bytes stay buffered, with 1 the next call
  // sends both pieces as one block.
  EXPECT_EQ(spooler_sink(a, 3, 0, &spooler), 1);
  EXPECT_TRUE(writer.calls.empty());
  EXPECT_EQ(spooler_sink(b, 2, 1, &spooler), 1);
  ASSERT_EQ(writer.calls.size(), 1u);
  EXPECT_EQ(writer.calls[0], (Bytes{1, 2, 3, 4, 5}));
}

TEST(SpoolerSink, FailedWriteAnswersZero) {
  RecordingWriter writer;
  writer.fail_at = 1;
  Spooler spooler(1, &RecordingWriter::Write, &writer);
  unsigned char a[] = {1};
  // The sink turns the thrown message into the answer 0, so that exception does not reach its
  // caller.
  EXPECT_EQ(spooler_sink(a, 1, 1, &spooler), 0);
  EXPECT_EQ(spooler_sink(a, 1, 0, nullptr), 0);
}

}  // namespace
