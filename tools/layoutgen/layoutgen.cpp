// layoutgen: makes the editor's layout file "KIVO.gui" from the page
// description (pages.txt): draws every page background with its titled
// section panels and the widgets' captions with our drawing surface and
// font, draws the button, box, meter and dialog images, writes the widget
// records, and lists the available descriptors that no widget binds. It
// refuses, naming file and line, whatever would make a broken editor: an
// unknown chunk ID or parameter key, a rectangle off the window or the
// grid, overlapping widgets or captions, a widget across a panel's frame, a
// caption wider than its box, an image id above 511.
//
// Usage: layoutgen pages.txt out/KIVO.gui out/unbound.txt [screenshot folder [captions.txt]]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gui/draw/color_contrast.h"
#include "gui/draw/gl_bitmap_cache.h"
#include "gui/draw/unified_dc.h"
#include "gui/gui_head.h"
#include "gui/gui_object.h"
#include "gui/layout_writer.h"
#include "params/parameter_table.h"
#include "platform/headless_driver.h"
#include "platform/window_system.h"

namespace {

constexpr int kGrid = 8;
constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 650;
constexpr int kPages = 13;
constexpr int kCaptionHeight = 12;

// The palette (0x00BBGGRR), shared with the skin's: a dark neutral ground,
// light from the top left, amber for values and the logo.
constexpr int32_t kGround = 0x2A2826;
constexpr int32_t kHeaderBand = 0x1F1E1D;
constexpr int32_t kPanelBody = 0x363330;
constexpr int32_t kPanelLight = 0x4E4A46;
constexpr int32_t kPanelShade = 0x181716;
constexpr int32_t kTitleBar = 0x46423E;
constexpr int32_t kTitleText = 0xF4F4F4;
constexpr int32_t kCaptionText = 0xE0E0E0;
constexpr int32_t kAccent = 0x30B4FF;
// The spectrum editor's header and plot (the widget paints the same two
// colours where it has no image) and what it draws on them.
constexpr int32_t kWaveHeader = 0x3C3A36, kWavePlot = 0xC8CDCD, kWaveGridLine = 0xAEB3B3, kWaveGridText = 0x505050;
constexpr int32_t kWaveInfoText = 0xFFF4DA, kWaveCurve = 0x142828;

struct Panel {
  uint32_t Pages = 0;
  int X = 0, Y = 0, W = 0, H = 0;
  std::string Title;
};

struct Widget {
  LayoutObjectRecord Record;
  uint32_t Pages = 0;
  std::string Caption;
  bool Inside = false;  // the caption is baked into the button's images
  int Below = 0;        // pixels under the box where the widget draws its own label
  bool NoImages = false;  // drawn on the page itself (images=none)
  int Line = 0;
};

// A descriptor left off the pages on purpose, with the reason.
struct Excused {
  int Class = 0, Index = 0, Subindex = 0;
  std::string Reason;
};

struct Description {
  std::string File;
  std::string Titles[kPages];
  std::vector<Panel> Panels;
  std::vector<Widget> Widgets;
  std::vector<Excused> Unbound;
};

// Image ids of the generated widget images (the page backgrounds are 1-13).
constexpr int kButtonOffImage = 20, kButtonOnImage = 21, kBoxImage = 22, kMeterDarkImage = 23, kBoxFocusImage = 24,
              kPartButtonImage = 25 /* .. 28 */, kMeterLitImage = 29, kSliderTrackImage = 31,
              kSliderHandleImage = 32, kWheelImage = 33;
constexpr int kWaveTabImage = 60, kWaveTabOnImage = 61, kWaveFilterImage = 62;
constexpr int kFirstLabelImage = 100;  // pairs of labelled button images
constexpr int kFirstDialogImage = 400;  // one panel per dialog

// The widget classes that draw their own label (a knob inside its box; the
// text fields, spin fields and sliders under it).
bool DrawsOwnLabel(const std::string& chunk) {
  return chunk == "KNOB" || chunk == "EDIT" || chunk == "TEXT" || chunk == "SLDR" || chunk == "SBPM";
}

[[noreturn]] void Fail(const std::string& file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, what.c_str());
  std::exit(1);
}

// "0,2,5-10", "all", "header" (pages 0-12).
bool ParsePages(const std::string& text, uint32_t* out) {
  if (text == "all") {
    *out = (1u << kPages) - 1;
    return true;
  }
  uint32_t mask = 0;
  std::stringstream ss(text);
  std::string part;
  while (std::getline(ss, part, ',')) {
    int a = 0, b = 0;
    char dash = 0;
    std::stringstream ps(part);
    if (!(ps >> a)) return false;
    b = a;
    if (ps >> dash) {
      if (dash != '-' || !(ps >> b)) return false;
    }
    if (a < 0 || b > 15 || a > b) return false;
    for (int p = a; p <= b; ++p) mask |= 1u << p;
  }
  *out = mask;
  return mask != 0;
}

// A grid number: whole cells only.
bool ParseCells(const std::string& text, int* out) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != 0 || v != std::floor(v) || v < 0 || v > 1000) return false;
  *out = static_cast<int>(v);
  return true;
}

// Keys: part:N[:S], mix:PART/N, glob:N, sys:N[:S], trans:N[:S], rec:N, samp:FIELD[:ZONE], page:N, dlg:N:S (the
// dialogs' own values, e.g. the property editor's), or "-" (unbound).
bool ParseKey(const std::string& text, int* cls, int* index, int* sub) {
  *sub = 0;
  if (text == "-") {
    *cls = *index = 0;
    return true;
  }
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  const std::string kind = text.substr(0, colon), rest = text.substr(colon + 1);
  int a = 0, b = 0;
  if (kind == "mix") {
    if (std::sscanf(rest.c_str(), "%d/%d", &a, &b) != 2 || a < 0 || a > 15 || b < 0 || b > 1023) return false;
    *cls = kParamClassMix;
    *index = a * 1024 + b;
    return true;
  }
  const int n = std::sscanf(rest.c_str(), "%d:%d", &a, &b);
  if (n < 1) return false;
  if (n == 2) *sub = b;
  *index = a;
  if (kind == "part") *cls = kParamClassPart;
  else if (kind == "samp") *cls = kParamClassSampler;
  else if (kind == "glob") *cls = kParamClassGlob;
  else if (kind == "sys") *cls = kParamClassSys;
  else if (kind == "trans") *cls = kParamClassTransport;
  else if (kind == "rec") *cls = kParamClassRecorder;
  else if (kind == "dlg") *cls = kParamClassDlg;
  else if (kind == "page") {
    *cls = kParamClassPage;
    *index = 140;
    *sub = a;
  } else
    return false;
  return true;
}

