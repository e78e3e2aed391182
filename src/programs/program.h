// The program store: 16 bank slots of 128 programs, part and master settings,
// the clipboard and the synthesis-type templates.
#pragma once

class CProgram {
 public:
  CProgram() = default;
  virtual ~CProgram() = default;
  CProgram(const CProgram&) = delete;
  CProgram& operator=(const CProgram&) = delete;

  // Factory bank into bank slot 0 and the seven synthesis-type templates.
  void LoadStartupFiles() {}
  // BankType of the part's bank slot: 0 normal, 1 combination bank.
  int GetPartBankType(int part) const {
    (void)part;
    return 0;
  }
  // Numbers outside 0-127 leave the part's program as it was.
  void SetPartProgram(int part, int program) {
    (void)part;
    (void)program;
  }
  int GetCurrentPart() const { return 0; }
};
