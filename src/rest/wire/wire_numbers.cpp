/*
 * Converts numbers, dates and times between text, the wire form and TDateTime, a double counting
 * days from TDateTime zero whose fraction is the time of day. On the wire a float's decimal
 * separator becomes 'D' (or a marker in pure JSON), and WireToFloat turns 'D' back before the
 * strict parser runs. Each Try function returns false on bad text; its throwing twin raises
 * LivrexaError quoting the text. Dates go through the std::chrono civil calendar, shifted by
 * kEpochOffsetDays.
 */
#include "rest/wire/wire_numbers.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "rest/wire/errors.h"

namespace livrexa {
namespace {

constexpr double kSecondsPerDay = 86400.0;
// EncodeDate adds this to the chrono day count and DecodeDateTime subtracts it, so the chrono
// epoch encodes as 25569.
constexpr long long kEpochOffsetDays = 25569;  // 1899-12-30 to 1970-01-01

[[noreturn]] void ThrowInteger(std::string_view text) {
  throw LivrexaError("'" + std::string(text) + "' is not a valid integer value");
}

[[noreturn]] void ThrowFloat(std::string_view text) {
  throw LivrexaError("'" + std::string(text) + "' is not a valid floating point value");
}

// Ties go to the even whole number: 2.5 gives 2, 3.5 gives 4, and -0.5 (floor -1, odd) gives 0.
double RoundHalfEven(double x) {
  const double f = std::floor(x);
  const double diff = x - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1;
}

}  // namespace

// Writes 15 significant digits in general form, with the separator of fs for '.', and NaN or
// infinity as fixed words.
std::string FloatToText(double value, const TFormatSettings& fs) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string_view raw(buf, static_cast<size_t>(res.ptr - buf));
  std::string out;
  out.reserve(raw.size());
  size_t i = 0;
  for (; i < raw.size() && raw[i] != 'e'; ++i) out.push_back(raw[i] == '.' ? fs.DecimalSeparator : raw[i]);
  if (i < raw.size()) {
    // "e+20" becomes "E20", "e-05" becomes "E-5".
    out.push_back('E');
    ++i;
    if (raw[i] == '-') out.push_back('-');
    if (raw[i] == '-' || raw[i] == '+') ++i;
    while (i + 1 < raw.size() && raw[i] == '0') ++i;
    out.append(raw.substr(i));
  }
  return out;
}

// In every mode except jmPureJSON each separator becomes 'D'; in pure JSON it becomes the marker,
// unless the marker is empty or is the separator itself. With ',' as separator, "3,14" goes out as
// "3D14" in a dataware mode.
std::string FloatToWire(std::string_view text, TJsonMode mode, std::string_view marker,
                        const TFormatSettings& fs) {
  std::string out;
  out.reserve(text.size());
  const bool dataware = mode != TJsonMode::jmPureJSON;
  const bool useMarker =
      !dataware && !marker.empty() && !(marker.size() == 1 && marker[0] == fs.DecimalSeparator);
  for (char c : text) {
    if (c != fs.DecimalSeparator)
      out.push_back(c);
    else if (dataware)
      out.push_back('D');
    else if (useMarker)
      out.append(marker);
    else
      out.push_back(c);
  }
  return out;
}

std::string FloatToWire(double value, TJsonMode mode, std::string_view marker, const TFormatSettings& fs) {
  return FloatToWire(FloatToText(value, fs), mode, marker, fs);
}

// Every 'D' becomes the separator; the text is not checked here.
std::string WireToFloatText(std::string_view text, const TFormatSettings& fs) {
  std::string out(text);
  for (auto& c : out)
    if (c == 'D') c = fs.DecimalSeparator;
  return out;
}

double WireToFloat(std::string_view text, const TFormatSettings& fs) {
  char small[64];
  // Texts longer than the stack buffer take a heap copy; shorter ones are mapped in place.
  if (text.size() > sizeof small) return StrToFloat(WireToFloatText(text, fs), fs);
  for (size_t i = 0; i < text.size(); ++i) small[i] = text[i] == 'D' ? fs.DecimalSeparator : text[i];
  return StrToFloat(std::string_view(small, text.size()), fs);
}

// Accepts leading spaces, one sign, then a '$' or "0x" hexadecimal prefix and digits of that base
// up to the end; trailing spaces or a second sign fail. The magnitude is read unsigned so
// "-9223372036854775808" fits: it equals max+1 and 0 - magnitude wraps to the minimum.
bool TryStrToInt64(std::string_view text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16, ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16, i += 2;
  }
  // A sign or prefix with no digits after it, such as "0x", is refused.
  if (i == text.size()) return false;
  uint64_t magnitude = 0;
  const auto end = text.data() + text.size();
  const auto res = std::from_chars(text.data() + i, end, magnitude, base);
  if (res.ec != std::errc() || res.ptr != end) return false;
  if (negative) {
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) return false;
    value = static_cast<int64_t>(0 - magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    value = static_cast<int64_t>(magnitude);
  }
  return true;
}

