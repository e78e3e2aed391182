// The program lists of a bank slot in the menu table: one submenu of 16
// programs per eighth of the bank, and the root menu's entries naming them.
#include <cstdio>
#include <cstring>

#include "params/menus/menu_resource.h"
#include "programs/program.h"

namespace {

constexpr int kCurrentBankMenu = 10040;
constexpr int kPartBankMenu = 10060;
constexpr int kMenuGroups = 8;
constexpr int kProgramsPerMenu = 16;

// The one place where program texts reach the menu table.
void WriteMenuText(CUIMenuResource* menus, int menuId, int position, const char* text) {
  if (menus != nullptr) menus->SetItemText(menuId, position, 0, text);
}

// The root menu's entries naming the eight submenus.
void WriteRootMenuTexts(CUIMenuResource* menus, int rootMenu, bool combination) {
  char text[kListTextSize];
  for (int j = 0; j < kMenuGroups; ++j) {
    if (combination)
      snprintf(text, sizeof(text), "Combination %d-%d", 4 * j + 1, 4 * j + 4);
    else
      snprintf(text, sizeof(text), "Program %d-%d", 16 * j + 1, 16 * j + 16);
    WriteMenuText(menus, rootMenu, j + 1, text);
  }
}

}  // namespace

void CProgram::WriteProgramMenus(CUIMenuResource* menus, int slot, int rootMenu,
                                 char (*listing)[kListTextSize]) {
  char text[kListTextSize + 16];
  for (int n = 0; n < kBankPrograms; ++n) {
    FormatBankEntry(slot, n, text, sizeof(text));
    if (listing != nullptr) snprintf(listing[n], kListTextSize, "%.31s", text);
    WriteMenuText(menus, rootMenu + 1 + n / kProgramsPerMenu, n % kProgramsPerMenu + 1, text);
  }
  WriteRootMenuTexts(menus, rootMenu, Banks[slot].Type == kBankTypeCombination);
}

void CProgram::FillCurrentBankMenu(CUIMenuResource* menus) {
  WriteProgramMenus(menus, GetCurrentBankSlot(), kCurrentBankMenu, CurrentSlotEntries);
}

// Parts 0-15 list their own slot; a negative part lists the numbered bank
// file that is listed (read by ReadListedBankFile).
void CProgram::FillBankFileMenu(int part, CUIMenuResource* menus) {
  if (part < 0) {
    if (!ReadListedBankFile()) return;
    for (int n = 0; n < kBankPrograms; ++n)
      WriteMenuText(menus, kPartBankMenu + 1 + n / kProgramsPerMenu, n % kProgramsPerMenu + 1, ListedFileEntries[n]);
    WriteRootMenuTexts(menus, kPartBankMenu, false);
    return;
  }
  if (part >= kProgramParts) return;
  WriteProgramMenus(menus, PartBankSlot[part], kPartBankMenu, nullptr);
}