// Splits a line into words; "quoted text" is one word.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    bool quoted = false;
    while (i < line.size() && (quoted || !std::isspace(static_cast<unsigned char>(line[i])))) {
      if (line[i] == '"') quoted = !quoted;
      else word += line[i];
      ++i;
    }
    out.push_back(word);
  }
  return out;
}

int TextWidthPixels(CUnifiedDC& dc, const char* text) {
  dc.GetFont().SelectFont(0);
  const int32_t old = dc.GetFont().SetSpacing(2);
  const int32_t w = dc.GetFont().TextWidth(text);
  dc.GetFont().SetSpacing(old);
  return (w + 3) / 4;
}

bool Overlap(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh) {
  return ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

Description Read(const char* path, CUnifiedDC& measure) {
  Description d;
  d.File = path;
  std::ifstream in(path);
  if (!in) Fail(path, 0, "cannot read the page description");
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "page") {
      int p = 0;
      if (w.size() != 3 || !ParseCells(w[1], &p) || p >= kPages) Fail(path, number, "page: page number and title");
      d.Titles[p] = w[2];
    } else if (w[0] == "panel") {
      Panel panel;
      if (w.size() != 7 || !ParsePages(w[1], &panel.Pages) || !ParseCells(w[2], &panel.X) ||
          !ParseCells(w[3], &panel.Y) || !ParseCells(w[4], &panel.W) || !ParseCells(w[5], &panel.H))
        Fail(path, number, "panel: pages x y width height \"title\", in whole grid cells");
      panel.Title = w[6];
      if ((panel.X + panel.W) * kGrid > kWindowWidth || (panel.Y + panel.H) * kGrid > kWindowHeight)
        Fail(path, number, "panel off the window");
      d.Panels.push_back(panel);
    } else if (w[0] == "unbound") {
      Excused e;
      if (w.size() != 3 || !ParseKey(w[1], &e.Class, &e.Index, &e.Subindex) || w[2].empty())
        Fail(path, number, "unbound: key \"reason\"");
      e.Reason = w[2];
      d.Unbound.push_back(e);
    } else if (w[0] == "widget") {
      Widget g;
      g.Line = number;
      if (w.size() < 8) Fail(path, number, "widget: CHUNK key x y width height pages=...");
      if (w[1].size() != 4 || !IsKnownChunkId(w[1].c_str())) Fail(path, number, "unknown chunk ID \"" + w[1] + "\"");
      std::memcpy(g.Record.ChunkId, w[1].c_str(), 5);
      if (!ParseKey(w[2], &g.Record.Class, &g.Record.Index, &g.Record.Subindex))
        Fail(path, number, "unreadable parameter key \"" + w[2] + "\"");
      // Panels, pictures and the special editors, which choose their values themselves.
      const bool mayBeUnbound = w[1] == "BKGD" || w[1] == "PICT" || w[1] == "DLOG" || w[1] == "ABOX" ||
                                w[1] == "UI8D" || w[1] == "STSQ" || w[1] == "SOSQ" || w[1] == "KEYB" ||
                                w[1] == "MENV" || w[1] == "PEDT" || w[1] == "WEDT" || w[1] == "SCTR";
      const CIParameter* descriptor = nullptr;
      if (w[2] == "-") {
        if (!mayBeUnbound) Fail(path, number, w[1] + " needs a parameter key");
      } else {
        descriptor = FindParameter(g.Record.Class, g.Record.Index, g.Record.Subindex);
        if (descriptor == nullptr) Fail(path, number, "unknown parameter key \"" + w[2] + "\"");
      }
      int x, y, wd, ht;
      if (!ParseCells(w[3], &x) || !ParseCells(w[4], &y) || !ParseCells(w[5], &wd) || !ParseCells(w[6], &ht) ||
          wd == 0 || ht == 0)
        Fail(path, number, "rectangle off the grid (whole cells of 8 pixels)");
      g.Record.X = x * kGrid;
      g.Record.Y = y * kGrid;
      g.Record.Width = wd * kGrid;
      g.Record.Height = ht * kGrid;
      if (g.Record.X + g.Record.Width > kWindowWidth || g.Record.Y + g.Record.Height > kWindowHeight)
        Fail(path, number, "rectangle off the window");
      g.Record.Layer = w[1] == "BKGD" ? 0 : 2;
      bool pagesGiven = false;
      for (size_t k = 7; k < w.size(); ++k) {
        const size_t eq = w[k].find('=');
        const std::string name = w[k].substr(0, eq), value = eq == std::string::npos ? "" : w[k].substr(eq + 1);
        if (name == "pages") {
          if (!ParsePages(value, &g.Pages)) Fail(path, number, "unreadable pages \"" + value + "\"");
          pagesGiven = true;
        } else if (name == "dialog") {
          g.Record.Dialog = std::atoi(value.c_str());
        } else if (name == "layer") {
          g.Record.Layer = std::atoi(value.c_str());
        } else if (name == "images" && value == "none") {
          g.NoImages = true;
        } else if (name == "images") {
          std::stringstream ss(value);
          std::string id;
          int slot = 0;
          while (std::getline(ss, id, ',')) {
            const int n = std::atoi(id.c_str());
            if (n < 0 || n > 511) Fail(path, number, "image id " + id + " above 511");
            if (slot >= 16) Fail(path, number, "more than 16 images");
            g.Record.Images[slot++] = n;
          }
        } else if (name == "caption" || name == "label") {
          g.Caption = value;
          g.Inside = name == "label";
        } else {
          Fail(path, number, "unknown field \"" + name + "\"");
        }
      }
      if (!pagesGiven) Fail(path, number, "widget without pages=");
      g.Record.PageMask = static_cast<int32_t>(g.Pages);
      const std::string chunk = w[1];
      const bool ownLabel = DrawsOwnLabel(chunk) || chunk == "BTTN" || chunk == "PBTN";
      if (g.Caption.empty() && descriptor != nullptr && !g.Inside && !ownLabel && chunk != "LMTR" &&
          chunk != "KEYB" && chunk != "MWHL" && chunk != "DLOG")
        g.Caption = descriptor->ShortName != nullptr ? descriptor->ShortName : "";
      if (g.Caption == "none") g.Caption.clear();
      if (chunk == "DLOG") g.Inside = true;  // the caption is the dialog's title
      if (!g.Caption.empty() && chunk != "DLOG" &&
          TextWidthPixels(measure, g.Caption.c_str()) > g.Record.Width - 2)
        Fail(path, number, "caption \"" + g.Caption + "\" is wider than its box");
      if (descriptor != nullptr && ownLabel) {
        // The label the widget draws, for every synthesis type it is shown with.
        for (int page = 0; page < kPages; ++page) {
          if ((g.Pages >> page & 1u) == 0) continue;
          const int type = page >= 5 && page <= 10 ? page - 4 : 0;
          const char* label = descriptor->GetShortName(type);
          if (label == nullptr || label[0] == 0) continue;
          if (chunk == "BTTN" && g.Inside)
            Fail(path, number, "the button draws its own name \"" + std::string(label) + "\"; no label= needed");
          const int slack = chunk == "KNOB" ? 8 : -2;
          if (TextWidthPixels(measure, label) > g.Record.Width + slack)
            Fail(path, number, "label \"" + std::string(label) + "\" is wider than its box");
          if (chunk != "KNOB" && chunk != "BTTN" && chunk != "PBTN") g.Below = kCaptionHeight;
        }
      }
      if (chunk == "SPIN" && descriptor != nullptr && descriptor->ShortName != nullptr && descriptor->ShortName[0])
        g.Below = kCaptionHeight;  // the label shows under a focused spin field
      if (chunk == "BTTN" && !g.Inside && (descriptor == nullptr || descriptor->GetShortName(0)[0] == 0))
        Fail(path, number, "a button without a name needs label=");
      if (chunk == "KNOB" && g.Record.Height < 6 * kGrid)
        Fail(path, number, "a knob is 6 cells high (the frame and its label)");
      d.Widgets.push_back(g);
    } else {
      Fail(path, number, "unknown line \"" + w[0] + "\"");
    }
  }
  // Overlaps: boxes of one page, layer and dialog; captions against every box and caption of the page.
  for (size_t a = 0; a < d.Widgets.size(); ++a)
    for (size_t b = 0; b < a; ++b) {
      const Widget& p = d.Widgets[a];
      const Widget& q = d.Widgets[b];
      if ((p.Pages & q.Pages) == 0 || p.Record.Dialog != q.Record.Dialog) continue;
      // The four quadrants of the 8D pad share one rectangle.
      if (std::strcmp(p.Record.ChunkId, "UI8D") == 0 && std::strcmp(q.Record.ChunkId, "UI8D") == 0) continue;
      const LayoutObjectRecord& s = p.Record;
      const LayoutObjectRecord& t = q.Record;
      if (s.Layer == t.Layer && s.Layer > 0 &&
          Overlap(s.X, s.Y, s.Width, s.Height + p.Below, t.X, t.Y, t.Width, t.Height + q.Below))
        Fail(path, p.Line, "overlaps the widget of line " + std::to_string(q.Line));
      auto captionOf = [](const Widget& g, int* y) {
        *y = g.Record.Y - kCaptionHeight;
        return !g.Caption.empty() && !g.Inside;
      };
      int py, qy;
      // A dialog's captions lie on its panel.
      const bool pPanel = std::strcmp(s.ChunkId, "DLOG") == 0, qPanel = std::strcmp(t.ChunkId, "DLOG") == 0;
      if (captionOf(p, &py) && Overlap(s.X, py, s.Width, kCaptionHeight, t.X, t.Y, t.Width, t.Height + q.Below) &&
          t.Layer > 0 && !qPanel)
        Fail(path, p.Line, "its caption overlaps the widget of line " + std::to_string(q.Line));
      if (captionOf(q, &qy) && Overlap(t.X, qy, t.Width, kCaptionHeight, s.X, s.Y, s.Width, s.Height + p.Below) &&
          s.Layer > 0 && !pPanel)
        Fail(path, p.Line, "it overlaps the caption of line " + std::to_string(q.Line));
      if (captionOf(p, &py) && captionOf(q, &qy) &&
          Overlap(s.X, py, s.Width, kCaptionHeight, t.X, qy, t.Width, kCaptionHeight))
        Fail(path, p.Line, "its caption overlaps the caption of line " + std::to_string(q.Line));
    }
  // Panel frames: a widget of the pages (not of a dialog) lies wholly inside a panel of its page or wholly
  // outside it, so that no control covers a frame or a title bar.
  for (const Widget& g : d.Widgets) {
    const LayoutObjectRecord& s = g.Record;
    if (s.Dialog != 0 || s.Layer == 0) continue;
    for (const Panel& p : d.Panels) {
      if ((p.Pages & g.Pages) == 0) continue;
      const int px = p.X * kGrid, py = p.Y * kGrid, pw = p.W * kGrid, ph = p.H * kGrid;
      const bool inside = s.X >= px && s.Y >= py && s.X + s.Width <= px + pw && s.Y + s.Height <= py + ph;
      if (!inside && Overlap(s.X, s.Y, s.Width, s.Height, px, py, pw, ph))
        Fail(path, g.Line, "it crosses the frame of the panel \"" + p.Title + "\"");
    }
  }
  return d;
}

