/*
 * Builds the cursor question and judges from the first two answers whether the terminal decodes
 * UTF-8. Caller bytes run through a state machine that keeps its place between calls and collects
 * finished reports for the verdict. Answers that come after the wait are cut from the input by a
 * separate filter, which rescans kept-back text joined with the new bytes.
 */
#include "link/utf8_probe.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
// Caps a field at 99999, so building the number digit by digit in Take cannot overflow an int.
constexpr int kMostDigits = 5;

}  // namespace

std::string Utf8ProbeText() {
  // CR first: the two answers then never straddle the right margin, where a wrap would hide the
  // difference. The erase leaves the line as blank as the door's first clear will.
  return "\r\x1b[6n\xc3\xa9\x1b[6n\r\x1b[K";
}

std::string Utf8ProbeEraseText() { return "\r\x1b[K"; }

void CursorReportParser::Feed(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) Take(bytes[i]);
}

void CursorReportParser::Take(uint8_t byte) {
  const bool digit = byte >= '0' && byte <= '9';
  switch (state_) {
    case State::kText: break;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kRow;
        row_ = column_ = digits_ = 0;
        return;
      }
      break;
    case State::kRow:
      if (digit && digits_ < kMostDigits) {
        row_ = row_ * 10 + (byte - '0');
        ++digits_;
        return;
      }
      if (byte == ';' && digits_ > 0) {
        state_ = State::kColumn;
        digits_ = 0;
        return;
      }
      break;
    case State::kColumn:
      if (digit && digits_ < kMostDigits) {
        column_ = column_ * 10 + (byte - '0');
        ++digits_;
        return;
      }
      if (byte == 'R' && digits_ > 0) {
        reports_.push_back({row_, column_});
        state_ = State::kText;
        return;
      }
      break;
  }
  // Not (or no longer) a report: the byte is dropped, but an ESC may begin the next one.
  state_ = byte == kEsc ? State::kEscape : State::kText;
}

// Later reports change nothing. Columns 1 then 2 on one row give kUtf8; 1 then 3 give kCp437.
Utf8Verdict VerdictOf(const std::vector<CursorReport>& reports) {
  if (reports.size() < 2) return Utf8Verdict::kWaiting;
  const CursorReport& before = reports[0];
  const CursorReport& after = reports[1];
  return after.row == before.row && after.column == before.column + 1 ? Utf8Verdict::kUtf8
                                                                      : Utf8Verdict::kCp437;
}

int ReportLengthAt(const std::string& text, size_t at) {
  size_t i = at + 1;
  if (i == text.size()) return -1;
  if (text[i++] != '[') return 0;
  for (int field = 0; field < 2; ++field) {
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < kMostDigits) {
      ++i;
      ++digits;
    }
    // Tested before the digit count, so a text ending in ESC [ 12 is undecided, not refused. A
    // complete ESC [ 12;40R gives 8.
    if (i == text.size()) return -1;
    if (digits == 0 || text[i++] != (field == 0 ? ';' : 'R')) return 0;
  }
  return static_cast<int>(i - at);
}

void LateAnswerFilter::Filter(std::string& text) {
  // With nothing owed, bytes held from an earlier call must still be given back, so held_ has to
  // be empty too.
  if (owed_.load(std::memory_order_acquire) <= 0 && held_.empty()) return;
  std::string in = std::move(held_);
  held_.clear();
  in += text;
  text.clear();
  for (size_t i = 0; i < in.size();) {
    if (in[i] != static_cast<char>(kEsc) || owed_.load(std::memory_order_acquire) <= 0) {
      text += in[i++];
      continue;
    }
    const int length = ReportLengthAt(in, i);
    if (length < 0) {
      held_ = in.substr(i);
      break;
    }
    if (length == 0) {
      // Only the ESC is passed on; the bytes behind it are scanned again, as another ESC there may
      // begin a report.
      text += in[i++];
      continue;
    }
    owed_.fetch_sub(1, std::memory_order_acq_rel);
    i += static_cast<size_t>(length);
  }
}
