/*
 * Maps each CaptureError to a fixed English phrase through one switch; the phrases are string
 * literals, so a caller may keep the pointer and must not free it.
 */
#include "capture/capture_error.h"

namespace capture {

const char* ErrorText(CaptureError e) {
  switch (e) {
    case CaptureError::None: return "no error";
    case CaptureError::CannotOpen: return "cannot open the file";
    case CaptureError::ReadFailed: return "reading the file failed";
    case CaptureError::NotACapture: return "not a capture file";
    // Three records need 80 + 16 * 3 = 128 bytes before any content, so a 127-byte PDB capture
    // listing three gets this.
    case CaptureError::TooShort:
      return "the capture is damaged: the file is too short for its list of records";
    case CaptureError::BadBlockTag:
      return "the capture is damaged: a record is missing or out of place";
    case CaptureError::BlocksDoNotFit:
      return "the capture is damaged: its records claim more data than the file holds";
    case CaptureError::OutOfMemory: return "not enough memory";
    case CaptureError::NoImageTag: return "the capture is damaged: it holds no picture";
    case CaptureError::BadTileTag:
      return "the capture is damaged: a piece of its picture is missing or out of place";
    case CaptureError::RowOutsidePicture:
      return "the capture is damaged: its picture data reaches below the picture";
    case CaptureError::PayloadTruncated: return "the capture is damaged: its picture data is cut short";
    case CaptureError::BadField: return "the capture is damaged: its picture has an impossible size";
    case CaptureError::TooLarge: return "the picture is larger than this program handles";
    // Chosen over ReadFailed when a read comes up short and the system's error code is 0.
    case CaptureError::FileEndsEarly:
      return "the capture is damaged: the file ends before the data it promises";
    case CaptureError::PayloadTooLarge: return "the capture is larger than this program handles";
    // The limit is on where a column starts: with tiles 5462 wide, a third column would start at
    // 10924, past 10922.
    case CaptureError::TileColumnTooFar:
      return "the capture is damaged: its picture is wider than the format allows";
  }
  // Reached only by a value outside the enumerators; leaving out a default label lets compilers
  // warn when a new code has no text.
  return "unknown error";
}

}  // namespace capture
