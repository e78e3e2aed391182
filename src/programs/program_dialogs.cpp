// The file commands of the program store that ask for their file first.
#include "platform/dlg_file.h"
#include "programs/program.h"

// Each command asks for a file first and passes the path on only if one was chosen, so a dismissed
// dialog and a failed load or save both return false; BankDialogBusy turns away a second bank
// dialog while one runs.
bool CProgram::OpenBankDialog() {
  if (BankDialogBusy) return false;
  BankDialogBusy = true;
  const char* path = nullptr;
  bool loaded = false;
  if (gFileDialog.ChooseBankFile(&path, false)) {
    char title[CDlgFile::kBankTitleSize];
    gFileDialog.GetBankFileTitle(title);
    loaded = LoadBankFile(path, title);
  }
  BankDialogBusy = false;
  return loaded;
}

bool CProgram::SaveCurrentBank(int slot) {
  const char* path = nullptr;
  // The && stops when the chooser returns false, so the null path is not passed on.
  return gFileDialog.ChooseBankFile(&path, true) && SaveBankFile(slot, path);
}

bool CProgram::CreateBankFileDialog(int t) {
  const char* path = nullptr;
  return gFileDialog.ChooseBankFile(&path, true) && CreateBankFile(t, path);
}

bool CProgram::OpenProjectDialog(IProjectSections* sequencer) {
  const char* path = nullptr;
  return gFileDialog.ChooseProjectFile(&path, false) && ReadProjectFile(path, sequencer);
}

bool CProgram::SaveProjectDialog(IProjectSections* sequencer) {
  const char* path = nullptr;
  return gFileDialog.ChooseProjectFile(&path, true) && SaveProjectFile(path, sequencer);
}
