/*
 * An in-memory table. Field definitions are fixed while it is closed; once it is open, all rows
 * live in one flat vector where row r, field i is cells_[r * field count + i]. A cursor (current_,
 * bof_, eof_) moves over the committed rows. Append writes a pending row behind the last one, Edit
 * copies the current row into buffer_, Post checks it and commits it, and Cancel discards it.
 * Every setter ends in Store, so values can only be set in insert or edit state. Each typed setter
 * converts its value to the field's value class, which is why they call one another.
 */
#include "rest/dataset/mem_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "rest/wire/errors.h"

namespace livrexa {
namespace {

// Value returns this by reference when there is no row, so it must outlive the call; it is the
// same default value SetNull stores.
const TFieldValue kNull{};

struct IntRange {
  int64_t min, max;
};

// The range a field of an integer type can hold (ftLargeint: all of int64).
IntRange RangeOf(TFieldType type) {
  using enum TFieldType;
  switch (type) {
    case ftSmallint:
      return {-32768, 32767};
    case ftShortint:
      return {-128, 127};
    case ftByte:
      return {0, 255};
    case ftWord:
      return {0, 65535};
    case ftLongWord:
      return {0, 4294967295LL};
    case ftInteger:
    case ftAutoInc:
      return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    default:
      return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  }
}

// Rounds a number to `scale` digits after the point, half away from zero, working on its
// shortest decimal text so that 1.005 rounds to 1.01 as written, not as its binary neighbour.
double RoundToScale(double value, int scale) {
  // Non-finite values, negative scales and scales above 18 come back unchanged; a failed text
  // conversion below does too.
  if (!std::isfinite(value) || scale < 0 || scale > 18) return value;
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (res.ec != std::errc()) return value;
  std::string text(buf, res.ptr);
  const size_t point = text.find('.');
  // No point, or no more decimals than `scale`: nothing to round, e.g. 2.5 at scale 2.
  if (point == std::string::npos || text.size() - point - 1 <= static_cast<size_t>(scale)) return value;
  // The first dropped digit decides. For 1.005 at scale 2 the text is "1.005", the point is at 1,
  // and the digit at 4 is '5', so it rounds up.
  const bool up = text[point + 1 + scale] >= '5';
  // The kept digits behind a leading zero, which takes the carry of 9.99 -> 10.0.
  const size_t sign = text[0] == '-' ? 1 : 0;
  // For 1.005 at scale 2, kept is "0" + "1.00" = "01.00"; at scale 0 the point goes too ("9.7"
  // gives "09"). For "-9.99" at scale 1 it is "-09.9", and the carry below makes it "-10.0".
  std::string kept =
      text.substr(0, sign) + "0" + text.substr(sign, (scale == 0 ? point : point + 1 + scale) - sign);
  if (up) {
    // Walks back from the last kept digit, skipping the point. A 9 becomes 0 and the carry moves
    // left until some digit takes it. The inserted 0 at index `sign` is the last place the carry
    // can land, so "01.00" becomes "01.01", i.e. 1.01.
    for (size_t i = kept.size(); i-- > sign;) {
      if (kept[i] == '.') continue;
      if (kept[i] != '9') {
        ++kept[i];
        break;
      }
      kept[i] = '0';
    }
  }
  text = std::move(kept);
  double rounded = 0;
  std::from_chars(text.data(), text.data() + text.size(), rounded);
  return rounded;
}

// BCD types hold a fixed number of decimals, so SetFloat rounds them with Precision as the scale.
bool IsDecimal(TFieldType type) {
  return type == TFieldType::ftBCD || type == TFieldType::ftFMTBcd;
}

}  // namespace

// --- Definitions

size_t TFDMemTable::AddFieldDef(std::string name, TFieldType type, int size, int precision) {
  // Definitions change only while closed, since cell positions depend on the field count. marks_
  // gets a default entry, keeping it index-aligned with defs_.
  RequireClosed();
  TFieldDef def;
  def.Name = std::move(name);
  def.DataType = type;
  def.Size = size;
  def.Precision = precision;
  defs_.push_back(std::move(def));
  marks_.emplace_back();
  // The returned index is the one the setters and FieldDef take.
  return defs_.size() - 1;
}

void TFDMemTable::ClearFieldDefs() {
  RequireClosed();
  defs_.clear();
  marks_.clear();
}

void TFDMemTable::SetKeyField(size_t index) {
  // at() throws on a bad index before marks_[index] is touched; a key field is also marked
  // inUpdate and inWhere.
  defs_.at(index).Primary = true;
  marks_[index].inUpdate = true;
  marks_[index].inWhere = true;
}

void TFDMemTable::SetAutoInc(size_t index, bool value) {
  defs_.at(index).AutoInc = value;
}
void TFDMemTable::SetRequired(size_t index, bool value) {
  defs_.at(index).Required = value;
}
void TFDMemTable::SetReadOnly(size_t index, bool value) {
  defs_.at(index).ReadOnly = value;
}

const TFieldDef& TFDMemTable::FieldDef(size_t index) const {
  // Throws LivrexaError rather than the vector's own exception, as Value and EditableValue do.
  if (index >= defs_.size()) throw LivrexaError("Field index out of range");
  return defs_[index];
}

// --- Opening and closing

void TFDMemTable::RequireClosed() const {
  if (Active()) throw LivrexaError("Cannot perform this operation on an open dataset");
}

void TFDMemTable::RequireActive() const {
  if (!Active()) throw LivrexaError("Cannot perform this operation on a closed dataset");
}

// Drops all rows and reopens empty; with no definitions it stays closed instead of throwing as
// Open would.
void TFDMemTable::CreateDataSet() {
  Close();
  if (!defs_.empty()) Open();
}

void TFDMemTable::Open() {
  // Opening an open table does nothing, so its rows survive.
  if (Active()) return;
  if (defs_.empty()) throw LivrexaError("Cannot open a table without fields");
  cells_.clear();
  rowCount_ = 0;
  buffer_.clear();
  state_ = TDataSetState::dsBrowse;
  current_ = 0;
  eof_ = bof_ = true;
}

void TFDMemTable::Close() {
  // Also gives back the cells' memory and ends any pending insert or edit without Post.
  cells_.clear();
  cells_.shrink_to_fit();
  rowCount_ = 0;
  buffer_.clear();
  state_ = TDataSetState::dsInactive;
  current_ = 0;
  eof_ = bof_ = true;
}

// --- Cursor

void TFDMemTable::First() {
  RequireActive();
  // Moving the cursor posts a pending change first, so a required field left null throws here and
  // the cursor stays put.
  if (state_ != TDataSetState::dsBrowse) Post();
  current_ = 0;
  bof_ = true;
  eof_ = rowCount_ == 0;
}

void TFDMemTable::Next() {
  RequireActive();
  if (state_ != TDataSetState::dsBrowse) Post();
  // Past the last row current_ stays on it and only eof_ is set: with 3 rows and current_ at 2,
  // Next leaves current_ at 2 with eof_ true.
  if (current_ + 1 < rowCount_) {
    ++current_;
    bof_ = false;
  } else {
    eof_ = true;
  }
}

void TFDMemTable::Last() {
  RequireActive();
  if (state_ != TDataSetState::dsBrowse) Post();
  // With no rows current_ stays 0 and both flags are set.
  current_ = rowCount_ == 0 ? 0 : rowCount_ - 1;
  eof_ = true;
  bof_ = rowCount_ == 0;
}

void TFDMemTable::Prior() {
  RequireActive();
  if (state_ != TDataSetState::dsBrowse) Post();
  // At the first row Prior only sets bof_.
  if (current_ > 0) {
    --current_;
    eof_ = false;
  } else {
    bof_ = true;
  }
}

bool TFDMemTable::Eof() const {
  // A closed table reads as at its end, so a loop on !Eof() ends at once.
  return !Active() || eof_;
}

size_t TFDMemTable::RecNo() const {
  // 1-based; a row being inserted counts as rowCount_ + 1, and 0 means no row.
  if (state_ == TDataSetState::dsInsert) return rowCount_ + 1;
  return (!Active() || rowCount_ == 0) ? 0 : current_ + 1;
}

const TFieldValue& TFDMemTable::Value(size_t index) const {
  if (index >= defs_.size()) throw LivrexaError("Field index out of range");
  // A pending insert is read in place behind the last row, an edit from buffer_, and kNull stands
  // for no row.
  if (state_ == TDataSetState::dsInsert) return cells_[rowCount_ * defs_.size() + index];
  if (state_ == TDataSetState::dsEdit) return buffer_[index];
  if (!Active() || rowCount_ == 0) return kNull;
  return cells_[current_ * defs_.size() + index];
}

// --- Changing rows

void TFDMemTable::Append() {
  RequireActive();
  if (state_ != TDataSetState::dsBrowse) Post();
  // The new row is written in place behind the last one; Post counts it, Cancel drops it.
  cells_.resize((rowCount_ + 1) * defs_.size());
  state_ = TDataSetState::dsInsert;
}

void TFDMemTable::Edit() {
  RequireActive();
  // Outside browse state Edit does nothing; on an empty table it appends instead.
  if (state_ != TDataSetState::dsBrowse) return;
  if (rowCount_ == 0) return Append();
  const auto row = cells_.begin() + static_cast<std::ptrdiff_t>(current_ * defs_.size());
  buffer_.assign(row, row + static_cast<std::ptrdiff_t>(defs_.size()));
  state_ = TDataSetState::dsEdit;
}

void TFDMemTable::Post() {
  if (state_ != TDataSetState::dsInsert && state_ != TDataSetState::dsEdit)
    throw LivrexaError("Dataset not in edit or insert mode");
  const TFieldValue* row =
      state_ == TDataSetState::dsInsert ? cells_.data() + rowCount_ * defs_.size() : buffer_.data();
  // A required field must not be null unless it is AutoInc.
  for (size_t i = 0; i < defs_.size(); ++i)
    if (defs_[i].Required && !defs_[i].AutoInc && std::holds_alternative<std::monostate>(row[i]))
      throw LivrexaError("Field '" + defs_[i].Name + "' must have a value");
  // An inserted row already sits in cells_, so counting it and moving the cursor onto it commits
  // it; an edit moves buffer_ over the current row.
  if (state_ == TDataSetState::dsInsert) {
    current_ = rowCount_++;
  } else {
    std::move(buffer_.begin(), buffer_.end(),
              cells_.begin() + static_cast<std::ptrdiff_t>(current_ * defs_.size()));
  }
  buffer_.clear();
  state_ = TDataSetState::dsBrowse;
  // The cursor is now on a row, so it is at neither end.
  eof_ = bof_ = false;
}

void TFDMemTable::Cancel() {
  // An insert is cut back to rowCount_ rows. In browse state Cancel does nothing, so Delete and
  // EmptyDataSet may call it unconditionally.
  if (state_ == TDataSetState::dsInsert) cells_.resize(rowCount_ * defs_.size());
  if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsEdit) {
    buffer_.clear();
    state_ = TDataSetState::dsBrowse;
  }
}

