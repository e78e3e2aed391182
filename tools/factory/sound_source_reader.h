// The readable sound sources of the factory bank and the synthesis-type
// templates, and their reader.
//
// A source file holds blocks of assignments:
//
//   template anaKIVO            # the template of a synthesis type
//     Osc1 Wave = Sawtooth
//   end
//
//   program "Round Bass" anaKIVO  from "Other Program"
//     Flt1 Cutoff = 40          # comments say what the value is for
//   end
//
// A template starts from the default program; a program starts from the
// template of its synthesis type (built from the blocks read before it), or
// from an earlier program named after `from`. Every line inside a block is
// `parameter name = value`: the names are those of ParameterNames(), the
// value a number within the parameter's range or the text of an item of its
// value list ("24dB LP II", "EG 2"). Anything else is refused with the file
// and line.
#pragma once

#include <string>
#include <vector>

#include "programs/program.h"

struct SoundProgram {
  std::string Name;
  int SynthType = 0;
  bool IsTemplate = false;
  std::string File;
  int Line = 0;
  ProgramRecord Record;
};

struct SoundParameterName {
  const char* Name;
  int Id;
};

// Every name the sources may use, with its parameter id.
const std::vector<SoundParameterName>& ParameterNames();

// The synthesis type of a name ("profiKIVO" .. "anaKIVO"), -1 when unknown.
int SynthTypeOfName(const std::string& name);
const char* SynthTypeName(int type);

class CSoundSourceReader {
 public:
  // Reads one file after those already read; false (with Errors() telling
  // where and why) when anything in it is wrong.
  bool ReadFile(const std::string& path);
  bool ReadText(const std::string& text, const std::string& fileName);

  // Templates (by synthesis type) and programs in the order read.
  const std::vector<SoundProgram>& Programs() const { return ProgramList; }
  const SoundProgram* Template(int type) const;
  const std::vector<std::string>& Errors() const { return ErrorList; }

 private:
  void Fail(const std::string& file, int line, const std::string& message);
  bool ParseHeader(const std::string& file, int line, const std::string& text, SoundProgram& out);
  bool ParseAssignment(const std::string& file, int line, const std::string& text, SoundProgram& out);

  std::vector<SoundProgram> ProgramList;
  std::vector<SoundProgram> Templates;
  std::vector<std::string> ErrorList;
};
