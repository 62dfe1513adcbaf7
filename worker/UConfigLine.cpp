/*
 * Turns one split configuration line into a checked TSetting without touching a device. Parse
 * matches the lower-cased key against the known keys and hands the value to a converter for its
 * kind: real numbers with a caller-given decimal point, booleans, packed or plain texts, dates,
 * alarm codes and dynamic-variable codes. Each converter throws on anything it refuses. Keys
 * beginning with "dv" go through DeviceVariableSetting, whose errors Parse raises again with the
 * key in front. ConvertUnit converts lengths and temperatures between unit texts, and FormatReal
 * and FormatDate write values in the file's own form.
 */
#include "worker/UConfigLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "hart/Exceptions.h"
#include "hart/StringTools.h"
#include "hart/UComportHARTUnits.h"
#include "worker/UFloatText.h"

namespace ConfigLine {

namespace {

// Every byte at or below the blank counts as white space, control characters included; the
// unsigned cast keeps bytes from 0x80 up, which are negative as plain char, from being trimmed.
std::string Trim(const std::string& Text) {
  size_t First = 0, Last = Text.size();
  while (First < Last && static_cast<unsigned char>(Text[First]) <= ' ') ++First;
  while (Last > First && static_cast<unsigned char>(Text[Last - 1]) <= ' ') --Last;
  return Text.substr(First, Last - First);
}

// Only A to Z change; every other byte stays as it is, whatever the locale.
std::string Lower(std::string Text) {
  for (char& C : Text)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Text;
}

// Sign, digits with at most one DecimalPoint, an optional exponent; nothing else (no "nan", no
// "inf", no thousands separator). A value beyond the float range is refused as well.
float ToReal(const std::string& Text, char DecimalPoint) {
  // Declared to return float so that each refusal reads "return Fail()", although it always
  // throws.
  const auto Fail = [&Text]() -> float {
    throw EConvertError("'" + Text + "' is not a valid floating point value");
  };
  // Plain collects the accepted characters with the decimal point replaced by '.', the only one
  // std::from_chars reads; e.g. "-1,5e3" with DecimalPoint ',' becomes "-1.5e3", parsed as -1500.
  std::string Plain;
  size_t I = 0;
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) Plain += Text[I++];
  bool Digit = false, Point = false;
  for (; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C >= '0' && C <= '9') {
      Digit = true;
      Plain += C;
    } else if (C == DecimalPoint && !Point) {
      Point = true;
      Plain += '.';
    } else {
      // The first other character ends the mantissa; a second decimal point ends it too, so
      // "1.2.3" is refused by the end check below.
      break;
    }
  }
  // A bare sign, a lone decimal point and the empty text are refused; this also keeps Plain
  // non-empty for the Plain[0] read below.
  if (!Digit) return Fail();
  if (I < Text.size() && (Text[I] == 'e' || Text[I] == 'E')) {
    Plain += Text[I++];
    if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) Plain += Text[I++];
    const size_t Start = I;
    while (I < Text.size() && Text[I] >= '0' && Text[I] <= '9') Plain += Text[I++];
    // An 'e' needs at least one exponent digit: "2e" and "2e+" are refused.
    if (I == Start) return Fail();
  }
  // Anything left over, such as a unit or a blank, refuses the whole text.
  if (I != Text.size()) return Fail();
  double Value = 0;
  // std::from_chars takes no leading '+', so it is skipped; a '-' is left for it to read.
  const char* Begin = Plain.data() + (Plain[0] == '+' ? 1 : 0);
  // Parsed as a double first, so a value beyond the float range such as 1e39 is still read and
  // then refused by the range test instead of becoming infinity in the cast.
  const auto [Ptr, Error] = std::from_chars(Begin, Plain.data() + Plain.size(), Value);
  if (Error != std::errc() || Ptr != Plain.data() + Plain.size() || !std::isfinite(Value) ||
      std::fabs(Value) > std::numeric_limits<float>::max())
    return Fail();
  return static_cast<float>(Value);
}

// Only "true" and "false" in any letter case are accepted; "1" or "yes" raise Message.
bool ToBool(const std::string& Value, const std::string& Message) {
  const std::string Text = Lower(Value);
  if (Text == "true") return true;
  if (Text == "false") return false;
  throw Exception(Message);
}