void TFDMemTable::Delete() {
  RequireActive();
  Cancel();
  if (rowCount_ == 0) throw LivrexaError("Cannot perform this operation on an empty dataset");
  const auto row = cells_.begin() + static_cast<std::ptrdiff_t>(current_ * defs_.size());
  cells_.erase(row, row + static_cast<std::ptrdiff_t>(defs_.size()));
  --rowCount_;
  // The cursor keeps its position and steps back only when the last row went: with 3 rows,
  // deleting index 2 leaves 2 rows and current_ at 1.
  if (current_ >= rowCount_ && current_ > 0) --current_;
  eof_ = rowCount_ == 0;
  bof_ = current_ == 0;
}

void TFDMemTable::EmptyDataSet() {
  RequireActive();
  Cancel();
  cells_.clear();
  rowCount_ = 0;
  current_ = 0;
  eof_ = bof_ = true;
}

void TFDMemTable::AppendRecord(const std::vector<TFieldValue>& values) {
  Append();
  try {
    // Values beyond the field count are ignored and fields without a value stay null; a failing
    // set or Post cancels the new row before rethrowing, leaving browse state.
    for (size_t i = 0; i < values.size() && i < defs_.size(); ++i) SetValue(i, values[i]);
    Post();
  } catch (...) {
    Cancel();
    throw;
  }
}

