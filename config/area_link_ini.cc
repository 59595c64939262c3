/*
 * Looks up one section of an INI file and turns its trimmed text into numbers, addresses, dates
 * and flags. The typed readers go through Raw, which takes the first key that matches. A value
 * that fails its check goes to ValueProblem, which builds a log line, while the reader still
 * returns a value so that loading carries on.
 */
#include "config/area_link_ini.h"

#include <optional>

#include "config/settings.h"

namespace {

const IniSection* FindSection(const IniFile& ini, const std::string& name) {
  for (const IniSection& s : ini.sections()) {
    if (IniFile::SameName(s.Name, name)) return &s;
  }
  return nullptr;
}

}  // namespace

// section_ refers into ini, so ini must outlive the reader. For a missing section it refers to
// empty_, which is declared before it and therefore already exists here.
IniValueReader::IniValueReader(const IniFile& ini, const std::string& section,
                               std::string_view file_label, bool quote_values)
    : section_([&]() -> const IniSection& {
        const IniSection* s = FindSection(ini, section);
        return s != nullptr ? *s : empty_;
      }()),
      label_(file_label),
      quote_values_(quote_values) {
  // This works after the reference is bound, and lets log lines name the requested section even
  // when the file lacks it.
  empty_.Name = section;
}

const IniKey* IniValueReader::Find(std::string_view key) const {
  for (const IniKey& k : section_.Keys) {
    if (IniFile::SameName(k.Key, key)) return &k;
  }
  return nullptr;
}

std::string IniValueReader::Raw(std::string_view key) const {
  const IniKey* k = Find(key);
  return k != nullptr ? TRIM(k->Value) : std::string();
}

std::string IniValueReader::Text(std::string_view key, size_t max) const {
  std::string v = Raw(key);
  if (v.size() > max) v.resize(max);
  return v;
}

char IniValueReader::Char(std::string_view key) const {
  std::string v = Raw(key);
  return v.empty() ? ' ' : v[0];
}

int32_t IniValueReader::Number(std::string_view key, int32_t min, int32_t max) const {
  const std::string v = Raw(key);
  // An absent or blank value gives 0 without a log line, even where min is above 0.
  if (v.empty()) return 0;
  std::optional<int32_t> n = ParseLong(v);
  if (!n) {
    ValueProblem(key, v, "kein Zahlenwert");
    return 0;
  }
  if (*n < min || *n > max) {
    // The literal is split because a hex escape swallows following hex digits, and the "e" of
    // "erhalb" is one.
    ValueProblem(key, v,
                 "Wert au\xE1"
                 "erhalb des Bereichs " +
                     std::to_string(min) + ".." + std::to_string(max));
    // With a range of 0..100, the value 250 is logged and becomes 100.
    return *n < min ? min : max;
  }
  return *n;
}

FtnAddress IniValueReader::Address(std::string_view key) const {
  const std::string v = Raw(key);
  FtnAddress a{};
  if (v.empty()) return a;
  if (!PARSEADDR(v, FtnAddress{}, a)) {
    ValueProblem(key, v, "ung\x81ltige Adresse");
    return FtnAddress{};
  }
  return a;
}

DayNumber IniValueReader::Date(std::string_view key) const {
  const std::string v = Raw(key);
  if (v.empty()) return 0;
  DayNumber d = DATESTRINGTODATE(v);
  if (d == kInvalidDay) ValueProblem(key, v, "ung\x81ltiges Datum");
  return d;
}

bool IniValueReader::Flag(std::string_view key) const { return Raw(key) == "1"; }

std::vector<std::string> IniValueReader::All(std::string_view key) const {
  std::vector<std::string> out;
  for (const IniKey& k : section_.Keys) {
    if (IniFile::SameName(k.Key, key)) out.push_back(TRIM(k.Value));
  }
  return out;
}

void IniValueReader::Problem(const std::string& text) const {
  LogHook(-1, label_ + " [" + section_.Name + "]: " + text, 4);
}

void IniValueReader::ValueProblem(std::string_view key, const std::string& value,
                                  std::string_view what) const {
  const IniKey* k = Find(key);  // named as the file spells it
  std::string line = (k != nullptr ? k->Key : std::string(key)) + ": " + std::string(what);
  if (quote_values_) line += " (\"" + value + "\")";
  Problem(line);
}

void IniValueReader::ReportUnknownKeys(bool (*known)(std::string_view)) const {
  // known() receives the key as the file spells it, so it has to deal with case itself.
  for (const IniKey& k : section_.Keys) {
    if (!known(k.Key)) Problem("unbekannter Schl\x81ssel " + k.Key);
  }
}
