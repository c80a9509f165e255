// Each injected fault does what it says, on the virtual clock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "sim/SimBridgePort.h"
#include "sim/SimHidBackend.h"
#include "tests/sim/SimTestUtil.h"

namespace sim {
namespace {

using platform::HidIoResult;
using test::MakeReport;
using test::ReadOne;
using test::Send;
using ::testing::ElementsAre;

// Each test gets a fresh virtual clock, a bridge built on it and a port on that bridge. The
// members are declared in that order because each initializer uses the one before it.
class BridgeFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    // Byte i holds i+1 cut to 8 bits, so 0x2000 holds 1 and 0x20FF wraps to 0. Later tests rely on
    // 0x2000 starting at 1.
    std::vector<uint8_t> pattern(300);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i + 1);
    bridge->Chip().PokeRange(0x2000, pattern);
  }
  // Reads back from the chip itself, so expectations follow what the chip holds rather than the
  // pattern.
  std::vector<uint8_t> Expected(size_t n) { return bridge->Chip().PeekRange(0x2000, n); }
  std::shared_ptr<SimClock> clock = SimClock::MakeVirtual();
  std::shared_ptr<SimBridge> bridge = MakeDefaultBridge(ChipFamily::RU9, clock);
  SimBridgePort port{bridge, platform::HidDeviceInfo{}};
};

TEST_F(BridgeFaults, SilentChipAnswersNoReadAndTakesNoWrite) {
  bridge->SetSilent(true);
  // On the virtual clock a timed-out read advances time by exactly its time-out: 100 ms shows up
  // as 100000 us.
  const int64_t t0 = clock->NowUs();
  Send(port, MakeReport(0, 15, 0x2000, 4));
  EXPECT_EQ(ReadOne(port, 100).result, HidIoResult::Timeout);
  EXPECT_EQ(clock->NowUs() - t0, 100000);
  Send(port, MakeReport(1, 15, 0x2000, 1, {0xEE}));
  // The 0xEE write was dropped, so the byte still holds its pattern value 1.
  EXPECT_EQ(bridge->Chip().Peek(0x2000), 1);

  bridge->SetSilent(false);
  EXPECT_EQ(test::ReadRegs(port, 0x2000, 4), Expected(4));
}

TEST_F(BridgeFaults, SilenceNextReadsCountsDown) {
  // The first two read requests go unanswered, and the third is answered normally.
  bridge->SilenceNextReads(2);
  for (int i = 0; i < 2; ++i) {
    Send(port, MakeReport(0, 15, 0x2000, 1));
    EXPECT_EQ(ReadOne(port, 50).result, HidIoResult::Timeout) << i;
  }
  EXPECT_EQ(test::ReadRegs(port, 0x2000, 1), Expected(1));
}

TEST_F(BridgeFaults, SilencedAddressGetsNoAnswerUntilCleared) {
  // Only reads that start at 0x2000 are silenced.
  bridge->SilenceReadsAt(0x2000, true);
  Send(port, MakeReport(0, 15, 0x2000, 4));
  EXPECT_EQ(ReadOne(port, 50).result, HidIoResult::Timeout);
  // Reads that start elsewhere, even inside the block, are answered.
  EXPECT_EQ(test::ReadRegs(port, 0x2001, 1), bridge->Chip().PeekRange(0x2001, 1));
  bridge->ClearFaults();
  EXPECT_EQ(test::ReadRegs(port, 0x2000, 4), Expected(4));
}

TEST_F(BridgeFaults, LateAnswerArrivesAfterTheTimeOutAndBeforeTheNextAnswer) {
  // Just late: it lands within the next request's drain window.
  bridge->Chip().Poke(0x2100, 0xAB);
  // A delay of 101 ms against a 100 ms read time-out lands the answer 1 ms after the time-out.
  // DiscardInput then removes it before the next request.
  bridge->DelayNextAnswer(101);
  Send(port, MakeReport(0, 15, 0x2000, 1));
  EXPECT_EQ(ReadOne(port, 100).result, HidIoResult::Timeout);
  port.DiscardInput();
  EXPECT_THAT(test::ReadRegs(port, 0x2100, 1), ElementsAre(0xAB));

  // Very late: without a drain the host takes the old answer for the new one.
  bridge->DelayNextAnswer(150);
  // With a 150 ms delay the old answer (byte 1 from 0x2000) arrives during the next read, ahead of
  // the 0xAB answer.
  Send(port, MakeReport(0, 15, 0x2000, 1));
  EXPECT_EQ(ReadOne(port, 100).result, HidIoResult::Timeout);
  Send(port, MakeReport(0, 15, 0x2100, 1));
  auto first = ReadOne(port, 100);
  ASSERT_EQ(first.result, HidIoResult::Ok);
  EXPECT_EQ(first.bytes[1], Expected(1)[0]) << "the late answer comes first";
  auto second = ReadOne(port, 100);
  ASSERT_EQ(second.result, HidIoResult::Ok);
  EXPECT_EQ(second.bytes[1], 0xAB);
}

