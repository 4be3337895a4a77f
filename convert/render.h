// A job's picture work: reading and decoding its capture, the crop, the
// frame and the encoding, everything between the checks of its target and
// the writing of its file. It touches no output file, so it may run on a
// worker; the engine runs the steps around it on the thread that adds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "capture/rgb24_image.h"
#include "convert/save_engine.h"
#include "sys/file_io.h"

namespace output {
class ByteSink;
}

namespace convert {

// What the work made: the file's bytes, or why there are none.
struct Rendered {
  Reason reason = Reason::None;  // None: bytes hold the whole file
  capture::CaptureError capture_error = capture::CaptureError::None;
  int system_error = 0;
  bool pixels = false;  // the file shows at least one of the picture's pixels
  std::optional<sys::FileTime> date;  // keep_date: the capture's own date
  std::vector<std::uint8_t> bytes;
};

// Buffers kept from job to job by one thread, so that a batch of pictures
// of one size allocates once.
struct RenderBuffers {
  capture::Rgb24Image picture, scaled, framed;
  // Keeps at most a few screens' worth: a rare large picture's memory goes
  // with it.
  void Trim();
};

using DecodedCallback = std::function<void(std::size_t job, const capture::Rgb24Image& picture)>;

// The first part of the work, for a picture whose file is written as it
// is encoded: reads, decodes, crops and frames. The picture the file will
// show (in buffers), or nullptr with r saying why.
const capture::Rgb24Image* PreparePicture(Source& source, const JobOptions& options,
                                          std::size_t job, const DecodedCallback& on_decoded,
                                          RenderBuffers& buffers, Rendered& r);
// The second part: the picture encoded into out in the job's format. False,
// with r's reason set where the encoder failed, when it was not.
bool EncodePicture(const capture::Rgb24Image& picture, const JobOptions& options,
                   output::ByteSink& out, Rendered& r);

// Does the whole work of job number `job` from its capture. on_decoded,
// when set, sees the decoded picture after the crop. Raises nothing: a
// buffer the system cannot give is the job's outcome.
Rendered Render(Source& source, const JobOptions& options, std::size_t job,
                const DecodedCallback& on_decoded, RenderBuffers& buffers);

// Reads and decodes an open capture: the one reading of the preview and of
// a job. Raises std::bad_alloc only.
capture::CaptureError ReadOpen(Source& source, capture::Rgb24Image& picture,
                               std::int32_t& screen_rows, int& system_error, bool& decoding);

// The memory the work of source is expected to hold at once (payload,
// picture, framed copy, encoded file), from the picture's size in its
// header; nothing when the header cannot be read here.
std::optional<std::uint64_t> RenderCost(Source& source, const JobOptions& options);

}  // namespace convert
