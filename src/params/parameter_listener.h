// The calls the parameter interface makes into the editor's view controller.
// The view controller implements this interface; the parameter interface holds
// it as a plain link (null while no editor is open) and tests every call for
// null, so the parameters work, and test, without any editor.
#pragma once

#include <cstdint>

class IParameterListener {
 public:
  virtual ~IParameterListener() = default;

  // A value changed elsewhere (MIDI, program load, a dependent parameter):
  // mark the controls bound to (class, index) for redraw. Part -1 means every
  // part. Also called from the audio side: it may only set flags.
  virtual void OnParameterChanged(int32_t part, int32_t parameterClass, int32_t index) = 0;
  // The shown page, and switching it (which repaints everything).
  virtual int32_t GetPage() const = 0;
  virtual void SetPage(int32_t page) = 0;
  virtual void PaintAll() = 0;
  // Opens a dialog panel at (x, y) with one of its image variants.
  virtual void OpenDialog(int32_t x, int32_t y, int32_t dialog, int32_t variant) = 0;
};