// --- Setters

void TFDMemTable::Store(size_t index, TFieldValue value) {
  EditableValue(index) = std::move(value);
}

TFieldValue& TFDMemTable::EditableValue(size_t index) {
  // Checks in order: index, then insert or edit state, then ReadOnly; the slot it returns is the
  // pending row's cell or the edit buffer.
  if (index >= defs_.size()) throw LivrexaError("Field index out of range");
  const TFieldDef& def = defs_[index];
  if (state_ != TDataSetState::dsInsert && state_ != TDataSetState::dsEdit)
    throw LivrexaError("Dataset not in edit or insert mode");
  if (def.ReadOnly) throw LivrexaError("Field '" + def.Name + "' cannot be modified");
  if (state_ == TDataSetState::dsInsert) return cells_[rowCount_ * defs_.size() + index];
  return buffer_[index];
}

void TFDMemTable::AccessError(size_t index, std::string_view asType) const {
  // Always throws, so a case that calls it never falls through into the next one.
  throw LivrexaError("Cannot access field '" + defs_[index].Name + "' as type " + std::string(asType));
}

void TFDMemTable::SetNull(size_t index) {
  Store(index, TFieldValue{});
}

void TFDMemTable::SetText(size_t index, std::string_view text) {
  const TFieldDef& def = FieldDef(index);
  switch (ValueClassOf(def.DataType)) {
    case TValueClass::Integer:
      // Blank text is null for numbers and dates. Integers are parsed trimmed; floats get the text
      // as it is.
      if (Trim(text).empty()) return SetNull(index);
      return SetInteger(index, StrToInt64(Trim(text)));
    case TValueClass::Float:
      if (Trim(text).empty()) return SetNull(index);
      return SetFloat(index, StrToFloat(text));
    case TValueClass::Boolean:
      // Booleans accept true/false in any case, or 1/0, and only the truly empty string is null.
      if (text.empty()) return SetNull(index);
      if (SameText(text, "true") || text == "1") return SetBoolean(index, true);
      if (SameText(text, "false") || text == "0") return SetBoolean(index, false);
      throw LivrexaError("'" + std::string(text) + "' is not a valid boolean value");
    case TValueClass::DateTime: {
      if (Trim(text).empty()) return SetNull(index);
      TDateTime value;
      if (!TryStrToDateTime(text, value))
        throw LivrexaError("'" + std::string(text) + "' is not a valid date and time");
      return SetDateTime(index, value);
    }
    default:
      return Store(index, std::string(text));
  }
}

