// The names a person reads for the widgets of the generated layout: the
// caption the generator drew on the page for a widget (its list of captions
// in the build tree), the widget's own label and its tooltip.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "gui/gui_head.h"
#include "gui/gui_object.h"

namespace editortest {

// The kinds that only show.
inline bool IsDisplayWidget(const GUIObject* w) {
  for (const char* kind : {"BKGD", "DLOG", "PICT", "INFO", "LMTR", "ABOX"})
    if (w->IsChunk(kind)) return true;
  return false;
}

inline std::string DescribeWidget(const GUIObject* w) {
  std::ostringstream s;
  s << w->ChunkId << " " << w->Descriptor.Class << ":" << w->Descriptor.Index << ":" << w->Descriptor.Subindex
    << " at (" << w->X / 8 << ", " << w->Y / 8 << ") dialog " << w->DialogId;
  return s.str();
}

class CLayoutCaptions {
 public:
  // Reads the generator's list and notes where every widget of `head` was
  // laid out (a dialog opened at a place of its own moves its widgets).
  explicit CLayoutCaptions(GUIHead* head) {
    std::ifstream in(KIVO_CAPTIONS_PATH);
    std::string line;
    while (std::getline(in, line)) {
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      std::istringstream fields(line.substr(0, tab));
      Key k;
      int32_t w = 0, h = 0;
      uint32_t pages = 0;
      fields >> k.Chunk >> k.Class >> k.Index >> k.Subindex >> k.X >> k.Y >> w >> h >> pages >> k.Dialog;
      Captions[k] = line.substr(tab + 1);
    }
    for (const GUIObject* o : head->GetObjects()) LaidOut[o] = {o->X, o->Y};
  }
  size_t Size() const { return Captions.size(); }
  // The caption drawn for the widget on the page ("" when none).
  std::string CaptionOf(const GUIObject* w) const {
    const auto at = LaidOut.find(w);
    if (at == LaidOut.end()) return "";
    const auto found = Captions.find({w->ChunkId, w->Descriptor.Class, w->Descriptor.Index, w->Descriptor.Subindex,
                                      at->second.first, at->second.second, w->DialogId});
    return found != Captions.end() ? found->second : "";
  }
  // Caption, own label and tooltip: " |  | " for a widget without a name.
  std::string NameOf(GUIObject* w) const {
    const char* tip = w->GetTooltip(w->X + 1, w->Y + 1);
    return CaptionOf(w) + " | " + w->GetLabel() + " | " + (tip != nullptr ? tip : "");
  }

 private:
  struct Key {
    std::string Chunk;
    int32_t Class = 0, Index = 0, Subindex = 0, X = 0, Y = 0, Dialog = 0;
    bool operator<(const Key& o) const {
      return std::tie(Chunk, Class, Index, Subindex, X, Y, Dialog) <
             std::tie(o.Chunk, o.Class, o.Index, o.Subindex, o.X, o.Y, o.Dialog);
    }
  };
  std::map<Key, std::string> Captions;
  std::map<const GUIObject*, std::pair<int32_t, int32_t>> LaidOut;
};

}  // namespace editortest