void Fill(CUnifiedDC& dc, int32_t color, int l, int t, int r, int b) {
  dc.SetColor(color);
  dc.FillRectangle({l, t, r, b}, 1.0f);
}

// A raised shape lit from the top left.
void Bevel(CUnifiedDC& dc, int l, int t, int r, int b) {
  Fill(dc, kPanelLight, l, t, r, t + 1);
  Fill(dc, kPanelLight, l, t, l + 1, b);
  Fill(dc, kPanelShade, l, b - 1, r, b);
  Fill(dc, kPanelShade, r - 1, t, r, b);
}

void Text(CUnifiedDC& dc, int32_t color, int x, int y, const std::string& text, int flags) {
  dc.GetFont().SelectFont(0);
  dc.SetColor(color);
  dc.DrawString(x, y, text.c_str(), flags, 2, 0);
}

// A text of the pages against the pixels it is drawn on (their mean colour):
// below 4.5:1 the description is refused, naming the line.
void CheckTextGround(CUnifiedDC& dc, const std::string& file, int line, int32_t color, int x, int y,
                     const std::string& text, int flags) {
  const int w = TextWidthPixels(dc, text.c_str());
  const int left = flags & kTextCenter ? x - w / 2 : x;
  const int h = dc.GetFont().GetLineHeight();
  CGLBitmap& back = dc.GetBackBuffer();
  double sum[3] = {0, 0, 0};
  int count = 0;
  for (int row = std::max(y, 0); row < std::min(y + h, back.GetHeight()); ++row)
    for (int col = std::max(left, 0); col < std::min(left + w, back.GetWidth()); ++col) {
      const uint8_t* p = back.PixelAddress(col, row);
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
      ++count;
    }
  if (count == 0) return;
  // Pixels are blue, green, red; colours 0x00BBGGRR.
  const int32_t ground = static_cast<int32_t>(sum[2] / count) | (static_cast<int32_t>(sum[1] / count) << 8) |
                         (static_cast<int32_t>(sum[0] / count) << 16);
  const double contrast = ColorContrast(color, ground);
  if (contrast < 4.5) {
    char what[160];
    std::snprintf(what, sizeof(what), "the text \"%s\" has a contrast of %.2f:1 against the pixels beneath it",
                  text.c_str(), contrast);
    Fail(file, line, what);
  }
}