// The number before the first blank and the unit after it.
void SplitNumber(const std::string& Value, char DecimalPoint, TSetting& S) {
  // Without a blank the whole value is the number and the unit stays empty; with ',' as the
  // decimal point, "12,5  meters" gives 12.5 and "meters", the extra blanks trimmed.
  const size_t Blank = Value.find(' ');
  S.Number = ToReal(Value.substr(0, Blank), DecimalPoint);
  S.Text = Blank == std::string::npos ? std::string() : Trim(Value.substr(Blank + 1));
}

// The characters a packed-ASCII field stores, as the Identification tab takes them when typed:
// lower-case letters become capitals; anything else outside 0x20..0x5F is refused.
std::string PackedText(const std::string& Name, std::string Text, size_t MaxLength) {
  // The length is checked first; upper-casing keeps it the same, so the limit holds for the stored
  // text.
  if (Text.size() > MaxLength) throw Exception(Name + " is too long");
  for (char& C : Text) {
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    const auto Code = static_cast<unsigned char>(C);
    // After the upper-casing a lower-case letter passes; '{' (0x7B) or any byte from 0x80 up does
    // not.
    if (Code < 0x20 || Code > 0x5F)
      throw Exception(Name + " holds a character the device cannot store: '" + std::string(1, C) +
                      "' (code " + std::to_string(Code) +
                      "). Packed ASCII stores only the blank, A to Z, 0 to 9 and "
                      "!\"#$%&'()*+,-./:;<=>?@[\\]^_");
  }
  return Text;
}

// The long tag is stored as plain 8-bit characters: the device keeps every byte.
std::string LongTagText(const std::string& Text) {
  // Only the length is limited, to 32 bytes; the empty text passes.
  if (Text.size() > 32) throw Exception("Long Tag is too long");
  return Text;
}

// Day, month and year separated by points, whatever the system's date separator; a two-digit
// year lies in 2000..2099. The device stores the years 1900..2155 only.
TDate ToDate(const std::string& Text) {
  const auto Fail = []() -> TDate { throw Exception("Date invalid "); };
  const std::string Day = GetToken(Text, 1, '.'), Month = GetToken(Text, 2, '.'),
                    Year = GetToken(Text, 3, '.');
  // Exactly two points are required, so the three tokens make up the whole text; e.g. "5.3.24"
  // gives day 5, month 3 and year 24.
  if (CountOccurrences(".", Text) != 2 || Day.empty() || Day.size() > 2 || Month.empty() ||
      Month.size() > 2 || (Year.size() != 2 && Year.size() != 4))
    return Fail();
  // Digits only, so std::stoi below cannot fail or overflow on these texts of at most four
  // characters.
  for (char C : Day + Month + Year)
    if (C < '0' || C > '9') return Fail();
  // TDate takes the year, the month and the day in that order.
  TDate Date{std::stoi(Year), static_cast<unsigned>(std::stoi(Month)),
             static_cast<unsigned>(std::stoi(Day))};
  // Two digits mean 2000 plus the number: "24" becomes 2024, so only a four-digit year can miss
  // the 1900..2155 bounds.
  if (Year.size() == 2) Date.Year += 2000;
  // Date.IsValid() decides before the year bounds are checked; its refusal gives the same message
  // as a malformed text.
  if (!Date.IsValid()) return Fail();
  if (Date.Year < 1900) throw Exception("Date (year) has to be greater then 1900");
  if (Date.Year > 2155) throw Exception("Date (year) has to be less then 2156");
  return Date;
}

uint8_t AlarmCode(const std::string& Value) {
  const std::string Text = Lower(Value);
  // Compared lower-cased, so "Low (3.6 mA)" matches; both decimal separators are accepted, and low
  // maps to code 1, high to code 0.
  if (Text == "low (3.6 ma)" || Text == "low (3,6 ma)" || Text == "low") return 1;
  if (Text == "high (21.5 ma)" || Text == "high (21,5 ma)" || Text == "high") return 0;
  throw Exception("Alarm Selection invalid");
}