TEST_F(BridgeFaults, StaleReportsAreJunkAheadOfTheAnswerUntilDrained) {
  // Three 64-byte filler reports are queued ahead of the real answer. Only one is read here.
  bridge->InjectStaleReports(3);
  Send(port, MakeReport(0, 15, 0x2000, 2));
  auto junk = ReadOne(port);
  ASSERT_EQ(junk.result, HidIoResult::Ok);
  EXPECT_EQ(junk.bytes.size(), 64u);
  EXPECT_EQ(junk.bytes[1], kStaleFill);

  // Draining drops the two remaining fillers and the real answer together.
  port.DiscardInput();
  EXPECT_EQ(bridge->PendingInputReports(), 0u);
  EXPECT_EQ(test::ReadRegs(port, 0x2000, 2), Expected(2));
}

TEST_F(BridgeFaults, ShapedAnswersStillCarryTheRightBytes) {
  // Example {20, 0} with 200 bytes gives ceil(200/20) = 10 data reports of 21 bytes each: the id
  // byte plus 20 data bytes. Example {10, 1} with 25 bytes gives 3 data reports plus 3 id-only
  // reports, 6 in all.
  struct Case {
    const char* what;
    AnswerShape shape;
    size_t length;
    size_t reports;            // input reports of the answer
    size_t transferredOfData;  // size of each data report
  };
  const Case cases[] = {
      {"id-only report before each", {63, 1}, 200, 8, 64},
      {"two id-only reports before each", {63, 2}, 63, 3, 64},
      {"split into 20-byte reports", {20, 0}, 200, 10, 21},
      {"one byte per report", {1, 0}, 5, 5, 2},
      {"short and interleaved", {10, 1}, 25, 6, 11},
  };
  for (const Case& c : cases) {
    bridge->ShapeNextAnswers(c.shape);
    Send(port, MakeReport(0, 15, 0x2000, static_cast<uint16_t>(c.length)));
    ASSERT_EQ(bridge->PendingInputReports(), c.reports) << c.what;
    std::vector<uint8_t> data;
    size_t idOnly = 0;
    for (size_t r = 0; r < c.reports; ++r) {
      auto got = ReadOne(port);
      ASSERT_EQ(got.result, HidIoResult::Ok) << c.what;
      // A report holding only its id byte carries no data and is only counted.
      if (got.bytes.size() == 1) {
        ++idOnly;
        continue;
      }
      EXPECT_EQ(got.bytes.size(), c.transferredOfData) << c.what;
      data.insert(data.end(), got.bytes.begin() + 1, got.bytes.end());
    }
    // Id-only reports equal the total minus the data reports, ceil(length / dataBytesPerReport).
    // For {63, 2} and 63 bytes that is 3 - 1 = 2.
    EXPECT_EQ(idOnly,
              c.reports - (c.length + c.shape.dataBytesPerReport - 1) / c.shape.dataBytesPerReport)
        << c.what;
    // Every data report has the full size, so the last one can run past the request. For {10, 1}
    // and 25 bytes, 30 collected bytes are cut to 25.
    data.resize(c.length);
    EXPECT_EQ(data, Expected(c.length)) << c.what;
    EXPECT_EQ(test::ReadRegs(port, 0x2000, 63), Expected(63)) << c.what << ": next answer normal";
  }
}

