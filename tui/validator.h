#pragma once

#include <cstdint>
#include <string>

namespace tui {

// Checks the text of an input line: while it is typed (IsValidInput, which
// may also change the text) and as a whole before a dialog accepts it.
class Validator {
 public:
  virtual ~Validator() = default;
  virtual bool IsValidInput(std::string& s, bool suppress_fill);
  virtual bool IsValid(const std::string& s);
  // Tells the user what is wrong (a message box).
  virtual void Error();
  // IsValid, and Error when it is not.
  bool Validate(const std::string& s);
};

// Only characters of a set may be typed.
class FilterValidator : public Validator {
 public:
  explicit FilterValidator(std::string allowed) : allowed_(std::move(allowed)) {}
  bool IsValidInput(std::string& s, bool suppress_fill) override;
  bool IsValid(const std::string& s) override;
  void Error() override;

 private:
  std::string allowed_;
};

// A whole number between min and max.
class RangeValidator : public FilterValidator {
 public:
  RangeValidator(int64_t min, int64_t max);
  bool IsValid(const std::string& s) override;
  void Error() override;

 private:
  int64_t min_;
  int64_t max_;
};

// A picture mask: '#' digit, '?' letter, '&' letter made upper case, '!' any
// character made upper case, '@' any character, ';' takes the next mask
// character literally, anything else stands for itself. With auto-fill the
// literals that follow a typed character are added by themselves.
class PictureValidator : public Validator {
 public:
  PictureValidator(std::string picture, bool auto_fill);
  bool IsValidInput(std::string& s, bool suppress_fill) override;
  bool IsValid(const std::string& s) override;
  void Error() override;

 private:
  // Matches s against the mask; true when s is a (possibly partial) match.
  bool Match(std::string& s, bool fill, bool* complete) const;

  std::string picture_;
  bool auto_fill_;
};

// Upper-cases ASCII letters while they are typed; accepts everything.
class UpperCaseValidator : public Validator {
 public:
  bool IsValidInput(std::string& s, bool suppress_fill) override;
};

}  // namespace tui