// The "dv" keys: the third character names the device variable, the second word the setting.
TSetting DeviceVariableSetting(const TLine& Line, char DecimalPoint) {
  TSetting S;
  // The key starts with "dv" here; for the bare key "dv" the substring is empty and IntegerOfText
  // raises, which Parse reports as an invalid key.
  const int32_t Number = IntegerOfText(Line.Key.substr(2, 1));
  if (Number < 0 || Number > 3) throw Exception("Key not 0, 1, 2 or 3");
  // Variable is set even when the second word matches nothing; the Action then stays None.
  S.Variable = static_cast<uint8_t>(Number);
  const std::string Word = Lower(GetToken(Line.Key, 2, ' '));
  if (Word == "unit") {
    // Only the call's refusal of an unknown unit matters; the returned code is discarded and the
    // text itself is stored.
    HartUnits::UnitTextToCode(Line.Value);
    S.Action = TAction::DeviceVariableUnit;
    S.Text = Line.Value;
  } else if (Word == "offset" && Number <= 1) {
    // Offset and damping are taken only for variables 0 and 1; for 2 or 3 these words fall through
    // and give no action.
    SplitNumber(Line.Value, DecimalPoint, S);
    // The offset's unit is lower-cased, unlike the text of a unit line, which is stored as given.
    S.Text = Lower(S.Text);
    if (!S.Text.empty()) HartUnits::UnitTextToCode(S.Text);
    S.Action = TAction::DeviceVariableOffset;
  } else if (Word == "damping" && Number <= 1) {
    // Damping reads only the number before the first blank and ignores any text after it.
    S.Number = ToReal(Line.Value.substr(0, Line.Value.find(' ')), DecimalPoint);
    S.Action = TAction::DeviceVariableDamping;
  }
  return S;
}

TSetting RangeSetting(TAction Action, const std::string& Value, char DecimalPoint) {
  TSetting S;
  S.Action = Action;
  SplitNumber(Value, DecimalPoint, S);
  // The range unit is optional; when present it goes through the same unit lookup and is kept as
  // written.
  if (!S.Text.empty()) HartUnits::UnitTextToCode(S.Text);
  return S;
}

TSetting DynamicSetting(uint8_t Slot, const std::string& Value) {
  TSetting S;
  S.Action = TAction::DynamicVariable;
  S.Variable = Slot;
  // Slots 0..3 stand for PV, SV, TV and QV; only the PV slot refuses the not-used code.
  S.Code = HartUnits::DeviceVariableCodeFromText(Value);
  if (Slot == 0 && S.Code == HartUnits::kNotUsedCode)
    throw Exception("PV could not be \"Not Used\"");
  return S;
}

}  // namespace

TLine Split(const std::string& Line, const std::string& Separator) {
  // Only the key is lower-cased; the value keeps its letter case for texts such as the long tag.
  return {Lower(Trim(GetTokenStr(1, Line, Separator))), Trim(GetTokenStr(2, Line, Separator))};
}