void TFDMemTable::TakeText(size_t index, std::string text) {
  // Text-like fields take the string by move; others parse it as SetText does.
  switch (ValueClassOf(FieldDef(index).DataType)) {
    case TValueClass::Text:
    case TValueClass::Bytes:
    case TValueClass::Other:
      return Store(index, std::move(text));
    default:
      return SetText(index, text);
  }
}

void TFDMemTable::SetBytes(size_t index, std::string bytes) {
  // Same split as TakeText: text, bytes and other fields store the string as given, the rest parse
  // it as text.
  switch (ValueClassOf(FieldDef(index).DataType)) {
    case TValueClass::Text:
    case TValueClass::Bytes:
    case TValueClass::Other:
      return Store(index, std::move(bytes));
    default:
      return SetText(index, bytes);
  }
}

void TFDMemTable::SetInteger(size_t index, int64_t value) {
  const TFieldDef& def = FieldDef(index);
  switch (ValueClassOf(def.DataType)) {
    case TValueClass::Integer: {
      const IntRange r = RangeOf(def.DataType);
      // Checked against RangeOf: 70000 into an ftSmallint throws, naming -32768 to 32767.
      if (value < r.min || value > r.max)
        throw LivrexaError(std::to_string(value) + " is not a valid value for field '" + def.Name +
                           "'. The allowed range is " + std::to_string(r.min) + " to " +
                           std::to_string(r.max));
      return Store(index, value);
    }
    case TValueClass::Float:
      return SetFloat(index, static_cast<double>(value));
    case TValueClass::Boolean:
      // Any nonzero integer is true; date-time fields refuse integers, and other classes store the
      // decimal text.
      return Store(index, value != 0);
    case TValueClass::DateTime:
      AccessError(index, "Integer");
    default:
      return Store(index, std::to_string(value));
  }
}