int64_t StrToInt64(std::string_view text) {
  int64_t v;
  if (!TryStrToInt64(text, v)) ThrowInteger(text);
  return v;
}

// A value valid as 64 bits but outside 32 bits throws the same message as bad text.
int32_t StrToInt(std::string_view text) {
  int64_t v;
  if (!TryStrToInt64(text, v) || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max())
    ThrowInteger(text);
  return static_cast<int32_t>(v);
}

// Bad text and out-of-range values both give fallback.
int32_t StrToIntDef(std::string_view text, int32_t fallback) {
  int64_t v;
  if (!TryStrToInt64(text, v) || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max())
    return fallback;
  return static_cast<int32_t>(v);
}

// The text is rebuilt with '.' and 'e' because std::from_chars reads only those; only the
// separator of fs is taken, so with ',' as separator "1.5" fails. A value too large for a double,
// such as "1E999", is refused.
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs) {
  const std::string_view t = Trim(text);
  // Accept [sign] digits [separator digits] [E [sign] digits], with the machine's separator only.
  // The normalised text is never longer than the text: short numbers are built on the stack.
  char small[64];
  std::string large;
  char* c = small;
  if (t.size() > sizeof small) {
    large.resize(t.size());
    c = large.data();
  }
  size_t n = 0;
  size_t i = 0;
  // Each normalised character comes from one text character, so n never passes t.size().
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) c[n++] = t[i++];
  bool digits = false, separator = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      digits = true, c[n++] = t[i];
    } else if (t[i] == fs.DecimalSeparator && !separator) {
      separator = true, c[n++] = '.';
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    c[n++] = 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) c[n++] = t[i++];
    bool expDigits = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) expDigits = true, c[n++] = t[i];
    if (!expDigits) return false;
  }
  if (i != t.size()) return false;
  const char* first = c;
  // std::from_chars does not take a leading '+', so it is skipped here.
  if (*first == '+') ++first;
  const auto res = std::from_chars(first, c + n, value);
  return res.ec == std::errc() && res.ptr == c + n && std::isfinite(value);
}

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(text, v, fs)) ThrowFloat(text);
  return v;
}

// Gives whole seconds since TDateTime zero, not since the Unix epoch: 1.5 days gives 129600. NaN
// and values beyond about 9.2e18 seconds give 0, since both comparisons fail for them.
int64_t DateTimeToWire(TDateTime value) {
  const double seconds = RoundHalfEven(value * kSecondsPerDay);
  if (!(seconds > -9.2e18 && seconds < 9.2e18)) return 0;
  return static_cast<int64_t>(seconds);
}

// The inverse of DateTimeToWire, without rounding.
TDateTime WireToDateTime(int64_t seconds) {
  return static_cast<double>(seconds) / kSecondsPerDay;
}

TDateTime EncodeDate(int year, int month, int day) {
  using namespace std::chrono;
  const sys_days d = year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                    std::chrono::day{static_cast<unsigned>(day)}};
  // The chrono day count is relative to the Unix epoch; adding the offset moves it to TDateTime
  // zero.
  return static_cast<double>(d.time_since_epoch().count() + kEpochOffsetDays);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  // No range checks: 06:00 gives 0.25, and a minute of 90 simply adds 1.5 hours.
  return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  // Before the epoch the time of day is written as the fraction's absolute value, as DecodeDateTime reads it.
  const TDateTime date = EncodeDate(year, month, day);
  const TDateTime time = EncodeTime(hour, minute, second, ms);
  return date < 0 ? date - time : date + time;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  // The date is the whole part; the time of day is the fraction's absolute value (so a value
  // before the epoch, -1.25, is 1899-12-29 06:00).
  using namespace std::chrono;
  // Non-finite values and those beyond three million days read as 0, that is TDateTime zero at
  // midnight.
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) value = 0;
  double whole = std::trunc(value);
  long long ms = std::llround(std::fabs(value - whole) * 86400000.0);
  // Rounding to milliseconds can reach a whole day, as with 0.99999999999; that rolls over to
  // 00:00 of the next day, away from zero.
  if (ms >= 86400000) {
    ms -= 86400000;
    whole += value < 0 ? -1 : 1;
  }
  const year_month_day ymd{sys_days{days{static_cast<long long>(whole) - kEpochOffsetDays}}};
  TDateTimeParts p{};
  p.year = static_cast<int>(ymd.year());
  p.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  p.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  return p;
}