std::vector<uint8_t> SurfaceBmp(CUnifiedDC& dc) {
  CGLBitmap& back = dc.GetBackBuffer();
  return CLayoutWriter::MakeBmp24(back.GetWidth(), back.GetHeight(), back.GetPixels());
}

// The 8D pad's diamond in a widget rectangle: four triangles in a dark
// ground, each a little lighter toward its tip, an edge lit from the top left
// and the two centre lines that part the quadrants.
void Diamond(CUnifiedDC& dc, int x, int y, int w, int h) {
  const int cx = x + w / 2, cy = y + h / 2;
  for (int row = y; row < y + h; ++row) {
    const int half = static_cast<int>((w / 2) * (1.0 - std::abs(row + 0.5 - cy) / (h / 2.0)));
    if (half <= 0) continue;
    const double t = std::abs(row + 0.5 - cy) / (h / 2.0);
    const int shade = 0x1E + static_cast<int>(14 * t);
    Fill(dc, shade | (shade << 8) | (shade << 16), cx - half, row, cx + half, row + 1);
  }
  dc.SetColor(kPanelLight);
  dc.MoveTo(static_cast<float>(x), static_cast<float>(cy));
  dc.LineTo(static_cast<float>(cx), static_cast<float>(y));
  dc.LineTo(static_cast<float>(x + w - 1), static_cast<float>(cy));
  dc.SetColor(kPanelShade);
  dc.LineTo(static_cast<float>(cx), static_cast<float>(y + h - 1));
  dc.LineTo(static_cast<float>(x), static_cast<float>(cy));
  dc.SetColor(0x5A5550);
  dc.MoveTo(static_cast<float>(x + w / 4), static_cast<float>(cy - h / 4));
  dc.LineTo(static_cast<float>(x + 3 * w / 4), static_cast<float>(cy + h / 4));
  dc.MoveTo(static_cast<float>(x + 3 * w / 4), static_cast<float>(cy - h / 4));
  dc.LineTo(static_cast<float>(x + w / 4), static_cast<float>(cy + h / 4));
  // The pad numbers just inside the tips.
  Text(dc, kCaptionText, cx, y + 14, "1", kTextTransparent | kTextCenter);
  Text(dc, kCaptionText, x + w - 22, cy - 6, "2", kTextTransparent | kTextCenter);
  Text(dc, kCaptionText, cx, y + h - 26, "3", kTextTransparent | kTextCenter);
  Text(dc, kCaptionText, x + 22, cy - 6, "4", kTextTransparent | kTextCenter);
}

std::vector<uint8_t> PageImage(const Description& d, int page) {
  CUnifiedDC dc;
  dc.CreateSurface(kWindowWidth, kWindowHeight, 24);
  Fill(dc, kGround, 0, 0, kWindowWidth, kWindowHeight);
  // The header band: logo area, part strip, program and page buttons.
  Fill(dc, kHeaderBand, 0, 0, kWindowWidth, 9 * kGrid);
  Fill(dc, kPanelShade, 0, 9 * kGrid - 1, kWindowWidth, 9 * kGrid);
  Text(dc, kAccent, 12, 10, "KIVO", kTextTransparent);
  Text(dc, kCaptionText, 12, 24, d.Titles[page], kTextTransparent);
  for (const Panel& p : d.Panels) {
    if ((p.Pages >> page & 1u) == 0) continue;
    const int l = p.X * kGrid, t = p.Y * kGrid, r = (p.X + p.W) * kGrid, b = (p.Y + p.H) * kGrid;
    Fill(dc, kPanelBody, l, t, r, b);
    Fill(dc, kTitleBar, l, t, r, t + 2 * kGrid);
    Bevel(dc, l, t, r, b);
    Text(dc, kTitleText, l + 6, t + 2, p.Title, kTextTransparent);
  }
  for (const Widget& g : d.Widgets)
    if ((g.Pages >> page & 1u) != 0 && std::strcmp(g.Record.ChunkId, "UI8D") == 0 && g.Record.Dialog == 0)
      Diamond(dc, g.Record.X, g.Record.Y, g.Record.Width, g.Record.Height);
  for (const Widget& g : d.Widgets) {
    if ((g.Pages >> page & 1u) == 0 || g.Caption.empty() || g.Inside || g.Record.Dialog != 0) continue;
    const LayoutObjectRecord& s = g.Record;
    CheckTextGround(dc, d.File, g.Line, kCaptionText, s.X + s.Width / 2, s.Y - kCaptionHeight, g.Caption,
                    kTextCenter);
    Text(dc, kCaptionText, s.X + s.Width / 2, s.Y - kCaptionHeight, g.Caption, kTextTransparent | kTextCenter);
  }
  return SurfaceBmp(dc);
}

