// Runs the built kivo-render program in a test folder and reads back the
// wave files it writes.
#pragma once

#include <sndfile.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "integration/instrument_host.h"
#include "platform/temp_folder.h"

// Interleaved stereo samples of a 44100 Hz stereo wave file; false when it
// is not one or cannot be read whole.
inline bool ReadWave(const std::string& path, std::vector<float>* samples) {
  SF_INFO info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return false;
  samples->resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  const sf_count_t got = sf_readf_float(f, samples->data(), info.frames);
  sf_close(f);
  return got == info.frames && info.channels == 2 && info.samplerate == kHostRate;
}

// Runs kivo-render in `folder` with its settings in "config" there and the
// data folder "data" there unless another is given; standard error goes to
// "stderr.txt". Returns the exit status.
inline int RunKivoRender(const CTempFolder& folder, const std::string& arguments, const std::string& dataFolder = "") {
  const std::string data = dataFolder.empty() ? folder.Path("data") + "/" : dataFolder;
  const std::string command = "cd '" + folder.Path() + "' && XDG_CONFIG_HOME='" + folder.Path("config") +
                              "' KIVO_DATA_DIR='" + data + "' '" + KIVO_RENDER_PATH + "' " + arguments +
                              " >/dev/null 2>'" + folder.Path("stderr.txt") + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