// Day, month, then four-digit year, each joined by the date separator of fs.
std::string DateToStr(TDateTime value, const TFormatSettings& fs) {
  const auto p = DecodeDateTime(value);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", p.day, fs.DateSeparator, p.month, fs.DateSeparator,
                p.year);
  return buf;
}

std::string TimeToStr(TDateTime value, const TFormatSettings& fs) {
  const auto p = DecodeDateTime(value);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", p.hour, fs.TimeSeparator, p.minute, fs.TimeSeparator,
                p.second);
  return buf;
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
  const auto p = DecodeDateTime(value);
  // At exactly midnight, to the second, only the date is written.
  if (p.hour == 0 && p.minute == 0 && p.second == 0) return DateToStr(value, fs);
  return DateToStr(value, fs) + " " + TimeToStr(value, fs);
}

// Reads day, month, year in that order: day and month of one or two digits, year of one to four. A
// two-digit year below 50 gets 2000 added and any other gets 1900, so 49 is 2049 and 50 is 1950.
// Anything else, a day the calendar lacks, or a year below 1 throws.
TDateTime StrToDate(std::string_view text, const TFormatSettings& fs) {
  const std::string_view t = Trim(text);
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int part = 0;
  bool ok = !t.empty();
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      // Capping each part at four digits keeps parts[] from overflowing before ok is checked.
      if (++digits[part] > 4) ok = false;
      parts[part] = parts[part] * 10 + (c - '0');
    } else if (c == fs.DateSeparator && part < 2) {
      ++part;
    } else {
      ok = false;
    }
  }
  if (part != 2 || digits[0] == 0 || digits[1] == 0 || digits[2] == 0 || digits[0] > 2 || digits[1] > 2)
    ok = false;
  int year = parts[2];
  if (ok && digits[2] <= 2) year += year < 50 ? 2000 : 1900;
  using namespace std::chrono;
  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(parts[1])},
                           std::chrono::day{static_cast<unsigned>(parts[0])}};
  if (!ok || !ymd.ok() || year < 1) throw LivrexaError("'" + std::string(text) + "' is not a valid date");
  return EncodeDate(year, parts[1], parts[0]);
}

// Takes an optional d/m/y date, alone or followed by one space and h:n with optional seconds; text
// without the date separator is a time on day zero. Returns false rather than throwing.
bool TryStrToDateTime(std::string_view text, TDateTime& out, const TFormatSettings& fs) {
  text = Trim(text);
  auto number = [&](size_t& pos, int& value) {
    const auto res = std::from_chars(text.data() + pos, text.data() + text.size(), value);
    if (res.ec != std::errc()) return false;
    pos = static_cast<size_t>(res.ptr - text.data());
    return true;
  };
  auto expect = [&](size_t& pos, char c) {
    return pos < text.size() && text[pos] == c ? (++pos, true) : false;
  };
  size_t pos = 0;
  TDateTime date = 0;
  if (text.find(fs.DateSeparator) != std::string_view::npos) {
    int d, m, y;
    if (!number(pos, d) || !expect(pos, fs.DateSeparator) || !number(pos, m) ||
        !expect(pos, fs.DateSeparator) || !number(pos, y))
      return false;
    // Day 31 passes here for any month; the round trip below refuses dates the calendar lacks,
    // because they decode to another day.
    if (m < 1 || m > 12 || d < 1 || d > 31 || y < 1 || y > 9999) return false;
    date = EncodeDate(y, m, d);
    const TDateTimeParts check = DecodeDateTime(date);
    if (check.day != d || check.month != m) return false;
    if (pos == text.size()) return out = date, true;
    if (!expect(pos, ' ')) return false;
  }
  int h, n, s = 0;
  if (!number(pos, h) || !expect(pos, fs.TimeSeparator) || !number(pos, n)) return false;
  // Seconds are optional; anything after the minutes must be a separator and a number.
  if (pos < text.size() && (!expect(pos, fs.TimeSeparator) || !number(pos, s))) return false;
  // std::from_chars accepts a minus sign, so negative fields get this far and fail here.
  if (pos != text.size() || h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59) return false;
  // For dates before the epoch the time is subtracted, as EncodeDateTime does, so DecodeDateTime
  // reads it back.
  out = date + (date < 0 ? -1 : 1) * EncodeTime(h, n, s);
  return true;
}

}  // namespace livrexa
