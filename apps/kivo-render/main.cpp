// Command-line host: renders music through the instrument to a wave file.
#include <cstdio>

int main() {
  std::fprintf(stderr, "kivo-render: not built yet\n");
  return 1;
}