// The widget images. Boxes and buttons are light, so that the dark texts the
// widgets draw on them read at a contrast above 7:1; the focused box and the
// lit button carry the amber accent.
constexpr int32_t kBoxFace = 0xE6E6E6, kButtonFace = 0xC8C8C8, kButtonLit = 0x30B4FF, kButtonText = 0x141414;

std::vector<uint8_t> ButtonImage(int w, int h, bool on, const std::string& label) {
  CUnifiedDC dc;
  dc.CreateSurface(w, h, 24);
  Fill(dc, on ? kButtonLit : kButtonFace, 0, 0, w, h);
  Fill(dc, on ? 0x60D0FF : 0xF0F0F0, 0, 0, w, 1);
  Fill(dc, on ? 0x1878C0 : 0x808080, 0, h - 1, w, h);
  if (!label.empty()) Text(dc, kButtonText, w / 2, 2, label, kTextTransparent | kTextCenter);
  return SurfaceBmp(dc);
}

std::vector<uint8_t> BoxImage(bool focused, int h = 16) {
  constexpr int w = 320;
  CUnifiedDC dc;
  dc.CreateSurface(w, h, 24);
  Fill(dc, kBoxFace, 0, 0, w, h);
  Fill(dc, focused ? kAccent : 0x9A9A9A, 0, 0, w, 1);
  Fill(dc, focused ? kAccent : 0x9A9A9A, 0, h - 1, w, h);
  return SurfaceBmp(dc);
}

// Part button states: bit 0 the current part, bit 1 MIDI activity.
std::vector<uint8_t> PartButtonImage(int state) {
  constexpr int w = 24, h = 16;
  CUnifiedDC dc;
  dc.CreateSurface(w, h, 24);
  Fill(dc, state & 1 ? kButtonLit : kButtonFace, 0, 0, w, h);
  Fill(dc, 0x808080, 0, h - 1, w, h);
  if (state & 2) Fill(dc, 0x30C040, w - 6, 5, w - 2, 9);
  return SurfaceBmp(dc);
}

std::vector<uint8_t> MeterImage(bool lit, int height = 256) {
  CUnifiedDC dc;
  dc.CreateSurface(16, height, 24);
  for (int y = 0; y < height; ++y) {
    // Green at the bottom, yellow, red at the top; the dark meter is its shadow.
    const double f = 1.0 - y / static_cast<double>(height - 1);
    const int red = f < 0.5 ? static_cast<int>(255 * f * 2) : 255;
    const int green = f < 0.8 ? 200 : static_cast<int>(200 * (1.0 - f) * 5);
    const int32_t color = lit ? (green << 8) | red : ((green / 6) << 8) | (red / 6) | 0x0A0A0A;
    Fill(dc, color, 0, y, 16, y + 1);
    if (y % 4 == 3) Fill(dc, 0x101010, 0, y, 16, y + 1);
  }
  return SurfaceBmp(dc);
}

std::vector<uint8_t> SliderTrack() {
  CUnifiedDC dc;
  dc.CreateSurface(32, 152, 24);
  Fill(dc, kPanelBody, 0, 0, 32, 152);
  Fill(dc, 0x141312, 10, 4, 14, 148);
  for (int k = 0; k <= 8; ++k) Fill(dc, 0x9A9A9A, 2, 12 + k * 16, 7, 13 + k * 16);
  return SurfaceBmp(dc);
}

std::vector<uint8_t> SliderHandle() {
  CUnifiedDC dc;
  dc.CreateSurface(32, 22, 24);
  Fill(dc, kButtonFace, 0, 0, 32, 22);
  Bevel(dc, 0, 0, 32, 22);
  Fill(dc, kButtonText, 2, 10, 30, 12);
  return SurfaceBmp(dc);
}

// 64 positions of a wheel, 12 x 50 each: ribs that roll with the position.
std::vector<uint8_t> WheelStrip() {
  CUnifiedDC dc;
  dc.CreateSurface(64 * 12, 50, 24);
  for (int k = 0; k < 64; ++k) {
    const int l = k * 12;
    Fill(dc, 0x1A1918, l, 0, l + 12, 50);
    Fill(dc, 0x5A5652, l + 1, 1, l + 11, 49);
    for (int r = 0; r < 12; ++r) {
      const int y = 2 + ((r * 4 + (63 - k) * 46 / 63) % 46);
      Fill(dc, 0x2E2C2A, l + 2, y, l + 10, y + 1);
    }
    const int mark = 2 + (63 - k) * 44 / 63;
    Fill(dc, kAccent, l + 2, mark, l + 10, mark + 3);
  }
  return SurfaceBmp(dc);
}

