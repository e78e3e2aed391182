// manual_picture: writes a PNG picture (a page of the editor, say) as a PDF of
// one page holding the picture at one point per pixel, in the plain form that
// groff's PDF device reads when the manual places a picture
// (\X'pdf: pdfpic FILE ...'): every object on lines of its own, direct
// stream lengths, the pixels as an RGB image compressed with zlib.
//
//   manual_picture IN.png OUT.pdf
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Picture {
  uint32_t Width = 0;
  uint32_t Height = 0;
  std::vector<uint8_t> Rgb;  // rows top to bottom, three bytes a pixel
};

// Any PNG, as 8-bit RGB (alpha laid over white, grey widened, palettes expanded).
bool ReadPng(const char* path, Picture* out) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGB;
  out->Width = image.width;
  out->Height = image.height;
  out->Rgb.resize(PNG_IMAGE_SIZE(image));
  const png_color white = {255, 255, 255};
  if (!png_image_finish_read(&image, &white, out->Rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return out->Width > 0 && out->Height > 0;
}

bool Compress(const std::vector<uint8_t>& in, std::vector<uint8_t>* out) {
  uLongf size = compressBound(in.size());
  out->resize(size);
  if (compress2(out->data(), &size, in.data(), in.size(), 9) != Z_OK) return false;
  out->resize(size);
  return true;
}

bool WritePdf(const char* path, const Picture& picture, const std::vector<uint8_t>& pixels) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  const std::string w = std::to_string(picture.Width), h = std::to_string(picture.Height);
  object("<< /Type /Catalog /Pages 2 0 R >>");
  object("<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
  object("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 " + w + " " + h +
         " ] /Resources << /XObject << /Im1 4 0 R >> >> /Contents 5 0 R >>");
  offsets.push_back(pdf.size());
  pdf += "4 0 obj\n<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
         " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
         std::to_string(pixels.size()) + " >>\nstream\n";
  pdf.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
  pdf += "\nendstream\nendobj\n";
  const std::string draw = "q " + w + " 0 0 " + h + " 0 0 cm /Im1 Do Q";
  object("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream");

  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";

  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(pdf.data(), 1, pdf.size(), file) == pdf.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: manual_picture IN.png OUT.pdf\n");
    return 2;
  }
  Picture picture;
  if (!ReadPng(argv[1], &picture)) {
    std::fprintf(stderr, "manual_picture: %s: not a readable PNG picture\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> pixels;
  if (!Compress(picture.Rgb, &pixels) || !WritePdf(argv[2], picture, pixels)) {
    std::fprintf(stderr, "manual_picture: %s: cannot be written\n", argv[2]);
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