TSetting Parse(const TLine& Line, char DecimalPoint) {
  const std::string& Key = Line.Key;
  const std::string& Value = Line.Value;
  TSetting S;
  if (Key == "polling address") {
    // IntegerOfText refuses texts such as "3.0" or "1 2"; the address must then lie in 0..15.
    S.Integer = IntegerOfText(Value);
    if (S.Integer < 0) throw Exception("Polling Address less than 0");
    if (S.Integer > 15) throw Exception("Polling Address greater than 15");
    S.Action = TAction::PollingAddress;
  } else if (Key == "loop current mode") {
    S.Flag = ToBool(Value, "Loop Current Mode invalid");
    S.Action = TAction::LoopCurrentMode;
  } else if (Key == "tag") {
    S.Text = PackedText("Tag", Value, 8);
    S.Action = TAction::Tag;
  } else if (Key == "descriptor") {
    S.Text = PackedText("Descriptor", Value, 16);
    S.Action = TAction::Descriptor;
  } else if (Key == "date") {
    S.Date = ToDate(Value);
    S.Action = TAction::Date;
  } else if (Key == "long tag") {
    S.Text = LongTagText(Value);
    S.Action = TAction::LongTag;
  } else if (Key == "message") {
    S.Text = PackedText("Message", Value, 32);
    S.Action = TAction::Message;
  } else if (Key == "final assem. no.") {
    S.Integer = IntegerOfText(Value);
    if (S.Integer < 0) throw Exception("Final Assembly Number less than 0");
    // 0xFFFFFF is the largest 24-bit value.
    if (S.Integer > 0xFFFFFF)
      throw Exception("Final Assembly No. is greater than 16777215 (0xFFFFFF)");
    S.Action = TAction::FinalAssemblyNumber;
  } else if (Key == "pv upper range") {
    // Assigning the result replaces the whole setting, Action included.
    S = RangeSetting(TAction::PVUpperRange, Value, DecimalPoint);
  } else if (Key == "pv lower range") {
    S = RangeSetting(TAction::PVLowerRange, Value, DecimalPoint);
  } else if (Key == "pv alarm selection") {
    S.Code = AlarmCode(Value);
    S.Action = TAction::AlarmSelection;
  } else if (Key == "dv1 enabled" || Key == "dv3 enabled") {
    // These two keys are matched before the general "dv" branch; after it they would reach
    // DeviceVariableSetting, where "enabled" matches no word.
    S.Variable = Key[2] == '1' ? 1 : 3;
    S.Flag = ToBool(Value, std::string("DV") + Key[2] + " enabled value invalid");
    S.Action = TAction::DeviceVariableEnable;
  } else if (StartsText(Key, "dv")) {
    try {
      // Any std::exception from the converters, EConvertError included, is raised again with the
      // key in front, e.g. "dv0 offset invalid: ...".
      S = DeviceVariableSetting(Line, DecimalPoint);
    } catch (const std::exception& E) {
      throw Exception(Key + " invalid: " + E.what());
    }
  } else if (Key == "pv" || Key == "sv" || Key == "tv" || Key == "qv") {
    // The key picks the slot: pv 0, sv 1, tv 2, qv 3.
    S = DynamicSetting(Key == "pv" ? 0 : Key == "sv" ? 1 : Key == "tv" ? 2 : 3, Value);
  } else if (Key == "protection mode") {
    S.Flag = ToBool(Value, "Protection Mode invalid");
    S.Action = TAction::ProtectionMode;
  }
  return S;
}

namespace {

// Millimetres per length unit; 0 for anything else.
double MillimetresPer(const std::string& Unit) {
  // Feet and feet in sixteenths share one factor; the 0 for other units doubles as "not a length"
  // in ConvertUnit's test.
  if (Unit == "feet" || Unit == "feet in sixteenths") return 304.8;
  if (Unit == "meters") return 1000;
  if (Unit == "inches") return 25.4;
  if (Unit == "centimeters") return 10;
  if (Unit == "millimeters") return 1;
  return 0;
}

}  // namespace

bool ConvertUnit(float Value, const std::string& From, const std::string& To, float& Result) {
  // Written as two literals because a hex escape runs on through every hex digit that follows, so
  // a single literal would read the letter C as part of the escape.
  const std::string Celsius =
                        "\xB0"
                        "C",
                    Fahrenheit =
                        "\xB0"
                        "F";
  // Equal texts pass through unchanged even when neither is a known unit.
  if (From == To) {
    Result = Value;
  } else if (MillimetresPer(From) && MillimetresPer(To)) {
    // Computed in double because the factors are double: 2 feet to meters gives 2 * 304.8 / 1000 =
    // 0.6096.
    Result = static_cast<float>(Value * MillimetresPer(From) / MillimetresPer(To));
  } else if (From == Celsius && To == Fahrenheit) {
    // 100 degrees Celsius give 100 * 1.8 + 32 = 212.
    Result = Value * 1.8f + 32;
  } else if (From == Fahrenheit && To == Celsius) {
    Result = (Value - 32) / 1.8f;
  } else {
    // Mixed kinds, such as a length to a temperature, and unknown units give false and leave
    // Result untouched.
    return false;
  }
  return true;
}

std::string FormatReal(float Value, char DecimalPoint) {
  char Text[64];
  // Three decimals, e.g. 1.5 with ',' gives "1,500"; 64 bytes hold even the largest float, 39
  // digits plus a sign and ".000".
  std::snprintf(Text, sizeof Text, "%.3f", static_cast<double>(Value));
  std::string Result = Text;
  for (char& C : Result)
    if (C == '.') C = DecimalPoint;
  return Result;
}

std::string FormatDate(const TDate& Date) {
  char Text[32];
  // Zero-padded, so day 5, month 3, year 2024 gives "05.03.2024", the form ToDate reads back.
  std::snprintf(Text, sizeof Text, "%02u.%02u.%04d", Date.Day, Date.Month, Date.Year);
  return Text;
}

}  // namespace ConfigLine