// A dialog's panel: title bar, close box at the top right and the captions
// of the dialog's widgets, which lie on the panel rather than on a page.
std::vector<uint8_t> DialogImage(const Description& d, const Widget& panel) {
  const LayoutObjectRecord& p = panel.Record;
  CUnifiedDC dc;
  dc.CreateSurface(p.Width, p.Height, 24);
  Fill(dc, kPanelBody, 0, 0, p.Width, p.Height);
  Fill(dc, kTitleBar, 0, 0, p.Width, 2 * kGrid);
  Bevel(dc, 0, 0, p.Width, p.Height);
  Text(dc, kTitleText, 6, 2, panel.Caption, kTextTransparent);
  const int cl = p.Width - 18, ct = 2;
  Fill(dc, 0x5A5652, cl, ct, cl + 16, ct + 16);
  dc.SetColor(kTitleText);
  dc.MoveTo(static_cast<float>(cl + 4), static_cast<float>(ct + 4));
  dc.LineTo(static_cast<float>(cl + 12), static_cast<float>(ct + 12));
  dc.MoveTo(static_cast<float>(cl + 12), static_cast<float>(ct + 4));
  dc.LineTo(static_cast<float>(cl + 4), static_cast<float>(ct + 12));
  for (const Widget& g : d.Widgets) {
    if (g.Record.Dialog != p.Dialog || &g == &panel || g.Caption.empty() || g.Inside) continue;
    CheckTextGround(dc, d.File, g.Line, kCaptionText, g.Record.X - p.X + g.Record.Width / 2,
                    g.Record.Y - p.Y - kCaptionHeight, g.Caption, kTextCenter);
    Text(dc, kCaptionText, g.Record.X - p.X + g.Record.Width / 2, g.Record.Y - p.Y - kCaptionHeight, g.Caption,
         kTextTransparent | kTextCenter);
  }
  return SurfaceBmp(dc);
}

// Every text of the pages and widgets against what lies beneath it: 4.5:1 at least.
void CheckContrast(const char* file) {
  struct Pair {
    int32_t Text, Ground;
    const char* What;
  } pairs[] = {
      {kCaptionText, kPanelBody, "captions on panels"}, {kCaptionText, kGround, "captions on the ground"},
      {kTitleText, kTitleBar, "panel titles"},           {0xF0F0F0, kPanelBody, "knob labels"},
      {0xB4FFFF, kPanelBody, "knob values"},             {kButtonText, kButtonFace, "button names"},
      {kButtonText, kButtonLit, "lit button names"},     {0x141414, kBoxFace, "value texts"},
      {kCaptionText, kHeaderBand, "page titles"},        {kAccent, kHeaderBand, "the logo"},
      {kButtonText, 0xA0A0A0, "spectrum tabs"},           {kButtonText, kAccent, "the selected spectrum tab"},
      {kWaveInfoText, kWaveHeader, "spectrum band texts"}, {kWaveGridText, kWavePlot, "spectrum frequencies"},
      {kWaveCurve, kWavePlot, "the spectrum filter curve"},
  };
  for (const Pair& p : pairs)
    if (ColorContrast(p.Text, p.Ground) < 4.5) Fail(file, 0, std::string("too little contrast: ") + p.What);
}

// Gives every widget without images= the images of its class, and the
// labelled buttons and the dialog panels their own.
void AssignImages(Description& d, CLayoutWriter& w) {
  int nextLabel = kFirstLabelImage, nextDialog = kFirstDialogImage;
  std::map<int, int> meters;  // height -> dark image id (lit = id + 1)
  std::map<int, int> boxes;   // height above one box -> image id (focused = id + 1)
  for (Widget& g : d.Widgets) {
    LayoutObjectRecord& r = g.Record;
    if (r.Images[0] != 0 || g.NoImages) continue;
    const std::string chunk = r.ChunkId;
    auto set = [&](std::initializer_list<int> ids) {
      int k = 0;
      for (int id : ids) r.Images[k++] = id;
    };
    if (chunk == "BTTN" && g.Inside) {
      if (nextLabel + 1 >= kFirstDialogImage) Fail(d.File, g.Line, "too many labelled buttons");
      const std::string name = "button " + g.Caption;
      w.AddImage(nextLabel, name.c_str(), ButtonImage(r.Width, r.Height, false, g.Caption));
      w.AddImage(nextLabel + 1, (name + " on").c_str(), ButtonImage(r.Width, r.Height, true, g.Caption));
      set({nextLabel, nextLabel + 1});
      nextLabel += 2;
    } else if (chunk == "BTTN") {
      set({kButtonOffImage, kButtonOnImage});
    } else if ((chunk == "SLCT" || chunk == "EDTS" || chunk == "SPIN" || chunk == "SBPM" || chunk == "EDIT" ||
                chunk == "TEXT" || chunk == "INFO") && r.Height != 2 * kGrid) {
      // A taller box (a program name on several lines) has a box of its height.
      auto found = boxes.find(r.Height);
      if (found == boxes.end()) {
        if (nextLabel + 1 >= kFirstDialogImage) Fail(d.File, g.Line, "too many box heights");
        w.AddImage(nextLabel, ("value box " + std::to_string(r.Height)).c_str(), BoxImage(false, r.Height));
        w.AddImage(nextLabel + 1, ("value box focused " + std::to_string(r.Height)).c_str(),
                   BoxImage(true, r.Height));
        found = boxes.emplace(r.Height, nextLabel).first;
        nextLabel += 2;
      }
      set({found->second, found->second + 1});
    } else if (chunk == "SLCT" || chunk == "EDTS" || chunk == "SPIN" || chunk == "SBPM" || chunk == "EDIT" ||
               chunk == "TEXT" || chunk == "INFO") {
      set({kBoxImage, kBoxFocusImage});
    } else if (chunk == "PBTN") {
      set({kPartButtonImage, kPartButtonImage + 1, kPartButtonImage + 2, kPartButtonImage + 3});
    } else if (chunk == "LMTR") {
      // The ramp spans the meter's own height: green at its bottom, red at its top.
      auto found = meters.find(r.Height);
      if (found == meters.end()) {
        if (nextLabel + 1 >= kFirstDialogImage) Fail(d.File, g.Line, "too many meter heights");
        w.AddImage(nextLabel, ("meter dark " + std::to_string(r.Height)).c_str(), MeterImage(false, r.Height));
        w.AddImage(nextLabel + 1, ("meter lit " + std::to_string(r.Height)).c_str(), MeterImage(true, r.Height));
        found = meters.emplace(r.Height, nextLabel).first;
        nextLabel += 2;
      }
      set({found->second, found->second + 1});
    } else if (chunk == "SLDR") {
      set({kSliderTrackImage, kSliderHandleImage});
    } else if (chunk == "MWHL") {
      set({kWheelImage});
    } else if (chunk == "WEDT") {
      set({kWaveTabImage, kWaveTabOnImage, kWaveFilterImage});
    } else if (chunk == "DLOG") {
      if (nextDialog > 511) Fail(d.File, g.Line, "too many dialogs");
      w.AddImage(nextDialog, ("dialog " + std::to_string(r.Dialog)).c_str(), DialogImage(d, g));
      // One panel for the variants a dialog is opened with (the sample
      // editor's three oscillators).
      set({nextDialog, nextDialog, nextDialog});
      ++nextDialog;
    }
  }
}

