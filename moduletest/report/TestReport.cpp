/*
 * Builds the text of a CSV test report and writes it into a folder. BuildTestReport appends, in
 * order, the chip configuration bytes, the labelled thresholds, a verdict line per item that was
 * not off, rows of per-frame statistics, four node grids and then the raw frames. ReportFileName
 * chooses the file name from the Test ID, or from a running index when there is none.
 * WriteTestReport moves any report of the same name aside, turns every newline into CR LF and
 * writes the bytes atomically.
 */
#include "moduletest/report/TestReport.h"

#include <cstdio>
#include <system_error>

#include "platform/files/AtomicFile.h"
#include "platform/files/MoveAside.h"

namespace fs = std::filesystem;

namespace {

// snprintf stops at the 32-byte buffer and still ends it with a terminator, so an over-long result
// is cut short and the buffer is never overrun.
void AppendF(std::string& text, const char* format, long long value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, value);
  text += buf;
}

// Per item with a line: its state decides "Failed" or "PASS".
struct ItemLine {
  int item;
  const char* name;
};
// The array order is the order of the report lines. Items whose state is TEST_OFF get no line at
// all.
constexpr ItemLine kItemLines[] = {
    {kItemMaxMin, "UniformityTest"},          {kItemJitter, "JitterTest"},
    {kItemAdjacent, "AdjacentDeviationTest"}, {kItemOffset, "OffsetTest"},
    {kItemOpenShort, "OpenShortTest"},
};

// There is one label per numeric field, indexed the same way as data.thresholds. Each label starts
// with a newline and a tab, so every threshold sits on its own indented line under "Threshold:".
constexpr const char* kThresholdLabels[kNumericFieldCount] = {
    "\n\tMax: ",
    "\n\tMin: ",
    "\n\tUniformityTest: ",
    "\n\tJitterTest: ",
    "\n\tAdjacentDeviationTest: ",
    "\n\tOffsetTest: ",
    "\n\tShort Test Ch2Ch Threhold: ",
    "\n\tShort Test Ch2GND2AVDD Threhold: ",
    "\n\tShort Test Wait times for satble : ",
};

template <typename Field>
void AppendFrameRow(std::string& text, const char* label, const TestMeasurements& m, Field field) {
  text += label;
  for (const FrameStat& f : m.frames) AppendF(text, ",%lld", field(f));
  text += "\n";
}

}  // namespace

// Values are stored column by column: node (i, j) is at i + j*rows. With rows 3 and cols 2, row 1
// prints indices 1 and 4. A missing index prints 0, and every cell, the last one included, is
// followed by a comma.
void AppendNodeGridCsv(std::string& text, const std::vector<int32_t>& values, int32_t rows,
                       int32_t cols) {
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) {
      const size_t index =
          static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(rows);
      AppendF(text, "%lld,", index < values.size() ? values[index] : 0);
    }
    text += "\n";
  }
}

std::string BuildTestReport(const TestReportData& data) {
  std::string text = "Chip Config:";
  // "%2llx" pads with a space, not a zero, so byte 0x05 prints as "0x 5,".
  for (uint8_t byte : data.chipConfig) AppendF(text, "0x%2llx,", byte);
  text += "\n\nThreshold:";
  for (int f = 0; f < kNumericFieldCount; ++f) text += kThresholdLabels[f] + data.thresholds[f];
  text += "\n\n\n\nTest Result:\n";
  // The version check line appears only when the update item is not off and the run is not
  // test-only.
  const uint32_t update = data.items[kItemUpdate];
  if (update != TEST_OFF && !data.testOnly) {
    text += update == TEST_FAIL ? "\tVersionCheck: FAILED \n" : "\tVersionCheck: PASS \n";
  }
  for (const ItemLine& line : kItemLines) {
    const uint32_t state = data.items[line.item];
    if (state == TEST_OFF) continue;
    text += std::string("\t") + line.name + (state == TEST_FAIL ? ": Failed \n" : ": PASS \n");
  }
  const TestMeasurements& m = data.measurements;
  text += "\n\n\nFrame Index:";
  for (size_t i = 0; i < kReportFrames; ++i) AppendF(text, ",%lld", static_cast<long long>(i));
  text += "\n";
  AppendFrameRow(text, "Max:", m, [](const FrameStat& f) { return f.max; });
  AppendFrameRow(text, "Min:", m, [](const FrameStat& f) { return f.min; });
  AppendFrameRow(text, "Avg:", m, [](const FrameStat& f) { return f.avg; });
  text += "Uniformity:";
  // Uniformity is how far, in percent, the minimum falls below the maximum: min 80 and max 100
  // give 20. A frame whose maximum is 0 gives 100.
  for (const FrameStat& f : m.frames) {
    // 64-bit so that a large minimum cannot overflow the product.
    const long long uniformity =
        f.max == 0 ? 100 : 100 - static_cast<long long>(f.min) * 100 / f.max;
    AppendF(text, ",%lld", uniformity);
  }
  text += "\n\n\n";
  const std::pair<const char*, const std::vector<int32_t>*> grids[] = {
      {"MaxArray:\n", &m.nodeMax},
      {"MinArray:\n", &m.nodeMin},
      {"Jitter:\n", &m.nodeJitter},
      {"AdjacentDeviationTest:\n", &m.nodeAdjDev},
  };
  for (const auto& [label, values] : grids) {
    text += label;
    AppendNodeGridCsv(text, *values, m.rows, m.cols);
    text += "\n";
  }
  for (size_t i = 0; i < kReportFrames; ++i) {
    AppendF(text, "Rawdata[%lld]:\n", static_cast<long long>(i));
    AppendNodeGridCsv(text, m.rawFrames[i], m.rows, m.cols);
    text += "\n";
  }
  return text;
}

// A nonzero Test ID gives "<id>_OK.csv" or "<id>_NG.csv" and leaves *nextIndex alone. With Test ID
// 0, index 7 and a failed run, the name is "Result_NG_7.csv" and *nextIndex becomes 8; nextIndex
// is read only in that case.
std::string ReportFileName(int64_t testId, bool passed, int32_t* nextIndex) {
  const char* verdict = passed ? "OK" : "NG";
  if (testId != 0) return std::to_string(testId) + "_" + verdict + ".csv";
  const int32_t index = *nextIndex;
  *nextIndex = index + 1;
  return std::string("Result_") + verdict + "_" + std::to_string(index) + ".csv";
}

bool WriteTestReport(const fs::path& folder, const std::string& name, const std::string& text,
                     std::string* error) {
  const fs::path target = folder / name;
  std::error_code ec;
  // symlink_status makes a link at the target count as present even when it dangles, so it is
  // moved aside too.
  if (fs::exists(fs::symlink_status(target, ec))) {
    // The earlier report of this name is kept under the first free _old<k>
    // name; the move never replaces a kept one.
    const std::string stem = fs::path(name).stem().string();
    std::string moveError;
    const bool moved = platform::MoveToFreeName(
        target,
        [&](int k) { return folder / (stem + "_old" + std::to_string(k) + ".csv"); }, nullptr,
        &moveError);
    if (!moved) {
      if (error != nullptr) *error = moveError;
      return false;
    }
  }
  std::string bytes;
  // Room for one extra CR per eight characters is reserved up front; a text with more newlines
  // simply grows the string.
  bytes.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return platform::WriteFileAtomic(target, bytes, error);
}