TEST_F(BridgeFaults, FailedWritesAreNotAppliedAndReportTheirResult) {
  // The two failed writes leave 0x3000 at 0. The third write succeeds and sets 0x3001 to 2.
  bridge->FailNextWrites(2, HidIoResult::Error);
  EXPECT_EQ(Send(port, MakeReport(1, 15, 0x3000, 1, {1})), HidIoResult::Error);
  EXPECT_EQ(Send(port, MakeReport(1, 7, 0x8040, 1, {0})), HidIoResult::Error);
  EXPECT_EQ(Send(port, MakeReport(1, 15, 0x3001, 1, {2})), HidIoResult::Ok);
  EXPECT_THAT(bridge->Chip().PeekRange(0x3000, 2), ElementsAre(0, 2));

  bridge->FailNextWrites(1, HidIoResult::Timeout);
  const int64_t t0 = clock->NowUs();
  // A write failing with Timeout uses up its whole 200 ms on the virtual clock.
  EXPECT_EQ(port.Write(MakeReport(0, 15, 0x3000, 1).data(), 64, 200), HidIoResult::Timeout);
  EXPECT_EQ(clock->NowUs() - t0, 200000) << "a timed-out write took its time-out";
  EXPECT_EQ(bridge->PendingInputReports(), 0u) << "the failed read request was not seen";

  const auto trace = bridge->Trace().Entries();
  // Three failed writes are traced: two Errors and one Timeout.
  EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                          [](const TraceEntry& e) { return e.dir == TraceDir::OutFailed; }),
            3);
  bridge->FailNextWrites(5);
  // ClearFaults cancels the five pending write failures, so the next write succeeds.
  bridge->ClearFaults();
  EXPECT_EQ(Send(port, MakeReport(1, 15, 0x3000, 1, {3})), HidIoResult::Ok);
}

TEST_F(BridgeFaults, UnplugMakesEveryCallRemovedUntilClose) {
  Send(port, MakeReport(0, 15, 0x2000, 200));
  // Unplugging also drops the queued answer to the 200-byte read.
  bridge->Unplug();
  EXPECT_EQ(bridge->PendingInputReports(), 0u);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(Send(port, MakeReport(0, 15, 0x2000, 1)), HidIoResult::Removed);
  const int64_t t0 = clock->NowUs();
  // While unplugged and still open, even a read with the largest time-out returns Removed without
  // advancing the clock. Draining does not advance it either.
  EXPECT_EQ(ReadOne(port, 0xFFFFFFFF).result, HidIoResult::Removed) << "fails at once";
  port.DiscardInput();
  EXPECT_EQ(clock->NowUs(), t0);

  port.Close();
  EXPECT_FALSE(port.IsOpen());
  // After Close, calls fail with Error rather than Removed.
  EXPECT_EQ(Send(port, MakeReport(0, 15, 0x2000, 1)), HidIoResult::Error);
  EXPECT_EQ(ReadOne(port).result, HidIoResult::Error);
}

TEST_F(BridgeFaults, FlagNeverComesWhileStreaming) {
  bridge->Chip().SetFlagNeverReady(true);
  Send(port, MakeReport(1, 6, 0x8040, 1, {1}));
  // Each of the 40 reads of 0x814E returns 0. ReadCount confirms that every one reached the chip.
  for (int i = 0; i < 40; ++i) EXPECT_THAT(test::ReadRegs(port, 0x814E, 1), ElementsAre(0)) << i;
  EXPECT_EQ(bridge->Chip().ReadCount(0x814E), 40u);
}

TEST_F(BridgeFaults, TraceAndFaultsAreSafeFromAnotherThread) {
  std::atomic<bool> done{false};
  // The io thread makes 300 read requests, each followed by a drain, while this thread reads the
  // trace and the access log and injects faults.
  std::thread io([&] {
    for (int i = 0; i < 300; ++i) {
      Send(port, MakeReport(0, 15, 0x2000, 100));
      port.DiscardInput();
    }
    done = true;
  });
  while (!done) {
    bridge->Trace().Size();
    bridge->Trace().Entries();
    bridge->Chip().AccessLog();
    bridge->InjectStaleReports(1);
    bridge->ShapeNextAnswers({20, 1});
  }
  io.join();
  // Each of the 300 sends leaves at least one trace entry.
  EXPECT_GE(bridge->Trace().Size(), 300u);
}

}  // namespace
}  // namespace sim