// The envelope editor's images, 91 x 15 cells: a header band for the page
// tabs and the info line, a dark plot and a light ruler strip (MEG pages);
// four dark graph panels over a light text band (EG page); the page tabs.
constexpr int kEnvelopeWidth = 91 * kGrid, kEnvelopeHeight = 15 * kGrid;
constexpr int32_t kPlotGround = 0x181716;
constexpr int32_t kRulerGround = 0xC4C4C4;

std::vector<uint8_t> EnvelopeImage(bool egPage) {
  CUnifiedDC dc;
  dc.CreateSurface(kEnvelopeWidth, kEnvelopeHeight, 24);
  Fill(dc, kHeaderBand, 0, 0, kEnvelopeWidth, kEnvelopeHeight);
  if (egPage) {
    Fill(dc, kRulerGround, 0, 86, kEnvelopeWidth, kEnvelopeHeight);
    for (int k = 0; k < 4; ++k) {
      const int l = 1 + 180 * k;
      Fill(dc, kPlotGround, l - 1, 20, l + 171, 86);
      Fill(dc, kPanelShade, l - 1, 20, l + 171, 21);
      Fill(dc, kPanelLight, l - 1, 85, l + 171, 86);
    }
  } else {
    Fill(dc, kPlotGround, 1, 20, kEnvelopeWidth - 1, 98);
    Fill(dc, kPanelShade, 1, 20, kEnvelopeWidth - 1, 21);
    Fill(dc, kRulerGround, 1, 98, kEnvelopeWidth - 1, kEnvelopeHeight - 1);
  }
  Bevel(dc, 0, 0, kEnvelopeWidth, kEnvelopeHeight);
  return SurfaceBmp(dc);
}

// A tab of the envelope (32 pixels wide) or spectrum editor (41), 12 high.
std::vector<uint8_t> TabImage(int width, bool selected) {
  CUnifiedDC dc;
  dc.CreateSurface(width, 12, 24);
  Fill(dc, selected ? kAccent : 0xA0A0A0, 0, 0, width, 12);
  Bevel(dc, 0, 0, width, 12);
  return SurfaceBmp(dc);
}

// The spectrum editor's images, 520 x 136 like the widget: its four tabs
// (41 x 12) and the ground of the filter spectra: a header band over a light
// plot with a line at every octave from 200 Hz (a filter band every 4 pixels,
// 17.57 bands to the octave from 100 Hz at band 0), their frequencies at
// the top (the bottom rows may lie past the window's edge), and
// lines at a quarter, half and three quarters of the level. The oscillator
// spectra keep the widget's own ground of the same two colours.
constexpr int kWaveEditorWidth = 520, kWaveEditorHeight = 136;

std::vector<uint8_t> WaveEditorImage() {
  constexpr int left = 4, top = 21, right = 516, bottom = 132;
  CUnifiedDC dc;
  dc.CreateSurface(kWaveEditorWidth, kWaveEditorHeight, 24);
  Fill(dc, kWaveHeader, 0, 0, kWaveEditorWidth, kWaveEditorHeight);
  Fill(dc, kWavePlot, left, top, right, bottom);
  for (int m : {32, 64, 96}) {
    const int y = top + static_cast<int>((128 - m) / 1.16);
    Fill(dc, kWaveGridLine, left, y, right, y + 1);
  }
  const char* names[] = {"200", "400", "800", "1.6k", "3.2k", "6.4k", "12.8k"};
  for (int k = 1; k <= 7; ++k) {
    const int x = left + static_cast<int>(4.0 * 25.34608751836736 * std::log(2.0) * k);
    Fill(dc, kWaveGridLine, x, top, x + 1, bottom);
    // Under the plot's top edge, the last one left of its line.
    if (k < 7)
      Text(dc, kWaveGridText, x + 3, top + 2, names[k - 1], kTextTransparent);
    else
      Text(dc, kWaveGridText, x - 3, top + 2, names[k - 1], kTextTransparent | kTextRight);
  }
  Fill(dc, kPanelShade, left, top, right, top + 1);
  Bevel(dc, 0, 0, kWaveEditorWidth, kWaveEditorHeight);
  return SurfaceBmp(dc);
}

// The about panel, 50 x 35 cells: a raised panel with the logo, the
// product line and a thin accent rule; the build text is the widget's own.
constexpr int kAboutWidth = 50 * kGrid, kAboutHeight = 35 * kGrid;

std::vector<uint8_t> AboutImage() {
  CUnifiedDC dc;
  dc.CreateSurface(kAboutWidth, kAboutHeight, 24);
  Fill(dc, kHeaderBand, 0, 0, kAboutWidth, kAboutHeight);
  Fill(dc, kTitleBar, 0, 0, kAboutWidth, 2 * kGrid);
  Bevel(dc, 0, 0, kAboutWidth, kAboutHeight);
  Text(dc, kTitleText, 6, 2, "About", kTextTransparent);
  dc.GetFont().SelectFont(2);
  dc.SetColor(kAccent);
  dc.DrawString(kAboutWidth / 2, 70, "KIVO", kTextTransparent | kTextCenter, 6, 0);
  Fill(dc, kAccent, kAboutWidth / 2 - 80, 100, kAboutWidth / 2 + 80, 101);
  Text(dc, kCaptionText, kAboutWidth / 2, 120, "Polyphonic multitimbral synthesizer", kTextTransparent | kTextCenter);
  Text(dc, kCaptionText, kAboutWidth / 2, 140, "16 parts, 128 voices, seven synthesis types",
       kTextTransparent | kTextCenter);
  Text(dc, 0xA0A0A0, kAboutWidth / 2, 200, "Click to close", kTextTransparent | kTextCenter);
  return SurfaceBmp(dc);
}