void TFDMemTable::SetBoolean(size_t index, bool value) {
  switch (ValueClassOf(FieldDef(index).DataType)) {
    case TValueClass::Boolean:
      return Store(index, value);
    case TValueClass::Integer:
      return SetInteger(index, value ? 1 : 0);
    case TValueClass::Float:
      // Booleans become 1 or 0; text and other fields get "True" or "False".
      return Store(index, value ? 1.0 : 0.0);
    case TValueClass::DateTime:
      AccessError(index, "Boolean");
    default:
      return Store(index, std::string(value ? "True" : "False"));
  }
}

void TFDMemTable::SetFloat(size_t index, double value) {
  const TFieldDef& def = FieldDef(index);
  switch (ValueClassOf(def.DataType)) {
    case TValueClass::Float:
      // Decimal types are rounded to Precision digits, e.g. 1.005 at Precision 2 stores 1.01.
      return Store(index, IsDecimal(def.DataType) ? RoundToScale(value, def.Precision) : value);
    case TValueClass::Integer: {
      // Magnitudes from 9.2e18 up, and NaN (which fails the comparison), are refused; the rest
      // round half away from zero (2.5 gives 3) and then meet SetInteger's range check.
      if (!(std::fabs(value) < 9.2e18))
        throw LivrexaError("'" + FloatToText(value) + "' is not a valid integer value");
      return SetInteger(index, std::llround(value));
    }
    case TValueClass::Boolean:
      return Store(index, value != 0);
    case TValueClass::DateTime:
      // The number itself is taken as the date-time value.
      return SetDateTime(index, value);
    default:
      return Store(index, FloatToText(value));
  }
}

void TFDMemTable::SetDateTime(size_t index, TDateTime value) {
  const TFieldDef& def = FieldDef(index);
  switch (ValueClassOf(def.DataType)) {
    case TValueClass::DateTime:
      // ftDate keeps the whole days. ftTime keeps the fraction, made positive: -1.25 gives 0.25.
      if (def.DataType == TFieldType::ftDate) value = std::trunc(value);
      if (def.DataType == TFieldType::ftTime) value = std::fabs(value - std::trunc(value));
      return Store(index, value);
    case TValueClass::Float:
      return SetFloat(index, value);
    case TValueClass::Integer:
      AccessError(index, "DateTime");
    case TValueClass::Boolean:
      AccessError(index, "DateTime");
    default:
      return Store(index, DateTimeToStr(value));
  }
}

void TFDMemTable::SetValue(size_t index, const TFieldValue& value) {
  // Dispatches on the alternative held. A string for a Bytes field is stored as it is; for any
  // other field it is parsed as text.
  if (std::holds_alternative<std::monostate>(value)) return SetNull(index);
  if (const auto* b = std::get_if<bool>(&value)) return SetBoolean(index, *b);
  if (const auto* i = std::get_if<int64_t>(&value)) return SetInteger(index, *i);
  if (const auto* d = std::get_if<double>(&value)) return SetFloat(index, *d);
  const auto& s = std::get<std::string>(value);
  if (ValueClassOf(FieldDef(index).DataType) == TValueClass::Bytes) return SetBytes(index, s);
  return SetText(index, s);
}

}  // namespace livrexa