constexpr int kAboutImage = 44;
constexpr int kEnvelopeMegImage = 40, kEnvelopeEgImage = 41, kEnvelopeTabImage = 42, kEnvelopeTabOnImage = 43;

// Renders each page through the view controller on the headless layer.
void Screenshots(const char* layout, const std::string& folder) {
  ResetWindowSystem();
  RegisterWindowClass("KivoLayoutShots", DefaultWindowProc);
  const WindowHandle host = HeadlessDriver::CreateHostWindow(0, 0, 0, kWindowWidth, kWindowHeight);
  const WindowHandle window = CreateChildWindow("KivoLayoutShots", "", host, 0, 0, kWindowWidth, kWindowHeight);
  CBaseWnd wnd;
  wnd.Attach(window);
  CUnifiedDC dc;
  dc.AttachWindow(&wnd, 24);
  {
    GUIHead head(&dc, nullptr);
    head.LoadLayoutFile(layout);
    for (int page = 0; page < kPages; ++page) {
      head.SetPage(page);
      char name[64];
      std::snprintf(name, sizeof(name), "/page_%02d.png", page);
      HeadlessDriver::SaveWindow(window, (folder + name).c_str());
    }
  }
  dc.ReleaseBuffers();
  ResetWindowSystem();
}

// Every widget with the caption the page shows for it (empty when it has
// none on the page: its own label or none), one a line:
//   chunk class index subindex x y width height pages dialog<TAB>caption
bool WriteCaptions(const Description& d, const char* path) {
  FILE* out = std::fopen(path, "w");
  if (out == nullptr) return false;
  for (const Widget& g : d.Widgets) {
    const LayoutObjectRecord& r = g.Record;
    std::fprintf(out, "%s %d %d %d %d %d %d %d %u %d\t%s\n", r.ChunkId, r.Class, r.Index, r.Subindex, r.X, r.Y, r.Width,
                 r.Height, g.Pages, r.Dialog, g.Caption.c_str());
  }
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: layoutgen pages.txt KIVO.gui unbound.txt [screenshot folder [captions.txt]]\n");
    return 1;
  }
  CheckContrast(argv[1]);
  CUnifiedDC measure;
  measure.CreateSurface(8, 8, 24);
  Description d = Read(argv[1], measure);

  CLayoutWriter w;
  for (int page = 0; page < kPages; ++page) {
    char name[32];
    std::snprintf(name, sizeof(name), "page %d", page);
    w.AddImage(1 + page, name, PageImage(d, page));
  }
  w.AddImage(kButtonOffImage, "button off", ButtonImage(72, 16, false, ""));
  w.AddImage(kButtonOnImage, "button on", ButtonImage(72, 16, true, ""));
  w.AddImage(kBoxImage, "value box", BoxImage(false));
  w.AddImage(kBoxFocusImage, "value box focused", BoxImage(true));
  w.AddImage(kMeterDarkImage, "meter dark", MeterImage(false));
  w.AddImage(kMeterLitImage, "meter lit", MeterImage(true));
  for (int state = 0; state < 4; ++state)
    w.AddImage(kPartButtonImage + state, ("part button " + std::to_string(state)).c_str(), PartButtonImage(state));
  w.AddImage(kSliderTrackImage, "slider track", SliderTrack());
  w.AddImage(kSliderHandleImage, "slider handle", SliderHandle());
  w.AddImage(kWheelImage, "wheel", WheelStrip());
  w.AddImage(kEnvelopeMegImage, "envelope MEG", EnvelopeImage(false));
  w.AddImage(kEnvelopeEgImage, "envelope EG", EnvelopeImage(true));
  w.AddImage(kEnvelopeTabImage, "envelope tab", TabImage(32, false));
  w.AddImage(kEnvelopeTabOnImage, "envelope tab selected", TabImage(32, true));
  w.AddImage(kAboutImage, "about panel", AboutImage());
  w.AddImage(kWaveTabImage, "spectrum tab", TabImage(41, false));
  w.AddImage(kWaveTabOnImage, "spectrum tab selected", TabImage(41, true));
  w.AddImage(kWaveFilterImage, "spectrum filter ground", WaveEditorImage());
  AssignImages(d, w);
  w.EndImages();
  // The background of every page comes first, with image (page + 1) per page.
  LayoutObjectRecord background;
  std::memcpy(background.ChunkId, "BKGD", 5);
  background.Layer = 0;
  background.PageMask = 0xFFFF;
  background.Width = kWindowWidth;
  background.Height = kWindowHeight;
  for (int page = 0; page < kPages; ++page) background.Images[page] = 1 + page;
  w.AddObject(background);
  for (const Widget& g : d.Widgets) w.AddObject(g.Record);
  if (!w.Save(argv[2])) Fail(argv[2], 0, "cannot write the layout file");

  // Available descriptors that no widget binds: what later pages still have to place.
  FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) Fail(argv[3], 0, "cannot write the list of unbound descriptors");
  int unbound = 0;
  for (const CIParameter& p : gParameterTable) {
    if (!p.Available || p.Target != kTargetInstrument) continue;
    bool used = false;
    for (const Widget& g : d.Widgets)
      if (g.Record.Class == p.Class && g.Record.Index == p.Index && g.Record.Subindex == p.Subindex) used = true;
    for (const Excused& e : d.Unbound)
      if (e.Class == p.Class && e.Index == p.Index && e.Subindex == p.Subindex) used = true;
    if (used) continue;
    std::fprintf(out, "%d %d %d %s\n", p.Class, p.Index, p.Subindex,
                 p.LongName != nullptr && p.LongName[0] ? p.LongName : p.ShortName);
    ++unbound;
  }
  std::fclose(out);
  if (argc > 5 && !WriteCaptions(d, argv[5])) Fail(argv[5], 0, "cannot write the list of captions");
  if (argc > 4) Screenshots(argv[2], argv[4]);
  std::printf("layoutgen: %zu widgets on %d pages, %d descriptors unbound\n", d.Widgets.size() + 1, kPages, unbound);
  return 0;
}
